// The linked instance holds an fcntl write lock on "KestrumSendTo" in the
// runtime folder (a second instance finds it held and is not linked), keeps
// the list in "sendto.list" beside it for the chooser of a -sendfile start,
// and puts the file manager's entry (core/shell.h: SendUsingFile) in place
// while linked.
#include "core/files.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/sendto.h"
#include "core/shell.h"
#include "platform/x11/x11.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cl::platform {

namespace {

constexpr const char* kLockName = "KestrumSendTo";
constexpr const char* kListName = "sendto.list";
constexpr const char* kListHeader = "KestrumSendToList 1";
// A longer list file is not one this program wrote.
constexpr off_t kListLimit = 1 << 20;

std::string one_line(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

class X11SendTo : public SendTo {
public:
    bool link() override {
        if (lock_fd_ < 0) lock_fd_ = x11_take_lock(path(kLockName));
        return lock_fd_ >= 0;
    }

    void unlink() override {
        if (lock_fd_ < 0) return;
        RemoveFile(SendUsingFile());
        const std::string list = path(kListName);
        if (!list.empty()) ::unlink(list.c_str());
        ::close(lock_fd_);  // closing drops the lock
        lock_fd_ = -1;
    }

    void set_list(const SendToList& list) override {
        if (lock_fd_ < 0) return;
        std::string text = std::string(kListHeader) + "\n";
        for (const std::string& c : list.captions) text += one_line(c) + "\n";
        for (const std::string& e : list.entries) text += one_line(e) + "\n";
        const std::string p = path(kListName);
        if (p.empty() || !SaveFile(p, text, true)) LogError("Could not write the send-to list");
        const std::string entry = SendUsingFile();
        const std::string& caption = list.entries.empty() ? list.captions[0] : list.captions[1];
        if (!SaveFile(entry, SendUsingEntry(caption))) LogError("Could not write to %s", entry.c_str());
    }

    bool read_list(SendToList& list) override {
        if (lock_fd_ < 0 && !held_elsewhere()) return false;
        const std::string p = path(kListName);
        if (p.empty()) return false;
        int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat st{};
        std::string text;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_size <= kListLimit) {
            char buf[4096];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) break;  // a cut file ends at its last whole line
            lines.push_back(text.substr(at, nl - at));
            at = nl + 1;
        }
        if (lines.size() < 5 || lines[0] != kListHeader) return false;
        for (size_t i = 0; i < 4; i++) list.captions[i] = lines[i + 1];
        list.entries.assign(lines.begin() + 5, lines.end());
        return true;
    }

private:
    static std::string path(const char* name) {
        std::string d = folders().runtime();
        if (d.empty()) return "";
        make_private_folder(d);
        return d + name;
    }
    // Another process of this uid is linked: it holds the lock.
    static bool held_elsewhere() {
        const std::string p = path(kLockName);
        int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        const bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }
    int lock_fd_ = -1;
};

}  // namespace

SendTo& x11_sendto() {
    static X11SendTo system;
    return system;
}

}  // namespace cl::platform
