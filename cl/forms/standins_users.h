// Stand-ins for what the popup menus and the user-window openers need of
// windows that have not landed yet. Each block names what it stands for;
// the calls they stand for are recorded as "Name(arguments)" in
// UserCalls(), in order, so tests see what would have happened.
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

std::vector<std::string>& UserCalls();
// Empties every list and flag below (tests).
void UserStandInsReset();

// ---- Until the central controller lands: its capabilities.
namespace TMain {
// The server's ignore_users_enabled, as "ser_data" gave it; on from start-up.
bool IgnoreUsersEnabled();
void SetIgnoreUsersEnabled(bool on);
// The server's default send-to filter, as "ser_data" gave it.
int GetDefaultFilterIndex();
}  // namespace TMain

// ---- Until the friend and ignore lists land: the main
// window's lists and its popup state.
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
// The main window's popup actions: each records "Name(tag)" until the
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
// Puts the recorders back (a window that assigned its handlers goes).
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
// record what is asked where no window is made (the factory below unset):
// the attachment box takes files that exist and names the first one that
// does not ("Cannot attach %s").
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
    // The user search's picker: true when the user joined the recipients (recorded here).
    virtual bool AddRecipient(const user& u);
    virtual void MainTabChange();
    // The opener's "show details": the Details sheet selected, then MainTabChange.
    virtual void ShowDetailsSheet() { MainTabChange(); }
    // Registers and shows the window at the placement (here: only shown).
    virtual void OpenAt(const window_placement& placement);
    virtual void SwitchChatMode();
    virtual void SetMessage(const message& m, bool delete_original, bool forward);
    virtual void SetDraftMessage(const message& m);
    virtual void SetBroadcast();
    virtual void LoadBroadcastTypes();
    // With changes made it asks whether to close without saving.
    virtual bool CanClose();
    virtual void DoLang(bool flag);
    // The recording window's chat mode (the real window has its own): an
    // arrived message and what the other party is typing are recorded in
    // UserCalls() ("AddChatMessage(mid,from_list,notify)",
    // "SetSayingMessage(hid:uid,seq)"); the status line is not drawn.
    virtual void AddChatMessage(message* m, bool from_list, bool notify);
    virtual void SetSayingMessage(const message& m);
    virtual void RedrawStatusMessage() {}
};
// The question CanClose asks (the controller's "changes not saved"); true closes.
std::function<bool(QWidget*)>& TUser_ActionAskClose();

// ---- Until the central controller lands: talks, the standard menus and
// late deletion; each call is recorded.
namespace TMain {
void NewTalk(const user& u);
// The controller's talk request, once it is in place (NewTalk is still recorded).
void SetNewTalkHandler(std::function<void(const user&)> handler);
// A new message window, owned by the controller.
TUser_Action* NewUserAction();
// A new message window of the real kind when the factory is set, else the
// recording one; not listed in OpenedWindows().
TUser_Action* MakeUserAction();
void DeleteSoon(QWidget* form);
// Shows the form at the placement.
void OpenWindow(QWidget* form, const window_placement& placement);
// The windows opened so far (tests).
std::vector<TUser_Action*>& OpenedWindows();
}  // namespace TMain

// The message window's maker, set by the controller; unset, the recording one.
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
