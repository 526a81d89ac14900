// The client's folders by name (see paths.h).
#include "core/paths.h"

#include "core/config.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/install.h"
#include "core/log.h"
#include "core/trace.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

namespace {
bool file_user_called = false;

std::string slashes(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}
}  // namespace

std::string GetPath() { return platform::folders().data(); }
std::string PathFile(const std::string& name) { return GetPath() + name; }
std::string FilePath(const std::string& name) { return PathFile(name); }

std::string FileUser(const std::string& name) {
    CL_FN_HERE();
    if (!Config.user_data_in_profile_directory) {
        file_user_called = true;
        return FilePath(slashes(name));
    }
    std::string path = FileWindowsKestrum(slashes(name));
    LogError("File-User=[%s]", path.c_str());
    if (!file_user_called) lib_mkdir(path.c_str());
    file_user_called = true;
    return path;
}

void FileUserReset() { file_user_called = false; }

// The profile folder and the program's folder under the application data
// are the data folder here.
std::string FileWindows(const std::string& name) { return GetPath() + name; }
std::string FileWindowsKestrum(const std::string& name) { return GetPath() + name; }

bool SetInstallDirectory() {
    CL_FN_HERE();
    std::FILE* f = std::fopen(FileWindows("kestrum.pth").c_str(), "w");
    if (!f) return false;
    bool ok = std::fprintf(f, "%s\n", GetExePath().c_str()) >= 0;
    return std::fclose(f) == 0 && ok;
}

std::string GetInstallDirectory() {
    CL_FN_HERE();
    std::string path = FileWindows("kestrum.pth");
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    char line[999] = {};
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    ::unlink(path.c_str());
    std::string out = line;
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return out;
}

bool InstallDirectoryOK(const std::string& folder) {
    CL_FN_HERE();
    std::string dir = folder.substr(0, 999);
    TestingLog("install to [%s]", dir.c_str());
    if (dir.size() < 2) return false;
    // The folder comes from outside (command line, kestrum.pth, the window).
    if (!InstallFolderTextOK(dir)) return false;
    if (dir.back() == '\\' || dir.back() == '/') dir.pop_back();
    lib_mkdir(dir.c_str());
    ::mkdir(dir.c_str(), 0700);
    return lib_is_dir(dir.c_str()) != 0;
}

std::string GetProxyHostsName() { return FilePath("ProxyHosts.dat"); }

void UpgradeMoveFileWindows() {
    CL_FN_HERE();
    if (lib_exists(FilePath("Kestrum.ini").c_str())) return;
    UpgradeMoveOneFile("KestrumHosts.dat", "ProxyHosts.dat");
    UpgradeMoveOneFile("Kestrum.ini", "Kestrum.ini");
    UpgradeMoveOneFile("jf3f3m42.a3m", "Users.dat");
}

void UpgradeMoveOneFile(const std::string& old_name, const std::string& new_name) {
    std::string from = FileWindows(old_name), to = FilePath(new_name);
    if (from == to || !lib_exists(from.c_str())) return;
    // Never over an existing file, as the system's move does: link, then unlink.
    if (::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
}

}  // namespace cl
