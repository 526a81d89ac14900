/*
 * Keeps the list of correspondents and decides which of them the users selector offers.
 * AddMessageUser completes a record and inserts it in display order, ShowMessageUser filters the
 * candidates, and SetMessageUsers rebuilds the offered list and the drop-down from them. Item 0 of
 * the drop-down is "All Users", so item n stands for message_users[n - 1], and the two must be
 * refilled together.
 */
#include "core/message_users.h"

#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/ignore_list.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/times.h"

#include <algorithm>
#include <cctype>

namespace cl::TMain_Menu {

namespace {

std::string Lower(const std::string& s) {
    std::string out = s;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const std::vector<group>& SubGroupsList() {
    static const std::vector<group> none;
    return MessageUsersHooks().sub_groups ? MessageUsersHooks().sub_groups() : none;
}

const std::vector<ugroup>& UGroupsList() {
    static const std::vector<ugroup> none;
    return MessageUsersHooks().ugroups ? MessageUsersHooks().ugroups() : none;
}

// Points into the Friends vector, so the result must be used before that list changes.
const user* FriendOf(const user& u) {
    int i = FindFriendIndex(u);
    return i < 0 ? nullptr : &FriendsState().Friends[static_cast<size_t>(i)];
}

}  // namespace

std::vector<user>& MessageUserCandidates() {
    static std::vector<user> candidates;
    return candidates;
}

message_users_hooks& MessageUsersHooks() {
    static message_users_hooks hooks;
    return hooks;
}

bool AddMessageUser(user& u) {
    std::vector<user>& candidates = MessageUserCandidates();
    if (u.display.empty()) return false;
    for (const user& c : candidates)
        if (MessageUserEqual(c, u)) return false;
    const user* f = FriendOf(u);
    if (u.is_user_group)
        for (const ugroup& g : UGroupsList())
            if (g.hid == u.hid && g.ugid == u.uid) {
                u.display = g.name;
                break;
            }
    // The friend's record replaces the whole user and so wins over a group name set just above.
    if (f) u = *f;
    // After every equal display, so equal ones keep the order they came in.
    const std::string key = Lower(u.display);
    // Finds the first candidate that sorts strictly after the new one: with "Ann", "bob" and
    // "Carl" present, "Bob" goes in between "bob" and "Carl".
    auto at = std::find_if(candidates.begin(), candidates.end(),
                           [&](const user& c) { return Lower(c.display) > key; });
    candidates.insert(at, u);
    return true;
}

bool ShowMessageUser(const user& u) {
    if (IsIgnoring(u)) return false;
    // The preference takes effect from the 21st candidate on; the count is of candidates, not of
    // those already offered.
    if (MessageUserCandidates().size() <= 20) return true;
    if (!Prefs().friends_only_in_message_user_list) return true;
    if (u.is_group) {
        const auto& groups = SubGroupsList();
        return std::any_of(groups.begin(), groups.end(),
                           [&](const group& g) { return g.hid == u.hid && g.gid == u.uid; });
    }
    if (u.is_user_group) {
        const auto& ugroups = UGroupsList();
        return std::any_of(ugroups.begin(), ugroups.end(),
                           [&](const ugroup& g) { return g.hid == u.hid && g.ugid == u.uid; });
    }
    const user* f = FriendOf(u);
    return f && !FriendHide(*f, ClientNow());
}

void SetMessageUsers() {
    message_users_hooks& h = MessageUsersHooks();
    std::vector<user>& offered = MessageListState().message_users;
    const int before = h.current_item ? h.current_item() : 0;
    // The chosen user is copied before offered is cleared, because its position may differ after
    // the refill. A uid of 0 means that nobody was chosen.
    user remembered;
    if (before >= 1 && before - 1 < static_cast<int>(offered.size()))
        remembered = offered[static_cast<size_t>(before - 1)];
    offered.clear();
    for (const user& c : MessageUserCandidates())
        if (ShowMessageUser(c)) offered.push_back(c);
    std::vector<std::string> items{alang_get("All Users")};
    for (const user& u : offered) items.push_back(u.display);
    int current = 0;
    if (remembered.uid != 0)
        for (size_t i = 0; i < offered.size(); i++)
            if (MessageUserEqual(offered[i], remembered)) {
                current = static_cast<int>(i) + 1;
                break;
            }
    std::string shown;
    for (const std::string& item : items) shown += (shown.empty() ? "" : ", ") + item;
    LogDebug("SetMessageUsers items: %s", shown.c_str());
    if (h.set_items) h.set_items(items, current);
    // The same user is still chosen, so the rows need no rebuild. Otherwise SetMessages runs after
    // set_items, since it reads the view controls again, and it is skipped if "All Users" was the
    // choice before.
    if (current > 0) return;
    LogDebug("SetMessageUsers: %d offered, All Users chosen", static_cast<int>(offered.size()));
    if (before != 0) SetMessages();
    if (h.fix_combo_sizes) h.fix_combo_sizes();
}

}  // namespace cl::TMain_Menu
