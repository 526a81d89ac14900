// Which friend goes to the main window's online and offline lists, and
// whether a list must be rebuilt or only have rows repainted.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace cl::TMain_Menu {

// States 2 (online), 3 (idle) and 4 (online now) count as online.
bool IsOnlineState(int state);
bool RecentFriendMatch(const user& u, std::int64_t now);
bool MainMenuFriendMatch(const user& u, std::int64_t now);
// The quick-message window's list: recently contacted only and online only
// (or offline for less than online_friends_only_time seconds) by preference.
bool ToolFriendMatch(const user& u, std::int64_t now);

// True when hide_aged_friends is on and the
// friend (not an e-mail address) has not been online for
// hide_aged_friends_time days; by index, true outside the friends.
bool FriendHide(const user& u, std::int64_t now);
bool FriendHide(const std::vector<user>& friends, int index, std::int64_t now);
// The friends each list is to show, as indexes into the friends, in order
// (a friend FriendHide hides in none); the tables grow with the friends.
// The quick-message list mixes online and offline friends.
struct friend_placement {
    std::vector<int> online, offline, tool;
};
friend_placement PutFriendsInListsPrepare(const std::vector<user>& friends, std::int64_t now);

// Compares a list's rows (entries) with what it is to show. Rows that are
// still the same friend take the friend's fields; those whose state,
// display name or status message changed are added to repaint. True when
// the list must be rebuilt (a different count or friend).
bool PutFriendsInListsTest(const std::vector<user>& friends, const std::vector<int>& indexes,
                           std::vector<user>& entries, std::vector<int>& repaint);

// ---- The friends of the logged-in user and the rows of the two lists.
struct friends_state {
    std::vector<user> Friends;  // by display name, case ignored
    std::vector<user> PreviousFriends;
    std::vector<user> OnlineListEntries, OfflineListEntries, ToolListEntries;
    std::int64_t LastFriendListAction = 0;
    int top_offline = -1, top_online = -1, top_tool = -1;
};
friends_state& FriendsState();
// The index of the first friend that is the same user, or -1.
int FindFriendIndex(const user& u);

// Copies the record's display name, state, online-ago (when 0 or more, with
// the state time now), status message and global user name (when not empty)
// into the entry; ids, e-mail, hot key, tell-me flags and contact stay.
void FriendUpdate(user& entry, const user& record);

void FriendDoing(bool doing);
// A mouse move at (x, y) over the online or offline list: the two lists share
// one remembered position, (0, 0) at start; only a move away from it is activity.
void FriendListMouseMove(int x, int y);
// top_row(0) is the offline list's first visible row, top_row(1) the online
// one's, top_row(2) the quick-message list's (-1 without that window).
bool IsFriendsListActivityRecently(const std::function<int(int)>& top_row);
void PutFriendsInListsCheck();
void PutFriendsInListsNow();
void PutFriendsInLists(bool check);
// The limit of the timed refresh: 360 s at the one-second tick (seconds
// below 10), else 9999999.
std::int64_t FriendRefreshLimit(int seconds);
// The rows of a list whose last-online text can have changed: not online
// (state 2), an online-ago above 0, and fewer seconds since last online
// than the limit.
std::vector<int> FriendRefreshRows(const std::vector<user>& entries, std::int64_t limit, std::int64_t now);
// A state event of a friend; events about other users change nothing.
void SetFriendState(const user& record, int notify);
// The window's rebuild (update_only false) or refresh pass, and its lists' top rows.
std::function<void(bool update_only)>& FriendListsHook();
std::function<int(int)>& FriendListTopRowHook();

}  // namespace cl::TMain_Menu
