// A libc-level file fault for tests, loaded into a program with LD_PRELOAD.
// KTEST_LIBC_FAIL="op:part:ERR[,...]" fails every such call on a file whose
// path holds part with that errno (EIO, ENOSPC, EDQUOT, EROFS, EFBIG, EMFILE,
// ENFILE or EACCES). The ops: write (write, pwrite, writev, fwrite, and a
// stream's fflush and fclose), flush (a stream's fflush and fclose alone: what
// fwrite buffered fails as it leaves, as on a full disk), fsync (fsync and
// fdatasync), rename (either name), open (open, openat and fopen of a file that
// exists, whatever the flags) and ftruncate. It sits below the program's own
// file layer, so the program sees what a failing disk gives it. A rule that
// cannot be read (unknown op or error name, an empty part) ends the program
// at its start with the rule on standard error: a test never runs without the
// fault it asked for.
// KTEST_LIBC_ARM=file: the rules hold only while that file exists, so that a
// test starts the program unharmed and arms the fault when it is ready.
// KTEST_LIBC_HOLD="part:gate[,...]", once the file gate.arm exists, holds
// every fsync and fdatasync of such a path until the file gate exists (20 s
// at most), having made gate.held first: a test sees a sync in flight and
// does its next step while it lasts; with several rules, each its own.
// KTEST_LIBC_SYNC_LOG=file appends the path of every fsync and fdatasync to
// the file, a line each, before the call: a test sees which syncs began.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

enum class op { write, flush, fsync, rename, open, ftruncate };

struct rule {
    op what;
    std::string part;
    int err;
};

[[noreturn]] void refuse(const char* variable, const std::string& rule, const char* why) {
    fprintf(stderr, "libc_fault: %s rule \"%s\": %s\n", variable, rule.c_str(), why);
    abort();
}

// The rules of a variable split at ',': none when it is unset or empty, else
// every one must be whole.
std::vector<std::string> rule_texts(const char* variable) {
    std::vector<std::string> out;
    const char* given = getenv(variable);
    if (!given || !*given) return out;
    const std::string all = given;
    for (size_t from = 0; from <= all.size();) {
        size_t end = all.find(',', from);
        if (end == std::string::npos) end = all.size();
        out.push_back(all.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

std::vector<rule>& rules() {
    static std::vector<rule> r = [] {
        static const std::pair<const char*, op> ops[] = {{"write", op::write}, {"flush", op::flush},
                                                          {"fsync", op::fsync}, {"rename", op::rename},
                                                          {"open", op::open},   {"ftruncate", op::ftruncate}};
        static const std::pair<const char*, int> errs[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
                                                           {"EROFS", EROFS},   {"EFBIG", EFBIG},   {"EMFILE", EMFILE},
                                                           {"ENFILE", ENFILE}, {"EACCES", EACCES}};
        std::vector<rule> out;
        for (const std::string& one : rule_texts("KTEST_LIBC_FAIL")) {
            const size_t a = one.find(':'), b = one.rfind(':');
            if (a == std::string::npos || b == a) refuse("KTEST_LIBC_FAIL", one, "not op:part:ERR");
            const std::string name = one.substr(0, a), e = one.substr(b + 1);
            rule x{op::write, one.substr(a + 1, b - a - 1), 0};
            if (x.part.empty()) refuse("KTEST_LIBC_FAIL", one, "empty part");
            bool known = false;
            for (const auto& [n, o] : ops)
                if (name == n) x.what = o, known = true;
            if (!known) refuse("KTEST_LIBC_FAIL", one, "unknown op");
            for (const auto& [n, v] : errs)
                if (e == n) x.err = v;
            if (!x.err) refuse("KTEST_LIBC_FAIL", one, "unknown error name");
            out.push_back(x);
        }
        return out;
    }();
    return r;
}

bool armed() {
    static const char* arm = getenv("KTEST_LIBC_ARM");
    if (!arm || !*arm) return true;
    const int saved = errno;
    const bool there = access(arm, F_OK) == 0;
    errno = saved;
    return there;
}

int fault_for_path(op what, const char* path) {
    if (!path || rules().empty()) return 0;
    for (const rule& r : rules())
        if (r.what == what && strstr(path, r.part.c_str())) return armed() ? r.err : 0;
    return 0;
}

int fault_for_fd(op what, int fd) {
    if (fd < 0 || rules().empty()) return 0;
    bool any = false;
    for (const rule& r : rules()) any = any || r.what == what;
    if (!any) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int saved = errno;
    const ssize_t n = readlink(link, path, sizeof path - 1);
    errno = saved;
    if (n <= 0) return 0;
    path[n] = 0;
    return fault_for_path(what, path);
}

struct hold_rule {
    std::string part, gate;
};

// The rules of KTEST_LIBC_HOLD, split at ',' (no part or gate holds one).
const std::vector<hold_rule>& holds() {
    static std::vector<hold_rule> h = [] {
        std::vector<hold_rule> out;
        for (const std::string& one : rule_texts("KTEST_LIBC_HOLD")) {
            const size_t colon = one.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 >= one.size())
                refuse("KTEST_LIBC_HOLD", one, "not part:gate");
            out.push_back({one.substr(0, colon), one.substr(colon + 1)});
        }
        return out;
    }();
    return h;
}

// Read at load time: a bad rule stops the program before it does anything.
__attribute__((constructor)) void read_rules() {
    rules();
    holds();
}

void hold_sync(int fd) {
    if (holds().empty()) return;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int saved = errno;
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
        path[n] = 0;
        for (const hold_rule& h : holds()) {
            if (!strstr(path, h.part.c_str()) || access((h.gate + ".arm").c_str(), F_OK) != 0 ||
                access(h.gate.c_str(), F_OK) == 0)
                continue;
            const std::string held = h.gate + ".held";
            if (FILE* f = fopen(held.c_str(), "w")) fclose(f);
            for (int i = 0; i < 2000 && access(h.gate.c_str(), F_OK) != 0; i++) usleep(10000);
        }
    }
    errno = saved;
}

template <typename F> F next(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

void log_sync(int fd) {
    static const char* to = getenv("KTEST_LIBC_SYNC_LOG");
    if (!to || !*to) return;
    static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int saved = errno;
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\n';
        // One write of the whole line: the sync threads log side by side.
        const int out = open(to, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (out >= 0) {
            if (real_write(out, path, static_cast<size_t>(n) + 1) < 0) { /* the test sees the line missing */
            }
            close(out);
        }
    }
    errno = saved;
}

// A stream's flush: a write rule fails all its writes, a flush rule what leaves its buffer.
int stream_fault(FILE* f) {
    const int fd = fileno(f);
    if (int err = fault_for_fd(op::write, fd)) return err;
    return fault_for_fd(op::flush, fd);
}

bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

// An open of a file that exists, named from the folder dir.
int open_fault(int dir, const char* path) {
    if (!path || rules().empty()) return 0;
    bool any = false;
    for (const rule& r : rules()) any = any || r.what == op::open;
    if (!any) return 0;
    std::string full = path;
    if (path[0] != '/' && dir != AT_FDCWD) {
        char link[64], folder[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
        const ssize_t n = readlink(link, folder, sizeof folder - 1);
        if (n > 0) full = std::string(folder, static_cast<size_t>(n)) + "/" + path;
    }
    const int saved = errno;
    const bool exists = faccessat(dir, path, F_OK, 0) == 0;
    errno = saved;
    return exists ? fault_for_path(op::open, full.c_str()) : 0;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (int err = fault_for_fd(op::write, fd)) return errno = err, -1;
    return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (int err = fault_for_fd(op::write, fd)) return errno = err, -1;
    return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (int err = fault_for_fd(op::write, fd)) return errno = err, -1;
    return real(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* v, int n) {
    static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (int err = fault_for_fd(op::write, fd)) return errno = err, -1;
    return real(fd, v, n);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    static auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (int err = fault_for_fd(op::write, fileno(f))) return errno = err, 0;
    return real(buf, size, n, f);
}

int fflush(FILE* f) {
    static auto real = next<int (*)(FILE*)>("fflush");
    if (f)
        if (int err = stream_fault(f)) return errno = err, EOF;
    return real(f);
}

int fclose(FILE* f) {
    static auto real = next<int (*)(FILE*)>("fclose");
    const int err = f ? stream_fault(f) : 0;
    if (err) __fpurge(f); // what failed to go out is not written by the close either
    const int r = real(f);
    if (err) return errno = err, EOF;
    return r;
}

// The open calls, each in its two names (the second is what a program built
// with 64-bit offsets calls); the mode follows the flags only when a file
// may be made.
#define KTEST_MODE_AFTER(flags)                                                                                  \
    mode_t mode = 0;                                                                                             \
    if (takes_mode(flags)) {                                                                                     \
        va_list ap;                                                                                              \
        va_start(ap, flags);                                                                                     \
        mode = static_cast<mode_t>(va_arg(ap, int));                                                             \
        va_end(ap);                                                                                              \
    }
#define KTEST_OPEN(name)                                                                                         \
    int name(const char* path, int flags, ...) {                                                                 \
        static auto real = next<int (*)(const char*, int, ...)>(#name);                                          \
        KTEST_MODE_AFTER(flags)                                                                                  \
        if (int err = open_fault(AT_FDCWD, path)) return errno = err, -1;                                        \
        return real(path, flags, mode);                                                                          \
    }
#define KTEST_OPENAT(name)                                                                                       \
    int name(int dir, const char* path, int flags, ...) {                                                        \
        static auto real = next<int (*)(int, const char*, int, ...)>(#name);                                     \
        KTEST_MODE_AFTER(flags)                                                                                  \
        if (int err = open_fault(dir, path)) return errno = err, -1;                                             \
        return real(dir, path, flags, mode);                                                                     \
    }
#define KTEST_FOPEN(name)                                                                                        \
    FILE* name(const char* path, const char* mode) {                                                             \
        static auto real = next<FILE* (*)(const char*, const char*)>(#name);                                     \
        if (int err = open_fault(AT_FDCWD, path)) return errno = err, nullptr;                                   \
        return real(path, mode);                                                                                 \
    }
#define KTEST_FTRUNCATE(name, off)                                                                               \
    int name(int fd, off len) {                                                                                  \
        static auto real = next<int (*)(int, off)>(#name);                                                       \
        if (int err = fault_for_fd(op::ftruncate, fd)) return errno = err, -1;                                   \
        return real(fd, len);                                                                                    \
    }

KTEST_OPEN(open)
KTEST_OPEN(open64)
KTEST_OPENAT(openat)
KTEST_OPENAT(openat64)
KTEST_FOPEN(fopen)
KTEST_FOPEN(fopen64)
KTEST_FTRUNCATE(ftruncate, off_t)
KTEST_FTRUNCATE(ftruncate64, off64_t)

int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    log_sync(fd);
    hold_sync(fd);
    if (int err = fault_for_fd(op::fsync, fd)) return errno = err, -1;
    return real(fd);
}

int fdatasync(int fd) {
    static auto real = next<int (*)(int)>("fdatasync");
    log_sync(fd);
    hold_sync(fd);
    if (int err = fault_for_fd(op::fsync, fd)) return errno = err, -1;
    return real(fd);
}

int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    if (int err = fault_for_path(op::rename, to)) return errno = err, -1;
    if (int err = fault_for_path(op::rename, from)) return errno = err, -1;
    return real(from, to);
}

int renameat(int fd_from, const char* from, int fd_to, const char* to) {
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (int err = fault_for_path(op::rename, to)) return errno = err, -1;
    if (int err = fault_for_path(op::rename, from)) return errno = err, -1;
    return real(fd_from, from, fd_to, to);
}

} // extern "C"
