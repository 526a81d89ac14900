#include "core/message_captions.h"
#include "core/text.h"

#include "core/lang.h"

#include <algorithm>

namespace cl::TMain_Menu {

std::vector<std::string> FolderViewLines(const std::vector<FolderType>& folders) {
    static const char* const kViews[] = {"Unread & Marked", "Unread",    "Marked", "Received & Marked",
                                         "Received",        "Inbox",     "Sent",   "Drafts",
                                         "Reminders",       "All",       "Trash",  "All & Trash"};
    std::vector<std::string> lines;
    for (const char* v : kViews) lines.push_back(alang_get(v));
    if (folders.empty()) return lines;
    lines.push_back("-");
    for (const FolderType& f : folders) lines.push_back(f.name);
    return lines;
}

int FolderViewIndex(int remembered, int saved, int lines, bool apply_saved) {
    if (!apply_saved) return remembered;
    return std::max(0, std::min(saved, lines - 1));
}

int HeaderClickSort(int section, int before, bool* flip_recent) {
    if (flip_recent) *flip_recent = false;
    switch (section) {
        case 0:
            if (before == 0 && flip_recent) *flip_recent = true;
            return 0;
        case 1: return before == 1 ? 2 : 1;
        case 2: return before == 3 ? 4 : 3;
        default: return -1;
    }
}

bool ShowingAllFor(bool search_active, const std::string& search, int list_type, int list_from) {
    return !search_active && search.empty() && list_type == kViewAll && list_from == 0;
}

std::string MainCaptionSuffix(const std::string& title, bool connected) {
    std::string suffix = TitleWith("", title);
    if (!connected) suffix += alang_get(" (Not Connected)");
    return suffix;
}

}  // namespace cl::TMain_Menu
