// The discussion-group window's frame without its widgets: how a resize
// shares the height between the list and the lower half, the layout values
// it keeps in the account's local block, what the Options menu shows for
// the group's subscription and the changes of the subscription's flags, and
// the debug lines of an article.
#pragma once

#include "core/local_prefs.h"
#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl {

class ArticleItem;

// The list's height after the window's height changed: shrunk so that the
// lower half keeps `lower` pixels (150 at the forms' own font), unless the
// list would then be `least` (100) or less.
int DiscussionTabsHeight(int window_height, int tabs_top, int tabs_height, int lower = 150, int least = 100);
// The header area of the pane: rows of item_height for at least three lines, and 5.
int DiscussionHeaderAreaHeight(int item_height, int lines);

// The saved Subject, From and Date widths (all discussion windows share them).
std::vector<int> DiscussionSavedWidths();
// Into the account's local block: the list height, the placement (written
// by place) and, given at least three widths, the first three clipped to 0..2000.
void DiscussionSaveLayout(int tabs_height, const std::function<void(window_placement&)>& place,
                          const std::vector<int>& widths);
// The list height saved, 0 when none.
int DiscussionSavedTabsHeight();
// The placement saved, or none without an account.
const window_placement* DiscussionSavedPlacement();

// What the Options menu shows when it opens.
struct discussion_options_view {
    bool unmoderated_visible = false;
    bool ratings_visible = false, ratings_checked = false;
    bool email_visible = false, im_visible = false;
    bool subscribed = false;  // false: the three subscription items are hidden
    bool email_checked = false, im_checked = false, auto_open_checked = false;
    bool auto_open_enabled = true;
};
discussion_options_view DiscussionOptionsView(int hid, int gid, bool can_moderate, bool show_ratings);

enum class subscription_flag { email_copies, im_copies, auto_open };
// Flips the flag of the group's subscription, clears every removal mark and
// saves the whole list once; false (nothing sent) when it is not subscribed.
bool ToggleSubscriptionFlag(int hid, int gid, subscription_flag flag);

// "  Article %d:", "    From {%s} Title {%s}", "    Content {%s}" with the
// text's length only, or "  Article NULL".
std::vector<std::string> ArticleLogLines(const ArticleItem* a);

}  // namespace cl
