// kestrum-sfx: the front of a self-extracting client package. The package
// is this program, a text block of settings ("[FE]" then key=value lines)
// and a ZIP archive of ZipSize bytes that ends the file. Run, it finds the
// block right behind its own ELF image, checks the whole archive (layout,
// names, sizes and every entry's CRC) before it writes anything, unpacks it
// into a new private folder under the temporary folder, runs the block's
// Exec command there and, with Delete=1, removes what it unpacked once the
// command has ended. Its arguments ("/auto" and a folder when the client
// upgrades itself) are accepted and not needed: the set-up run finds the
// folder it installs into by itself.
#include "sfx_icon.h"
#include "sfx_package.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The icon image the package builder looks for when it patches in a site's
// installer icon; kept whole in the program file.
extern "C" __attribute__((used)) const std::array<unsigned char, sfx::ICON_SIZE> kestrum_sfx_icon = sfx::builtin_icon();

namespace {

using sfx::entry;
using sfx::name_ok;

std::string title = "kestrum-sfx";

[[noreturn]] void die(const std::string& why) {
    fprintf(stderr, "%s: %s\n", title.c_str(), why.c_str());
    exit(1);
}

struct unpacked {
    std::string folder;
    std::vector<std::string> files, dirs; // made here, in the order made
    void remove_all() {
        for (auto f = files.rbegin(); f != files.rend(); ++f) unlink((folder + "/" + *f).c_str());
        for (auto d = dirs.rbegin(); d != dirs.rend(); ++d) rmdir((folder + "/" + *d).c_str());
        rmdir(folder.c_str());
    }
};

bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void make_dirs(unpacked* u, const std::string& path, std::set<std::string>* made) {
    for (size_t s = path.find('/'); ; s = path.find('/', s + 1)) {
        std::string d = path.substr(0, s);
        if (!made->count(d)) {
            if (mkdir((u->folder + "/" + d).c_str(), 0755) != 0) {
                int e = errno;
                u->remove_all();
                die("can't make " + d + " (" + strerror(e) + ")");
            }
            made->insert(d);
            u->dirs.push_back(d);
        }
        if (s == std::string::npos) return;
    }
}

} // namespace

int main(int, char**) {
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) die("can't read the package itself");
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) die("can't read the package itself");
    sfx::package pkg;
    std::string why;
    if (!sfx::read_package(static_cast<const unsigned char*>(map), static_cast<uint64_t>(st.st_size), &pkg, &why)) {
        if (why == "settings" && pkg.keys.empty()) die("the package is damaged (settings); nothing was unpacked");
        if (!pkg.keys["Name"].empty()) title = pkg.keys["Name"];
        die("the package is damaged (" + why + "); nothing was unpacked");
    }
    std::map<std::string, std::string>& keys = pkg.keys;
    if (!keys["Name"].empty()) title = keys["Name"];
    const bool quiet = keys["NoGUI"] == "1", remove_after = keys["Delete"] == "1";
    const std::vector<entry>& list = pkg.entries;

    // A new private folder: a fixed shared name could be someone else's already.
    std::string base = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    struct stat bs {};
    if (base.empty() || base[0] != '/' || stat(base.c_str(), &bs) != 0 || !S_ISDIR(bs.st_mode)) base = "/tmp";
    std::string name = keys["DefaultPath"];
    if (name.compare(0, 6, "$temp$") == 0) name = name.substr(6);
    while (!name.empty() && (name[0] == '\\' || name[0] == '/')) name = name.substr(1);
    if (!name_ok(name, false) || name.find('/') != std::string::npos) name = "kestrum";
    uint64_t need = 0;
    for (const entry& x : list) need += x.size + 4096;
    struct statvfs vs {};
    if (statvfs(base.c_str(), &vs) == 0 && static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize < need)
        die("not enough room in " + base + " to unpack; nothing was unpacked");
    std::string templ = base + "/" + name + ".XXXXXX";
    std::vector<char> tbuf(templ.begin(), templ.end());
    tbuf.push_back(0);
    if (!mkdtemp(tbuf.data())) die("can't make a folder in " + base + " (" + strerror(errno) + ")");
    unpacked u;
    u.folder = tbuf.data();
    if (!quiet) printf("%s: unpacking into %s\n", title.c_str(), u.folder.c_str());

    std::vector<std::string> command = sfx::split_command(keys["Exec"]);
    std::string run;
    if (!command.empty()) {
        run = command[0];
        for (char& c : run)
            if (c == '\\') c = '/';
        while (run.compare(0, 2, "./") == 0) run = run.substr(2);
        if (!name_ok(run, false)) {
            u.remove_all();
            die("the command leaves the folder: " + command[0]);
        }
    }

    std::set<std::string> made;
    for (const entry& x : list) {
        const std::string path = x.dir ? x.name.substr(0, x.name.size() - 1) : x.name;
        if (x.dir) {
            make_dirs(&u, path, &made);
            continue;
        }
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) make_dirs(&u, path.substr(0, slash), &made);
        mode_t mode = x.mode ? (x.mode | 0600) : 0644;
        if (path == run) mode |= 0700;
        int out = open((u.folder + "/" + path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (out < 0) {
            int e = errno;
            u.remove_all();
            die("can't write " + path + " (" + strerror(e) + ")");
        }
        u.files.push_back(path);
        int err = 0;
        bool ok = sfx::unpack(x, [&](const unsigned char* p, size_t n) {
            if (write_all(out, p, n)) return true;
            err = errno;
            return false;
        });
        if (close(out) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            u.remove_all();
            die("can't write " + path + " (" + strerror(err ? err : EIO) + "); nothing is left unpacked");
        }
    }
    munmap(map, static_cast<size_t>(st.st_size));
    if (command.empty()) {
        printf("%s: unpacked into %s\n", title.c_str(), u.folder.c_str());
        return 0;
    }

    const std::string program_path = u.folder + "/" + run;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_path.c_str()));
    for (size_t i = 1; i < command.size(); i++) argv.push_back(const_cast<char*>(command[i].c_str()));
    argv.push_back(nullptr);
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        u.remove_all();
        die(std::string("can't start the set-up (") + strerror(errno) + ")");
    }
    if (child == 0) {
        if (chdir(u.folder.c_str()) == 0) execv(program_path.c_str(), argv.data());
        fprintf(stderr, "%s: can't run %s (%s)\n", title.c_str(), run.c_str(), strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (remove_after) u.remove_all();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
