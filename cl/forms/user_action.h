// What the popup menus and the user-window openers need of the main window
// and the message window: the friend and ignore lists, the popup state and
// actions, and the message window's fields and operations. Actions and
// operations without a window of their own are logged as "Name(arguments)"
// (NoteUserCall), which an observer a test sets sees.
#pragma once

#include "core/ignore_list.h"
#include "core/records.h"
#include "forms/file_menus.h"
#include "forms/help_menu.h"
#include "forms/form.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace cl {

class MMenuItem;
using ClickHandler = std::function<void(MMenuItem* sender)>;

void NoteUserCall(const std::string& call);
std::function<void(const std::string& call)>& UserCallObserver();
// Empties every list and flag below (tests).
void UserStateReset();

// ---- The controller's capabilities.
namespace TMain {
// The server's ignore_users_enabled, as "ser_data" gave it; on from start-up.
bool IgnoreUsersEnabled();
void SetIgnoreUsersEnabled(bool on);
// The server's default send-to filter, as "ser_data" gave it.
int GetDefaultFilterIndex();
}  // namespace TMain

// ---- The main window's lists and its popup state.
namespace TMain_Menu {
std::vector<user>& Friends();
// The friends-list entry of the user (an e-mail recipient completed from its
// display first); the user itself when it is no friend.
user FindIfFriend(const user& u);
bool IsFriend(const user& u);
// The friend's entry, or none.
const user* FindFriend(const user& u);
std::vector<user>& PopupUsers();
user& PopupUser();
QWidget*& PopupStatusBar();
// The main window's popup actions: each is logged as "Name(tag)" until the
// window that serves it assigns its own handler.
ClickHandler& SelectUsernameClick();
ClickHandler& ViewUserDetailsClick();
ClickHandler& ChatClick();
ClickHandler& ModifyUserDetails();
ClickHandler& TalkClick();
ClickHandler& MostRecentFrom();
ClickHandler& MostRecentTo();
ClickHandler& ViewMessageHistoryWith();
ClickHandler& TellOnlineClick();
ClickHandler& TellOfflineClick();
ClickHandler& SetNotRecentlyContacted();
ClickHandler& SetRecentlyContacted();
ClickHandler& FlagAlwaysRecentlyContacted();
ClickHandler& FlagNeverRecentlyContacted();
ClickHandler& Addusernametofriendslist1Click();
ClickHandler& AddIgnoreExecute();
ClickHandler& DeleteIgnoreExecute();
ClickHandler& HotKeyFriendClick();
ClickHandler& ModifyFriendClick();
// Puts the logged defaults back (a window that assigned its handlers goes).
void RestorePopupRecorders();
}  // namespace TMain_Menu

// ---- What the user pop-up menu needs of a members editor (the window is
// ui/groups/MivraGroupMembers.h): its title, the user the menu was opened
// for, whether that user is a member, and the two member actions.
class MembersPopupTarget {
public:
    std::string title;
    user popup_user;
    ClickHandler AddMemberAction, RemoveMemberAction;
    virtual bool IsMember(const user& u) const = 0;

protected:
    ~MembersPopupTarget() = default;
};

// The user-group editor (ui/ugroups/UGroup.h) is the user search's other picker target.
class TUGroupForm;

// ---- The message window's fields the openers set. The window itself
// (ui/messages/MivraUserAction.h) overrides the operations; the bodies here
// keep the fields: the attachment box takes files that exist and names the
// first one that does not ("Cannot attach %s").
class TUser_Action : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;
    virtual void ClearAll();
    virtual void SetUser(const user& u);
    virtual void SetUgroup(const user& u, int filter_index);
    // Empty, or the status text of the first file that could not be attached.
    virtual std::string SetAttachments(const std::vector<std::string>& files);
    virtual void SetMessageText(const std::string& text);
    virtual void SendMessage();

    user to;
    bool to_ugroup = false;
    int filter_index = -1;
    bool encrypt_checked = false, sign_checked = false;  // the window's own defaults
    std::vector<std::string> attachments;
    std::string text;
    bool changes_made = false;
    long long notify_window = 0;
    int registry_kind = 0;
    bool chat_mode = false, details_shown = false;
    int sent = 0;
    // What the openers, closing and the language refresh ask; the
    // panels the details-box height sets.
    QWidget* DetailsAndButtons = nullptr;
    QWidget* ButtonsPanel = nullptr;
    std::vector<user> recipients;
    message loaded;  // SetMessage's or SetDraftMessage's
    bool draft = false, delete_original = false, forward = false, broadcast = false;
    void MakePanels();
    virtual void SetAdditionalRecipients(const std::vector<user>& users);
    // The user search's picker: true when the user joined the recipients.
    virtual bool AddRecipient(const user& u);
    virtual void MainTabChange();
    // The opener's "show details": the Details sheet selected, then MainTabChange.
    virtual void ShowDetailsSheet() { MainTabChange(); }
    // Registers and shows the window at the placement (here: placed and shown).
    virtual void OpenAt(const window_placement& placement);
    virtual void SwitchChatMode();
    virtual void SetMessage(const message& m, bool delete_original, bool forward);
    virtual void SetDraftMessage(const message& m);
    virtual void SetBroadcast();
    virtual void LoadBroadcastTypes();
    // With changes made it asks whether to close without saving.
    virtual bool CanClose();
    virtual void DoLang(bool flag);
    // Chat mode without the window's own lines: an arrived message and what
    // the other party is typing are noted ("AddChatMessage(mid,from_list,notify)",
    // "SetSayingMessage(hid:uid,seq)"); the status line is not drawn.
    virtual void AddChatMessage(message* m, bool from_list, bool notify);
    virtual void SetSayingMessage(const message& m);
    virtual void RedrawStatusMessage() {}
    // The chat-mode window's chat number (0: none), the text of its
    // attention notice and its participants (here the main recipient);
    // FocusChatTab brings its chat tab forward.
    virtual int ChatNumber() const { return 0; }
    virtual std::string ChatFocusText() { return ""; }
    virtual std::vector<user> Participants() { return {to}; }
    virtual void FocusChatTab() {}
};
// The question CanClose asks (the controller's "changes not saved"); true closes.
std::function<bool(QWidget*)>& TUser_ActionAskClose();

// ---- Talks and the message window's maker.
namespace TMain {
// The controller's talk request (noted as "NewTalk(user)").
void NewTalk(const user& u);
void SetNewTalkHandler(std::function<void(const user&)> handler);
// A new message window of the real kind when the factory is set, else one
// of this base class.
TUser_Action* MakeUserAction();
}  // namespace TMain

// The message window's maker, set by the controller; unset, the base class.
std::function<TUser_Action*()>& UserActionFactory();
// Told when a send that an outside program asked for ends (the program's
// connection, "KestrumSendFinishedOK"/"Fail" and the text with its zero).
struct finished_notice;
std::function<void(long long notify_window, const finished_notice&)>& SendFinishedHook();

// The user-group editor of the group (ui/ugroups/UGroup.cpp): the open one
// comes forward, else a new one loads the group.
namespace TMain {
void OpenUGroupDetailsWindow(int hid, int ugid, const std::string& name, int flag);
}  // namespace TMain

}  // namespace cl
