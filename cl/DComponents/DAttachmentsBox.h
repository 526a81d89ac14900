// Turns a tab's controls into a message window's attachment list: a
// multi-select list of full paths (each drawn with its size), a name field
// that takes a path or a "*" pattern, a browse button and the tab whose
// caption names the first attachment. Dropped files and lists handed over
// join it; missing files and a full list are reported in the status bar.
#pragma once

#include "DComponents/IListBox.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace cl {

class StatusBar;

class DAttachmentsBox : public QObject {
    Q_OBJECT
public:
    // The controls belong to the form; the box neither makes nor frees them.
    DAttachmentsBox(QWidget* form, StatusBar* status, QWidget* tab_sheet, IListBox* list_box, QLineEdit* name_edit,
                    QAbstractButton* browse_button);
    ~DAttachmentsBox() override;

    IListBox* list_box;
    QLineEdit* name_edit;
    QAbstractButton* browse_button;
    QWidget* tab_sheet;
    StatusBar* status;
    QWidget* form;
    const std::uint8_t* ctrl_enter_flag = nullptr;  // non-zero: Ctrl+Enter sends
    std::function<void(bool)> OnChangesMade;
    std::function<void()> OnSend, OnEmptyEnter;

    // Adds each name (the list is not cleared); the first failure's message,
    // empty when every name was taken.
    std::string SetAttachments(const std::vector<std::string>& names);
    // Takes what the name field holds; true when all of it was added.
    bool AddAttachment();
    bool AddSingleAttachment(const std::string& name);
    void DeleteAttachments();
    void UpdateAttachCaption();
    void SetChangesMade(bool flag);
    void WMDropFiles(const std::vector<std::string>& names);
    std::vector<std::string> Files() const;
    // The maximum the list holds: the server's, read at each add.
    static int MaxAttachments();

    void attach_browseClick();
    void AttachmentsDoubleClick();
    // The right button's menu: "Remove attachment(s)" for the selection.
    void AttachmentsMouseDown(const QPoint& at);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Enter and Ctrl+Enter in the name field or on the button; true when
    // the key is taken.
    bool attach_nameKeyDown(int key, bool ctrl);
    // Compared only: while the list is destroyed its events must not call into it.
    QWidget* list_viewport_;
    QPointer<IListBox> list_alive_;  // the list draws through this object while both live
};

}  // namespace cl
