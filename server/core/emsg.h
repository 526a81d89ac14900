// Logging: sixteen typed log files with size limits and cycling, the fan-out
// loggers, the trace ring of recent lines and the crash log. Call sites use
// the macros, which record the source file and line for the trace ring; the
// *2 functions themselves serve as printers (printf_fn).
#pragma once

#include "safe.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

enum log_type {
    LOG_ERROR = 0,
    LOG_INFO = 1,
    LOG_DEBUG = 2,
    LOG_TCP_INFO = 3,
    LOG_TCP_DATA = 4,
    LOG_STATS = 5,
    LOG_USERS = 6,
    LOG_ACTIONS = 7,
    LOG_EMAIL_IN = 8,
    LOG_EMAIL_OUT = 9,
    LOG_EX_PROCESS = 10,
    LOG_DISCUSSION = 11,
    LOG_CHAT = 12,
    LOG_TALK = 13,
    LOG_MESSAGES = 14,
    LOG_WARNING = 15,
    LOG_NUM_TYPES = 16
};

// Place of the next log call, kept with its line in the trace ring. Set
// before every log call, so it is set in place.
struct log_caller_place {
    const char* file;
    int line;
};
extern log_caller_place log_caller_at;
inline void log_caller(const char* file, int line) {
    log_caller_at.file = file;
    log_caller_at.line = line;
}

int emsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // "ERROR: " to error, warning, info, debug
int wmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // "WARNING: " to warning, info, debug
int imsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // info, debug
int dmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // debug
int pmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // console, info, debug
int smsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // console, info, debug, stats
int cmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // tcp_info, tcp_data, debug
int cdmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // tcp_data
int tmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // test lines: debug
int gmsg2(int selector, const char* fmt, ...) KESTRUM_PRINTF(2, 3); // selected types
int qmsg2(const char* fmt, ...) KESTRUM_PRINTF(1, 2);  // discards, returns 1

// Where a debug or test line is logged from, and what its format was found
// to take when last looked at: its texts are copied, all other values kept
// as passed. Most such lines go only to the trace ring, and are kept so
// without a va_list or a format lookup.
struct log_site {
    const char* file;
    int line;
    const char* fmt = nullptr;
    uint32_t texts = 0; // bit i: value i is a text
    int kept = 0;       // 1 when the values can be kept as passed
};

// Keeps a debug line that only the trace ring takes from its n values as
// passed: integers widened to 64 bits, pointers as addresses; bit i of
// char_ptrs tells that value i is a character pointer. False when the line
// has to go the ordinary way.
bool dmsg_keep(log_site& site, const char* fmt, const uint64_t* raw, int n, uint32_t char_ptrs);
// The same for a test line, which the console takes too while testing.
bool tmsg_keep(log_site& site, const char* fmt, const uint64_t* raw, int n, uint32_t char_ptrs);
typedef bool (*log_keep_fn)(log_site& site, const char* fmt, const uint64_t* raw, int n, uint32_t char_ptrs);

namespace log_detail {
template <class T>
constexpr bool passed_as_is =
    std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>;

template <class T>
using pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
template <class T>
constexpr bool char_pointer = std::is_pointer_v<T> && (std::is_same_v<pointee<T>, char> ||
                                                       std::is_same_v<pointee<T>, signed char> ||
                                                       std::is_same_v<pointee<T>, unsigned char>);

template <class T>
inline uint64_t raw_value(T v) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(v);
    else if constexpr (std::is_null_pointer_v<T>) return 0;
    else if constexpr (std::is_signed_v<decltype(+v)>) return static_cast<uint64_t>(static_cast<int64_t>(+v));
    else return static_cast<uint64_t>(+v);
}

template <class... A>
constexpr uint32_t char_pointer_bits() {
    uint32_t bits = 0, bit = 1;
    ((bits |= char_pointer<A> ? bit : 0, bit <<= 1), ...);
    return bits;
}

template <class T>
inline T from_raw(uint64_t v) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(static_cast<uintptr_t>(v));
    else if constexpr (std::is_null_pointer_v<T>) return nullptr;
    else return static_cast<T>(v); // the bits that were passed
}

// The ordinary way, from the values as kept for the quick one: call sites
// need not hold their values across the quick try.
template <printf_fn print, class... A, size_t... I>
__attribute__((noinline)) int msg_composed(log_site& site, const char* fmt, const uint64_t* raw,
                                           std::index_sequence<I...>) {
    log_caller(site.file, site.line);
    return print(fmt, from_raw<A>(raw[I])...);
}

template <printf_fn print, class... A>
__attribute__((noinline)) int msg_composed_as(log_site& site, const char* fmt, A... a) {
    log_caller(site.file, site.line);
    return print(fmt, a...);
}

// In place at the call site: the values go into an array and one call
// keeps them; else print writes the line the ordinary way.
template <log_keep_fn keep, printf_fn print, class... A>
__attribute__((always_inline)) inline int msg_at(log_site& site, const char* fmt, A... a) {
    if constexpr ((passed_as_is<A> && ...) && sizeof...(A) <= LIB_FMT_MAX_VALUES) {
        const uint64_t raw[sizeof...(A) + 1] = {raw_value(a)..., 0};
        if (keep(site, fmt, raw, static_cast<int>(sizeof...(A)), char_pointer_bits<A...>())) return 0;
        return msg_composed<print, A...>(site, fmt, raw, std::index_sequence_for<A...>{});
    } else {
        return msg_composed_as<print>(site, fmt, a...);
    }
}
} // namespace log_detail

#define KESTRUM_LOG_AT(fn, ...) (log_caller(__FILE__, __LINE__), fn(__VA_ARGS__))
#define emsg(...) KESTRUM_LOG_AT(emsg2, __VA_ARGS__)
#define wmsg(...) KESTRUM_LOG_AT(wmsg2, __VA_ARGS__)
#define imsg(...) KESTRUM_LOG_AT(imsg2, __VA_ARGS__)
// The unevaluated call keeps the compiler's check of the format and its values.
#define KESTRUM_LOG_KEPT(keep, fn, ...)                                                                           \
    ((void)sizeof(fn(__VA_ARGS__)), log_detail::msg_at<keep, fn>(                                                 \
                                        []() -> log_site& {                                                       \
                                            static log_site site{__FILE__, __LINE__};                             \
                                            return site;                                                          \
                                        }(),                                                                      \
                                        __VA_ARGS__))
#define dmsg(...) KESTRUM_LOG_KEPT(dmsg_keep, dmsg2, __VA_ARGS__)
#define pmsg(...) KESTRUM_LOG_AT(pmsg2, __VA_ARGS__)
#define smsg(...) KESTRUM_LOG_AT(smsg2, __VA_ARGS__)
#define cmsg(...) KESTRUM_LOG_AT(cmsg2, __VA_ARGS__)
#define cdmsg(...) KESTRUM_LOG_AT(cdmsg2, __VA_ARGS__)
#define tmsg(...) KESTRUM_LOG_KEPT(tmsg_keep, tmsg2, __VA_ARGS__)
#define gmsg(...) KESTRUM_LOG_AT(gmsg2, __VA_ARGS__)
#define qmsg(...) qmsg2(__VA_ARGS__)

// Message content, line by line without time stamps; gmsg_data dot-stuffs.
int gmsg_data(int selector, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
int gmsg_data2(int selector, const char* fmt, ...) KESTRUM_PRINTF(2, 3);

// Single-type writers.
void gmsg_log(int type, const char* text);
void gmsg_log_no_time(int type, const char* text);
void emsg_log(const char* text);
void gmsg_log_all(const char* text);

// Switches and queries.
void imsg_set_enabled(int on);
void imsg_set_install(int on);
// Looks whether standard output is /dev/null: console lines are then not written.
void imsg_console_check();
int imsg_is_install();
int gmsg_log_enabled(int type);
int tlog_enabled(int type);
int log_debug();
int log_info();
int log_debug_flush();
int log_info_flush();
int tlog_flush(int type);

// The current settings of one type (all 0 outside 0..15).
struct log_settings {
    int on;
    int copies;
    int64_t size_limit;
    int fresh;
    int flush;
};
log_settings gmsg_log_get(int type);

// Files.
void imsg_flush();
void imsg_close();
void imsg_setfile(const char* name);
const char* imsg_getfile();
const char* emsg_getfile();
const char* imsg_log_folder();

// Set-up.
void imsg_init();
void imsg_ini_reload();
void gen_log_init(int type, const char* name, const char* value);
void gen_log_init2(int type, const char* name, const char* value);
// A helper program's own log: that type into the file (none when empty),
// appended to, cycled past size_limit bytes into copies, flushed only on
// request, each line stamped with date, year and time.
void gen_log_own_file(int type, const char* file, int64_t size_limit, int copies);

// Cycling.
void general_cycle_logs(const char* file, int copies);
void gmsg_cycle_logs(int type);

// Trace ring.
void trace(const char* text);
void trace_log_all();
// The same dump onto a descriptor with async-signal-safe calls only, for the
// fatal-signal path; its times in the local zone as of the last prepare.
void trace_log_fd(int fd);
void trace_log_fd_prepare();

// Async-signal-safe output through write() alone.
void sigsafe_put(int fd, const char* text);
void sigsafe_put_num(int fd, long long v);

// Crash log, in the order the crash path calls them.
void crash_log_open();
void crash_log_generate();
void crash_log_close();
int crash_log(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
char* crash_log_name(char* buf, const char* suffix);

void imsg_copy_logs(const char* folder);

// Masking of secrets in a line about to be logged, in place: values of
// secret fields, mail and news PASS and AUTH commands, hand-off file names
// (pf_***) and the session number of the desktop client's user_data line.
//
// 1 when a field of that name is masked: the name holds pass, pwd, secret
// or token (any case), or is tok, ctok or cmd_cookie_login.
int secret_field_name(const char* name, size_t len);
void password_chop(char* text);
void general_chop(char* text, const char* start, const char* end);
