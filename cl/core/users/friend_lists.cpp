/*
 * Decides which friends appear in the online, offline and quick-message lists, and applies state
 * events to the friends. The friends, the previous friends and the rows on display live in one
 * shared friends_state, while the windows are reached only through two hooks that may be empty. A
 * state event runs through SetFriendState, which updates the entry, may raise a notice and then
 * asks for a rebuild or, while the user is busy in a list, a lighter refresh. Functions that take
 * now as an argument do not read the clock themselves.
 */
#include "core/friend_lists.h"

#include "core/friend_changes.h"
#include "core/friend_notices.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/times.h"

#include <algorithm>

namespace cl::TMain_Menu {

bool IsOnlineState(int state) { return state == 2 || state == 3 || state == 4; }

bool RecentFriendMatch(const user& u, std::int64_t now) {
    // The contact base is either a mark (0 never, 2 never recent, 3 always) or a clock value.
    if (u.contacted == 0 || u.contacted == 2) return false;
    if (u.contacted == 3) return true;
    // The preference is in minutes. With 10 minutes and now at 10000 the bound is 9400: contacted
    // 9900 with contacted_ago 300 gives 9600 and matches, with contacted_ago 600 it gives 9300 and
    // does not.
    return u.contacted - u.contacted_ago >= now - 60LL * Prefs().recent_friends_time;
}

bool MainMenuFriendMatch(const user& u, std::int64_t now) {
    return !Prefs().recent_friends_only || RecentFriendMatch(u, now);
}

bool ToolFriendMatch(const user& u, std::int64_t now) {
    const TPreferences& p = Prefs();
    if (p.recent_tool_friends_only && !RecentFriendMatch(u, now)) return false;
    if (!p.online_friends_only) return true;
    if (IsOnlineState(u.state)) return true;
    // A grace after going offline, counted from the last report.
    return p.online_friends_only_time >= 1 && u.state_time != 0 &&
           u.online_ago + (now - u.state_time) < static_cast<std::int64_t>(p.online_friends_only_time);
}

bool FriendHide(const user& u, std::int64_t now) {
    const TPreferences& p = Prefs();
    // Without a state time there is no report to count an age from, so such a friend stays
    // visible.
    if (!p.hide_aged_friends || u.state_time == 0 || u.uid == -3) return false;
    // The preference is in days; 30 days are 2592000 seconds. The cast comes before the
    // multiplication so that it is done in 64 bits.
    return u.online_ago + (now - u.state_time) >= static_cast<std::int64_t>(p.hide_aged_friends_time) * 86400;
}

bool FriendHide(const std::vector<user>& friends, int index, std::int64_t now) {
    if (index < 0 || static_cast<size_t>(index) >= friends.size()) return true;
    return FriendHide(friends[static_cast<size_t>(index)], now);
}

friend_placement PutFriendsInListsPrepare(const std::vector<user>& friends, std::int64_t now) {
    friend_placement p;
    for (size_t i = 0; i < friends.size(); i++) {
        if (FriendHide(friends[i], now)) continue;
        const int index = static_cast<int>(i);
        // The main window and the quick-message list filter independently: a friend can be in one,
        // both or neither.
        if (MainMenuFriendMatch(friends[i], now)) (IsOnlineState(friends[i].state) ? p.online : p.offline).push_back(index);
        if (ToolFriendMatch(friends[i], now)) p.tool.push_back(index);
    }
    return p;
}

std::int64_t FriendRefreshLimit(int seconds) { return seconds < 10 ? 360 : 9999999; }

std::vector<int> FriendRefreshRows(const std::vector<user>& entries, std::int64_t limit, std::int64_t now) {
    std::vector<int> rows;
    for (size_t r = 0; r < entries.size(); r++) {
        const user& e = entries[r];
        if (e.state == 2 || e.online_ago <= 0) continue;
        if (e.online_ago + (now - e.received_time) < limit) rows.push_back(static_cast<int>(r));
    }
    return rows;
}

bool PutFriendsInListsTest(const std::vector<user>& friends, const std::vector<int>& indexes,
                           std::vector<user>& entries, std::vector<int>& repaint) {
    // Equal counts also make entries[r] valid for every index in the loop below.
    if (indexes.size() != entries.size()) return true;
    for (size_t r = 0; r < indexes.size(); r++) {
        const user& f = friends[static_cast<size_t>(indexes[r])];
        // Rows before this one may already be updated and listed in repaint, so repaint is of use
        // only when the result is false.
        if (!SameUser(f, entries[r])) return true;
        bool changed = f.state != entries[r].state || f.display != entries[r].display ||
                       f.state_message != entries[r].state_message;
        // The whole record is copied even when nothing visible changed, which keeps the row's
        // online-ago and times current.
        entries[r] = f;
        if (changed) repaint.push_back(static_cast<int>(r));
    }
    return false;
}

friends_state& FriendsState() {
    static friends_state s;
    return s;
}
int FindFriendIndex(const user& who) {
    // Works on a copy, because the e-mail fix may fill in the address and the caller's record is
    // const.
    user u = who;
    UserFixIfEmail(u);
    const std::vector<user>& f = FriendsState().Friends;
    auto it = std::find_if(f.begin(), f.end(), [&](const user& e) { return SameUser(e, u); });
    return it == f.end() ? -1 : static_cast<int>(it - f.begin());
}

std::function<void(bool)>& FriendListsHook() {
    static std::function<void(bool)> hook;
    return hook;
}
std::function<int(int)>& FriendListTopRowHook() {
    static std::function<int(int)> hook;
    return hook;
}

void FriendUpdate(user& e, const user& record) {
    e.display = record.display;
    e.state = record.state;
    // A negative online-ago carries no age, so the old age and its clocks stay together as they
    // were.
    if (record.online_ago >= 0) {
        e.online_ago = record.online_ago;
        e.state_time = e.received_time = ClientNow();
    }
    e.state_message = record.state_message;
    if (!record.global_user_name.empty()) e.global_user_name = record.global_user_name;
}

void FriendDoing(bool doing) {
    LogDebug("FriendDoing()");
    FriendsState().LastFriendListAction = doing ? ClientNow() : 0;
}

void FriendListMouseMove(int x, int y) {
    static int last_x = 0, last_y = 0;
    if (x == last_x && y == last_y) return;
    last_x = x;
    last_y = y;
    FriendDoing(true);
}

bool IsFriendsListActivityRecently(const std::function<int(int)>& top_row) {
    friends_state& s = FriendsState();
    auto top = [&](int list) { return top_row ? top_row(list) : -1; };
    // With no action pending the present top rows are only remembered, as the baseline that later
    // scrolling is measured against.
    if (s.LastFriendListAction <= 0) {
        s.top_offline = top(0);
        s.top_online = top(1);
        s.top_tool = top(2);
        return false;
    }
    // An action at 100 holds through 103; from 104 on the top rows are compared instead. The
    // action time is not cleared here, so the baseline above is taken again only after
    // FriendDoing(false).
    if (ClientNow() <= s.LastFriendListAction + 3) {
        LogDebug("last_doing=%d", static_cast<int>(s.LastFriendListAction));
        return true;
    }
    // After the hold only scrolling counts.
    for (auto [list, remembered] : {std::pair{0, &s.top_offline}, {1, &s.top_online}, {2, &s.top_tool}}) {
        // The first list that moved ends the search; another list that moved as well is noticed on
        // the next call.
        int now_top = top(list);
        if (now_top != *remembered) {
            *remembered = now_top;
            return true;
        }
    }
    return false;
}

void PutFriendsInListsNow() {
    if (FriendListsHook()) FriendListsHook()(false);
}

void PutFriendsInListsCheck() {
    if (IsFriendsListActivityRecently(FriendListTopRowHook())) {
        LogDebug("IsRecentActivity(1)");
        // A rebuild could move rows while the user is working in the list, so only the refresh
        // pass runs.
        if (FriendListsHook()) FriendListsHook()(true);
    } else {
        LogDebug("NoRecentActivity(0)");
        PutFriendsInListsNow();
    }
}

void PutFriendsInLists(bool check) {
    const friends_state& s = FriendsState();
    // Compares position by position, so a changed order counts as a change. The size test must
    // come first, since this form of std::equal reads as many previous friends as there are
    // friends.
    if (check && s.Friends.size() == s.PreviousFriends.size() &&
        std::equal(s.Friends.begin(), s.Friends.end(), s.PreviousFriends.begin(), [](const user& a, const user& b) {
            return SameUser(a, b) && a.state == b.state && a.display == b.display;
        }))
        return;
    PutFriendsInListsNow();
}

void SetFriendState(const user& record, int notify) {
    LogDebug("SetFriendState(%d,%d,%d,%d,%s)", record.hid, record.uid, record.state, record.online_ago,
             record.display.c_str());
    int index = FindFriendIndex(record);
    if (index < 0) return;
    LogDebug("match %d", index);
    user& e = FriendsState().Friends[static_cast<size_t>(index)];
    // A copy, not a reference: FriendUpdate overwrites the entry in place and the old values are
    // compared afterwards.
    const user old = e;
    // Must come before StateCheckMessage, because the notice text is built from the state stored
    // in the friends.
    FriendUpdate(e, record);
    if (e.state == 2) {
        e.online_ago = -1;  // no last-online text while online
    } else if (e.online_ago <= 0 && (old.state == 2 || old.state == 3)) {
        // The last-online text starts counting now.
        e.online_ago = 1;
        e.state_time = e.received_time = ClientNow();
    }
    // Without a state change no notice is due; the lists are touched only if a visible text
    // differs.
    if (e.state == old.state) {
        if (e.display != old.display || e.state_message != old.state_message) PutFriendsInListsCheck();
        return;
    }
    // An online-ago of -2 changes the state without a notice.
    if (notify && record.online_ago != -2) StateCheckMessage(old, e);
    PutFriendsInListsCheck();
    if (NoticeHooks().display_new_message) NoticeHooks().display_new_message();
}

}  // namespace cl::TMain_Menu
