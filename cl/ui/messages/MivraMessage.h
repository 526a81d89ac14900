// Stands in for the message reader window until it lands: a plain form
// that keeps the id of the message it shows, its header lines and its text.
#pragma once

#include "core/records.h"
#include "forms/form.h"

#include <string>
#include <vector>

class QTextEdit;

namespace cl {
class IListBox;

class TMivraMessageForm : public TForm {
    Q_OBJECT
public:
    explicit TMivraMessageForm(QWidget* owner = nullptr);
    int mid = 0;
    message msg;  // the copy it shows
    IListBox* Headers = nullptr;
    QTextEdit* data = nullptr;
    void SetMessage(const message& m);
    // Refills the header lines of its message through the main window.
    void ReAddHeaders();
    // The previous and next arrows: nothing in this stand-in.
    void CheckPreviousAndNexIButtons() {}
};

namespace TMain_Menu {
// Stands in for opening a message in a reader window: the reader of the
// list's message at that index, made or reused by its id.
TMivraMessageForm* ViewMessageWindow(int index);
// The readers open now (tests).
std::vector<TMivraMessageForm*> MessageReaders();
// Stands in for the message commands the list's keys and menu run: each
// is recorded by name, in order.
void MessageCommand(const std::string& name);
std::vector<std::string>& MessageCommands();
}  // namespace TMain_Menu

}  // namespace cl
