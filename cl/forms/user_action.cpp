/*
 * Holds the user a popup menu acts on, looks users up in the friends list, and keeps the state of
 * a message window. Popup actions and several window methods report themselves through
 * NoteUserCall, which logs the call and passes it to an observer if one is set. Hooks such as
 * UserActionFactory are function-local statics returned by reference: callers assign to them, and
 * the code here tests for an empty one before calling. Popup actions work the same way but start
 * out with a recorder, which UserStateReset puts back.
 */
#include "forms/user_action.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/wutil.h"

#include "core/friend_lists.h"
#include "core/friend_changes.h"
#include "core/ignore_list.h"
#include "core/lang.h"
#include "core/text.h"

#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/files.h"
#include "core/log.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "core/userref.h"
#include "forms/popup.h"

namespace cl {

namespace {

// One instance serves all popups, and the accessors in TMain_Menu hand out references into it.
// popup_status is a plain pointer that is not owned here.
struct PopupState {
    std::vector<user> popup_users;
    user popup_user;
    QWidget* popup_status = nullptr;
} popup;

// A main-window action before the window assigns its own: it takes the
// popup's user at the entry's tag, as the window's do, and notes "Name(tag)".
ClickHandler Recorder(const char* name) {
    // Captures the pointer and not a copy of the text, so name must outlive the handler; the
    // macros below pass string literals.
    return [name](MMenuItem* sender) {
        TMain_Menu::GetSelectedUser(sender);
        NoteUserCall(std::string(name) + "(" + std::to_string(GetMenuTag(sender)) + ")");
    };
}

}  // namespace

// Being a local static, the observer is built on first use, so it can be set even while other
// globals are still being initialised.
std::function<void(const std::string&)>& UserCallObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

void NoteUserCall(const std::string& call) {
    LogDebug("user call: %s", call.c_str());
    if (UserCallObserver()) UserCallObserver()(call);
}

// Puts the shared user state back to its start. Handlers that windows assigned to popup actions
// are lost and must be assigned again; the observer, the factory and the new talk handler are not
// touched here.
void UserStateReset() {
    popup = PopupState{};
    TMain_Menu::FriendsState().Friends.clear();
    TMain_Menu::ClearIgnoreList();
    TMain_Menu::UGroups().clear();
    TMain::SetIgnoreUsersEnabled(true);
    TMain_Menu::RestorePopupRecorders();
}

namespace TMain {
bool IgnoreUsersEnabled() { return Controller().ser.ignore_list; }
void SetIgnoreUsersEnabled(bool on) { Controller().ser.ignore_list = on; }
int GetDefaultFilterIndex() { return Controller().ser.default_filter; }
}  // namespace TMain

namespace TMain_Menu {
std::vector<user>& Friends() { return FriendsState().Friends; }

// The result points into the friends vector, so use it before anything adds or removes friends.
// Null means no friend.
const user* FindFriend(const user& u) {
    CL_FN_HERE();
    int i = FindFriendIndex(u);
    return i < 0 ? nullptr : &Friends()[static_cast<size_t>(i)];
}

// Works on a copy: UserFixIfEmail runs on it before the lookup. If no friend matches, the caller
// gets that adjusted copy and not the user it passed in.
user FindIfFriend(const user& who) {
    CL_FN_HERE();
    user u = who;
    UserFixIfEmail(u);
    const user* f = FindFriend(u);
    return f ? *f : u;
}

bool IsFriend(const user& u) { return FindFriend(u) != nullptr; }

std::vector<user>& PopupUsers() { return popup.popup_users; }
user& PopupUser() { return popup.popup_user; }
QWidget*& PopupStatusBar() { return popup.popup_status; }

// Every popup action, once: the getters and the restore walk the same list.
#define CL_POPUP_ACTIONS(X) \
    X(SelectUsernameClick) \
    X(ViewUserDetailsClick) \
    X(ChatClick) \
    X(ModifyUserDetails) \
    X(TalkClick) \
    X(MostRecentFrom) \
    X(MostRecentTo) \
    X(ViewMessageHistoryWith) \
    X(TellOnlineClick) \
    X(TellOfflineClick) \
    X(SetNotRecentlyContacted) \
    X(SetRecentlyContacted) \
    X(FlagAlwaysRecentlyContacted) \
    X(FlagNeverRecentlyContacted) \
    X(Addusernametofriendslist1Click) \
    X(AddIgnoreExecute) \
    X(DeleteIgnoreExecute) \
    X(HotKeyFriendClick) \
    X(ModifyFriendClick)
// Makes one accessor for each name, with a handler of its own that lives as long as the program.
// ChatClick() = h replaces the handler for every later caller of ChatClick().
#define CL_RECORDER(name)                        \
    ClickHandler& name() {                       \
        static ClickHandler h = Recorder(#name); \
        return h;                                \
    }
CL_POPUP_ACTIONS(CL_RECORDER)
#undef CL_RECORDER

void RestorePopupRecorders() {
// Assigns through the accessor's reference, so code that kept that reference sees the recorder
// too.
#define CL_RESTORE(name) name() = Recorder(#name);
    CL_POPUP_ACTIONS(CL_RESTORE)
#undef CL_RESTORE
}
#undef CL_POPUP_ACTIONS
}  // namespace TMain_Menu

// Recipients, the loaded message and the draft, chat and broadcast flags keep their values.
void TUser_Action::ClearAll() {
    to = user{};
    to_ugroup = false;
    attachments.clear();
    text.clear();
    changes_made = false;
}
void TUser_Action::SetUser(const user& u) {
    to = u;
    to_ugroup = false;
    setWindowTitle(QStr(alang_get("Message To") + " " + u.display));
}
// to_ugroup tells that the addressee is a group, and only then is filter_index set; SetUser clears
// the flag but leaves the old index.
void TUser_Action::SetUgroup(const user& u, int index) {
    to = u;
    to_ugroup = true;
    filter_index = index;
    setWindowTitle(QStr(alang_get("Message To") + " " + u.display));
}
// Adds to the attachments already there and goes on after a missing file. Given a, x and y with x
// and y missing, it attaches a and returns "Cannot attach x"; an empty result means that every
// file was attached.
std::string TUser_Action::SetAttachments(const std::vector<std::string>& files) {
    std::string failed;
    for (const std::string& f : files) {
        if (lib_exists(f.c_str()))
            attachments.push_back(f);
        else if (failed.empty())
            failed = "Cannot attach " + f;
    }
    return failed;
}
void TUser_Action::SetMessageText(const std::string& t) { text = t; }
void TUser_Action::OpenAt(const window_placement& placement) {
    // Size and place are judged apart. 400 x 300 with left -1 sets the size and keeps the present
    // corner; 0, 0 is a real place. With neither usable, the window is shown without asking for a
    // placement.
    const bool sized = placement.width > 0 && placement.height > 0, placed = placement.left >= 0 && placement.top >= 0;
    if (sized || placed)
        WindowPlace::Of(this)->Ask(placed ? QPoint(placement.left, placement.top) : FrameCorner(this),
                                   sized ? QSize(placement.width, placement.height) : size());
    show();
    registry_kind = 10;
}
void TUser_Action::SendMessage() {
    sent++;
    NoteUserCall(std::string("SendMessage(") + UserCString(to) + ")");
}

namespace TMain {
namespace {
std::function<void(const user&)> new_talk_handler;
}  // namespace
void NewTalk(const user& u) {
    // Noted first, so the observer hears of the talk even when no handler is set.
    NoteUserCall(std::string("NewTalk(") + UserCString(u) + ")");
    if (new_talk_handler) new_talk_handler(u);
}
void SetNewTalkHandler(std::function<void(const user&)> handler) { new_talk_handler = std::move(handler); }
// A window made by the fallback has no parent, so it is the caller's to manage.
TUser_Action* MakeUserAction() {
    if (UserActionFactory()) return UserActionFactory()();
    return new TUser_Action;
}
}  // namespace TMain


std::function<TUser_Action*()>& UserActionFactory() {
    static std::function<TUser_Action*()> make;
    return make;
}
std::function<void(long long, const finished_notice&)>& SendFinishedHook() {
    static std::function<void(long long, const finished_notice&)> hook;
    return hook;
}

}  // namespace cl

// ---- What the openers, closing and the language refresh ask of the
// message window.
namespace cl {
std::function<bool(QWidget*)>& TUser_ActionAskClose() {
    static std::function<bool(QWidget*)> ask;
    return ask;
}
void TUser_Action::MakePanels() {
    // A second call does nothing, so callers may ask for the panels freely. Both are freed through
    // their Qt parents.
    if (DetailsAndButtons) return;
    DetailsAndButtons = new QWidget(this);
    DetailsAndButtons->setObjectName("DetailsAndButtons");
    DetailsAndButtons->setGeometry(0, 200, 400, 120);
    ButtonsPanel = new QWidget(DetailsAndButtons);
    ButtonsPanel->setObjectName("ButtonsPanel");
    ButtonsPanel->setGeometry(0, 0, 400, 29);
}
void TUser_Action::SetAdditionalRecipients(const std::vector<user>& users) { recipients = users; }
// Appends without looking for duplicates, whereas SetAdditionalRecipients replaces the whole list.
bool TUser_Action::AddRecipient(const user& u) {
    NoteUserCall("AddRecipient(" + u.display + ")");
    recipients.push_back(u);
    return true;
}
void TUser_Action::MainTabChange() { details_shown = true; }
void TUser_Action::AddChatMessage(message* m, bool from_list, bool notify) {
    // A null message is noted with id 0.
    NoteUserCall("AddChatMessage(" + std::to_string(m ? m->mid : 0) + "," + std::to_string(from_list) + "," +
                          std::to_string(notify) + ")");
}
void TUser_Action::SetSayingMessage(const message& m) {
    NoteUserCall("SetSayingMessage(" + std::to_string(m.from.hid) + ":" + std::to_string(m.from.uid) + "," +
                          std::to_string(m.saying_id) + ")");
}
void TUser_Action::SwitchChatMode() {
    chat_mode = !chat_mode;
    // The title changes only on entering chat mode; leaving it keeps the chat title until another
    // method sets one.
    if (chat_mode) setWindowTitle(QStr(LangAnsiStringf("Chat With %s", to.display.c_str())));
}
void TUser_Action::SetMessage(const message& m, bool delete_orig, bool fwd) {
    loaded = m;
    delete_original = delete_orig;
    forward = fwd;
    // An empty body leaves the text already in the window, while SetDraftMessage overwrites it in
    // any case.
    if (!m.body.empty()) text = m.body;
}
void TUser_Action::SetDraftMessage(const message& m) {
    loaded = m;
    draft = true;
    text = m.body;
}
void TUser_Action::SetBroadcast() {
    broadcast = true;
    setWindowTitle(QStr(alang_get("Send Broadcast Message")));
}
void TUser_Action::LoadBroadcastTypes() { NoteUserCall("LoadBroadcastTypes"); }
// Without changes the window closes unasked. With changes the hook decides, and if none is set the
// window may close.
bool TUser_Action::CanClose() {
    if (!changes_made) return true;
    return !TUser_ActionAskClose() || TUser_ActionAskClose()(this);
}
void TUser_Action::DoLang(bool) { NoteUserCall("DoLang(user_action)"); }
}  // namespace cl

