// Stand-ins for client modules that have not landed yet (see standins.h).
#include "core/standins.h"

#include "platform/folders.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace cl {

// ---- Stand-ins until the foundation's file helpers land.

const char* lib_content_type(const char* name) {
    static char type[64];
    std::string lower(name ? name : "");
    if (lower.size() > 999) lower.resize(999);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Later matches override earlier ones, whatever their place in the name.
    static const struct { const char* ext; const char* type; } table[] = {
        {".log", "text/plain"}, {".ini", "text/plain"}, {".js", "application/octet-stream"},
        {".jpg", "image/JPEG"}, {".jpeg", "image/JPEG"}, {".bmp", "image/x-xbitmap"},
        {".gif", "image/GIF"}, {".exe", "application/octet-stream"}, {".doc", "application/octet-stream"},
        {".zip", "application/x-zip-compressed"}, {".xls", "application/octet-stream"},
        {".mpg", "video/mpeg"}, {".mpeg", "video/mpeg"}, {".txt", "text/plain"},
        {".htm", "text/html"}, {".html", "text/html"},
    };
    const char* found = "application/octet-stream";
    for (const auto& row : table)
        if (lower.find(row.ext) != std::string::npos) found = row.type;
    std::snprintf(type, sizeof type, "%s", found);
    return type;
}

bool lib_exists(const char* path) {
    struct stat st{};
    return path && stat(path, &st) == 0;
}

long long lib_file_size(const char* path) {
    struct stat st{};
    if (!path || stat(path, &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
}

// ---- Stand-ins until the connection manager lands.

namespace {
bool force_next_connection = false;
}

void ConsForceNextConnection() { force_next_connection = true; }

bool ConsTakeForceFlag() {
    bool f = force_next_connection;
    force_next_connection = false;
    return f;
}

// ---- Stand-ins until the start-up module lands.

std::string ProgramName() { return "Kestrum"; }
std::string GetPath() { return platform::folders().data(); }
std::string PathFile(const std::string& name) { return GetPath() + name; }
std::string FilePath(const std::string& name) { return PathFile(name); }

// The login window does not exist yet: no line lies inside its procedure.
int WndProcTraceEndLine() { return 0; }

std::atomic<pid_t> companion_pid{0};

// No companion program is started yet.
void ExternalProcessFree() {}
// No tray icon is shown yet.
void TrayDone() {}

bool StartUp(int, char**) { return platform::make_private_folder(GetPath()); }
void ShutDown() {}

void HandleException(const void*, const std::exception&, const char*, bool end_process) {
    if (end_process) std::_Exit(kCrashExitStatus);
}

// ---- Stand-in until the central controller lands.

void ApplicationIdle() {}

// ---- Stand-ins until the main window lands.

mv_localtime_fn mv_localtime = nullptr;
mv_mktime_fn mv_mktime = nullptr;

// ---- Stand-ins until the client languages land.

std::string alang_get(const char* english) { return english ? english : ""; }
const char* lang_get(const char* english) { return english ? english : ""; }

}  // namespace cl
