// A libc-level write fault for tests, loaded into a program with LD_PRELOAD.
// KTEST_LIBC_FAIL="op:part:ERR[,...]" (op: write, fsync or rename) fails every
// such call on a file whose path holds part with that errno (EIO, ENOSPC,
// EDQUOT or EROFS). It sits below the program's own file layer, so the
// program sees what a failing disk gives it. A stream written through stdio
// is flushed by libc's own internal write, so a faulted stream also fails its
// fflush and fclose.
// KTEST_LIBC_HOLD="part:gate[,...]", once the file gate.arm exists, holds
// every fsync and fdatasync of such a path until the file gate exists (20 s
// at most), having made gate.held first: a test sees a sync in flight and
// does its next step while it lasts; with several rules, each its own.
// KTEST_LIBC_SYNC_LOG=file appends the path of every fsync and fdatasync to
// the file, a line each, before the call: a test sees which syncs began.
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

enum class op { write, fsync, rename };

struct rule {
    op what;
    std::string part;
    int err;
};

std::vector<rule>& rules() {
    static std::vector<rule> r = [] {
        std::vector<rule> out;
        const char* given = getenv("KTEST_LIBC_FAIL");
        if (!given) return out;
        std::string all = given;
        size_t from = 0;
        while (from <= all.size()) {
            size_t end = all.find(',', from);
            if (end == std::string::npos) end = all.size();
            const std::string one = all.substr(from, end - from);
            const size_t a = one.find(':'), b = one.rfind(':');
            if (a != std::string::npos && b > a) {
                const std::string name = one.substr(0, a), e = one.substr(b + 1);
                rule x{op::write, one.substr(a + 1, b - a - 1), EIO};
                bool known = true;
                if (name == "write") x.what = op::write;
                else if (name == "fsync") x.what = op::fsync;
                else if (name == "rename") x.what = op::rename;
                else known = false;
                if (e == "ENOSPC") x.err = ENOSPC;
                else if (e == "EDQUOT") x.err = EDQUOT;
                else if (e == "EROFS") x.err = EROFS;
                if (known && !x.part.empty()) out.push_back(x);
            }
            from = end + 1;
        }
        return out;
    }();
    return r;
}

int fault_for_path(op what, const char* path) {
    if (!path) return 0;
    for (const rule& r : rules())
        if (r.what == what && strstr(path, r.part.c_str())) return r.err;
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
        const char* given = getenv("KTEST_LIBC_HOLD");
        std::string all = given ? given : "";
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find(',', at);
            if (end == std::string::npos) end = all.size();
            const std::string one = all.substr(at, end - at);
            at = end + 1;
            const size_t colon = one.find(':');
            if (colon != std::string::npos && colon > 0 && colon + 1 < one.size())
                out.push_back({one.substr(0, colon), one.substr(colon + 1)});
        }
        return out;
    }();
    return h;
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
        if (int err = fault_for_fd(op::write, fileno(f))) return errno = err, EOF;
    return real(f);
}

int fclose(FILE* f) {
    static auto real = next<int (*)(FILE*)>("fclose");
    const int err = f ? fault_for_fd(op::write, fileno(f)) : 0;
    const int r = real(f);
    if (err) return errno = err, EOF;
    return r;
}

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
