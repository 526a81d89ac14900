// The platform services in use (core/folders.h, core/online.h, core/instance.h,
// core/registry.h, core/desktop.h, core/sound.h, core/hotkeys.h, core/idle.h, core/tray.h):
// a test's own when it set one, else the system's that the platform layer
// named at start (platform::use_system()).
#include "core/desktop.h"
#include "core/folders.h"
#include "core/hotkeys.h"
#include "core/idle.h"
#include "core/instance.h"
#include "core/online.h"
#include "core/registry.h"
#include "core/sound.h"
#include "core/tray.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace cl::platform {

namespace {

Folders* current_folders = nullptr;
Folders* system_folders = nullptr;
Online* current_online = nullptr;
Online* system_online = nullptr;
Registry* current_registry = nullptr;
Registry* system_registry = nullptr;
Instance* current_instance = nullptr;
Instance* system_instance = nullptr;
Shutdown* current_shutdown = nullptr;
Shutdown* system_shutdown = nullptr;
Desktop* current_desktop = nullptr;
Desktop* system_desktop = nullptr;
Sound* current_sound = nullptr;
Sound* system_sound = nullptr;
HotKeys* current_hot_keys = nullptr;
HotKeys* system_hot_keys = nullptr;
Idle* current_idle = nullptr;
Idle* system_idle = nullptr;
Tray* current_tray = nullptr;
Tray* system_tray = nullptr;

// A service asked for before the platform layer named the system's: a
// program that forgot platform::use_system() at start.
template <class T>
T& in_use(T* current, T* system, const char* what) {
    if (current) return *current;
    if (system) return *system;
    std::fprintf(stderr, "cl::platform: no %s in use (platform::use_system() was not called)\n", what);
    std::abort();
}

}  // namespace

Folders& folders() { return in_use(current_folders, system_folders, "folders"); }
void set_folders(Folders* f) { current_folders = f; }
void set_system_folders(Folders* f) { system_folders = f; }

Online& online() { return in_use(current_online, system_online, "connection-state service"); }
void set_online(Online* o) { current_online = o; }
void set_system_online(Online* o) { system_online = o; }

Registry& registry() { return in_use(current_registry, system_registry, "registry"); }
void set_registry(Registry* r) { current_registry = r; }
void set_system_registry(Registry* r) { system_registry = r; }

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

Instance& instance() { return in_use(current_instance, system_instance, "instance service"); }
void set_instance(Instance* i) { current_instance = i; }
void set_system_instance(Instance* i) { system_instance = i; }

Shutdown& shutdown() { return in_use(current_shutdown, system_shutdown, "shutdown service"); }
void set_shutdown(Shutdown* s) { current_shutdown = s; }
void set_system_shutdown(Shutdown* s) { system_shutdown = s; }

Desktop& desktop() { return in_use(current_desktop, system_desktop, "desktop service"); }
void set_desktop(Desktop* d) { current_desktop = d; }
void set_system_desktop(Desktop* d) { system_desktop = d; }

Sound& sound() { return in_use(current_sound, system_sound, "sound service"); }
void set_sound(Sound* s) { current_sound = s; }
void set_system_sound(Sound* s) { system_sound = s; }

HotKeys& hot_keys() { return in_use(current_hot_keys, system_hot_keys, "hot-key service"); }
void set_hot_keys(HotKeys* h) { current_hot_keys = h; }
void set_system_hot_keys(HotKeys* h) { system_hot_keys = h; }
Idle& idle() { return in_use(current_idle, system_idle, "idle service"); }
void set_idle(Idle* i) { current_idle = i; }
void set_system_idle(Idle* i) { system_idle = i; }

Tray& tray() { return in_use(current_tray, system_tray, "tray service"); }
void set_tray(Tray* t) { current_tray = t; }
void set_system_tray(Tray* t) { system_tray = t; }

}  // namespace cl::platform
