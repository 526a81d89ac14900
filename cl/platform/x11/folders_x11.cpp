// The system's folders: XDG data and runtime folders, the program's own folder.
#include "core/folders.h"
#include "platform/x11/x11.h"

#include "core/main_calls.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace cl::platform {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class SystemFolders : public Folders {
public:
    std::string data() const override {
        // Relative XDG values are to be ignored (XDG base directory rules).
        std::string base = env("XDG_DATA_HOME");
        if (base.empty() || base[0] != '/') base = home() + "/.local/share";
        return base + "/" + ProgramName() + "/";
    }
    std::string program() const override {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return "./";
        std::string path(buf, static_cast<size_t>(n));
        return path.substr(0, path.rfind('/') + 1);
    }
    std::string runtime() const override {
        std::string base = env("XDG_RUNTIME_DIR");
        if (base.empty() || base[0] != '/') return "";
        return base + "/" + ProgramName() + "/";
    }
    std::string home() const override {
        std::string h = env("HOME");
        if (!h.empty()) return h;
        const passwd* pw = getpwuid(getuid());
        return pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
};

}  // namespace

Folders& x11_folders() {
    static SystemFolders system;
    return system;
}

}  // namespace cl::platform
