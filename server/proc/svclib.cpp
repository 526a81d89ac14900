#include "svclib.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "lib_spawn.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KESTRUM_HAVE_EXECINFO 1
#endif

namespace {

constexpr int PATH_BF = 4200;
constexpr int HEADER_BF = 6000;

// Everything the fatal path touches is fixed beforehand: inside the handler
// there is no allocation, no stdio and no formatting library.
struct crash_state {
    int dump_fd = -1; // the crash dump, open from start-up so a crash needs no free descriptor
    pid_t main_pid = 0;
    char dump_tmp[PATH_BF] = "";
    char crash_log[PATH_BF] = "";
    char crash_old[PATH_BF] = "";
    char crash_valid[PATH_BF] = "";
    char did_crash[PATH_BF] = "";
    char did_hang[PATH_BF] = "";
    char did_terminate[PATH_BF] = "";
    char crash_dir[PATH_BF] = "";
    char ini_source[PATH_BF] = "";
    char ini_copy[PATH_BF] = "";
    char error_log[PATH_BF] = "";
    char header[HEADER_BF] = "";
};
crash_state C;

struct hang_state {
    int64_t last_touch = 0; // 0: heartbeat off
    int64_t (*free_hook)() = nullptr;
};
hang_state H;

volatile sig_atomic_t reload_asked = 0; // set by SIGHUP

// ---- async-signal-safe output ----

void put(int fd, const char* s) { sigsafe_put(fd, s); }
void put_num(int fd, long long v) { sigsafe_put_num(fd, v); }

bool there(const char* path) { return path[0] && access(path, F_OK) == 0; }

// Creates or truncates a marker holding "x"; never through a planted link.
void marker(const char* path) {
    if (!path[0]) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    put(fd, "x");
    close(fd);
}

void copy_settings() {
    if (!C.ini_source[0] || !C.ini_copy[0]) return;
    mkdir(C.crash_dir, 0700);
    int in = open(C.ini_source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    int out = open(C.ini_copy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out >= 0) {
        fchmod(out, 0600); // an older copy may have had wider rights; it holds secrets
        char bf[4096];
        for (;;) {
            ssize_t n = read(in, bf, sizeof bf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (write(out, bf, static_cast<size_t>(n)) != n) break;
        }
        close(out);
    }
    close(in);
}

void reset_dispositions() {
    for (int s : {SIGFPE, SIGABRT, SIGILL, SIGSEGV, SIGTERM, SIGPIPE, SIGHUP, SIGTRAP, SIGBUS, SIGQUIT, SIGINT})
        signal(s, SIG_DFL);
}

void write_dump(int code) {
    int fd = C.dump_fd;
    if (fd < 0) return;
    put(fd, C.header);
    put(fd, "Error occured at unix time ");
    put_num(fd, static_cast<long long>(time(nullptr)));
    put(fd, "\n");
    if (there(C.did_terminate)) put(fd, "Server Hung and Terminated\n");
    else if (there(C.did_hang)) put(fd, "Server Hung\n");
    else put(fd, "Server Crashed\n");
    put(fd, "Exception Code=");
    put_num(fd, code);
    put(fd, "\n\nBack trace:\n");
    lib_bt(fd);
    put(fd, "\nSettings in use: ");
    put(fd, C.ini_copy);
    put(fd, "\n");
    fsync(fd);
    // In place before the ring is read, which a fault may have left half
    // written: a second fault there still leaves the dump so far.
    if (there(C.crash_log)) rename(C.crash_log, C.crash_old);
    if (rename(C.dump_tmp, C.crash_log) == 0) marker(C.crash_valid);
    put(fd, "\nTrace log follows:\n\n");
    trace_log_fd(fd);
    put(fd, "\nEnd of Trace log\n");
    fsync(fd);
    close(fd);
    C.dump_fd = -1;
}

void cleanup(int code, bool dump) {
    int elog = C.error_log[0] ? open(C.error_log, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW) : -1;
    put(elog, "ERROR: Exception Code=");
    put_num(elog, code);
    put(elog, "\n");
    if (dump) {
        put(elog, "ERROR: Back trace:\n");
        lib_bt(elog);
        write_dump(code);
    }
    if (elog >= 0) close(elog);
    marker(C.did_crash);
    // The helpers on pipes end with the server; the watchdog, in a session
    // of its own, is no such child and stays to restart it.
    spawn_kill_all_now();
    copy_settings();
}

void fix_path(char* dest, const std::string& path) { ncpy(dest, path.c_str(), PATH_BF - 1); }

void prepare_crash_path() {
    C.main_pid = getpid();
    trace_log_fd_prepare();
    const char* root = ini_get(INI_path);
    const char* folder = imsg_log_folder(); // ends with '/', empty without a data root
    std::string logs = folder[0] ? folder : std::string(root[0] ? root : ".") + "/log/";
    fix_path(C.crash_log, logs + "crash.log");
    fix_path(C.crash_old, logs + "crash.log.old");
    fix_path(C.crash_valid, logs + "crash.log.valid");
    fix_path(C.dump_tmp, logs + "crash.log.new");
    fix_path(C.did_crash, file_work("did.crash"));
    fix_path(C.did_hang, file_work("did.hang"));
    fix_path(C.did_terminate, file_work("did.terminate"));
    fix_path(C.crash_dir, file_root("log/crash"));
    fix_path(C.ini_copy, file_root("log/crash/kestrumsvr.ini"));
    fix_path(C.ini_source, ini_file());
    const char* el = emsg_getfile();
    fix_path(C.error_log, el ? el : "");
    char started[64] = "";
    time_t st = static_cast<time_t>(mivra_startup_time());
    struct tm tmv;
    if (st > 0 && localtime_r(&st, &tmv)) strftime(started, sizeof started, "%a %b %d %H:%M:%S %Y", &tmv);
    nsprintf(C.header, HEADER_BF - 1,
             "Fatal error running %s\nServer started at %s\nPlease send this file (%s) to %s\nand we will fix this "
             "problem and give you a fixed\nversion of %s as soon as possible\n",
             mivra_build_info(), started, C.crash_log, mivra_support_email(), mivra_program_name());
    if (C.dump_fd >= 0) close(C.dump_fd);
    C.dump_fd = open(C.dump_tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (C.dump_fd < 0) emsg("Can't open the crash dump %s (%s)\n", C.dump_tmp, strerror(errno));
    // Control files live in the work folder: only the server's user may reach them.
    std::string work = file_work("");
    struct stat sb;
    if (lstat(work.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_uid == geteuid() && (sb.st_mode & 077))
        chmod(work.c_str(), 0700);
#ifdef KESTRUM_HAVE_EXECINFO
    // The first back-trace loads its unwinder, which allocates; not inside a handler.
    void* frames[4];
    backtrace(frames, 4);
#endif
}

void set_handler(int sig, void (*fn)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

[[noreturn]] void fault(int sig) {
    raise(sig);
    abort(); // only when the signal came back from a handler
}

[[noreturn]] void lib_crash3() {
    emsg("Going to intentionally crash now since received crash command\n");
    imsg("before NULL pointer ref\n");
    fault(SIGSEGV);
}
[[noreturn]] void lib_crash4() { lib_crash3(); }
void (*volatile crash4_ptr)() = lib_crash4;
[[noreturn]] void lib_crash5() {
    crash4_ptr();
    abort();
}

} // namespace

void sig_term(int sig) {
    // Only async-signal-safe work: the log line is left to the stop sequence.
    signal(sig, SIG_DFL);
    main_setexit();
}

void sig_hup(int) { reload_asked = 1; }

int sig_reload_asked() {
    if (!reload_asked) return 0;
    reload_asked = 0;
    return 1;
}

void sig_init() {
    prepare_crash_path();
    set_handler(SIGFPE, sig_dump);
    set_handler(SIGILL, sig_dump);
    set_handler(SIGSEGV, sig_dump);
    set_handler(SIGABRT, SIG_IGN);
    set_handler(SIGUSR1, SIG_IGN);
    set_handler(SIGPIPE, SIG_IGN);
    // A write past the file-size limit fails (EFBIG) and is reported like
    // any other failed write, rather than ending the server.
    set_handler(SIGXFSZ, SIG_IGN);
    set_handler(SIGTERM, sig_term);
    // Ctrl-C at the terminal stops the server as SIGTERM does; SIGHUP asks
    // for the reload that kestrum.reload asks for.
    set_handler(SIGINT, sig_term);
    set_handler(SIGHUP, sig_hup);
}

void sig_release() {
    if (C.dump_fd < 0) return;
    close(C.dump_fd);
    C.dump_fd = -1;
    struct stat sb;
    if (lstat(C.dump_tmp, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size == 0) mem_remove(C.dump_tmp);
}

void lib_bt(int fd) {
#ifdef KESTRUM_HAVE_EXECINFO
    void* frames[64];
    int n = backtrace(frames, 64);
    if (n > 0) {
        backtrace_symbols_fd(frames, n, fd);
        return;
    }
#endif
    put(fd, "failed to generate backtrace (no back-trace on this platform)\n");
}

void lib_error_cleanup(int code) { cleanup(code, true); }

void sig_dump_crash() {
    signal(SIGSEGV, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGSEGV);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGSEGV);
    _exit(139);
}

void sig_dump(int sig) {
    put(1, "sig_dump(");
    put_num(1, sig);
    put(1, ")\n");
    reset_dispositions();
    // A forked child ends without touching the server's crash files.
    if (getpid() == C.main_pid) lib_error_cleanup(sig);
    sig_dump_crash();
}

void lib_fatal(int code) {
    reset_dispositions();
    if (getpid() == C.main_pid) cleanup(code, false); // the caller wrote the crash log
    sig_dump_crash();
    _exit(134);
}

int lib_detach() {
    dmsg("lib_detach()\n");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        emsg("Detach(), fork failed %s\n", strerror(errno));
        return -1;
    }
    if (pid > 0) _exit(0);
    lib_set_main_thread();
    C.main_pid = getpid();
    if (setsid() < 0) {
        emsg("Detach(), child setsid failed %s\n", strerror(errno));
        return -1;
    }
    int fd = open("/dev/null", O_RDWR);
    if (fd >= 0) {
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
    }
    dmsg("Detached\n");
    return 0;
}

void lib_crash_on_hang_init(const char*) {}

int lib_touch_file(const char* path) { return lib_file_write(path, "x", 1); }

// Called on every turn of the wait loop: the file's path is put together
// only when it is to be touched or removed.
void lib_crash_on_hang_enabled(int interval) {
    if (interval < 1) {
        H.last_touch = 0;
        std::string active = file_work("kestrum.active");
        if (lib_exists(active.c_str())) mem_remove(active.c_str());
        return;
    }
    int64_t now = time_fine_secs_last(); // as read: a clock set back still beats
    if (H.last_touch && now >= H.last_touch && now <= H.last_touch + interval) return;
    H.last_touch = now;
    dmsg("touching file\n");
    std::string active = file_work("kestrum.active"); // the layer may reuse the buffer
    lib_touch_file(active.c_str());
}

int lib_did_hang() { return 0; }

void lib_crash() { lib_crash3(); }

void lib_crash2() { lib_crash5(); }

void lib_hang() {
    emsg("Going to intentionally hang now since received admin hang command\n");
    for (;;) {
        sleep(5);
        emsg("Hanging ...\n");
    }
}

void lib_crash_test() {
    int v = ini_test_value();
    if (v < 10 || v > 19) return;
    emsg("Going to intentionally crash now since ini value test_value=%d\n", v);
    if (v == 10) {
        emsg("before div by 0\n");
        fault(SIGFPE);
    }
    emsg("before NULL pointer ref\n");
    fault(SIGSEGV);
}

int64_t lib_disk_free_mb_of(uint64_t frag_size, uint64_t block_size, uint64_t free_blocks) {
    uint64_t size = frag_size ? frag_size : block_size;
    unsigned __int128 bytes = static_cast<unsigned __int128>(size) * free_blocks;
    uint64_t mb = static_cast<uint64_t>(bytes >> 20 > INT64_MAX ? INT64_MAX : bytes >> 20);
    dmsg("rval=%lld,%llu,%llu\n", static_cast<long long>(mb), static_cast<unsigned long long>(size),
         static_cast<unsigned long long>(free_blocks));
    return static_cast<int64_t>(mb);
}

int64_t lib_disk_free_mb() {
    if (H.free_hook) return H.free_hook();
    struct statvfs vs;
    if (statvfs(mivra_path(), &vs) != 0) return -1;
    return lib_disk_free_mb_of(vs.f_frsize, vs.f_bsize, vs.f_bfree);
}

void lib_set_disk_free_hook(int64_t (*free_mb)()) { H.free_hook = free_mb; }

void lib_test() {
    int64_t mb = lib_disk_free_mb();
    if (mb >= 0) imsg("Free disk space=%s MB\n", lib_comma(mb));
}
