// Stand-in for the attachments box of the controls (DAttachmentsBox) until
// it lands: the typed name (a file, or a pattern with "*") joins the list,
// the Browse button picks files, Delete takes the selected lines out, and
// every change of the list is reported.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace cl {

class StatusBar;

class DAttachmentsBox : public QObject {
    Q_OBJECT
public:
    DAttachmentsBox(QWidget* owner, StatusBar* status, QWidget* tab, QListWidget* list, QLineEdit* name,
                    QPushButton* browse);
    // Moves what the name field names into the list; false (told in the
    // status bar) when a file is missing or a pattern matches nothing.
    bool AddAttachment();
    void AddFiles(const std::vector<std::string>& files);
    std::vector<std::string> Files() const;
    void UpdateAttachCaption() {}
    std::function<void()> OnChange;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* owner_;
    StatusBar* status_;
    QListWidget* list_;
    QLineEdit* name_;
};

}  // namespace cl
