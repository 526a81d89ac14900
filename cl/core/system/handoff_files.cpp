#include "core/handoff_files.h"

#include "core/files.h"

#include "core/attachments.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/shell_exec.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cl {

namespace {

std::string folder;

// Where the private folder goes: the runtime folder (0700 already), else TMPDIR or /tmp.
std::string FolderBase() {
    std::string base = platform::folders().runtime();
    if (!base.empty() && platform::make_private_folder(base)) return base;
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
    if (base.back() != '/') base += '/';
    return base;
}

bool EnsureFolder() {
    if (!folder.empty()) return true;
    std::string pattern = FolderBase() + "handoff-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes it 0700 under a name no one else holds.
    if (!::mkdtemp(buffer.data())) {
        LogError("Can't make a folder for files to open (%d)", errno);
        return false;
    }
    folder = std::string(buffer.data()) + "/";
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RemoveHandOffFiles);
    }
    return true;
}

// Outside names (downloads) come here too: the attachments' base-name rule.
std::string SafeBase(const std::string& name) { return SafeAttachmentName(name).substr(0, 100); }

}  // namespace

std::string WriteHandOffFile(const std::string& name, const std::string& extension, const std::string& data) {
    if (!EnsureFolder()) return "";
    std::string suffix;
    if (!extension.empty()) suffix = '.' + SafeBase(extension);
    std::string pattern = folder + SafeBase(name) + "-XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // O_EXCL, mode 0600, close-on-exec: a new file only this user reads.
    int fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        LogError("Can't make a file to open (%d)", errno);
        return "";
    }
    const bool ok = WriteAll(fd, data);
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        LogError("Can't write a file to open (%d)", errno);
        ::unlink(buffer.data());
        return "";
    }
    return buffer.data();
}

std::string HandOffFolder() { return folder; }

void RemoveHandOffFiles() {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    folder.clear();
}

bool TMain::OpenDataAsText(const std::string& name, const std::string& data) {
    const std::string path = WriteHandOffFile(name.substr(0, name.find('.')), "txt", data);
    if (path.empty()) return false;
    LogDebug("OpenDataAsText(%s,[%d bytes])", path.c_str(), static_cast<int>(data.size()));
    return platform::shell().open(path);
}

}  // namespace cl
