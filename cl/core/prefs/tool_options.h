// The quick-message window's check options: the table that fills its own
// menu, its context menus and the "Quick Message Window Options" submenus
// of the friends and tray menus; and the texts of its online filter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

struct OneOption {
    int id = 0;  // menu command id; 0 a separator
    std::string caption;  // English
    std::string name;     // the preference, or "find_or_add_friends"
    int value = 0;
};

constexpr int kFindOrAddFriendsOption = 4108;

// The sixteen rows in their order.
const std::vector<OneOption>& ToolOptionTable();
// The row of the id, none for 0 or an unknown one.
const OneOption* FindToolOption(int id);
// A row's caption in a popup menu, translated: the tray-click row names
// the double click only while the left click sends a message.
std::string ToolOptionPopupCaption(const OneOption& o, bool left_click_send_message);

// The online filter's caption: the interval when one is set.
std::string OnlineFriendsCaption(int online_friends_only_time);
// The nineteen intervals of the online menu, in seconds.
const std::vector<int>& OnlineTimeChoices();
// The twelve ages of the aged-friends submenu, in days.
const std::vector<int>& AgedDayChoices();
// An undecided (2) choice takes the default once the preferences are in.
void ResolveUndecided(std::uint8_t& flag, bool default_value);

}  // namespace cl
