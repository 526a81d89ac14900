// The instant-message window: one message to a user, several users or a
// user group, with its "To:" field, subject, priority, attachments,
// reminder sheet and Details tab. The send rules live in core/im_send.h;
// this window feeds them its controls and acts on their answers.
#pragma once

#include "DComponents/DAttachmentsBox.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/im_chat.h"
#include "core/im_encrypt.h"
#include "core/im_send.h"
#include "core/ugroup_recipients.h"
#include "core/reminders.h"
#include "forms/linkview.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "net/send_retry.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cl::ui {

class TUserActionWindow : public TUser_Action {
    Q_OBJECT
public:
    explicit TUserActionWindow(QWidget* owner = nullptr);
    ~TUserActionWindow() override;

    // ---- Controls, by their names in the form.
    IStatusBar* status;
    QTabWidget *MainTab, *MessageTabs;
    QWidget *SendMessageTab, *UserDetailstab, *MessageTab, *AttachTab, *ReminderTab, *SubjectPanel;
    QLabel *ToLabel, *SubjectLabel, *PriorityLabel, *OnLabel;
    QLabel *RemindInterpretation, *ILabel1;  // the reminder's explanation line and the sheet's tip
    QLineEdit *MessageTo, *Subject, *attach_name, *RemindIn, *f_time, *RemindRepeat;
    QPushButton *AddFriendButton, *SendButton, *SendButton2, *attach_browse, *GetDetailsButton, *ToDoButton;
    QPushButton* TalkButton;  // "User Options >>" over the tab row
    QPlainTextEdit* send_text;
    IListBox* Attachments;
    DAttachmentsBox* attach_box = nullptr;  // the attachment list on AttachTab
    QGroupBox* InfoBox;
    IListBox* DetailsList;
    QWidget* FilterPanel;  // "Send To:" of a user-group message
    QLabel* Label1;
    QComboBox *Priority, *RemindInUnits, *f_date, *f_mon, *f_year, *RemindRepeatUnits, *to_filter;
    QRadioButton *SendNowRadio, *SendInRadio, *SendAtRadio;
    QCheckBox *RemindRepeatCheck, *ReminderOnlineOnly;
    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Action1, *View1, *Windows1, *Help1;
    QAction *Send1, *ShowSubjectMenu, *ShowSubjectNewMenu, *ShowSubjectEmailMenu;

    // Broadcast mode: the type list replaces the recipient row.
    QWidget* BroadcastBox;
    QLabel* BroadcastLabel;
    QComboBox* b_type;
    user recipient;  // the broadcast store the type reply names
    // Drafts, replies and forwards.
    QPushButton *SaveDrafIButton, *ViewOriginalButton;
    ICheckBox* DeleteOriginal;
    QAction* SaveDraft1;

    // ---- Fields the send and the details use.
    std::string saved_caption;
    std::int64_t progress_shown_at = 0, send_started_at = 0;
    int original_mid = -1;
    bool empty_warned = false, is_forward = false, details_loaded = false;
    int window_number = 0;
    std::string client_mid;
    int draft_mid = 0;
    bool saving_draft = false;
    std::string forward_attachments;  // the forwarded message's attachment names, one list line
    int forward_attachments_mid = -1;
    bool reply_encrypted = false, setting_checks = false;
    std::string send_failure_text;
    bool text_as_attachment = false;
    bool sending = false;  // a post is in flight
    TextAttachmentFile text_file;
    SendRetry retry;

    // ---- Operations the openers and the controller call.
    void ClearAll() override;
    void SetUser(const user& u) override;
    void SetUgroup(const user& u, int filter_index) override;
    void SetAdditionalRecipients(const std::vector<user>& users) override;
    std::string SetAttachments(const std::vector<std::string>& files) override;
    void SetMessageText(const std::string& text) override;
    void SetMessage(const message& m, bool delete_original, bool forward) override;
    void SetDraftMessage(const message& m) override;
    void SetForwardAttachments(const message& m);
    // On the server while connected, else a local draft (when local copies are kept).
    void SaveDraft();
    message CreateDraftMessage();
    void ViewOriginalButtonClick();
    void MainTabChange() override;
    int ChatNumber() const override { return window_number; }
    std::string ChatFocusText() override;
    std::vector<user> Participants() override;
    void FocusChatTab() override;
    void ShowDetailsSheet() override;
    void OpenAt(const window_placement& placement) override;
    bool CanClose() override;
    void DoLang(bool at_creation) override;
    void SendMessage() override;
    void SetBroadcast() override;
    void LoadBroadcastTypes() override;
    static void BroadcastLoadCallback(void* self, const std::string& header, const std::string& body);

    void SetChangesMade(bool flag);
    void GetCaption();
    void FocusDefault();
    void ShowSubject(bool on);
    // The File, Edit, Windows and Help menus and the send shortcut, on every activation.
    void DoMenus();
    // Every activation: menus and send captions, the Tab key as the
    // preference says, the window's pending chat-focus entry removed.
    void FormActivate();
    void GeIButtonCaptions();
    void FitBottomRow();
    void FitShownToArea();
    const QLayout* RowsLayout() const;
    // Size, place and state (and a measured Details height) for the next window.
    void SavePrefs();
    void RefreshDetails();
    // The Details tab's caption for a friend recipient, with its state; false
    // (nothing changed) when the recipient is no friend.
    bool RedrawFriendStatus();
    void RedrawStatusMessage() override { RedrawFriendStatus(); }
    // The right-button menu of the tab row: two preferences of the windows' details.
    void MainTabPopup();
    // One detail as "label:value", wrapped; continuation lines begin with a space.
    void AddDetail(const std::string& label, const std::string& value);
    // ---- "Add Recipient >>": friends, user groups and the user search.
    void AddFriendButtonMouseDown(Qt::KeyboardModifiers shift, const QPoint& at);
    void AddFriendRecipient(MMenuItem* item);
    void AddUGroupRecipient(MMenuItem* item);
    void AddFindUser();
    // A user picked in the user search; false at the comma limit or without a name.
    bool AddRecipient(const user& u) override;
    // The recipient's contact menu, or a user group's details window.
    void TalkButtonClick();
    // ---- The "Send To:" filter and the send buttons' pop-up.
    void ShowFilterPanel(int index);
    bool ShowFilterPopup() const;
    // A press on a send button (low: the low-priority one); true when the pop-up showed.
    bool FilterPopupOptionsCheck(bool low, Qt::MouseButton button);
    void ToFilterPopupClick(int tag);
    // The right-button menu of the message tabs: quick reminder delays, then "Custom Time".
    QMenu* ReminderPopup();
    void QuickReminder(int minutes);
    // What the Reminder sheet's controls hold.
    reminder_controls ReminderControls() const;
    // The sheet's enabled controls, its caption and the explanation line, after every change there.
    void RemindInUpdate();

    // ---- Encryption and signing, user-group recipients (MivraUserActionEncrypt.cpp).
    QMenu* EncryptTopMenu = nullptr;
    QAction *SignMessageMenu = nullptr, *EncryptMessageMenu = nullptr, *WarnEncryptMenu = nullptr,
            *CheckKeysMenu = nullptr, *SaveEncryptMenu = nullptr, *SetupEncryptionMenu = nullptr,
            *DecryptNowMenu = nullptr;
    std::vector<user> cert_checked_users;  // fetched during this send (in chat mode: this conversation)
    user cert_user;                        // the recipient being fetched
    bool waiting_download = false;         // a fetch or a question is under way: no send meanwhile
    bool unencrypted_accepted = false, unencrypted_refused = false, sending_typing = false;
    std::vector<UMembers> ugroup_members;  // member lists fetched for this send
    user members_ugroup;                   // the group being fetched
    void MakeEncryptionMenu();
    // The check marks from the preferences (and an encrypted original), at creation.
    void GetEncMenus();
    void EncryptTopMenuClick();
    void EMenuClick(QAction* item, const toggle_texts& texts);
    void SaveEncryptMenuClick();
    void SetupEncryptionMenuClick();
    void DecryptNowMenuClick();
    // The pass's steps between the recipients and the message; false ends the pass.
    bool SecureSend(const std::vector<user>& resolved, send_fields& f, send_request& r);
    bool AddEncryptionArgs(const std::vector<user>& expanded, std::string& text, send_request& r, bool& encrypted,
                           bool show_status);
    bool AddSignatureArgs(const std::string& text, send_request& r, bool& is_signed, bool show_status);
    encrypt_choices EncryptChoices(bool show_status);
    void DownloadRecipientCertificate(const user& u);
    static void DownloadRecipientCertificateCallback(void* self, const std::string& header, const std::string& body);
    static void DownloadRecipientCertificateCallbackNow(void* self, const std::string& header,
                                                        const std::string& body);
    void DownloadUGroupMembers(const user& group);
    static void DownloadUGroupMembersCallback(void* self, const std::string& header, const std::string& body);
    static void DownloadUGroupMembersCallbackDo(void* self, const std::string& header, const std::string& body);
    // The send controls, off while a fetch is under way.
    void EnableSend(bool on);
    // A pass again after a fetch (or the accepted plain send).
    void SendMessageContinue();
    void SendMessageContinueSoon(int);
    // Whether a deferred reply may still reach this window.
    static bool IsLive(const void* window);

    // ---- Chat mode and typing notices (MivraUserActionChat.cpp).
    QWidget *ChatModeTab = nullptr, *ChatModeOptionsPanel = nullptr;
    ZRichEdit* ChatRichEdit = nullptr;
    QPlainTextEdit* chat_send_text = nullptr;
    QPushButton* ChatModeButton = nullptr;
    ICheckBox *ShowMyTyping = nullptr, *ShowOthersTyping = nullptr;
    QAction *ChatModeMenu = nullptr, *ShowFullNamesMenu = nullptr, *ShowFullNames2Menu = nullptr,
            *NotifyMenu = nullptr, *StartInChatModeGatewayMenu = nullptr, *StartInChatModeEmailMenu = nullptr,
            *StartInChatModeOtherMenu = nullptr, *StartInChatModeUserGroups = nullptr, *ShowTypingMenu = nullptr,
            *ShowMyTypingMenu = nullptr, *ShowOthersTypingMenu = nullptr, *NotifySayingMenu = nullptr;
    MMenuItem* SaveTranscriptItem = nullptr;
    QTimer* SendSayingTimer = nullptr;
    bool chat_mode_allowed = true, chat_displaying = false, rich_edit_ready = false, chat_input_setting = false;
    // Copies of the listed records: the list may free its own while the window lives.
    std::vector<message> chat_messages;
    std::size_t chat_next_display = 0, chat_next_read_check = 0;
    int saying_position = 0;
    chat_view_state chat_view;
    std::vector<message> saying_messages;
    saying_gate typing;
    void MakeChatMode();
    void CheckChatModeButton();
    void SwitchChatMode() override;
    void AddChatMessage(message* m, bool from_list, bool notify) override;
    void DoDisplayMessages();
    void DoDisplayMessagesSoon(int);
    void AddChatDisplayMessage(message& m);
    // False when the line wrote nothing.
    bool DoOneDisplayMessage(message m, int start, bool saying);
    void ReAddChatMessages();
    std::string GetChatMessageDataP(message& m);
    void CheckRichEditInitialised();
    void MessageSetReadCheck();
    void ChatMessageNotify();
    int GetNumParticipants();
    void chat_send_textChange();
    bool ChatRichEditKeyPress(QKeyEvent* k);
    void SaveTranscript();
    void SetSayingText(const std::string& text);
    void SetSayingMessage(const message& m) override;
    void RedoSayingMessagesSoon();
    void RedoSayingMessages();
    void ShowSayingMessages();
    void ChatMessageNotifySaying();
    void FillShowTypingCheckboxes();
    // The caption and, in chat mode, the typing boxes and line after a change of recipients.
    void RecipientsChanged();
    void SendSayingTimerTimer();
    void SendSaying();
    static void SendSayingCallback(void* self, const std::string& header, const std::string& body);
    void ShowMyTypingClick();
    void ShowOthersTypingClick();
    void ChatViewMenuMarks();
    void ChatDoLang();

    // The answers of the window's requests (static: the transport holds a function and this window).
    static void SendReply(void* self, const std::string& header, const std::string& body);
    static void SendProgress(void* self, int kind, int done, int total, const char* data, int length);
    static void DetailsReply(void* self, const std::string& header, const std::string& body);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QBoxLayout *bottom_row = nullptr, *bottom_end = nullptr, *send_column = nullptr;
    void log(const std::string& text);
    send_snapshot Snapshot();
    void SendMessageNow();
    void Finished(bool ok, const std::string& text);
    void CloseAfterSend();
    void ReleaseSoon();  // deleted after the current event
    // A close the controller does not handle (the window is not registered):
    // asked like any other, then the window goes.
    bool CloseUnregistered();
    void SendButtonClick(bool low);
    // A name appended to the "To:" text (", " between names) as an edit of the user's.
    void AppendRecipientName(const std::string& name);
    // Yes to the question: the text goes into the message file and the "To:" text stays.
    bool OfferTextAsFile(const std::string& question, const std::string& text);
    // Asks once per user whether a named recipient who is no friend is to
    // become one, after the send has gone.
    void AskAddFriends(const std::vector<user>& candidates);
    void DetailsDoubleClick(QListWidgetItem* item);
    // The Details tab's caption for a recipient that is no friend, with the
    // server's "Status" item when given.
    void SetDetailsCaption(const std::string& status);
    // Enter in the "To:" or subject field: on to the next field (Ctrl+Enter may send).
    bool ToFieldKey(QKeyEvent* k);
    bool text_setting_ = false;
    bool shown_ = false;  // has been on the screen: its placement is worth keeping
};

// Makes the real window for every opener (the controller calls it once).
void InstallUserActionFactory();

}  // namespace cl::ui
