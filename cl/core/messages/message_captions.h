// The Messages tab's selectors and the main window's title: the lines of the
// folder selector, which one a refill chooses, what a header click does to
// the sort order, whether the list shows everything, and the title's tail.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl::TMain_Menu {

// The views in selector order; their indexes are what the list model tests.
inline constexpr int kViewAll = 9, kViewTrash = 10, kFirstFolderView = 13;

// The twelve fixed views translated, then, with folders, "-" and the
// folder names as they stand.
std::vector<std::string> FolderViewLines(const std::vector<FolderType>& folders);
// The line a refill selects: the saved index kept within the lines when it
// is applied now, else the remembered one.
int FolderViewIndex(int remembered, int saved, int lines, bool apply_saved);

// The sort state after a click on a header section (0 Date, 1 From/To,
// 2 Message), or -1 when the click changes nothing. A click on Date in date
// order keeps the state and sets *flip_recent: the date order reverses.
int HeaderClickSort(int section, int before, bool* flip_recent);

// Everything listed: no search, the "All" view and "All Users".
bool ShowingAllFor(bool search_active, const std::string& search, int list_type, int list_from);

// " - " and the title name, then the translated " (Not Connected)" while
// the window is not connected.
std::string MainCaptionSuffix(const std::string& title, bool connected);

}  // namespace cl::TMain_Menu
