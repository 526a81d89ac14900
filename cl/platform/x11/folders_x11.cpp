// The system's folders: XDG data and runtime folders, the program's own folder.
#include "platform/folders.h"

#include "core/standins.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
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

SystemFolders system_folders;
Folders* current = nullptr;

}  // namespace

Folders& folders() { return current ? *current : system_folders; }
void set_folders(Folders* f) { current = f; }

bool make_private_folder(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return false;
    // Parents are ordinary folders (such as ~/.local/share), made as mkdir -p
    // makes them; only the last one is private.
    for (size_t i = p.find('/', 1); i != std::string::npos; i = p.find('/', i + 1)) {
        std::string parent = p.substr(0, i);
        if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace cl::platform
