#include "core/attachments_box.h"

#include "core/files.h"
#include "core/log.h"
#include "core/sizes.h"
#include "core/text.h"

#include <climits>
#include <sys/stat.h>

namespace cl {

attach_check AttachSingleCheck(const std::vector<std::string>& items, const std::string& name, int max_attachments) {
    attach_check r;
    if (name.empty()) return r;
    bool listed = false;
    for (const std::string& item : items)
        if (item == name) listed = true;
    if (!lib_exists(name.c_str())) {
        r.ok = false;
        r.message = LangAnsiStringf("Could not find attachment (%s)", name.c_str());
        return r;
    }
    if (static_cast<long long>(items.size()) >= max_attachments) {
        r.ok = false;
        r.message = LangAnsiStringf("Maximum number of attachments is %d", max_attachments);
        return r;
    }
    r.clear_status = true;
    r.append = !listed;
    return r;
}

std::vector<std::string> AttachPatternFiles(const std::string& pattern) {
    std::vector<std::string> found, files;
    long long total = 0;
    // Every match first: folders among them must not use up the 99.
    ScanFiles(pattern, found, INT_MAX, total);
    for (const std::string& f : found) {
        if (static_cast<int>(files.size()) >= kAttachPatternMax) break;
        struct stat st{};
        if (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(f);
    }
    return files;
}

std::string AttachSizeSuffix(const std::string& path) {
    long long size = lib_file_size(path.c_str());
    if (size <= 0) return "";
    return "  (" + lib_bytes_string(size) + ")";
}

std::string AttachCaptionSuffix(const std::string& typed, const std::vector<std::string>& items) {
    std::string s = lib_file_name(typed.c_str());
    std::size_t shown = 0;
    if (s.empty() && !items.empty()) {
        s = lib_file_name(items[0].c_str());
        shown = 1;
    }
    if (!s.empty() && items.size() > shown) s += "...";
    if (s.size() > 13) s = s.substr(0, 10) + "...";
    if (!s.empty()) s = " - " + std::string(lib_file_name(s.c_str()));
    return s;
}

}  // namespace cl
