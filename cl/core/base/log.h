// The client's debug log: four kinds of printf-style lines (errors, steps,
// information, debug) and numbered debug messages. Every call puts its text
// into the log ring (the recent texts a crash report prints); a text that
// passes the log level and a set log path is appended to the debug log file,
// which is rotated at 1,024,000 bytes keeping six old copies (digit 0 the
// newest). Secrets (pass, pwd, password, tok, ctok, Proxy-Authorization, the
// token of a user_data line) are masked in the ring and the file, also at the
// very start of a text (it is masked before its level tag goes in front).
// Also: the developer testing log, memory tracking lines (off), a stopwatch
// and two file-listing helpers.
// Everything runs on the GUI thread; the hang watchdog reaches the log only
// once it has decided the GUI thread is stuck.
//
// Call sites: LogError, LogStep, LogInfo, LogDebug and LogNmsg are macros
// that record the caller's file and line (the log call site) before calling
// the function of the same name; call them unqualified inside namespace cl
// (or after `using namespace cl`). A caller in a tight loop that accepts the
// previous entry's time records its site itself and calls the function with
// its name in parentheses:
//     LogCallSite(__FILE__, __LINE__, 0); (LogDebug)("row %d", i);
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#ifndef CL_PRINTF
#define CL_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace cl {

// ---- Lines. The level calls cut their text to 999 characters.
void LogError(const char* fmt, ...) CL_PRINTF(1, 2);   // "ERROR:", level 1 and up
void LogStep(const char* fmt, ...) CL_PRINTF(1, 2);    // "S:", level 1 and up
void LogInfo(const char* fmt, ...) CL_PRINTF(1, 2);    // "INFO:", level 2 and up
void LogDebug(const char* fmt, ...) CL_PRINTF(1, 2);   // "DEBUG:", level 3
void LogNmsg(int n, const char* fmt, ...) CL_PRINTF(2, 3);  // "NMSG(n):", level 3
void LogErrorText(const std::string& text);
void LogInfoText(const std::string& text);
void LogDebugText(const std::string& text);
// Unconditional: "LOG_ERROR:" and the text; the text unchanged; the writer under both.
void LogErrorLine(const std::string& text);
void LogLine(const std::string& text);
void LogWrite(const char* fmt, ...) CL_PRINTF(1, 2);
void LogWriteV(const char* fmt, va_list ap);

// The call site of the next log call: source file (a constant text), line,
// and 1 to read the clock for its ring entry (0: reuse the cached time).
void LogCallSite(const char* file, int line, int fresh);

// ---- Set-up and control (the start-up code calls these).
void LogSetPath(const std::string& path);  // at most 999 characters; empty: no file
// The log path becomes base + pid + ".log"; then LogRemoveOld(base).
void LogSetPathPid(const std::string& base);
// Deletes files matching base + "*.log?" older than an hour (at most 50 looked at).
void LogRemoveOld(const std::string& base);
// Switches file logging and writes the banner (three lines).
void LogBegin(bool on);
void LogSetLevel(int level);  // 0..3
int LogLevel();
void LogSetFlush(bool on);    // off: the file stays open between lines
std::string LogPath();
// Writes out and closes the open file (the next line opens it again); for a
// process about to end without running its exit handlers.
void LogClose();

// The log window: while the window route is on, lines go through it. The
// user interface puts its window in place; without one the route is idle.
class LogWindow {
public:
    virtual ~LogWindow() = default;
    virtual void show(bool on) = 0;
    // The window's route to the file: LogWrite("%s", text), text unchanged.
    virtual void add_line(const std::string& text) { LogWrite("%s", text.c_str()); }
};
void LogSetWindow(LogWindow* w);  // nullptr: none
void LogShowWindow(bool on);

// ---- The log ring.
void LogRingInit(int capacity);  // 0 or less: no ring
void LogRingFree();
// false holds the ring (adds one to the hold count), true takes one hold off.
void LogRingHold(bool resume);
using LogPrintFn = void (*)(const char* fmt, ...);
// Prints the ring, oldest first: "%d %s %s:%d [%s]" with the fresh flag, the
// time, the base name of the site's file, the line and the text.
void LogRingDump(LogPrintFn print);

// ---- Times: "Mon Dec 14 21:52:48.123 2026"; one buffer, overwritten by the next call.
// sub_second is the milliseconds times 1,000,000.
const char* LogTimeString(std::int64_t seconds, std::int64_t sub_second);
const char* LogTimeNow();
void LogClock(std::int64_t& seconds, std::int64_t& sub_second);

// ---- Helpers used elsewhere.
// Full paths of the files matching the wildcard ('*', '?'; a trailing '?'
// may match nothing), at most max of them, sorted; total gets their sizes.
int ScanFiles(const std::string& wild, std::vector<std::string>& out, int max, long long& total);
// Modification time, 0 when the file does not exist.
std::int64_t FileTime(const std::string& path);
// Developer log: only when "testing.dat" is in the data folder (tested on the
// first call), lines are appended to "ks.log" there (0600, no symbolic link).
void TestingLog(const char* fmt, ...) CL_PRINTF(1, 2);
// Decides the testing switch now and keeps the ks.log path, so that a signal
// handler can write its line with write(2) alone.
void TestingLogPrepare();
// The line of a signal handler: async-signal-safe (open, write, close).
void TestingLogSignalSafe(const char* text);
void LogMemoryNew(const char* name);
void LogMemoryDelete(const char* name);
void LogMemoryStatus();
void LogMemorySetTracking(bool on);  // off at start; nothing in the client switches it on
std::int64_t LibTimerStart();        // milliseconds of a steady clock
void LibTimerEnd(std::int64_t start, const char* name);

// Masks the values of secret fields in place ("pass=...", "Proxy-Authorization: ...",
// the fifth field of "user_data HID:UID:NAME:DISPLAY:TOKEN:..."). A field name
// starts the text or follows a separator, ':' included.
void LogMaskSecrets(std::string& text);
// One more field name masked as "pass" is: a password field the server
// defines under a name of its own.
void LogAddSecretField(const std::string& name);
// What a masked value shows: "[N characters]".
std::string LogMaskedLength(size_t n);

// Back to the state at program start (files closed, ring freed, level 3); tests.
void LogReset();

}  // namespace cl

#define LogError(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogError(__VA_ARGS__))
#define LogStep(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogStep(__VA_ARGS__))
#define LogInfo(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogInfo(__VA_ARGS__))
#define LogDebug(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogDebug(__VA_ARGS__))
#define LogNmsg(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogNmsg(__VA_ARGS__))
#define LogErrorText(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogErrorText(__VA_ARGS__))
#define LogInfoText(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogInfoText(__VA_ARGS__))
#define LogDebugText(...) (::cl::LogCallSite(__FILE__, __LINE__, 1), ::cl::LogDebugText(__VA_ARGS__))
