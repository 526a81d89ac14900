/*
 * Keeps the friend, ignore and popup lists with their flags in one process-wide record, and logs
 * menu actions as text rather than carrying them out. A popup handler uses its entry's tag as an
 * index into the popup users, so that list must be filled before the handler runs. The preference
 * toggle is different: it changes the flag and saves.
 */
#include "forms/standins_users.h"

#include "core/prefs.h"
#include "core/standins.h"
#include "core/trace.h"
#include "forms/popup.h"

namespace cl {

namespace {

// The initial values here are also the state after a reset, which assigns a fresh record.
struct UserStandIns {
    std::vector<std::string> calls;
    bool admin = false;
    bool ignore_enabled = true;
    std::vector<user> friends, ignores, popup_users;
    std::vector<ugroup> ugroups;
    user popup_user;
    QWidget* popup_status = nullptr;
} stand;

// A main-window action: it takes the popup's user at the entry's tag, as
// the real ones do, and records "Name(tag)".
ClickHandler Recorder(const char* name) {
    // The lambda keeps the bare pointer, so the name must outlive the handler; the string literals
    // from CL_RECORDER do.
    return [name](MMenuItem* sender) {
        int tag = GetMenuTag(sender);
        // With two popup users, tag 1 selects the second; tag 2 leaves popup_user as it was, yet
        // the call is still recorded.
        if (tag >= 0 && tag < static_cast<int>(stand.popup_users.size())) stand.popup_user = stand.popup_users[tag];
        stand.calls.push_back(std::string(name) + "(" + std::to_string(tag) + ")");
    };
}

}  // namespace

std::vector<std::string>& UserCalls() { return stand.calls; }

void UserStandInsReset() { stand = UserStandIns{}; }

namespace TMain {
bool IsAdmin() { return stand.admin; }
void SetIsAdmin(bool admin) { stand.admin = admin; }
bool IgnoreUsersEnabled() { return stand.ignore_enabled; }
void SetIgnoreUsersEnabled(bool on) { stand.ignore_enabled = on; }
int GetDefaultFilterIndex() { return 0; }
}  // namespace TMain

namespace TMain_Menu {
std::vector<user>& Friends() { return stand.friends; }
std::vector<user>& Ignores() { return stand.ignores; }
std::vector<ugroup>& UserGroups() { return stand.ugroups; }

// The result points into the friends vector, so it holds only until that list changes or is reset.
const user* FindFriend(const user& u) {
    CL_FN_HERE();
    for (const user& f : stand.friends)
        if (SameUser(f, u)) return &f;
    return nullptr;
}

// Works on a copy, so the caller's user is untouched; a non-friend comes back with UserFixIfEmail
// applied. IsFriend skips that step and compares the user as given.
user FindIfFriend(const user& who) {
    CL_FN_HERE();
    user u = who;
    UserFixIfEmail(u);
    const user* f = FindFriend(u);
    return f ? *f : u;
}

bool IsFriend(const user& u) { return FindFriend(u) != nullptr; }

bool IsIgnoring(const user& u) {
    CL_FN_HERE();
    for (const user& i : stand.ignores)
        if (SameUser(i, u)) return true;
    return false;
}

std::vector<user>& PopupUsers() { return stand.popup_users; }
user& PopupUser() { return stand.popup_user; }
QWidget*& PopupStatusBar() { return stand.popup_status; }

// Each handler is built at its first call and then kept, so the returned reference stays valid;
// #name makes the recorded text match the function's name.
#define CL_RECORDER(name)                             \
    const ClickHandler& name() {                      \
        static const ClickHandler h = Recorder(#name); \
        return h;                                     \
    }
CL_RECORDER(SelectUsernameClick)
CL_RECORDER(ViewUserDetailsClick)
CL_RECORDER(ChatClick)
CL_RECORDER(ModifyUserDetails)
CL_RECORDER(TalkClick)
CL_RECORDER(MostRecentFrom)
CL_RECORDER(MostRecentTo)
CL_RECORDER(ViewMessageHistoryWith)
CL_RECORDER(TellOnlineClick)
CL_RECORDER(TellOfflineClick)
CL_RECORDER(SetNotRecentlyContacted)
CL_RECORDER(SetRecentlyContacted)
CL_RECORDER(FlagAlwaysRecentlyContacted)
CL_RECORDER(FlagNeverRecentlyContacted)
CL_RECORDER(Addusernametofriendslist1Click)
CL_RECORDER(AddIgnoreExecute)
CL_RECORDER(DeleteIgnoreExecute)
CL_RECORDER(HotKeyFriendClick)
CL_RECORDER(ModifyFriendClick)
#undef CL_RECORDER
}  // namespace TMain_Menu

// Both actions capture this and read current when they run, so the object must outlive them, and a
// copy's actions would still read the original.
TGroupMembers::TGroupMembers() {
    AddMemberAction = [this](MMenuItem*) { stand.calls.push_back("AddMemberAction(" + current.display + ")"); };
    RemoveMemberAction = [this](MMenuItem*) {
        stand.calls.push_back("RemoveMemberAction(" + current.display + ")");
    };
}

bool TGroupMembers::IsMember(const user& u) const {
    for (const user& m : members)
        if (SameUser(m, u)) return true;
    return false;
}

namespace TLogin {
const ClickHandler& TrayChangePref() {
    static const ClickHandler h = [](MMenuItem* sender) {
        // An entry without a flag changes and saves nothing; otherwise any nonzero value becomes
        // 0, and 0 becomes 1.
        if (!sender || !sender->PrefFlag) return;
        *sender->PrefFlag = *sender->PrefFlag ? 0 : 1;
        Prefs().ServerSavePrefs();
    };
    return h;
}
}  // namespace TLogin

}  // namespace cl
