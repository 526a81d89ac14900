// Stands in for the message reader window until it lands: a plain form
// that keeps the id of the message it shows, its header lines and its text.
#pragma once

#include "core/records.h"
#include "forms/form.h"

#include <string>
#include <vector>

class QListWidget;
class QTextEdit;

namespace cl {

class TMivraMessageForm : public TForm {
    Q_OBJECT
public:
    TMivraMessageForm();
    int mid = 0;
    QListWidget* headers = nullptr;
    QTextEdit* data = nullptr;
    void SetMessage(const message& m);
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
