#include "core/prefs_window.h"

#include "core/log.h"
#include "core/prefs.h"

#include <algorithm>

namespace cl {

int TreeWidthBound(int widest) { return std::clamp(widest, 100, 200); }

int TreePanelWidth(int panel_width, int w, int tree_client_width, int splitter_left) {
    return panel_width + w - tree_client_width + panel_width - splitter_left;
}

int DefaultPageIndex(int page_count, int stored_count, int stored_index) {
    if (page_count != stored_count || stored_index < 0 || stored_index >= stored_count) return -1;
    return stored_index;
}

void Shuffle(const std::string& text, std::string& first, std::string& second, std::string& third) {
    if (text.empty() || text == first) return;
    if (text == second) {
        std::swap(first, second);
        return;
    }
    third = second;
    second = first;
    first = text;
}

void InitLocalPrefs(TPreferences& p, const std::string& pc_online_message) {
    const std::string pc = pc_online_message.substr(0, 199);
    if (p.client_wide_online_msg != 0 || pc == p.online_msg) return;
    // The recent list is online_msg1..3; online_msg is the message in force.
    Shuffle(pc, p.online_msg1, p.online_msg2, p.online_msg3);
    p.online_msg = pc;
    LogDebug("This computer's online message is used");
}

}  // namespace cl
