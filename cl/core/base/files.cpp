// File and folder helpers (see files.h).
#include "core/files.h"

#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace cl {

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

struct {
    bool init = false;
    std::string folder, name;
    int lock_fd = -1;
    std::string lock_path;
    void (*popup_free)() = nullptr;
} files;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The folder the process started in, taken at load time: the client enters
// its data folder soon after, and a relative start path names a place from here.
const std::string start_folder = [] {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}();

std::string start_path() {
    std::string arg0;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF && c != 0;) arg0 += static_cast<char>(c);
        std::fclose(f);
    }
    if (arg0.find('/') != std::string::npos) {
        if (arg0[0] != '/' && !start_folder.empty()) {
            // "./MivraClient": the folder without its "./" parts.
            std::string rest = arg0;
            while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
            return start_folder + (start_folder == "/" ? "" : "/") + rest;
        }
        return arg0;
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : arg0;
}

// Writes, syncs and closes the temporary file, then renames it over the
// target; on any failure the temporary file goes and the target stays.
bool finish_temp(int fd, const std::string& temp, const std::string& path, const std::string& data) {
    bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    LogError("SaveFile(%s) failed: %s", path.c_str(), std::strerror(errno));
    unlink(temp.c_str());
    return false;
}

// A rename or a new entry lasts once its folder is synced.
void sync_folder(const std::string& folder) {
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// A temporary file beside the target; -1 when the folder cannot take one.
int open_temp(const std::string& path, std::string& temp, bool private_file) {
    temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    // A rewrite keeps the mode the file had; a new file stays 0600.
    if (!private_file && stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    return fd;
}

}  // namespace

void GetPathAndExe(std::string& folder, std::string& name) {
    CL_FN_HERE();
    SplitStartPath(start_path(), folder, name);
}

void SplitStartPath(const std::string& path, std::string& folder, std::string& name) {
    CL_FN_HERE();
    size_t i = path.size();
    while (i > 1 && !is_sep(path[i - 1])) i--;
    if (i <= 1) {
        folder.clear();
        name = path;
        return;
    }
    folder = path.substr(0, i - 1) + "/";
    name = path.substr(i);
}

void UtilitiesInit() {
    CL_FN_HERE();
    if (files.init) return;
    GetPathAndExe(files.folder, files.name);
    files.init = true;
}

void UtilitiesFree() {
    CL_FN_HERE();
    files.folder.clear();
    files.name.clear();
    files.init = false;
    // The shared popup menu lives in the forms layer, which hooks in here.
    if (files.popup_free) files.popup_free();
}

void SetPopupFreeHandler(void (*handler)()) { files.popup_free = handler; }

const std::string& GetExePath() {
    CL_FN_HERE();
    UtilitiesInit();
    return files.folder;
}

const std::string& GetExe() {
    CL_FN_HERE();
    UtilitiesInit();
    return files.name;
}

void SetCurDirToPath() {
    CL_FN_HERE();
    if (chdir(GetPath().c_str()) != 0) LogDebug("SetCurDirToPath: %s", std::strerror(errno));
}

const char* add_path(const char* name) {
    CL_FN_HERE();
    static char buffer[260];
    std::snprintf(buffer, sizeof buffer, "%s%s", files.folder.c_str(), name ? name : "");
    return buffer;
}

std::string AddPath(const std::string& name) {
    CL_FN_HERE();
    return files.folder + name;
}

void RemoveFile(const std::string& path) {
    CL_FN_HERE();
    unlink(path.c_str());
}

bool SaveFile(const std::string& path, const std::string& data, bool private_file) {
    CL_FN_HERE();
    std::string temp;
    int fd = open_temp(path, temp, private_file);
    const bool new_folder = fd < 0;
    if (new_folder) {
        lib_mkdir(path.c_str());
        fd = open_temp(path, temp, private_file);
        if (fd < 0) return false;
    }
    LogDebug("save file length=%d", static_cast<int>(data.size()));
    if (!finish_temp(fd, temp, path, data)) return false;
    // Folders made just now last once each one's own folder is synced too.
    for (std::string folder = lib_dir(path);; folder = lib_dir(folder)) {
        sync_folder(folder);
        if (!new_folder || folder.empty()) break;
    }
    return true;
}

bool SaveFileNew(const std::string& path, const std::string& data) {
    CL_FN_HERE();
    const std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    fchmod(fd, 0600);  // a leftover of another mode
    if (!finish_temp(fd, temp, path, data)) return false;
    sync_folder(lib_dir(path));
    return true;
}

bool LoadFile(const std::string& path, std::string& out) {
    CL_FN_HERE();
    long long size = lib_file_size(path.c_str());
    if (size <= 0) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string data(static_cast<size_t>(size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        size_t piece = std::min<size_t>(100000, data.size() - got);
        ssize_t n = read(fd, data.data() + got, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;  // shorter than its size a moment ago: what was there
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got == 0) return false;
    data.resize(got);
    out = std::move(data);
    return true;
}

int lib_exists(const char* path) {
    CL_FN_HERE();
    if (!path) return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return file ? 1 : 0;
}

long long lib_file_size(const char* path) {
    CL_FN_HERE();
    struct stat st{};
    if (!path || stat(path, &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
}

int lib_is_dir(const char* path) {
    CL_FN_HERE();
    struct stat st{};
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int lib_mkdir(const char* path) {
    CL_FN_HERE();
    if (!path) return 1;
    std::string copy(path, strnlen(path, 999));
    if (copy.size() <= 1) return 1;
    // From the third character: the two leading separators of a network path are no folder ends.
    for (size_t i = 2; i < copy.size(); i++) {
        if (!is_sep(copy[i])) continue;
        copy[i] = 0;
        mkdir(copy.c_str(), 0700);
        copy[i] = '/';
    }
    return 1;
}

int lib_get_process_lock(const char* path) {
    CL_FN_HERE();
    if (files.lock_fd >= 0) return 1;
    if (!path) return 0;
    lib_mkdir(path);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &fl) != 0) {
        close(fd);
        return 0;
    }
    files.lock_fd = fd;
    files.lock_path = path;
    return 1;
}

int lib_free_process_lock() {
    CL_FN_HERE();
    if (files.lock_fd < 0) return 0;
    // Deleted while still locked, so that no other process locks the old file meanwhile.
    unlink(files.lock_path.c_str());
    close(files.lock_fd);
    files.lock_fd = -1;
    files.lock_path.clear();
    return 1;
}

long long FreeDiskSpaceKB(char drive) {
    CL_FN_HERE();
    char c = static_cast<char>(drive | 0x20);
    if (c < 'a' || c > 'z') return -1;
    struct statvfs vfs{};
    if (statvfs(GetPath().c_str(), &vfs) != 0 && statvfs("/", &vfs) != 0) return 0;
    long long bytes = static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
    return bytes / 1024;
}

long long FreeDiskSpaceKBAt(const std::string& path) {
    CL_FN_HERE();
    if (path.empty() || path[0] != '/') return -1;
    std::string at = path;
    struct statvfs vfs{};
    // A folder not made yet: its nearest existing parent tells the free space.
    while (statvfs(at.c_str(), &vfs) != 0) {
        if (at == "/") return -1;
        size_t slash = at.find_last_of('/');
        at.resize(slash == 0 ? 1 : slash);
    }
    return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize) / 1024;
}

const char* lib_file_name(const char* path) {
    CL_FN_HERE();
    if (!path) return "";
    const char* p = std::strrchr(path, '/');
    p = p ? p + 1 : path;
    const char* q = std::strrchr(p, '\\');
    return q ? q + 1 : p;
}

std::string lib_dir(const std::string& path) {
    CL_FN_HERE();
    size_t i = path.find_last_of("\\/");
    return i == std::string::npos ? std::string() : path.substr(0, i);
}

}  // namespace cl
