// Registry entries, shell folders and the system's version (see shell.h).
#include "core/shell.h"

#include "core/files.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/proxy.h"
#include "core/registry.h"
#include "core/startconfig.h"
#include "core/trace.h"

#include <cstdlib>
#include <sys/utsname.h>

namespace cl {

namespace {

constexpr const char* kHklm = "HKEY_LOCAL_MACHINE";
constexpr const char* kHkcr = "HKEY_CLASSES_ROOT";
constexpr const char* kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string xdg(const char* variable, const char* under_home) {
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') return v;
    return platform::folders().home() + under_home;
}

std::string uninstall_key(const std::string& program_name) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + program_name;
}

}  // namespace

std::string DesktopExecQuoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

bool AddRegistryValue(const std::string& root, const std::string& key, const std::string& name,
                      const std::string& text) {
    CL_FN_HERE();
    if (platform::registry().write_sz(root, key, name, text)) return true;
    LogInfo(" Couldn't write to registry - ");
    LogInfo("failed\n");
    return false;
}

bool AddRegistryValue(const std::string& key, const std::string& name, const std::string& text) {
    return AddRegistryValue(kHklm, key, name, text);
}

bool AddUninstallOptions(const std::string& program_name, const std::string& command) {
    bool name_ok = AddRegistryValue(uninstall_key(program_name), "DisplayName", program_name);
    bool command_ok = AddRegistryValue(uninstall_key(program_name), "UninstallString", command);
    return name_ok && command_ok;
}

int RemoveUninstallOptions(const std::string& program_name) {
    platform::registry().remove_key(kHklm, uninstall_key(program_name));
    return 1;
}

std::string ProgramFilesDir() {
    std::string dir = GetRegistryAnsiString(kHklm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    if (!dir.empty()) return dir;
    // A folder of the user's own for programs.
    return platform::folders().home() + "/.local/opt";
}

std::string ShellFolderDir(const std::string& value_name, const std::string& fallback) {
    std::string v = GetRegistryAnsiString("HKEY_CURRENT_USER", kShellFolders, value_name.c_str());
    LogDebug("Got reg value=[%s]\n", v.c_str());
    return (v.empty() ? fallback : v) + "/";
}

std::string AppDataFolder() { return ShellFolderDir("AppData", xdg("XDG_DATA_HOME", "/.local/share")); }
std::string StartMenuProgramsDir() {
    return ShellFolderDir("Programs", xdg("XDG_DATA_HOME", "/.local/share") + "/applications");
}
std::string StartMenuStartupDir() { return ShellFolderDir("Startup", xdg("XDG_CONFIG_HOME", "/.config") + "/autostart"); }
std::string SendToDir() { return ShellFolderDir("SendTo", xdg("XDG_DATA_HOME", "/.local/share") + "/applications"); }
std::string SendToFile() { return SendToDir() + ProgramName() + "-sendto.desktop"; }

// The context-menu handler of the shell extension has no counterpart here:
// its keys are only logged.
void EnableSendUsingKestrum(bool on) {
    LogInfo("Doing INSTALL");
    LogDebug("Send using %s context-menu handler %s (not registered here)", CProgramName(), on ? "on" : "off");
}

std::string SendUsingFile() { return SendToDir() + ProgramName() + "-sendusing.desktop"; }

std::string SendUsingEntry(const std::string& caption) {
    std::string folder, exe;
    GetPathAndExe(folder, exe);
    std::string name;
    for (char c : caption) name += (c == '\r' || c == '\n') ? ' ' : c;
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + DesktopExecQuoted(folder + exe) +
           " -sendfile %f\nMimeType=application/octet-stream;\nNoDisplay=true\n";
}

void EnableSendTo(bool on) {
    CL_FN_HERE();
    LogInfo("Doing INSTALL");
    std::string folder, exe;
    GetPathAndExe(folder, exe);
    platform::registry().remove_key(kHkcr, "*\\Shell\\" + ProgramName() + "\\command");
    platform::registry().remove_key(kHkcr, "*\\Shell\\" + ProgramName());
    EnableSendUsingKestrum(on);
    std::string file = SendToFile();
    if (!on) {
        RemoveFile(file);
        return;
    }
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + ProgramName() + "\nExec=" +
                        DesktopExecQuoted(folder + exe) + " -sendfile %F\nNoDisplay=true\n";
    if (!SaveFile(file, entry)) LogError("Could not write to %s", file.c_str());
}

int Is_NT() { return 1; }
int Is_Win_98_or_Win_2000_or_later() { return 1; }
int Is_Win_98_or_later() { return 0; }

std::string SystemVersionOf(const std::string& release, const std::string& os_release) {
    // "6.1.0-18-amd64": 6.1 and 0.
    long numbers[3] = {0, 0, 0};
    const char* p = release.c_str();
    for (int i = 0; i < 3 && *p; i++) {
        char* end = nullptr;
        numbers[i] = std::strtol(p, &end, 10);
        if (end == p) break;
        p = end;
        if (*p != '.') break;
        p++;
    }
    std::string pretty;
    size_t pos = 0;
    while (pos < os_release.size()) {
        size_t nl = os_release.find('\n', pos);
        std::string line = os_release.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? os_release.size() : nl + 1;
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        pretty = line.substr(12);
        if (pretty.size() >= 2 && (pretty[0] == '"' || pretty[0] == '\'') && pretty.back() == pretty[0])
            pretty = pretty.substr(1, pretty.size() - 2);
    }
    return "Linux;" + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + ";" +
           std::to_string(numbers[2]) + ";" + pretty;
}

std::string GetSystemVersion() {
    utsname u{};
    std::string release = uname(&u) == 0 ? u.release : "";
    std::string os_release;
    LoadFile("/etc/os-release", os_release);
    return SystemVersionOf(release, os_release);
}

}  // namespace cl
