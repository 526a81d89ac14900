// Function trace and crash support (see trace.h).
#include "core/trace.h"

#include "core/log.h"
#include "core/main_calls.h"

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cl {

std::atomic<const char*> trace_file{""};
std::atomic<int> trace_line{0};

namespace {

constexpr int kWndProcRing = 10;
constexpr long long kCrashLogMax = 100000;
constexpr const char* kWndProcName = "TLogin::WndProc";

struct TraceEntry {
    const char* file;
    int line;
    const char* name;
    const char* caller_file;
    int caller_line;
};

struct WndProcEntry {
    const char* file;
    int line;
};

struct TraceState {
    std::unique_ptr<TraceEntry[]> ring;
    int size = 0;
    int pos = 0;
    bool wrapped = false;
    bool on = false;
    const char* saved_file = "";
    int saved_line = 0;
    bool have_end_line = false;
    int end_line = 0;
    std::unique_ptr<WndProcEntry[]> wnd;
    int wnd_pos = 0;
    bool wnd_wrapped = false;

    std::FILE* crash = nullptr;
    bool crash_disabled = false;
    bool visual_debug = false;
};

TraceState T;

// The heartbeat cell and the marker path, fixed by the first heartbeat on
// the GUI thread before the watchdog starts.
std::atomic<bool> heartbeat_set{false};
std::atomic<std::int64_t> heartbeat{0};
char marker_path[4096];
std::atomic<bool> watchdog_started{false};

const int kFatalSignals[] = {SIGFPE, SIGABRT, SIGILL, SIGSEGV};

const char* cur_file() { return trace_file.load(std::memory_order_relaxed); }
int cur_line() { return trace_line.load(std::memory_order_relaxed); }

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The marker counts only as a regular file of our own user, not through a link.
bool marker_present() {
    struct stat st{};
    return marker_path[0] && ::lstat(marker_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

[[noreturn]] void watchdog() {
    // Linux gives an unprivileged thread no priority above normal; the loop
    // sleeps a second at a time and needs none.
    std::int64_t last = now_seconds();
    for (;;) {
        if (now_seconds() - last > 5 && marker_present()) {
            try {
                throw ProgramError("The program stopped responding (hang watchdog)");
            } catch (const std::exception& e) {
                HandleException(nullptr, e, "", true);
            }
            std::_Exit(kCrashExitStatus);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (heartbeat_set.load()) last = heartbeat.load();
    }
}

void print_piece(TracePrintFn print, const std::string& piece) { print("%s", piece.c_str()); }

std::string finished_at() {
    return "\nFinished at: " + std::string(fn_trace_base_name(cur_file())) + ":" + std::to_string(cur_line()) + "\n";
}

}  // namespace

// ---- The function trace ring.

void fn_trace_init(int size) {
    fn_trace_free();
    if (size < 0) return;
    T.size = size;
    if (size > 0) T.ring = std::make_unique<TraceEntry[]>(static_cast<size_t>(size));
    T.wnd = std::make_unique<WndProcEntry[]>(kWndProcRing);
    T.on = size > 0;
}

void fn_trace_free() {
    T.ring.reset();
    T.wnd.reset();
    T.size = 0;
    T.pos = 0;
    T.wrapped = false;
    T.wnd_pos = 0;
    T.wnd_wrapped = false;
    T.on = false;
}

void fn_trace(const char* file, int line, const char* name) {
    if (!T.on) return;
    if (!T.have_end_line) {
        T.end_line = WndProcTraceEndLine();
        T.have_end_line = true;
    }
    int i = T.pos;
    if (++T.pos >= T.size) {
        T.pos = 0;
        T.wrapped = true;
    }
    const char* from = cur_file();
    int from_line = cur_line();
    T.ring[i] = {file, line, name, from, from_line};
    if (std::strcmp(name, kWndProcName) == 0) {
        // A message nested inside the procedure itself says nothing new.
        bool inside = std::strcmp(from, file) == 0 && from_line > line && from_line < T.end_line;
        if (!inside) {
            int w = T.wnd_pos;
            if (++T.wnd_pos >= kWndProcRing) {
                T.wnd_pos = 0;
                T.wnd_wrapped = true;
            }
            T.wnd[w] = {from, from_line};
        }
    }
    trace_line.store(line, std::memory_order_relaxed);
}

void fn_trace_enable(bool on) {
    if (!on) {
        T.saved_file = cur_file();
        T.saved_line = cur_line();
        T.on = false;
    } else if (T.size > 0) {
        T.on = true;
    }
}

bool fn_trace_on() { return T.on; }

void fn_trace_use_end_line(int line) {
    T.end_line = line;
    T.have_end_line = true;
}

std::string fn_trace_where() {
    return std::string(fn_trace_base_name(T.saved_file)) + ":" + std::to_string(T.saved_line);
}

const char* fn_trace_base_name(const char* path) {
    if (!path) return "";
    const char* b = std::strrchr(path, '\\');
    const char* s = std::strrchr(path, '/');
    if (s && (!b || s > b)) b = s;
    return b ? b + 1 : path;
}

void fn_trace_dump(TracePrintFn print) {
    print_piece(print, finished_at());
    auto entry = [&](int i) {
        const TraceEntry& e = T.ring[i];
        print_piece(print, std::string(fn_trace_base_name(e.file)) + ":" + std::to_string(e.line) + " - " +
                               e.name + " (via " + fn_trace_base_name(e.caller_file) + ":" +
                               std::to_string(e.caller_line) + ")");
    };
    if (T.ring) {
        if (T.wrapped)
            for (int i = T.pos; i < T.size; i++) entry(i);
        for (int i = 0; i < T.pos; i++) entry(i);
    }
    auto wnd = [&](int i) {
        print_piece(print, std::string("Possible alternative crash at ") + fn_trace_base_name(T.wnd[i].file) + ":" +
                               std::to_string(T.wnd[i].line));
    };
    if (T.wnd) {
        if (T.wnd_wrapped)
            for (int i = T.wnd_pos; i < kWndProcRing; i++) wnd(i);
        for (int i = 0; i < T.wnd_pos; i++) wnd(i);
    }
    print_piece(print, finished_at());
}

// ---- Crash.log.

std::string CrashLogPath() { return FilePath("Crash.log"); }

void CrashLogPrintf(const char* fmt, ...) {
    if (T.crash_disabled) return;
    char text[1000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (!T.crash) {
        int fd = ::open(CrashLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        if (!(T.crash = fdopen(fd, "a"))) {
            ::close(fd);
            return;
        }
    }
    std::fputs(text, T.crash);
    std::fputc('\n', T.crash);
    // A report is written because something went wrong: keep each line.
    std::fflush(T.crash);
}

void CrashLogFlush() {
    if (T.crash) std::fflush(T.crash);
}

void CrashLogClose() {
    if (T.crash) std::fclose(T.crash);
    T.crash = nullptr;
}

void CrashLogDisable() { T.crash_disabled = true; }

void CrashLogRotate() {
    std::string path = CrashLogPath();
    if (!lib_exists(path.c_str()) || lib_file_size(path.c_str()) <= kCrashLogMax) return;
    std::string old = path + ".old";
    ::unlink(old.c_str());
    ::rename(path.c_str(), old.c_str());
}

// ---- Fatal signals.

void sig_init() {
    // The testing log's switch and path are fixed now: the handler may only write.
    TestingLogPrepare();
    struct sigaction sa{};
    sa.sa_handler = sig_dump;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
}

void sig_dump(int sig) {
    TestingLogSignalSafe("sig_dump");
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kFatalSignals) ::sigaction(s, &sa, nullptr);
    pid_t companion = companion_pid.load();
    if (companion > 0) ::kill(companion, SIGTERM);
    // A fault ends the process when its instruction runs again; a signal that
    // was sent (raise, kill) comes back pending and ends it on return.
    ::raise(sig);
}

// ---- Test hooks and the watchdog.

void lib_crash() { throw ProgramError("Access violation: read of address 00000000"); }

void lib_hang() {
    for (;;) {
        CL_AT();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void lib_active_record() {
    if (!heartbeat_set.load()) {
        std::snprintf(marker_path, sizeof marker_path, "%s", PathFile("kestrum.die").c_str());
        heartbeat_set.store(true);
    }
    heartbeat.store(now_seconds());
}

std::int64_t lib_heartbeat() { return heartbeat_set.load() ? heartbeat.load() : 0; }

void lib_crash_on_hang_init() {
    lib_active_record();
    ::unlink(marker_path);
    if (watchdog_started.exchange(true)) return;
    std::thread(watchdog).detach();
}

void lib_exit_stub() {}

void SetVisualDebug(bool on) { T.visual_debug = on; }
bool VisualDebug() { return T.visual_debug; }

void TraceReset() {
    fn_trace_free();
    CrashLogClose();
    T.crash_disabled = false;
    T.saved_file = "";
    T.saved_line = 0;
    T.have_end_line = false;
    T.visual_debug = false;
    TraceAt("", 0);
}

}  // namespace cl
