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

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// The icon image the package builder looks for when it patches in a site's
// installer icon; kept whole in the program file.
extern "C" __attribute__((used)) const std::array<unsigned char, sfx::ICON_SIZE> kestrum_sfx_icon = sfx::builtin_icon();

namespace {

std::string title = "kestrum-sfx";

[[noreturn]] void die(const std::string& why) {
    fprintf(stderr, "%s: %s\n", title.c_str(), why.c_str());
    exit(1);
}

uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }
uint64_t get64(const unsigned char* p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }

struct bytes {
    const unsigned char* p = nullptr;
    uint64_t n = 0;
};

// Where this program's own ELF image ends: behind the last of its headers,
// program segments and sections that take room in the file.
uint64_t elf_end(bytes f) {
    if (f.n < 64 || memcmp(f.p, "\x7f" "ELF", 4) != 0 || f.p[5] != 1) return 0;
    const bool wide = f.p[4] == 2;
    const uint64_t phoff = wide ? get64(f.p + 32) : get32(f.p + 28);
    const uint64_t shoff = wide ? get64(f.p + 40) : get32(f.p + 32);
    const uint32_t phsize = get16(f.p + (wide ? 54 : 42)), phnum = get16(f.p + (wide ? 56 : 44));
    const uint32_t shsize = get16(f.p + (wide ? 58 : 46)), shnum = get16(f.p + (wide ? 60 : 48));
    uint64_t end = wide ? 64 : 52;
    auto grow = [&](uint64_t at, uint64_t len) {
        if (at > f.n || len > f.n - at) return false;
        if (at + len > end) end = at + len;
        return true;
    };
    if (!grow(phoff, static_cast<uint64_t>(phsize) * phnum) || !grow(shoff, static_cast<uint64_t>(shsize) * shnum))
        return 0;
    for (uint32_t i = 0; i < phnum; i++) {
        const unsigned char* h = f.p + phoff + static_cast<uint64_t>(i) * phsize;
        if (!(wide ? grow(get64(h + 8), get64(h + 32)) : grow(get32(h + 4), get32(h + 16)))) return 0;
    }
    for (uint32_t i = 0; i < shnum; i++) {
        const unsigned char* h = f.p + shoff + static_cast<uint64_t>(i) * shsize;
        if (get32(h + 4) == 8) continue; // no bits in the file
        if (!(wide ? grow(get64(h + 24), get64(h + 32)) : grow(get32(h + 16), get32(h + 20)))) return 0;
    }
    return end;
}

// The settings block: "[FE]" and key=value lines, each ended by a line feed.
bool read_block(const unsigned char* p, uint64_t n, std::map<std::string, std::string>* keys) {
    std::string text(reinterpret_cast<const char*>(p), n);
    if (text.empty() || text.back() != '\n' || text.compare(0, 5, "[FE]\n") != 0) return false;
    size_t at = 5;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.find('\0') != std::string::npos) return false;
        (*keys)[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return true;
}

// A name inside the archive that stays inside the folder it is unpacked
// into: relative, no empty, "." or ".." part, no backslash or control character.
bool name_ok(const std::string& name, bool dir) {
    if (name.empty() || name.size() > 4000 || name[0] == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == 0x7f) return false;
    std::string rest = dir ? name.substr(0, name.size() - 1) : name;
    if (rest.empty()) return false;
    size_t at = 0;
    while (true) {
        size_t end = rest.find('/', at);
        std::string part = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        at = end + 1;
    }
}

struct entry {
    std::string name;
    bool dir = false;
    int method = 0;
    uint32_t crc = 0, mode = 0;
    uint64_t packed = 0, size = 0;
    const unsigned char* data = nullptr;
};

// Walks one entry's data through inflate (or as it is stored), handing each
// piece to put; false when the data does not give exactly the entry's size
// and CRC, or put refuses a piece.
template <class Put> bool unpack(const entry& e, Put put) {
    static unsigned char out[1 << 16];
    uLong crc = crc32(0, nullptr, 0);
    uint64_t total = 0;
    if (e.method == 0) {
        for (uint64_t at = 0; at < e.size; at += sizeof out) {
            uInt n = static_cast<uInt>(e.size - at < sizeof out ? e.size - at : sizeof out);
            crc = crc32(crc, e.data + at, n);
            if (!put(e.data + at, n)) return false;
        }
        total = e.size;
    } else {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        uint64_t fed = 0;
        int r = Z_OK;
        while (r != Z_STREAM_END) {
            if (z.avail_in == 0 && fed < e.packed) {
                uInt n = static_cast<uInt>(e.packed - fed < (1u << 30) ? e.packed - fed : (1u << 30));
                z.next_in = const_cast<Bytef*>(e.data + fed);
                z.avail_in = n;
                fed += n;
            }
            z.next_out = out;
            z.avail_out = sizeof out;
            r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END) break;
            size_t got = sizeof out - z.avail_out;
            if (got == 0 && r == Z_OK && z.avail_in == 0 && fed == e.packed) break; // cut short
            total += got;
            if (total > e.size) break;
            crc = crc32(crc, out, static_cast<uInt>(got));
            if (got && !put(out, got)) {
                inflateEnd(&z);
                return false;
            }
        }
        inflateEnd(&z);
        if (r != Z_STREAM_END || z.avail_in != 0 || fed != e.packed) return false;
    }
    return total == e.size && crc == e.crc;
}

// Every entry of the archive, checked as a whole; dies naming the fault.
std::vector<entry> read_archive(const unsigned char* a, uint64_t n) {
    auto bad = [](const std::string& why) { die("the package is damaged (" + why + "); nothing was unpacked"); };
    if (n < 22) bad("no archive");
    int64_t eocd = -1;
    for (int64_t at = static_cast<int64_t>(n) - 22; at >= 0 && at >= static_cast<int64_t>(n) - 22 - 65535; at--)
        if (get32(a + at) == 0x06054b50 && static_cast<uint64_t>(at) + 22 + get16(a + at + 20) == n) {
            eocd = at;
            break;
        }
    if (eocd < 0) bad("no end of archive record");
    const unsigned char* e = a + eocd;
    const uint32_t count = get16(e + 10), dir_size = get32(e + 12), dir_at = get32(e + 16);
    if (get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != count) bad("a multi-part archive");
    if (count == 0xffff || dir_size == 0xffffffff || dir_at == 0xffffffff) bad("a 64-bit archive");
    if (static_cast<uint64_t>(dir_at) + dir_size > static_cast<uint64_t>(eocd)) bad("directory out of place");
    std::vector<entry> list;
    std::set<std::string> files, dirs;
    uint64_t at = dir_at;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 46 > static_cast<uint64_t>(dir_at) + dir_size || get32(a + at) != 0x02014b50) bad("directory entry");
        const unsigned char* c = a + at;
        entry x;
        const uint32_t made_by = get16(c + 4) >> 8, flags = get16(c + 8), nlen = get16(c + 28);
        const uint32_t xlen = get16(c + 30), clen = get16(c + 32), local = get32(c + 42);
        x.method = static_cast<int>(get16(c + 10));
        x.crc = get32(c + 16);
        x.packed = get32(c + 20);
        x.size = get32(c + 24);
        if (at + 46 + nlen + xlen + clen > static_cast<uint64_t>(dir_at) + dir_size) bad("directory entry");
        x.name.assign(reinterpret_cast<const char*>(c + 46), nlen);
        at += 46 + nlen + xlen + clen;
        if (flags & 1) bad("encrypted entry " + x.name);
        if (x.method != 0 && x.method != 8) bad("unknown compression of " + x.name);
        if (x.method == 0 && x.packed != x.size) bad("sizes of " + x.name);
        if (x.packed == 0xffffffff || x.size == 0xffffffff || local == 0xffffffff) bad("a 64-bit entry");
        x.dir = !x.name.empty() && x.name.back() == '/';
        if (!name_ok(x.name, x.dir)) bad("name outside the folder: " + x.name);
        if (made_by == 3) {
            const uint32_t unix_mode = get32(c + 38) >> 16;
            const uint32_t kind = unix_mode & S_IFMT;
            if (kind != 0 && kind != S_IFREG && kind != S_IFDIR) bad("not a plain file: " + x.name);
            x.mode = unix_mode & 0755;
        }
        if (x.dir && x.size != 0) bad("directory with data: " + x.name);
        // Local header: the same name, the data between it and the directory.
        if (static_cast<uint64_t>(local) + 30 > dir_at || get32(a + local) != 0x04034b50) bad("entry " + x.name);
        const uint64_t data = static_cast<uint64_t>(local) + 30 + get16(a + local + 26) + get16(a + local + 28);
        if (get16(a + local + 26) != nlen || memcmp(a + local + 30, x.name.data(), nlen) != 0) bad("entry " + x.name);
        if (data > dir_at || x.packed > dir_at - data) bad("data of " + x.name);
        x.data = a + data;
        const std::string path = x.dir ? x.name.substr(0, x.name.size() - 1) : x.name;
        if (files.count(path) || (x.dir ? false : dirs.count(path))) bad("twice: " + x.name);
        (x.dir ? dirs : files).insert(path);
        for (size_t s = path.find('/'); s != std::string::npos; s = path.find('/', s + 1)) dirs.insert(path.substr(0, s));
        list.push_back(x);
    }
    for (const std::string& f : files)
        if (dirs.count(f)) bad("both a file and a folder: " + f);
    for (const entry& x : list)
        if (!x.dir && !unpack(x, [](const unsigned char*, size_t) { return true; })) bad("data of " + x.name);
    return list;
}

// Command words: blanks between words, double quotes around a word with blanks.
std::vector<std::string> split_command(const std::string& s) {
    std::vector<std::string> words;
    std::string w;
    bool quoted = false, any = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) words.push_back(w);
    return words;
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
    const bytes f{static_cast<const unsigned char*>(map), static_cast<uint64_t>(st.st_size)};

    // The block runs from the program's end to the archive, which ends the file.
    const uint64_t program = elf_end(f);
    if (program == 0 || program + 5 > f.n || memcmp(f.p + program, "[FE]\n", 5) != 0)
        die("this program holds no package settings");
    uint64_t scan = program;
    std::string zip_size_text;
    for (int lines = 0; scan < f.n && lines < 64 && zip_size_text.empty(); lines++) {
        const void* nl = memchr(f.p + scan, '\n', f.n - scan > 5000 ? 5000 : f.n - scan);
        if (!nl) break;
        std::string line(reinterpret_cast<const char*>(f.p + scan),
                         static_cast<const unsigned char*>(nl) - (f.p + scan));
        if (line.compare(0, 8, "ZipSize=") == 0) zip_size_text = line.substr(8);
        scan = static_cast<const unsigned char*>(nl) - f.p + 1;
    }
    char* end = nullptr;
    const unsigned long long zip_size = strtoull(zip_size_text.c_str(), &end, 10);
    if (zip_size_text.empty() || *end || zip_size > f.n - program)
        die("the package is damaged (settings); nothing was unpacked");
    const uint64_t archive = f.n - zip_size;
    std::map<std::string, std::string> keys;
    if (archive < scan || !read_block(f.p + program, archive - program, &keys))
        die("the package is damaged (settings); nothing was unpacked");
    if (!keys["Name"].empty()) title = keys["Name"];
    const bool quiet = keys["NoGUI"] == "1", remove_after = keys["Delete"] == "1";

    const std::vector<entry> list = read_archive(f.p + archive, zip_size);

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

    std::vector<std::string> command = split_command(keys["Exec"]);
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
        bool ok = unpack(x, [&](const unsigned char* p, size_t n) {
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
