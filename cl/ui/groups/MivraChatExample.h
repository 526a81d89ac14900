// The chat-room window: one per open room and host, made and closed by the
// controller, floating or docked in the main window. This file is the
// frame (controls, connection state, opening and closing); the
// conversation, the send row and the users box are further operations of
// the same class, declared in their own blocks below.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IStatusBar.h"
#include "core/records.h"
#include "ui/groups/ChatMessageList.h"
#include "forms/ImageAnimator.h"
#include "ui/common/MivraBaseForm.h"
#include "ui/main/AdvertPanel.h"
#include "ui/groups/ChatUsersPanel.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDropEvent;

namespace cl {

class MMenuItem;
class TChatExample;
namespace chat_detail {
class SoonGuard;
}

class TChatExample : public ui::TMivraForm {
    Q_OBJECT
public:
    explicit TChatExample(QWidget* owner = nullptr);
    ~TChatExample() override;

    // ==== The frame.
    // ---- Controls, by their names in the form.
    IPanel *AdPanel, *MainPanel, *TopPanel, *MessagesPanel, *Panel1, *InviteButtonPanel, *TopSendPanel, *SendPanel,
        *ReconnectButtonPanel, *AttachmentPanel, *ButtonPanel;
    ILabel* ImageText;
    QLabel* ad_image;
    QWidget* Splitter2;  // between banner and room: height 0 without an advert page
    QSplitter* Splitter1;
    IGroupBox *GroupBox3, *UsersBox, *SendMessagePanel;
    QListView* message_list;
    IListBox* user_list;  // owner-drawn rows of the users present
    ILabel *Label1, *ILabel1;
    IComboBox* send_to;
    IEdit *send_text, *attach_name;
    IButton *sendButton, *attach_browse, *RefreshButton, *InviteButton;
    ICheckBox *FocusCheck, *ChatPlaySound;
    IStatusBar* status;
    QMenu* OptionsMenu;
    QAction* ModifyChatRoom1;
    QMenu* options_menu = nullptr;  // the main window merges it while docked
    std::unique_ptr<ImageAnimator> AdAnimator;  // the room's own copy of the banner
    static constexpr int kUsersBoxWidth = 160;  // the form's own, until a saved one

    // ---- State.
    int hid = 0, gid = 0;
    std::string title, intro;
    int max_file_size = 0;
    bool is_encrypted = false, can_moderate = false, can_add = false;
    int connected = 1;
    bool reconnecting = false;
    std::int64_t create_time = 0;

    // ---- Lifecycle and connection state.
    void FormCreate();
    void FormActivate();
    void FormShow();
    void FormResize();
    void FitButtonBar();
    void FormDestroy();
    void LogItAll(const std::string& where);
    void FileMenuItems();
    void RefreshButtonClick();
    void ReconnectExecute();
    void ReconnectToGroup();
    void ChatFailure(const std::string& reason);
    void SetConnected(bool on);
    void SetCanMod(bool on);
    void SetCanModerate(bool on);
    void SetCanAdd(bool on);
    void SetCanPost(bool on);
    void SetIntro(const std::string& text);
    void SavePrefs();
    // The notice text of a room that wants attention.
    std::string FocusMessage() const;
    // ---- Encryption (MivraChatEncrypt.cpp). A room marked encrypted stays so.
    void SetIsEncrypted(bool on);
    // The room refused this user until encryption is set up: disconnected and told once.
    void SetNeedEncryption();
    std::vector<user> GetEncryptionRecipients() const;
    void DownloadRecipientCertificate(const user& u);
    static void DownloadRecipientCertificateCallback(void* self, const std::string& header, const std::string& body);
    void DownloadRecipientCertificateCallbackNow(int);
    // The popup's "Download certificate for %s from server" and "Decrypt
    // message" on the display line at popup_line.
    void DownloadCertificateNow();
    void DecryptMessageNow();
    // A signer's certificate download ended: the lines are checked again.
    static void DownloadCertificateDone(void* self, int);
    int popup_line = -1;
    std::string cert_reply_header_, cert_reply_body_;  // the fetch's reply until its deferred run
    // ---- The transcript (MivraChatTranscript.cpp).
    QAction* SaveTranscript1 = nullptr;  // "Save Transcript" in the options menu
    // The header line and the kept items' lines, each ended by CR LF.
    void GetTranscriptData(std::string& header, std::string& body);
    void SaveExecute();
    void SaveTranscript1Click();
    // An encrypted room's transcript to the server through the must-do
    // queue, encrypted for the user alone; called when the window closes.
    void SaveTranscript();

    // Deferred work of the window on the call-soon queue. The call holds the
    // window by a guarded pointer and the window withdraws every call it
    // queued when it is destroyed, so none reaches a freed window.
    using SoonMethod = void (TChatExample::*)(int);
    void CallSoon(SoonMethod method, int argument);
    // Calls queued by CallSoon and not yet run (tests).
    int PendingSoonCalls() const { return static_cast<int>(soon_calls_.size()); }

    // ==== The options menu, the captions and the send area's layout.
    // The items of "Chat Room Options", ticked from the preferences and the
    // room's subscription each time the menu opens.
    QAction *ShowTimesMenu, *ShowPresentMessages, *ShowFullUserNamesList, *ShowFullUserNamesMessages,
        *Showattachmentoption1, *Showcheckboxoptions1, *ShowInviteButtonMenu, *NotifySaidMenu,
        *NotifyPresentMessages, *SoundMenu, *DockManualOpenedMenu, *DockAutoOpenedMenu, *AutoOpenMenu;
    // Builds the options menu's items (the constructor calls it once).
    void MakeOptionsMenu();
    void OptionsMenuClick();
    // One of the preference items: invert, save, then its effect.
    void PreferenceItemClick(QAction* item);
    void NotifyPresentMenu();
    void SoundMenuClick();
    void AutoOpenMenuClick();
    void ModifyChatRoom1Click();
    void FocusCheckClick();
    void ChatPlaySoundClick();
    // Every caption through the language table, then DoCaptions (the flag has no effect).
    void DoLang(bool flag);
    // The optional panels shown by the preferences, the send area laid out.
    void DoCaptions();
    // ==== end of the options block

    // ==== The conversation: arrival, ordering, display lines and drawing.
    // The list's model and delegate and the kept items (made with the first use).
    ui::ChatMessageList& Conversation();
    ChatMessages& messages_state() { return Conversation().state; }
    void ClearMessages();
    // Queues the item; a burst is processed by one deferred AddMessageTime.
    void AddMessage(const message& m);
    void AddMessageTime(int);
    void AddMessageNow(const message& m);
    // Keeps, shows and notifies (entered and left notices come here).
    void AddMessageDo(const message& m);
    void AddDisplayMessage(const message& m);
    void ReAddMessages();
    void ChatNotify(const message& m);
    void MessagesPanelResize();
    bool said_something() { return messages_state().said_something; }
    // Whether the first users refresh has ended (kept by the users block).
    bool UsersKnown() const;
    // Checks a signed line: its state, mark and note; a present signer whose
    // certificate is unknown has it fetched once.
    void VerifyMessageDo(message& m);
    // ==== end of the conversation block

    // ==== Sending, attachments and the users present.
public:
    // The users list, the recipient box and the box caption; made with the
    // widgets by MakeSendAndUsers.
    std::unique_ptr<ui::ChatUsersPanel> users_panel;
    std::string last_sent_text;
    std::vector<user> cert_tried_users;
    user cert_user;
    // Wires the send row, the attachment row and the users list; the
    // constructor calls it once the widgets exist.
    void MakeSendAndUsers();
    void SetMaxFileSize(int size);
    void SetMessageEnabledState(bool enabled);
    void sendButtonClick();
    void attach_browseClick();
    // The first dropped file's path goes into attach_name.
    void WMDropFiles(const std::vector<std::string>& paths);
    void SendMessage();
    void SendMessageContinue();
    void SendMessageNow(int);
    static void SendCallback(void* self, const std::string& header, const std::string& body);
    // Withdraws the send requests still waiting for their reply.
    void WithdrawSends();
    void ClearUsers();
    void ClearUsersDo();
    void ReAddUsers();
    void UpdateUsersBox();
    void CheckUsersBegin();
    void AddUser(const user& u);
    void RemoveUser(const user& u);
    void CheckUsersEnd();
    bool CheckUserFind(const user& u) const;
    int FindPresentUser(const user& u) const;
    void SetUserIdle(const user& u, int idle);
    void EverySecond();
    void RedrawUserRect(int row);
    void SendIdleTime(int seconds);
    // An entered or left notice for the conversation.
    void AddPresentNotice(const message& m);
    void SelectUser();
    void AddChatUserPopupItems(MMenuItem* parent, const user& u);
    void AddIgnore(MMenuItem* item);
    void StopIgnore(MMenuItem* item);
    void BanUserClick(MMenuItem* item);
    static void BanUserCallback(void* self, const std::string& header, const std::string& body);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void user_listContextMenu(const QPoint& at);
public:
    // ==== end of the sending block

    // ==== Line commands, moderation and invitations (MivraChatModerate.cpp, MivraChatInvite.cpp).
    void message_listMouseDown(Qt::MouseButton button, int x, int y);
    void message_listDblClick();
    // Enter or "." opens the line's popup; the key becomes 0.
    void message_listKeyPress(int& key);
    void message_listKeyDown(int& key, Qt::KeyboardModifiers shift);
    void SelectMessage();
    void MessagesPopup(int row, int x, int y);
    // key: a class-library key code (38 Up, 40 Down, 87 W, 89 Y); true when used.
    bool ModerateKeyCheck(int& key, Qt::KeyboardModifiers shift, bool arrow);
    void ModerateAccept();
    void ModerateDelete();
    void ModerateDo(const std::string& command, void (*callback)(void*, const std::string&, const std::string&),
                    void* context);
    static void ModerateAcceptCallback(void* self, const std::string& header, const std::string& body);
    static void ModerateDeleteCallback(void* self, const std::string& header, const std::string& body);
    void ModerateCallback(const std::string& header, const std::string& body, const std::string& success);
    void DeleteMessage(int mid);
    void OpenLink();
    void OpenAttachment2(MMenuItem* sender);
    void CopyMessageToClipboard();
    // The selected row of message_list, -1 none; row -1 clears the selection.
    int SelectedLine() const;
    void SelectLine(int row);
    void InviteButtonMouseDown(int x, int y);
    void InviteUser(MMenuItem* item);
    void InviteUserGroup(MMenuItem* item);
    void SendInvite(int hid_of, int id, bool is_ugroup);
    static void InviteCallback(void* self, const std::string& header, const std::string& body);
    // Installs the list's and the send box's mouse and key handlers (the constructor).
    void MakeLineCommands();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class chat_detail::SoonGuard;
    struct soon_call {
        chat_detail::SoonGuard* guard;  // freed by its run, or here when withdrawn
        int argument;
    };
    std::vector<soon_call> soon_calls_;
    ui::ChatMessageList* message_view_ = nullptr;  // the conversation block's
    bool auto_open_hidden_ = false;  // the room was not subscribed when the menu opened
    QObject* line_filter_ = nullptr;  // the line commands' key and mouse filter, gone before the controls
};

// The advert banner in chat rooms: the current picture into one room (when
// chat rooms show adverts and a picture is ready), and a new room's banner.
void SetImageInOneChatRoom(TChatExample* w);
void ChatRoomAdInit(TChatExample* w);
ui::advert_panel ChatAdvertPanel(TChatExample& w);

namespace TMain {
// The controller's opener of group windows (installed at its making).
void InstallGroupWindowOpener();
}  // namespace TMain

namespace TMain {
// This user's idle seconds (0 active) to every open chat room, and the
// main window's one-second tick of every open chat window.
void ChatSendIdleTime(int seconds);
void ChatWindowsEverySecond();
}  // namespace TMain

}  // namespace cl
