#include "core/attachments.h"

#include "core/files.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/textconv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cl {

namespace {

constexpr std::size_t kMaxName = 200;  // room for " (999)" under NAME_MAX

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The extension after the last dot of a base name, "" for none.
std::string Extension(const std::string& base) {
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
}

}  // namespace

std::string SafeAttachmentName(const std::string& name) {
    const std::size_t cut = name.find_last_of("/\\");
    std::string base;
    for (char c : cut == std::string::npos ? name : name.substr(cut + 1))
        if (static_cast<unsigned char>(c) >= 32 && c != 127) base += c;
    const std::size_t first = base.find_first_not_of(".-");
    base = first == std::string::npos ? "" : base.substr(first);
    if (base.size() > kMaxName) {
        const std::string ext = Extension(base);
        base = ext.size() < 20 ? base.substr(0, kMaxName - ext.size() - 1) + "." + ext : base.substr(0, kMaxName);
    }
    return base.empty() ? "attachment" : base;
}

bool OpenTypeAllowed(const std::string& name) {
    const std::string ext = Lower(Extension(SafeAttachmentName(name)));
    if (ext.empty()) return false;
    // The program's own type table first, on the last extension alone ("x.txt.exe" is no text).
    const std::string type = lib_content_type(("." + ext).c_str());
    for (const char* kind : {"text/", "image/", "audio/", "video/"})
        if (type.rfind(kind, 0) == 0) return true;
    static const char* const more[] = {
        "pdf",  "png", "jpe",  "tif",  "tiff", "webp", "ico",  "mp3", "wav",  "ogg",  "oga",  "flac", "m4a",
        "aac",  "mp4", "m4v",  "avi",  "mkv",  "webm", "mov",  "ogv", "wmv",  "csv",  "rtf",  "doc",  "docx",
        "xls",  "xlsx", "ppt", "pptx", "odt",  "ods",  "odp",  "odg",
    };
    return std::find(std::begin(more), std::end(more), ext) != std::end(more);
}

bool ReserveNewFile(const std::string& folder, const std::string& name, std::string& path) {
    const std::string base = SafeAttachmentName(name);
    const std::string ext = Extension(base);
    const std::string stem = ext.empty() ? base : base.substr(0, base.size() - ext.size() - 1);
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (int n = 1; n < 1000; n++) {
        const std::string candidate =
            dir + stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + (ext.empty() ? "" : "." + ext);
        // The name is taken here, never an existing file's; 0666 under the umask, never executable.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            LogError("Can't create %s (%d)", candidate.c_str(), errno);
            return false;
        }
        ::close(fd);
        path = candidate;
        return true;
    }
    LogError("No free name for %s in %s", base.c_str(), dir.c_str());
    return false;
}

bool SaveNewFile(const std::string& folder, const std::string& name, const std::string& data, std::string& path) {
    std::string made;
    if (!ReserveNewFile(folder, name, made)) return false;
    if (!SaveFile(made, data)) {
        ::unlink(made.c_str());
        return false;
    }
    path = made;
    return true;
}

bool LinkToProgramFile(const std::string& link) {
    if (Lower(link.substr(0, 7)) == "mailto:") return false;
    std::string path = link.substr(0, link.find_first_of("?#"));
    const std::size_t scheme = path.find("://");
    if (scheme != std::string::npos) {
        const std::size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "" : path.substr(slash);
    }
    const std::size_t cut = path.find_last_of("/\\");
    const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string ext = Lower(Extension(base));
    if (ext.empty()) return false;
    for (const char* page : {"htm", "html", "xhtml", "shtml", "php", "asp", "aspx", "jsp", "cgi"})
        if (ext == page) return false;
    return !OpenTypeAllowed(base);
}

bool TMain::IsExecutable(const std::string& name) { return !OpenTypeAllowed(name); }

void TMain_Menu::DeleteMessageAttachmentFromServer(int mid, int aid) {
    LogStep("DeleteMessageAttachmentFromServer(%d)", mid);
    for (int i = messages_len - 1; i >= 0; i--) {
        message* m = messages[i];
        if (!m || (mid != -1 && m->mid != mid)) continue;
        if (aid < 0)
            for (auto& a : m->attachments) a.deleted = true;
        else if (aid < static_cast<int>(m->attachments.size()))
            m->attachments[static_cast<size_t>(aid)].deleted = true;
        if (mid != -1) break;
    }
}

}  // namespace cl
