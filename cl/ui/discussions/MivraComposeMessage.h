// The compose window of a discussion article: a new article, a reply or a
// new version of one's own article, posted with r_post (files as parts),
// and its drafts, on the server while connected, else in the local list.
#pragma once

#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/records.h"
#include "core/article_item.h"
#include "core/main_calls.h"
#include "ui/common/MivraBaseForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>

namespace cl {
class DAttachmentsBox;
}

namespace cl::ui {

class TComposeMessage : public TMivraForm {
    Q_OBJECT
public:
    explicit TComposeMessage(QWidget* owner = nullptr);
    ~TComposeMessage() override;

    // ---- Controls, by their names in the form.
    QWidget *GroupBox2, *Panel1, *MessageTab, *AttachmentTab;
    QLabel* Label1;
    QLineEdit *m_subject, *attach_name;
    QPushButton *SaveDrafIButton, *PosIButton, *Browse;
    QTabWidget* MainTabs;
    QPlainTextEdit* m_data;
    IListBox* Attachments;
    IStatusBar* status;
    DAttachmentsBox* attachments_box = nullptr;

    // ---- State.
    group grp;
    std::string hid_text, gid_text;
    int article_number = 0;  // sent as item when 0 or above
    int draft_mid = 0;       // above 99999999: a local draft
    bool edit_mode = false, save_draft = false, changes_made = false, enabled = true;
    std::string edited_author;

    void ClearAll();
    void ReplyMessage(const ArticleItem* item);
    void ReplyMessage2(int article, const std::string& subject, const std::string& text, const std::string& author,
                       const std::string& date);
    void EditMessage(const ArticleItem* item);
    void SetDraftMessage(const message& m);
    void GetTitle();
    bool CanClose();
    void SavePrefs();
    void DoLang(bool at_creation);
    void DoCaptions();
    void SetChangesMade(bool flag);
    void MakeEnabled(bool flag);
    void PostMessage();
    void PostMessageDo();
    void SaveDraft();
    message CreateDraftMessage();
    static void PostCallback(void* self, const std::string& header, const std::string& body);

    void CloseStuff(int& allow) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void log_compose(const std::string& text);
    bool setting_ = false;  // the window's own text changes
};

}  // namespace cl::ui

namespace cl::TMain {
// A new article in the group, or a reply to (edit of) the item when one
// with a known number is given; nothing for an item whose text has not
// been downloaded.
void ComposeNewMessage(const group& g, const ArticleItem* item = nullptr, bool edit = false);
void EditGroupMessage(const group& g, const ArticleItem* item);
// A reply to the article an instant message carries.
void ComposeReplyToGroupMessage(const message& m);
}  // namespace cl::TMain

namespace cl {
// The compose window for the group a discussion draft (or an article sent
// as an instant message) names, cleared; none when the draft names no group.
ui::TComposeMessage* GroupComposeFromInstantMessage(const message& m);
void GroupComposeFromInstantMessageOpen(ui::TComposeMessage* w);
}  // namespace cl
