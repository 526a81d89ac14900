// Stand-ins for what the popup menus and the user-window openers need of
// windows that have not landed yet. Each block names what it stands for;
// the calls they stand for are recorded as "Name(arguments)" in
// UserCalls(), in order, so tests see what would have happened.
#pragma once

#include "core/records.h"

#include <QAction>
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

// ---- Until the central controller lands (17.134): its capabilities.
namespace TMain {
bool IsAdmin();
void SetIsAdmin(bool admin);
// From the server's ignore_users_enabled; on from start-up.
bool IgnoreUsersEnabled();
void SetIgnoreUsersEnabled(bool on);
int GetDefaultFilterIndex();
}  // namespace TMain

// ---- Until the friend, ignore and user-group lists land (19.x): the main
// window's lists and its popup state.
namespace TMain_Menu {
std::vector<user>& Friends();
std::vector<user>& Ignores();
std::vector<ugroup>& UserGroups();
// The friends-list entry of the user (an e-mail recipient completed from its
// display first); the user itself when it is no friend.
user FindIfFriend(const user& u);
bool IsFriend(const user& u);
// The friend's entry, or none.
const user* FindFriend(const user& u);
bool IsIgnoring(const user& u);
std::vector<user>& PopupUsers();
user& PopupUser();
QWidget*& PopupStatusBar();
// The main window's popup actions: each records "Name(tag)".
const ClickHandler& SelectUsernameClick();
const ClickHandler& ViewUserDetailsClick();
const ClickHandler& ChatClick();
const ClickHandler& ModifyUserDetails();
const ClickHandler& TalkClick();
const ClickHandler& MostRecentFrom();
const ClickHandler& MostRecentTo();
const ClickHandler& ViewMessageHistoryWith();
const ClickHandler& TellOnlineClick();
const ClickHandler& TellOfflineClick();
const ClickHandler& SetNotRecentlyContacted();
const ClickHandler& SetRecentlyContacted();
const ClickHandler& FlagAlwaysRecentlyContacted();
const ClickHandler& FlagNeverRecentlyContacted();
const ClickHandler& Addusernametofriendslist1Click();
const ClickHandler& AddIgnoreExecute();
const ClickHandler& DeleteIgnoreExecute();
const ClickHandler& HotKeyFriendClick();
const ClickHandler& ModifyFriendClick();
}  // namespace TMain_Menu

// ---- Until the group-member editor lands (23.x): the group being edited,
// its member list and its current user; the actions record their names.
struct TGroupMembers {
    std::string title;
    std::vector<user> members;
    user current;
    bool IsMember(const user& u) const;
    ClickHandler AddMemberAction, RemoveMemberAction;
    TGroupMembers();
};

// ---- Until the login window lands (26.124): the tray's preference toggle,
// which flips the flag the entry refers to and saves the preferences.
namespace TLogin {
const ClickHandler& TrayChangePref();
}  // namespace TLogin

}  // namespace cl
