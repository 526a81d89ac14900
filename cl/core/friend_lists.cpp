/*
 * Sorts friends into online and offline lists by index, leaving out those not contacted recently
 * when the preference asks for it, then compares such a list with the rows on display. The indexes
 * point into the vector that was passed in, so both steps need the same friends in the same order.
 */
#include "core/friend_lists.h"

#include "core/prefs.h"

namespace cl::TMain_Menu {

bool IsOnlineState(int state) { return state == 2 || state == 3 || state == 4; }

bool RecentFriendMatch(const user& u, std::int64_t now) {
    // The contact base is either a mark (0 never, 2 never recent, 3 always) or a clock value.
    if (u.contacted == 0 || u.contacted == 2) return false;
    if (u.contacted == 3) return true;
    // The preference is multiplied by 60 to match the clock, in 64 bits. With a setting of 10 and
    // now 10000 the limit is 9400: contacted 9500 with contacted_ago 50 gives 9450, which is
    // recent.
    return u.contacted - u.contacted_ago >= now - 60LL * Prefs().recent_friends_time;
}

bool MainMenuFriendMatch(const user& u, std::int64_t now) {
    return !Prefs().recent_friends_only || RecentFriendMatch(u, now);
}

friend_placement PutFriendsInListsPrepare(const std::vector<user>& friends, std::int64_t now) {
    friend_placement p;
    for (size_t i = 0; i < friends.size(); i++) {
        if (!MainMenuFriendMatch(friends[i], now)) continue;
        (IsOnlineState(friends[i].state) ? p.online : p.offline).push_back(static_cast<int>(i));
    }
    return p;
}

bool PutFriendsInListsTest(const std::vector<user>& friends, const std::vector<int>& indexes,
                           std::vector<user>& entries, std::vector<int>& repaint) {
    if (indexes.size() != entries.size()) return true;
    // A mismatch further down returns true after earlier rows were already overwritten and added
    // to repaint, so on true the caller must rebuild and not rely on either.
    for (size_t r = 0; r < indexes.size(); r++) {
        const user& f = friends[static_cast<size_t>(indexes[r])];
        if (!SameUser(f, entries[r])) return true;
        // Compared before the copy below overwrites the row. The copy is made even when nothing
        // visible changed, which keeps the other fields current without a repaint.
        bool changed = f.state != entries[r].state || f.display != entries[r].display ||
                       f.state_message != entries[r].state_message;
        entries[r] = f;
        if (changed) repaint.push_back(static_cast<int>(r));
    }
    return false;
}

}  // namespace cl::TMain_Menu
