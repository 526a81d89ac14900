// The Messages tab's users selector: every correspondent met in a message
// (the candidates, ordered by lower-cased display), the ones the drop-down
// offers, and its refill that keeps the chosen entry when it is still offered.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// No two equal (MessageUserEqual); only grows, also across log-offs.
std::vector<user>& MessageUserCandidates();

// What the selector needs of the main window; unset ones count as empty.
struct message_users_hooks {
    std::function<const std::vector<group>&()> sub_groups;  // subscribed groups and chat rooms
    std::function<const std::vector<ugroup>&()> ugroups;    // the User Groups tab's list
    // MessageListFrom: its current item, and its items put in (item 0 "All
    // Users") with the current one, raising no change event.
    std::function<int()> current_item;
    std::function<void(const std::vector<std::string>& items, int current)> set_items;
    std::function<void()> fix_combo_sizes;
};
message_users_hooks& MessageUsersHooks();

// Adds a correspondent (an empty display never is one) after completing the
// record in place: a user group's name from the User Groups tab, a friend's
// fields from the friends list. True when added.
bool AddMessageUser(user& u);
// Never an ignored user; every one while there are 20 candidates or fewer
// or friends_only_in_message_user_list is off; else only subscribed groups,
// own user groups and friends not hidden.
bool ShowMessageUser(const user& u);
// Refills message_users (MessageListState) and the drop-down. A choice no
// longer offered falls back to "All Users" and the list is rebuilt unfiltered.
void SetMessageUsers();

}  // namespace cl::TMain_Menu
