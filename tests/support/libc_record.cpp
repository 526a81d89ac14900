// A recorder of a program's file-system calls under one folder, loaded with
// LD_PRELOAD, for tests that rebuild what a power cut could leave.
// KTEST_LIBC_RECORD=log and KTEST_LIBC_RECORD_ROOT=folder append one line a
// call to log, each one write(2) to the log opened O_APPEND, so that threads
// and the test's own marks keep their order. Paths are relative to folder
// ("." the folder itself), with %XX for '%', ' ' and control bytes:
//   C path          a new file (also by mkstemp and its kin)
//   M path          a new folder
//   W path off hex  bytes now at off     T path len  the file cut or grown to len
//   R from to       a rename             L from to   a second name (link)
//   U path          a name removed       D path      a folder removed
//   S path          fsync or fdatasync of a file that succeeded
//   Y path          fsync of a folder that succeeded
// Writes are found by comparing the file with what the log told of it last,
// at each write, flush, seek, close, truncate, rename and sync: stdio writes
// through libc's own internal write, which no preloaded write sees, so a
// stream's bytes are told at its next such call (as an unsynced write that
// came later, which a power cut may lose anyway).
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// RTLD_NEXT starts the lookup after this library, so a wrapper reaches the next definition of its
// own name and not itself. F must match the real signature exactly, as the cast checks nothing.
template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

// The recorder's own file work goes through these pointers. put() and read_all() run with the lock
// held, and the open wrapper below takes that same lock for a writing open, so calling it from
// there would lock the thread against itself.
struct real_calls {
    int (*open)(const char*, int, ...) = next<int (*)(const char*, int, ...)>("open");
    ssize_t (*read)(int, void*, size_t) = next<ssize_t (*)(int, void*, size_t)>("read");
    ssize_t (*write)(int, const void*, size_t) = next<ssize_t (*)(int, const void*, size_t)>("write");
    int (*close)(int) = next<int (*)(int)>("close");
};

// Built at the first use and not at load, so a wrapper called from another library's start-up code
// already finds the pointers filled in.
const real_calls& real() {
    static const real_calls r;
    return r;
}

struct recorder {
    std::string log, root; // root without a trailing '/'
    pid_t pid = 0;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    // An entry is what a replay of the log would give for that name so far, and each comparison
    // starts from it. A name without one has no base yet. Entries change only with the lock held.
    std::map<std::string, std::string> told; // path (relative) -> the bytes the log has told
    // A flag per descriptor number, 65536 of them. A descriptor past the end is not tracked;
    // before_sync() does not look at the flags, so a sync still finds what was written through it.
    std::vector<char> written;               // descriptors opened for writing under root
};

// Null means "record nothing", and callers test for it. The environment is read once, at the first
// intercepted call, so later changes to it have no effect. The recorder is never freed, so that
// files closed while the program exits can still be told of.
recorder* rec() {
    static recorder* r = [] () -> recorder* {
        const char* log = getenv("KTEST_LIBC_RECORD");
        const char* root = getenv("KTEST_LIBC_RECORD_ROOT");
        if (!log || !*log || !root || !*root) return nullptr;
        char full[PATH_MAX];
        // Links in the root are resolved because /proc/self/fd gives resolved paths, and
        // relative() compares the two as text. The folder must exist by the first intercepted
        // call, else recording stays off for the whole process.
        if (!realpath(root, full)) return nullptr;
        auto* x = new recorder;
        x->log = log;
        x->root = full;
        x->pid = getpid();
        x->written.assign(65536, 0);
        return x;
    }();
    // A child between fork and exec is not the recorded program.
    return r && r->pid == getpid() ? r : nullptr;
}

// Holds the lock for a scope and puts errno back at its end, so the program sees the errno of its
// real call and not that of the recorder's stat or open. Make it after that real call. The mutex
// is not recursive: code under a held must not call a helper that makes another, such as tell_fd()
// or tell_open().
struct held {
    recorder* r;
    int saved_errno = errno;
    explicit held(recorder* x) : r(x) {
        if (r) pthread_mutex_lock(&r->lock);
    }
    ~held() {
        if (r) pthread_mutex_unlock(&r->lock);
        errno = saved_errno;
    }
};

std::string escaped(const std::string& s) {
    std::string out;
    // Taken as unsigned, else bytes from 128 up would be negative where char is signed and count
    // as control bytes; they pass through unchanged. "a b%" becomes "a%20b%25", so a space can
    // only part fields and a newline can only end a line.
    for (unsigned char c : s) {
        if (c <= ' ' || c == '%' || c == 127) {
            char b[4];
            snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Call with the lock held. The log is opened anew for each call, so no descriptor of the
// recorder's stays open in the program. A log that cannot be opened loses the line, and the
// program's own call goes on as before.
void put(recorder* r, const std::string& line) {
    const int fd = real().open(r->log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (real().write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        // A short line shows as a broken record to the test that reads it.
    }
    real().close(fd);
}

// An absolute path without "//" and "/./"; "" when it is not below root.
std::string relative(recorder* r, const std::string& given) {
    // Works on the text alone, so it also serves for names that were just removed or renamed away.
    std::string p = given;
    if (p.empty()) return "";
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return "";
        p = std::string(cwd) + "/" + p;
    }
    std::string clean;
    for (size_t i = 0; i < p.size(); i++) {
        // "/a//b/./c" becomes "/a/b/c": a second '/' is dropped, and for a lone "." the i++ here
        // and the one of the loop pass over both the dot and the slash after it.
        if (p[i] == '/' && !clean.empty() && clean.back() == '/') continue;
        if (p[i] == '.' && !clean.empty() && clean.back() == '/' && (i + 1 == p.size() || p[i + 1] == '/')) {
            i++;
            continue;
        }
        clean += p[i];
    }
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    if (clean == r->root) return ".";
    // The character after the root must be a '/': with root "/tmp/a", the path "/tmp/ab/f" has 'b'
    // at that place and is not below it.
    if (clean.compare(0, r->root.size(), r->root) != 0 || clean.size() <= r->root.size() + 1 ||
        clean[r->root.size()] != '/')
        return "";
    return clean.substr(r->root.size() + 1);
}

// Asks the kernel for the descriptor's present name, so a file renamed while open is told of under
// its new name.
std::string fd_path(recorder* r, int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    std::string p = path;
    // Linux adds this ending of ten characters once the name is gone; such a file has no name left
    // for a log line.
    if (p.size() > 10 && p.compare(p.size() - 10, 10, " (deleted)") == 0) return "";
    return relative(r, p);
}

bool read_all(recorder* r, const std::string& rel, std::string& out) {
    out.clear();
    const int fd = real().open((r->root + "/" + rel).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t n;
    while ((n = real().read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    real().close(fd);
    // Zero is the end of the file and a negative n a read error. After an error, out may hold the
    // first part of the file and must not be used.
    return n == 0;
}

// The caller keeps from + n within s; there is no check here.
std::string hex(const std::string& s, size_t from, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = from; i < from + n; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Tells what changed in the file since the log last told of it.
void tell_changes(recorder* r, const std::string& rel) {
    if (rel.empty()) return;
    std::string now;
    struct stat st;
    // A name that is gone, is no regular file or cannot be read leaves told as it was and writes
    // no line.
    if (stat((r->root + "/" + rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !read_all(r, rel, now)) return;
    auto it = r->told.find(rel);
    if (it == r->told.end()) {
        // First seen after its opening: what it holds is where the log starts.
        r->told[rel] = now;
        return;
    }
    std::string& was = it->second;
    std::string lines;
    // A shrink goes first, and was is cut to match, so that from here on was is never longer than
    // now. T is written only here; a file grown by ftruncate comes out as a W of its new zero
    // bytes.
    if (now.size() < was.size()) {
        lines += "T " + escaped(rel) + " " + std::to_string(now.size()) + "\n";
        was.resize(now.size());
    }
    // Changed ranges, joined across short equal runs.
    size_t i = 0;
    const size_t common = was.size();
    while (i < common) {
        if (was[i] == now[i]) {
            i++;
            continue;
        }
        size_t end = i + 1, same = 0;
        // A range ends after 32 equal bytes in a row. If bytes 10 and 20 differ, one W at 10
        // carries 11 bytes, the nine equal ones among them; if bytes 10 and 50 differ, there are
        // two W lines of one byte each.
        for (size_t j = i + 1; j < common && same < 32; j++) {
            if (was[j] == now[j]) {
                same++;
            } else {
                same = 0;
                end = j + 1;
            }
        }
        // A change that reaches the old end takes the growth with it, as one write would: "abcd"
        // turned into "abXYZ" gives a single W at 2 with three bytes. i then equals now.size(),
        // and the append below is passed over.
        if (end == common && now.size() > common) end = now.size();
        lines += "W " + escaped(rel) + " " + std::to_string(i) + " " + hex(now, i, end - i) + "\n";
        i = end;
    }
    // Growth after an unchanged tail: "ab" turned into "abcd" leaves i at 2 and gives a W at 2
    // with "6364".
    if (now.size() > common && (i < now.size())) {
        const size_t from = std::max(i, common);
        lines += "W " + escaped(rel) + " " + std::to_string(from) + " " + hex(now, from, now.size() - from) + "\n";
    }
    was = now;
    // All lines of one comparison go out in one write, so no mark of the test can land between
    // them.
    if (!lines.empty()) put(r, lines);
}

// Runs after the real call whatever that returned: the file itself is compared, so a short write
// tells just the bytes that arrived and a failed one usually nothing. The flag test comes first
// and spares other descriptors the lock and the lookup.
void tell_fd(int fd) {
    recorder* r = rec();
    if (!r || fd < 0 || fd >= static_cast<int>(r->written.size()) || !r->written[static_cast<size_t>(fd)]) return;
    held h(r);
    tell_changes(r, fd_path(r, fd));
}

// O_RDONLY is zero and cannot be tested as a bit, hence the mask. A read-only open still counts
// when it may make or empty the file.
bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)); }

// Before an open: whether the name was there, and its bytes as the log starts from.
struct before_open {
    // Stays null when the open is not to be recorded; tell_open() then does nothing.
    recorder* r = nullptr;
    std::string rel;
    bool existed = false;
};

// Must run before the real open, which may make the name or empty the file: afterwards neither its
// absence nor its old bytes could be seen.
before_open look_before(int dirfd, const char* path, int flags) {
    before_open b;
    recorder* r = rec();
    if (!r || !path || !writes(flags)) return b;
    held h(r);
    std::string full = path;
    if (path[0] != '/' && dirfd != AT_FDCWD) {
        char link[64], dir[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, dir, sizeof dir - 1);
        if (n <= 0) return b;
        dir[n] = 0;
        full = std::string(dir) + "/" + path;
    }
    b.rel = relative(r, full);
    if (b.rel.empty()) return b;
    b.r = r;
    struct stat st;
    b.existed = stat((r->root + "/" + b.rel).c_str(), &st) == 0;
    // Bytes already told are kept as the base, even if the file has changed since; reading it anew
    // would hide those changes from the next comparison.
    if (b.existed && S_ISREG(st.st_mode) && !r->told.count(b.rel)) {
        std::string now;
        if (read_all(r, b.rel, now)) r->told[b.rel] = now;
    }
    return b;
}

// A failed open writes nothing. A new file gets its C line and an empty base, so its first bytes
// come out as a W at 0. An emptied one gives "T path 0" through the comparison, or no line if it
// was empty already.
void tell_open(const before_open& b, int fd, bool truncates) {
    if (!b.r || fd < 0) return;
    held h(b.r);
    if (fd < static_cast<int>(b.r->written.size())) b.r->written[static_cast<size_t>(fd)] = 1;
    if (!b.existed) {
        put(b.r, "C " + escaped(b.rel) + "\n");
        b.r->told[b.rel] = "";
    } else if (truncates) {
        tell_changes(b.r, b.rel);
    }
}

// Call only after the real call succeeded. to is null for the kinds that have one name.
void tell_names(const char* kind, const char* from, const char* to) {
    recorder* r = rec();
    if (!r) return;
    held h(r);
    const std::string a = relative(r, from), b = to ? relative(r, to) : "";
    if (a.empty() && b.empty()) return;
    std::string line = kind;
    line += ' ';
    // "-" stands for a side outside the root, so a file moved in from elsewhere reads "R - name"
    // and the line keeps its two fields.
    line += escaped(a.empty() ? "-" : a);
    if (to) {
        line += ' ';
        line += escaped(b.empty() ? "-" : b);
    }
    line += '\n';
    put(r, line);
    // The told bytes move with the name. If the source had none, the entry of the target goes too,
    // since it described the file just replaced; the next comparison then takes a new base.
    if (*kind == 'R') {
        auto it = r->told.find(a);
        std::string bytes;
        const bool known = it != r->told.end();
        if (known) bytes = it->second, r->told.erase(it);
        if (!b.empty() && known) r->told[b] = bytes;
        else if (!b.empty()) r->told.erase(b);
    } else if (*kind == 'L') {
        auto it = r->told.find(a);
        if (it != r->told.end() && !b.empty()) r->told[b] = it->second;
    } else if (*kind == 'U') {
        // Without this, a later file of the same name would be compared with the bytes of the
        // removed one.
        r->told.erase(a);
    }
}

// A path relative to the working folder is returned as it is, for relative() to complete. "" for a
// null path or an unreadable descriptor makes relative() answer "" as well, so that side counts as
// outside the root.
std::string abs_at(int dirfd, const char* path) {
    if (!path) return "";
    if (path[0] == '/' || dirfd == AT_FDCWD) return path;
    char link[64], dir[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = readlink(link, dir, sizeof dir - 1);
    if (n <= 0) return "";
    dir[n] = 0;
    return std::string(dir) + "/" + path;
}

// Pending bytes of a file told before a rename, unlink or link of its name.
void tell_name_changes(const char* path) {
    // Runs before the real call, so that the W lines stand ahead of the R or L line and carry the
    // name the log knows by then.
    recorder* r = rec();
    if (!r || !path) return;
    held h(r);
    const std::string rel = relative(r, path);
    if (!rel.empty() && r->told.count(rel)) tell_changes(r, rel);
}

// Only for a sync that succeeded, as this line is what makes earlier calls durable to a reader of
// the log.
void tell_sync(int fd) {
    recorder* r = rec();
    if (!r) return;
    held h(r);
    const std::string rel = fd_path(r, fd);
    if (rel.empty()) return;
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    put(r, std::string(S_ISDIR(st.st_mode) ? "Y " : "S ") + escaped(rel) + "\n");
}

// Compares before the real sync and not after it: bytes another thread writes while the sync runs
// may not be covered by it, and must not stand ahead of its S line.
void before_sync(int fd) {
    recorder* r = rec();
    if (!r) return;
    held h(r);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) tell_changes(r, fd_path(r, fd));
}

// The flags fopen would use, as far as the recorder needs them. '+' is looked for anywhere, since
// "rb+" and "r+b" mean the same. An unknown mode gives 0, which counts as reading only.
int open_flags(const char* mode) {
    int flags = 0;
    const bool plus = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: break;
    }
    return flags;
}

} // namespace

extern "C" {

namespace {
// The mode argument an open takes only when it makes a file.
mode_t mode_of(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// The order is fixed: look at the name, open it, then tell. The lock is not held during the real
// open, so one that blocks does not stop other threads' recording.
int told_open(bool at, int dirfd, const char* path, int flags, mode_t mode) {
    const before_open b = look_before(dirfd, path, flags);
    int fd;
    if (!at) {
        static auto real_open = next<int (*)(const char*, int, ...)>("open");
        fd = real_open(path, flags, mode);
    } else {
        static auto real_openat = next<int (*)(int, const char*, int, ...)>("openat");
        fd = real_openat(dirfd, path, flags, mode);
    }
    tell_open(b, fd, (flags & O_TRUNC) != 0);
    return fd;
}
} // namespace

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return told_open(false, AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return told_open(false, AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return told_open(true, dirfd, path, flags, mode);
}

namespace {
// A file made under a name a template became.
int told_temp(const char* name, char* templ, int suffix, int flags) {
    // Looked up at each call, since name differs between callers and a static would keep the first
    // one. The real call writes the final name into templ, so the path is known only now; it makes
    // a new file or fails, and existed rightly stays false.
    const int fd = next<int (*)(char*, int, int)>(name)(templ, suffix, flags);
    recorder* r = fd >= 0 ? rec() : nullptr;
    if (!r) return fd;
    before_open b;
    {
        // The inner scope frees the lock before tell_open() takes it again.
        held h(r);
        b.rel = relative(r, templ);
    }
    b.r = b.rel.empty() ? nullptr : r;
    tell_open(b, fd, false);
    return fd;
}
} // namespace

int mkostemps(char* templ, int suffix, int flags) { return told_temp("mkostemps", templ, suffix, flags); }
int mkostemps64(char* templ, int suffix, int flags) { return told_temp("mkostemps64", templ, suffix, flags); }
// The plain forms are the general call with suffix length 0 or flags 0, so two real functions
// serve all eight names.
int mkstemps(char* templ, int suffix) { return told_temp("mkostemps", templ, suffix, 0); }
int mkstemps64(char* templ, int suffix) { return told_temp("mkostemps64", templ, suffix, 0); }
int mkostemp(char* templ, int flags) { return told_temp("mkostemps", templ, 0, flags); }
int mkostemp64(char* templ, int flags) { return told_temp("mkostemps64", templ, 0, flags); }
int mkstemp(char* templ) { return told_temp("mkostemps", templ, 0, 0); }
int mkstemp64(char* templ) { return told_temp("mkostemps64", templ, 0, 0); }

// Goes through the open wrapper above, which does the recording.
int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

FILE* fopen(const char* path, const char* mode) {
    static auto real_fopen = next<FILE* (*)(const char*, const char*)>("fopen");
    const int flags = mode ? open_flags(mode) : 0;
    const before_open b = look_before(AT_FDCWD, path, flags);
    FILE* f = real_fopen(path, mode);
    // A failed fopen passes -1, which tell_open() ignores.
    tell_open(b, f ? fileno(f) : -1, (flags & O_TRUNC) != 0);
    return f;
}

FILE* fopen64(const char* path, const char* mode) {
    static auto real_fopen = next<FILE* (*)(const char*, const char*)>("fopen64");
    const int flags = mode ? open_flags(mode) : 0;
    const before_open b = look_before(AT_FDCWD, path, flags);
    FILE* f = real_fopen(path, mode);
    tell_open(b, f ? fileno(f) : -1, (flags & O_TRUNC) != 0);
    return f;
}

ssize_t write(int fd, const void* buf, size_t n) {
    const ssize_t r = real().write(fd, buf, n);
    tell_fd(fd);
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto real_pwrite = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t r = real_pwrite(fd, buf, n, at);
    tell_fd(fd);
    return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    static auto real_pwrite = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t r = real_pwrite(fd, buf, n, at);
    tell_fd(fd);
    return r;
}

ssize_t writev(int fd, const struct iovec* v, int n) {
    static auto real_writev = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const ssize_t r = real_writev(fd, v, n);
    tell_fd(fd);
    return r;
}

int fflush(FILE* f) {
    static auto real_fflush = next<int (*)(FILE*)>("fflush");
    const int r = real_fflush(f);
    // fflush(nullptr) flushes every output stream but names no file; those bytes are told at the
    // next recorded call on each file.
    if (f) tell_fd(fileno(f));
    return r;
}

// A seek may push the stream's buffer out to the file, so it is a point where new bytes can show.
int fseek(FILE* f, long at, int whence) {
    static auto real_fseek = next<int (*)(FILE*, long, int)>("fseek");
    const int r = real_fseek(f, at, whence);
    tell_fd(fileno(f));
    return r;
}

int fseeko(FILE* f, off_t at, int whence) {
    static auto real_fseeko = next<int (*)(FILE*, off_t, int)>("fseeko");
    const int r = real_fseeko(f, at, whence);
    tell_fd(fileno(f));
    return r;
}

int fseeko64(FILE* f, off64_t at, int whence) {
    static auto real_fseeko = next<int (*)(FILE*, off64_t, int)>("fseeko64");
    const int r = real_fseeko(f, at, whence);
    tell_fd(fileno(f));
    return r;
}

int fclose(FILE* f) {
    static auto real_fclose = next<int (*)(FILE*)>("fclose");
    recorder* r = f ? rec() : nullptr;
    const int fd = f ? fileno(f) : -1;
    std::string rel;
    // Path and flag are dealt with before the real close: afterwards the descriptor names nothing,
    // and another thread may already have been given its number, whose new flag a late clearing
    // would wipe out.
    if (r && fd >= 0 && fd < static_cast<int>(r->written.size()) && r->written[static_cast<size_t>(fd)]) {
        held h(r);
        rel = fd_path(r, fd);
        r->written[static_cast<size_t>(fd)] = 0;
    }
    const int result = real_fclose(f);
    if (!rel.empty()) {
        held h(r);
        // The last buffered bytes leave during the real fclose, so the comparison comes after it
        // and goes by the name saved above.
        tell_changes(r, rel);
    }
    return result;
}

int close(int fd) {
    recorder* r = rec();
    if (r && fd >= 0 && fd < static_cast<int>(r->written.size()) && r->written[static_cast<size_t>(fd)]) {
        // A plain descriptor has no buffer here, so its file is compared while the number still
        // leads to it. tell_fd() takes the lock itself and must come before the held below.
        tell_fd(fd);
        held h(r);
        r->written[static_cast<size_t>(fd)] = 0;
    }
    return real().close(fd);
}

int ftruncate(int fd, off_t len) {
    static auto real_ftruncate = next<int (*)(int, off_t)>("ftruncate");
    const int r = real_ftruncate(fd, len);
    tell_fd(fd);
    return r;
}

int ftruncate64(int fd, off64_t len) {
    static auto real_ftruncate = next<int (*)(int, off64_t)>("ftruncate64");
    const int r = real_ftruncate(fd, len);
    tell_fd(fd);
    return r;
}

int truncate(const char* path, off_t len) {
    static auto real_truncate = next<int (*)(const char*, off_t)>("truncate");
    // There is no descriptor to go by; O_WRONLY makes look_before() treat this as a writing open
    // and keep the old bytes as the base.
    before_open b = look_before(AT_FDCWD, path, O_WRONLY);
    const int r = real_truncate(path, len);
    if (b.r) {
        held h(b.r);
        tell_changes(b.r, b.rel);
    }
    return r;
}

int fsync(int fd) {
    static auto real_fsync = next<int (*)(int)>("fsync");
    before_sync(fd);
    const int r = real_fsync(fd);
    // After a failed sync the W lines are in the log without an S line, so those bytes still count
    // as not durable.
    if (r == 0) tell_sync(fd);
    return r;
}

int fdatasync(int fd) {
    static auto real_fdatasync = next<int (*)(int)>("fdatasync");
    before_sync(fd);
    const int r = real_fdatasync(fd);
    if (r == 0) tell_sync(fd);
    return r;
}

int rename(const char* from, const char* to) {
    static auto real_rename = next<int (*)(const char*, const char*)>("rename");
    tell_name_changes(from);
    const int r = real_rename(from, to);
    if (r == 0) tell_names("R", from, to);
    return r;
}

int renameat(int fd_from, const char* from, int fd_to, const char* to) {
    static auto real_renameat = next<int (*)(int, const char*, int, const char*)>("renameat");
    // Kept in named strings, since the pointers handed on below must stay valid until the last
    // call.
    const std::string a = abs_at(fd_from, from), b = abs_at(fd_to, to);
    tell_name_changes(a.c_str());
    const int r = real_renameat(fd_from, from, fd_to, to);
    if (r == 0) tell_names("R", a.c_str(), b.c_str());
    return r;
}

int link(const char* from, const char* to) {
    static auto real_link = next<int (*)(const char*, const char*)>("link");
    tell_name_changes(from);
    const int r = real_link(from, to);
    if (r == 0) tell_names("L", from, to);
    return r;
}

int unlink(const char* path) {
    static auto real_unlink = next<int (*)(const char*)>("unlink");
    const int r = real_unlink(path);
    if (r == 0) tell_names("U", path, nullptr);
    return r;
}

int remove(const char* path) {
    static auto real_remove = next<int (*)(const char*)>("remove");
    struct stat st;
    // Asked before the removal, as afterwards nothing is left to tell a folder from a file.
    const bool dir = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    const int r = real_remove(path);
    if (r == 0) tell_names(dir ? "D" : "U", path, nullptr);
    return r;
}

int mkdir(const char* path, mode_t mode) {
    static auto real_mkdir = next<int (*)(const char*, mode_t)>("mkdir");
    const int r = real_mkdir(path, mode);
    // A mkdir that fails, as for a folder already there, writes no line.
    if (r == 0) tell_names("M", path, nullptr);
    return r;
}

int rmdir(const char* path) {
    static auto real_rmdir = next<int (*)(const char*)>("rmdir");
    const int r = real_rmdir(path);
    if (r == 0) tell_names("D", path, nullptr);
    return r;
}

} // extern "C"
