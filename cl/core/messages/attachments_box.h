// The attachment list's logic without widgets: whether a name may join the
// list, what a "*" pattern adds, the size shown after a path and the tab
// caption's suffix.
#pragma once

#include <string>
#include <vector>

namespace cl {

// The answer for one name offered to the list.
struct attach_check {
    bool ok = true;       // the add counts as taken (also for a duplicate)
    bool append = false;  // the name is new: append it
    bool clear_status = false;
    std::string message;  // the failure's status text (translated)
};
// An empty name is ignored (taken, nothing added, status untouched); a
// missing file and a full list are refused; a listed name is taken silently.
attach_check AttachSingleCheck(const std::vector<std::string>& items, const std::string& name, int max_attachments);

inline constexpr int kAttachPatternMax = 99;
// The regular files a "*" pattern names, sorted, at most 99.
std::vector<std::string> AttachPatternFiles(const std::string& pattern);
inline bool IsAttachPattern(const std::string& text) { return text.find('*') != std::string::npos; }

// "  (" + size + ")" for a file above 0 bytes, else empty.
std::string AttachSizeSuffix(const std::string& path);

// What follows "Attach &File" on the tab: " - " and the typed name, else the
// first item's; "..." when more items are listed than shown; cut to ten
// characters and "..." past thirteen.
std::string AttachCaptionSuffix(const std::string& typed, const std::vector<std::string>& items);

}  // namespace cl
