#include "core/tool_options.h"

#include "core/lang.h"
#include "core/text.h"
#include "core/times.h"

namespace cl {

const std::vector<OneOption>& ToolOptionTable() {
    static const std::vector<OneOption> rows = {
        {4100, "Show this window on double left click on tray icon", "tray_click_quick_message", 0},
        {kFindOrAddFriendsOption, "Find/Add Friends", "find_or_add_friends", 0},
        {0, "", "", 0},
        {4106, "Show time since friends were last online in friend lists", "show_friends_online_ago", 0},
        {4107, "Show status messages in friend lists", "show_status_messages", 0},
        {0, "", "", 0},
        {4102, "Recently contacted only", "recent_tool_friends_only", 0},
        {4103, "Online friends only", "online_friends_only", 0},
        {0, "", "", 0},
        {4097, "Show friends check boxes", "tool_show_friends_checkboxes", 0},
        {4105, "Show window check boxes", "tool_show_window_checkboxes", 0},
        {4098, "Show window caption", "tool_show_caption", 0},
        {4099, "Show buttons", "tool_show_buttons", 0},
        {0, "", "", 0},
        {4101, "Dock to desktop", "tool_dock_desktop", 0},
        {0, "", "", 0},
    };
    return rows;
}

const OneOption* FindToolOption(int id) {
    if (id == 0) return nullptr;
    for (const OneOption& o : ToolOptionTable())
        if (o.id == id) return &o;
    return nullptr;
}

std::string ToolOptionPopupCaption(const OneOption& o, bool left_click_send_message) {
    if (o.name == "tray_click_quick_message" && !left_click_send_message)
        return alang_get("Show this window on left click on tray icon");
    return alang_get(o.caption);
}

std::string OnlineFriendsCaption(int online_friends_only_time) {
    if (online_friends_only_time == 0) return alang_get("Online friends only");
    // A translation whose conversions differ from "%s" is not trusted.
    return LangAnsiStringf("Online within last %s", TimeCaptionSeconds(online_friends_only_time).c_str());
}

const std::vector<int>& OnlineTimeChoices() {
    static const std::vector<int> v = {0,     5,     60,    120,    300,    600,    900,    1800,    3600,   7200,
                                       10800, 21600, 43200, 86400, 172800, 259200, 604800, 1209600, 2419200};
    return v;
}

const std::vector<int>& AgedDayChoices() {
    static const std::vector<int> v = {1, 2, 3, 7, 14, 28, 60, 90, 180, 365, 500, 1000};
    return v;
}

void ResolveUndecided(std::uint8_t& flag, bool default_value) {
    if (flag == 2) flag = default_value ? 1 : 0;
}

}  // namespace cl
