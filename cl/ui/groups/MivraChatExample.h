// The chat-room window: one per open room and host, made and closed by the
// controller, floating or docked in the main window. This file is the
// frame (controls, connection state, opening and closing); the
// conversation, the send row and the users box are further operations of
// the same class, declared in their own blocks below.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "core/records.h"
#include "ui/common/MivraBaseForm.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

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
    QListView *message_list, *user_list;
    ILabel *Label1, *ILabel1;
    IComboBox* send_to;
    IEdit *send_text, *attach_name;
    IButton *sendButton, *attach_browse, *RefreshButton, *InviteButton;
    ICheckBox *FocusCheck, *ChatPlaySound;
    IStatusBar* status;
    QMenu* OptionsMenu;
    QAction* ModifyChatRoom1;
    QMenu* options_menu = nullptr;  // the main window merges it while docked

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
    // Stand-ins until encryption lands: the flag is kept; a room that needs
    // set-up only logs (its send refuses with "Failed to encrypt message").
    void SetIsEncrypted(bool on);
    void SetNeedEncryption();
    // Stand-in until transcripts land: nothing is saved.
    void SaveTranscript();
    // Stand-ins until the options menu and language land: English captions
    // and a fixed send row.
    void DoLang(bool flag);
    void DoCaptions();

    // Deferred work of the window on the call-soon queue. The call holds the
    // window by a guarded pointer and the window withdraws every call it
    // queued when it is destroyed, so none reaches a freed window.
    using SoonMethod = void (TChatExample::*)(int);
    void CallSoon(SoonMethod method, int argument);
    // Calls queued by CallSoon and not yet run (tests).
    int PendingSoonCalls() const { return static_cast<int>(soon_calls_.size()); }

    // ==== The conversation: arrival, ordering, display lines and drawing.
    void ClearMessages();
    void AddMessage(const message& m);
    void ReAddMessages();
    // ==== end of the conversation block

    // ==== Sending, attachments and the users present.
    void ClearUsers();
    void SetMessageEnabledState(bool on);
    void SetMaxFileSize(int bytes);
    void CheckUsersBegin();
    void CheckUsersEnd();
    void AddUser(const user& u);
    void RemoveUser(const user& u);
    void SetUserIdle(const user& u, int idle);
    // Cancels the window's outstanding send requests.
    void WithdrawSends();
    // ==== end of the sending block

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class chat_detail::SoonGuard;
    struct soon_call {
        chat_detail::SoonGuard* guard;  // freed by its run, or here when withdrawn
        int argument;
    };
    std::vector<soon_call> soon_calls_;
};

namespace TMain {
// The controller's opener of group windows (installed at its making).
void InstallGroupWindowOpener();
}  // namespace TMain

}  // namespace cl
