// Function trace and crash support: the current position (file and line of
// the statement being run), the function trace ring of the last function
// entries and where they were called from, the window-procedure ring, the
// crash report file Crash.log, the fatal-signal handler, the crash and hang
// test hooks, and the hang watchdog that turns a stuck GUI thread into a
// crash report while the marker file "kestrum.die" is in the data folder.
//
// Own code enters every function with CL_FN("Class::Method") (or CL_FN_HERE()
// for a plain function) and may mark statements with CL_AT(). The trace and
// the position belong to the GUI thread; the watchdog reads the position and
// the heartbeat, which are atomics, and touches the rest only once it has
// decided the GUI thread is stuck.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#ifndef CL_PRINTF
#define CL_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace cl {

// ---- The current position. Relaxed atomics: plain stores on the GUI
// thread, whole reads on the watchdog's.
extern std::atomic<const char*> trace_file;
extern std::atomic<int> trace_line;
inline void TraceAt(const char* file, int line) {
    trace_file.store(file, std::memory_order_relaxed);
    trace_line.store(line, std::memory_order_relaxed);
}

// ---- The function trace ring.
void fn_trace_init(int size);  // both rings; nothing allocated below 0; tracing on above 0
void fn_trace_free();
// One function entry: its file, entry line and name (constant texts).
void fn_trace(const char* file, int line, const char* name);
// Off saves the current position and stops tracing; on resumes when there is a ring.
void fn_trace_enable(bool on);
// "file:line" of the position saved by fn_trace_enable(false).
std::string fn_trace_where();
// The part after the last '\' or '/'.
const char* fn_trace_base_name(const char* path);
using TracePrintFn = void (*)(const char* fmt, ...);
// "Finished at" line, the trace ring (oldest first), the window-procedure
// ring, "Finished at" again; one piece per print("%s", piece).
void fn_trace_dump(TracePrintFn print);
bool fn_trace_on();
// The login window procedure's end line to use instead of asking the login
// unit (tests of nested window messages).
void fn_trace_use_end_line(int line);

// ---- Crash.log in the data folder; Crash.log.old is the previous report file.
std::string CrashLogPath();
void CrashLogPrintf(const char* fmt, ...) CL_PRINTF(1, 2);  // one line, at most 999 characters
void CrashLogFlush();
void CrashLogClose();
void CrashLogDisable();  // nothing more reaches Crash.log in this run
// Crash.log above 100000 bytes becomes Crash.log.old (replacing it).
void CrashLogRotate();

// ---- Fatal signals: SIGFPE, SIGABRT, SIGILL, SIGSEGV.
void sig_init();
// Async-signal-safe: the testing-log line by write(2), the default handlers
// back, the companion program stopped by kill(2); the fault then ends the process.
void sig_dump(int sig);

// ---- Test hooks and the hang watchdog.
// The program error of lib_crash and the watchdog; the crash report handles it.
class ProgramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
[[noreturn]] void lib_crash();  // throws ProgramError
[[noreturn]] void lib_hang();   // never returns
// The GUI heartbeat: each idle moment stores the time; the first call also
// fixes the marker path (the data folder's "kestrum.die").
void lib_active_record();
std::int64_t lib_heartbeat();   // 0 before the first record
// Records the heartbeat, deletes the marker and starts the watchdog thread.
void lib_crash_on_hang_init();
void lib_exit_stub();
void SetVisualDebug(bool on);
bool VisualDebug();

// Back to the state at program start (rings freed, Crash.log closed and
// enabled, position cleared); tests. The watchdog, once started, stays.
void TraceReset();

}  // namespace cl

#define CL_AT() ::cl::TraceAt(__FILE__, __LINE__)
#define CL_FN(name) ::cl::fn_trace(__FILE__, __LINE__, name)
#define CL_FN_HERE() ::cl::fn_trace(__FILE__, __LINE__, __func__)
