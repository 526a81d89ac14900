/*
 * Computes the discussion window's heights and moves its layout and subscription settings to and
 * from shared state. The layout functions work on the block that LocalPrefsBlock returns and each
 * copes with there being none. The options view and the flag toggle look the group up by hid and
 * gid in the same list, so a toggle shows the next time the view is built.
 */
#include "core/discussion_frame.h"

#include "core/groups_tab.h"
#include "core/prefs.h"
#include "core/main_calls.h"

#include <algorithm>

namespace cl {

// For example, with a window of 600, a top of 50, a list of 450 and the defaults, the room is 400
// and the list shrinks to it. At a window of 300 the room is 100, which is not above least, so 450
// stays. A list that already fits is not enlarged.
int DiscussionTabsHeight(int window_height, int tabs_top, int tabs_height, int lower, int least) {
    const int room = window_height - tabs_top - lower;
    if (window_height - lower < tabs_top + tabs_height && room > least) return room;
    return tabs_height;
}

int DiscussionHeaderAreaHeight(int item_height, int lines) { return item_height * std::max(3, lines) + 5; }

std::vector<int> DiscussionSavedWidths() {
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    if (!block) return {};
    return {block->discussion_header1, block->discussion_header2, block->discussion_header3};
}

void DiscussionSaveLayout(int tabs_height, const std::function<void(window_placement&)>& place,
                          const std::vector<int>& widths) {
    local_prefs* block = TMain_Menu::LocalPrefsBlock();
    if (!block) return;
    block->discussion_tab_height = tabs_height;
    if (place) place(block->discussion_window);
    // Fewer than three widths leave the stored ones alone; the height and placement are kept by
    // then.
    if (widths.size() < 3) return;
    auto clip = [](int w) { return std::clamp(w, 0, 2000); };
    block->discussion_header1 = clip(widths[0]);
    block->discussion_header2 = clip(widths[1]);
    block->discussion_header3 = clip(widths[2]);
}

int DiscussionSavedTabsHeight() {
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    return block ? block->discussion_tab_height : 0;
}

const window_placement* DiscussionSavedPlacement() {
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    return block ? &block->discussion_window : nullptr;
}

discussion_options_view DiscussionOptionsView(int hid, int gid, bool can_moderate, bool show_ratings) {
    discussion_options_view v;
    const TPreferences& p = Prefs();
    v.unmoderated_visible = can_moderate;
    v.ratings_visible = show_ratings;
    v.ratings_checked = p.show_ratings;
    v.email_visible = TMain_Menu::DiscussionEmailAllowed();
    v.im_visible = p.UseIM();
    const int index = TMain_Menu::FindSubscribedGroupIndex(hid, gid);
    // An unsubscribed group returns here with the subscription fields at their defaults; index 0
    // is a valid find.
    if (index < 0) return v;
    const group& g = TMain_Menu::Groups()[static_cast<size_t>(index)];
    v.subscribed = true;
    v.email_checked = g.email_notify;
    v.im_checked = g.message_notify;
    v.auto_open_checked = g.auto_open;
    // A group the server opens for every user cannot be switched off here.
    v.auto_open_enabled = !g.open_requested;
    return v;
}

bool ToggleSubscriptionFlag(int hid, int gid, subscription_flag flag) {
    const int index = TMain_Menu::FindSubscribedGroupIndex(hid, gid);
    if (index < 0) return false;
    std::vector<group>& groups = TMain_Menu::Groups();
    group& g = groups[static_cast<size_t>(index)];
    switch (flag) {
    case subscription_flag::email_copies: g.email_notify = !g.email_notify; break;
    case subscription_flag::im_copies: g.message_notify = !g.message_notify; break;
    case subscription_flag::auto_open: g.auto_open = !g.auto_open; break;
    }
    // Cleared before GroupsChange saves the whole list, so that no removal mark goes out with a
    // flag change.
    for (group& each : groups) each.delete_mark = false;
    TMain_Menu::GroupsChange();
    if (auto& repaint = TMain_Menu::GroupsTabHooks().repaint_groups) repaint();
    return true;
}

}  // namespace cl
