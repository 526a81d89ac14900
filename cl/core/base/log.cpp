// The client's debug log (see log.h).
#include "core/log.h"

#include "core/main_calls.h"
#include "core/version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

namespace {

constexpr long kRotateBytes = 1024000;
constexpr int kTextMax = 999;  // the level calls' and the ring's cut
constexpr int kOldCopies = 5;  // digits 0..5: six old logs

// One slot of the ring. The text is a copy, but file is only the caller's pointer, so it must stay
// valid as long as the entry may be dumped.
struct RingEntry {
    std::string text;
    const char* file = "";
    int line = 0;
    std::int64_t seconds = 0, sub_second = 0;
    unsigned char fresh = 0;
    bool used = false;
};

struct MemoryCount {
    std::string name;
    int count = 0;
};

// The state shared by all functions here. Nothing locks it, so callers must not log from two
// threads at once.
struct LogState {
    int level = 3;
    std::string path;
    bool file_on = false;
    // Cleared when the log's size can't be read, which ends file output until LogReset; file_on is
    // the caller's own switch.
    bool file_enabled = true;
    bool flush = true;
    bool window_route = false;
    bool first_write = true;
    std::FILE* file = nullptr;
    char format[kTextMax + 1] = {};
    LogWindow* window = nullptr;

    // The log call site: set by every call site, never reset.
    const char* site_file = "";
    int site_line = 0;
    // Nonzero makes ring_add read the clock; zero lets the entry share the time of the one before.
    int site_fresh = 1;

    std::unique_ptr<RingEntry[]> ring;
    int capacity = 0;
    // The next slot to write, which is also the oldest entry once the ring is full.
    int pos = 0;
    // A count, not a flag, so that holds can nest; the ring takes entries only while it is 0 or
    // less.
    int hold = 0;
    bool have_time = false;
    std::int64_t cached_seconds = 0, cached_sub = 0;

    bool memory_tracking = false;
    std::vector<MemoryCount> memory;

    bool testing_tested = false;
    bool testing_on = false;
    // A fixed buffer filled in advance, so that TestingLogSignalSafe needs no allocation to build
    // its path.
    char testing_path[4096] = {};
};

LogState S;

// ---- Secret masking.

const char* const kSecretFields[] = {"pass", "pwd", "password", "tok", "ctok", "pass2", "add_password"};
const char* const kSecretHeaders[] = {"Proxy-Authorization:"};

// A field name starts the text or follows one of these. ':' ends a level
// tag ("ERROR:", "S:", "LOG_ERROR:"), so a secret that starts the text
// behind its tag is found too.
bool field_boundary(const std::string& t, size_t i) {
    if (i == 0) return true;
    char c = t[i - 1];
    return c == '&' || c == '?' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
           c == '"' || c == '\'' || c == ',' || c == '(' || c == '[' || c == '{' || c == ':';
}

// Overwrites in place and keeps the length, so the positions the mask functions hold in their
// loops stay valid.
void mask_range(std::string& t, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) t[i] = '*';
}

// "name=value" fields, the value up to '&', a blank or the line end.
// The server's own password field names (LogAddSecretField).
std::vector<std::string>& added_fields() {
    // Built on first use, so names can be added at any point of the program's start. LogReset
    // leaves them in place.
    static std::vector<std::string> names;
    return names;
}

// Works back from each '=' to the name before it: "a=1&pass=xy" becomes "a=1&pass=**", while
// "compass=1" stays, since no boundary comes before its "pass".
void mask_fields(std::string& t) {
    for (size_t eq = t.find('='); eq != std::string::npos; eq = t.find('=', eq + 1)) {
        auto secret_before = [&](const char* name, size_t n) {
            // Without this test eq - n would wrap for a '=' too near the start of the text.
            if (eq < n) return false;
            size_t start = eq - n;
            return strncasecmp(t.c_str() + start, name, n) == 0 && field_boundary(t, start);
        };
        bool secret = false;
        for (const char* name : kSecretFields) secret = secret || secret_before(name, std::strlen(name));
        for (const std::string& name : added_fields()) secret = secret || secret_before(name.c_str(), name.size());
        if (!secret) continue;
        size_t e = eq + 1;
        while (e < t.size() && t[e] != '&' && t[e] != ' ' && t[e] != '\r' && t[e] != '\n') e++;
        mask_range(t, eq + 1, e);
        // Goes on at the value's end, so a '=' inside the masked value isn't looked at again.
        eq = e > eq ? e - 1 : eq;
    }
}

// The session token of a login reply's "user_data HID:UID:NAME:DISPLAY:TOKEN:..."
// line (also "user_data=..."): its fifth field, up to the next ':', '&', blank
// or line end.
void mask_user_data(std::string& t) {
    static const char kName[] = "user_data";
    const size_t n = sizeof kName - 1;
    // Stopping while p + n is below the size guarantees that the character after the name exists
    // for the test below. In "user_data 1:2:Al:Bo:abc:9" the fourth colon comes before "abc",
    // which becomes "***".
    for (size_t p = 0; p + n < t.size(); p++) {
        if (strncasecmp(t.c_str() + p, kName, n) != 0 || !field_boundary(t, p)) continue;
        if (t[p + n] != ' ' && t[p + n] != '=') continue;
        size_t s = p + n + 1;
        auto ends_value = [&](char c) { return c == '&' || c == ' ' || c == '\r' || c == '\n'; };
        int colons = 0;
        while (s < t.size() && colons < 4 && !ends_value(t[s]))
            if (t[s++] == ':') colons++;
        if (colons < 4) continue;
        size_t e = s;
        while (e < t.size() && t[e] != ':' && !ends_value(t[e])) e++;
        mask_range(t, s, e);
        p = e > p ? e - 1 : p;
    }
}

// Header lines: the value after the colon up to the line end.
void mask_headers(std::string& t) {
    for (const char* h : kSecretHeaders) {
        size_t n = std::strlen(h);
        for (size_t p = 0; p + n <= t.size(); p++) {
            if (strncasecmp(t.c_str() + p, h, n) != 0) continue;
            size_t s = p + n;
            while (s < t.size() && t[s] == ' ') s++;
            size_t e = s;
            while (e < t.size() && t[e] != '\r' && t[e] != '\n') e++;
            mask_range(t, s, e);
            // The loop's own step then passes the line end, so the search goes on in the next
            // line.
            p = e;
        }
    }
}

// Multipart parts: name="pass" and the like, the value after the blank line.
void mask_parts(std::string& t) {
    for (size_t p = t.find("name=\""); p != std::string::npos; p = t.find("name=\"", p + 1)) {
        size_t s = p + 6, q = t.find('"', s);
        // With no quote left there can be no further name=" either, so the whole search ends.
        if (q == std::string::npos) return;
        std::string name = t.substr(s, q - s);
        bool secret = false;
        for (const char* f : kSecretFields) secret = secret || strcasecmp(name.c_str(), f) == 0;
        if (!secret) continue;
        // The blank line ends the part's headers, and the value runs from there to the next CR or
        // the end of the text.
        size_t body = t.find("\r\n\r\n", q);
        if (body == std::string::npos) continue;
        body += 4;
        size_t e = t.find('\r', body);
        mask_range(t, body, e == std::string::npos ? t.size() : e);
    }
}

// ---- Files.

std::FILE* open_log(const std::string& path, bool append) {
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, O_CLOEXEC keeps the
    // descriptor from programs started later, and mode 0600 leaves a newly created log to its
    // owner alone.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, append ? "a" : "w");
    // A failed fdopen doesn't take over the descriptor, so it has to be closed here or it would
    // leak.
    if (!f) ::close(fd);
    return f;
}

// The null pointer is what tells LogWriteV to open the file again on its next line.
void close_log() {
    if (S.file) std::fclose(S.file);
    S.file = nullptr;
}

long log_file_size() {
    if (!S.file) return -1;
    long n = std::ftell(S.file);  // counts what still waits in the buffer, unlike the disk size
    return n;
}

std::string numbered(const std::string& path, int i) { return path + std::to_string(i); }

// Shifts the old logs up, highest digit first: 4 becomes 5, then 3 becomes 4, down to the log
// itself, which becomes 0. The other direction would overwrite each copy before it had moved.
// Missing copies just make their rename fail, which is ignored. The log must not be open here, or
// writing would go on into the renamed file.
void log_rotate() {
    if (S.path.empty()) return;
    for (int i = kOldCopies - 1; i >= 0; i--) {
        ::unlink(numbered(S.path, i + 1).c_str());
        ::rename(numbered(S.path, i).c_str(), numbered(S.path, i + 1).c_str());
    }
    ::unlink(numbered(S.path, 0).c_str());
    ::rename(S.path.c_str(), numbered(S.path, 0).c_str());
}

// ---- The ring.

void ring_add(std::string_view text) {
    // A held or absent ring drops the entry; with capacity 0 there is no array to index.
    if (S.hold > 0 || S.capacity <= 0) return;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    RingEntry& e = S.ring[S.pos];
    e.text.assign(text.data(), std::min(text.size(), static_cast<size_t>(kTextMax)));
    e.file = S.site_file;
    e.line = S.site_line;
    e.fresh = static_cast<unsigned char>(S.site_fresh ? 1 : 0);
    // An entry that isn't fresh repeats the cached time, so lines of one call site group carry the
    // same stamp. The first entry reads the clock in either case.
    if (S.site_fresh || !S.have_time) {
        LogClock(S.cached_seconds, S.cached_sub);
        S.have_time = true;
    }
    e.seconds = S.cached_seconds;
    e.sub_second = S.cached_sub;
    e.used = true;
    if (++S.pos >= S.capacity) S.pos = 0;
}

// A level call's text: to the file with its tag when it passes, else to the ring only.
// The text is masked before its tag goes in front, so a secret that starts
// it starts a field (the file and the ring get the same line).
void level_text(int min_level, const char* tag, const char* text) {
    // The window receives its line from LogLine directly, without passing LogWriteV's masking, so
    // a level call's text has to be masked by now.
    std::string masked(text);
    LogMaskSecrets(masked);
    // LogLine reaches the ring by way of LogWriteV, so adding the text here too would store it
    // twice. At level 2 a debug text (3) goes to the ring only.
    if (S.level >= min_level)
        LogLine(tag + masked);
    else
        ring_add(masked);
}

void level_call(int min_level, const char* tag, const char* fmt, va_list ap) {
    // Formats into the shared buffer and cuts at 999 characters; the buffer's last byte is for the
    // terminating zero.
    std::vsnprintf(S.format, sizeof S.format, fmt, ap);
    level_text(min_level, tag, S.format);
}

// Takes whichever separator comes last, so Windows and Unix paths both work. The result points
// into path and lives only as long as it does.
const char* base_name(const char* path) {
    const char* b = std::strrchr(path, '\\');
    const char* s = std::strrchr(path, '/');
    if (s && (!b || s > b)) b = s;
    return b ? b + 1 : path;
}

// Wildcard match of a file name: '*' any run, '?' one character, and a
// '?' that ends the pattern may match nothing (as the Windows search does).
bool wild_match(const char* pat, const char* name) {
    for (; *pat; pat++, name++) {
        if (*pat == '*') {
            // Tries each possible length of the run, the empty one first, and also the empty rest
            // of the name, so a '*' at the pattern's end matches it too.
            for (const char* n = name;; n++) {
                if (wild_match(pat + 1, n)) return true;
                if (!*n) return false;
            }
        }
        if (*pat == '?') {
            // This lets "*.log?" match "x.log" as well as "x.log0". The comparison is
            // case-sensitive.
            if (!*name) return pat[1] == '\0';
            continue;
        }
        if (*pat != *name) return false;
    }
    return *name == '\0';
}

}  // namespace

// ---- Masking.

std::string LogMaskedLength(size_t n) {
    // Stands in for a secret in a log line and tells only its length: 12 gives "[12 characters]".
    std::string m = "[";
    m += std::to_string(n);
    m += " characters]";
    return m;
}

void LogAddSecretField(const std::string& name) {
    for (const std::string& known : added_fields())
        if (known == name) return;
    added_fields().push_back(name);
}

// Changes the text in place without changing its length. Every pattern the four steps look for
// contains '=' or ':', which is why a text with neither can be left at once.
void LogMaskSecrets(std::string& text) {
    // Most lines hold no marker at all: one look then serves.
    if (text.find_first_of("=:") == std::string::npos) return;
    mask_fields(text);
    mask_user_data(text);
    mask_headers(text);
    mask_parts(text);
}

// ---- Call site and lines.

void LogCallSite(const char* file, int line, int fresh) {
    // The pointer is kept, not the text, so file should be a string that outlasts the ring, such
    // as a literal. Null becomes an empty string, because LogRingDump searches it for separators.
    S.site_file = file ? file : "";
    S.site_line = line;
    S.site_fresh = fresh;
}

// The parentheses round the name keep a function-like macro of the same name from expanding here,
// so this stays a function definition.
void (LogError)(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    level_call(1, "ERROR:", fmt, ap);
    va_end(ap);
}

void (LogStep)(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    level_call(1, "S:", fmt, ap);
    va_end(ap);
}

void (LogInfo)(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    level_call(2, "INFO:", fmt, ap);
    va_end(ap);
}

void (LogDebug)(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    level_call(3, "DEBUG:", fmt, ap);
    va_end(ap);
}

void (LogNmsg)(int n, const char* fmt, ...) {
    // The longest int takes 11 characters, which makes the tag 18 long, well within the buffer.
    char tag[40];
    std::snprintf(tag, sizeof tag, "NMSG(%d):", n);
    va_list ap;
    va_start(ap, fmt);
    level_call(3, tag, fmt, ap);
    va_end(ap);
}

// These three skip the format step, so a percent sign in the text is plain text and the file gets
// more than 999 characters if there are more.
void (LogErrorText)(const std::string& text) { level_text(1, "ERROR:", text.c_str()); }
void (LogInfoText)(const std::string& text) { level_text(2, "INFO:", text.c_str()); }
void (LogDebugText)(const std::string& text) { level_text(3, "DEBUG:", text.c_str()); }

// Has no level test, so the line is written at every log level.
void LogErrorLine(const std::string& text) { LogLine("LOG_ERROR:" + text); }

void LogLine(const std::string& text) {
    // A line shown in the window goes neither to the file nor to the ring.
    if (S.window_route && S.window) {
        S.window->add_line(text);
        return;
    }
    std::string t = text;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    // The text is passed as an argument, not as the format, so its percent signs aren't read as
    // conversions.
    LogWrite("%s", t.c_str());
}

void LogWrite(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    LogWriteV(fmt, ap);
    va_end(ap);
}

void LogWriteV(const char* fmt, va_list ap) {
    // The whole text for the file, its first 999 characters for the ring.
    va_list again;
    // The first vsnprintf uses up ap, so the second pass for a long text needs its own copy.
    va_copy(again, ap);
    char local[kTextMax + 1];
    int n = std::vsnprintf(local, sizeof local, fmt, ap);
    std::string text;
    if (n > kTextMax) {
        // One more for the zero vsnprintf writes: a text of 1500 characters needs 1501 bytes and
        // is cut back to 1500 afterwards.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, again);
        text.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        text.assign(local, static_cast<size_t>(n));
    }
    va_end(again);
    // Masks the whole text before the ring's cut, so a value that crosses character 999 is masked
    // in the part that stays.
    LogMaskSecrets(text);
    // Comes before the file tests, so the ring fills even when no log file is set or switched on.
    ring_add(std::string_view(text).substr(0, kTextMax));

    if (!S.file_on || S.path.empty()) return;
    // The first line that may go to a file moves the previous run's log aside. It happens once
    // until LogReset, so a path set later is appended to without a rotation.
    if (S.first_write) {
        S.first_write = false;
        log_rotate();
        ::unlink(S.path.c_str());
    }
    if (!S.file_enabled) return;
    if (!S.file && !(S.file = open_log(S.path, true))) return;
    std::fprintf(S.file, "[%d]%s:", static_cast<int>(getpid()), LogTimeNow());
    std::fwrite(text.data(), 1, text.size(), S.file);
    std::fputc('\n', S.file);
    if (S.flush) std::fflush(S.file);

    long size = log_file_size();
    if (size < 0) {
        S.file_enabled = false;
        std::fputs("Fatal Error:Could not get log file size\n", S.file);
        std::fflush(S.file);
    } else if (size >= kRotateBytes) {
        close_log();
        log_rotate();
        // If this open fails, S.file stays null and the next line tries to open the log again.
        if ((S.file = open_log(S.path, false)) != nullptr) {
            std::fprintf(S.file, "%s:Starting new log(old log saved as %s0)\n", LogTimeNow(), S.path.c_str());
            std::fflush(S.file);
        }
    }
    // With flush on, the file is closed after each line and opened again for the next. With flush
    // off it stays open and its lines may wait in the buffer.
    if (S.flush && S.file) close_log();
}

// ---- Set-up and control.

void LogSetPath(const std::string& path) {
    // Closing here makes the next line open the new path; otherwise it would still go to the old
    // file.
    if (S.file) close_log();
    S.path = path.substr(0, kTextMax);
}

// With base "x" and process 123 the log is "x123.log". The path is set first because LogRemoveOld
// writes log lines itself.
void LogSetPathPid(const std::string& base) {
    LogSetPath(base + std::to_string(static_cast<int>(getpid())) + ".log");
    LogRemoveOld(base);
}

void LogRemoveOld(const std::string& base) {
    // Logs last changed more than 3600 seconds ago go, at most 50 in one call.
    std::int64_t cut_off = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
    std::string pattern = base + "*.log?";
    LogInfo("Looking for [%s]", pattern.c_str());
    std::vector<std::string> names;
    long long total = 0;
    ScanFiles(pattern, names, 50, total);
    for (const auto& name : names) {
        LogDebug("match [%s]", name.c_str());
        // FileTime gives 0 for a file it can't read, which counts as old, so its removal is tried
        // as well.
        if (FileTime(name) < cut_off) {
            LogInfo("Should remove [%s]", name.c_str());
            ::unlink(name.c_str());
        }
    }
}

void LogBegin(bool on) {
    S.file_on = on;
    const std::string stars(50, '*');
    LogLine(stars);
    LogLine(ProgramName() + " " + MivraProgramVersion() + " (" + MivraBuildDate() + " " + MivraBuildTime() +
            ") Logging beginning");
    LogLine(stars);
}

void LogSetLevel(int level) { S.level = level; }
int LogLevel() { return S.level; }

void LogSetFlush(bool on) {
    S.flush = on;
    // Closing writes out what was still buffered while flush was off.
    if (on && S.file) close_log();
}

std::string LogPath() { return S.path; }

void LogClose() { close_log(); }

// The window isn't owned here: it must outlive its registration, and null takes it out.
void LogSetWindow(LogWindow* w) { S.window = w; }

void LogShowWindow(bool on) {
    S.window_route = on;
    if (S.window) S.window->show(on);
}

// ---- Ring.

void LogRingInit(int capacity) {
    // Earlier entries are lost. A capacity of 0 or less leaves the ring off; the hold count isn't
    // touched.
    S.ring.reset();
    S.capacity = capacity > 0 ? capacity : 0;
    if (S.capacity) S.ring = std::make_unique<RingEntry[]>(static_cast<size_t>(S.capacity));
    S.pos = 0;
}

void LogRingFree() {
    S.ring.reset();
    S.capacity = 0;
    S.pos = 0;
}

// Each hold needs its own resume. One resume too many makes the count negative, and the next hold
// then only brings it back to 0 without stopping the ring.
void LogRingHold(bool resume) {
    if (resume)
        S.hold--;
    else
        S.hold++;
}

void LogRingDump(LogPrintFn print) {
    S.hold++;  // a printer that logs must not change the ring under it
    for (int k = 0; k < S.capacity; k++) {
        // Starts at the oldest slot: with capacity 4 and pos 1 the order is 1, 2, 3, 0. Slots not
        // filled yet are skipped.
        const RingEntry& e = S.ring[(S.pos + k) % S.capacity];
        if (!e.used) continue;
        print("%d %s %s:%d [%s]", e.fresh, LogTimeString(e.seconds, e.sub_second), base_name(e.file), e.line,
              e.text.c_str());
    }
    S.hold--;
}

// ---- Times.

const char* LogTimeString(std::int64_t seconds, std::int64_t sub_second) {
    // One buffer serves every call, LogTimeNow included, so a caller must use or copy the text
    // before the next call.
    static char buf[64];
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // sub_second counts nanoseconds: 45000000 gives 45 ms, printed as "045". The clamp in digit
    // keeps an out-of-range value from printing anything but a digit.
    std::int64_t ms = sub_second / 1000000;
    auto digit = [](std::int64_t d) { return static_cast<char>('0' + std::clamp<std::int64_t>(d, 0, 9)); };
    time_t t = static_cast<time_t>(seconds);
    struct tm lt{};
    // A time that can't be converted, or whose year lies outside 0 to 9999, is shown as its raw
    // number.
    if (!localtime_r(&t, &lt) || lt.tm_year + 1900 > 9999 || lt.tm_year + 1900 < 0) {
        std::snprintf(buf, sizeof buf, "(time %lld)", static_cast<long long>(seconds));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d.%c%c%c %d", days[lt.tm_wday], months[lt.tm_mon],
                  lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, digit(ms / 100), digit(ms / 10 % 10),
                  digit(ms % 10), lt.tm_year + 1900);
    return buf;
}

void LogClock(std::int64_t& seconds, std::int64_t& sub_second) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = ts.tv_sec;
    // Cut to whole milliseconds but still in nanoseconds: 45678901 becomes 45000000.
    sub_second = (ts.tv_nsec / 1000000) * 1000000;
}

const char* LogTimeNow() {
    std::int64_t s, sub;
    LogClock(s, sub);
    return LogTimeString(s, sub);
}

// ---- Helpers.

int ScanFiles(const std::string& wild, std::vector<std::string>& out, int max, long long& total) {
    total = 0;
    std::string pattern = wild.substr(0, 499);
    // Only the part after the last separator is a pattern: "logs/x*.log?" looks in "logs/" for
    // "x*.log?". A wildcard in a folder name isn't expanded.
    size_t cut = pattern.find_last_of("/\\");
    std::string prefix = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::string name_pattern = pattern.substr(prefix.size());
    LogDebug("Scan wild=(%s) add=(%s) ", pattern.c_str(), prefix.c_str());
    TestingLog("find_first(%s)", pattern.c_str());
    DIR* dir = ::opendir(prefix.empty() ? "." : prefix.c_str());
    std::vector<std::string> names;
    if (dir) {
        while (const dirent* d = ::readdir(dir))
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0 &&
                wild_match(name_pattern.c_str(), d->d_name))
                names.emplace_back(d->d_name);
        ::closedir(dir);
    }
    // readdir gives no fixed order; sorting makes the choice under max repeatable, the first names
    // winning.
    std::sort(names.begin(), names.end());
    TestingLog("result=%d status=%d", dir ? 1 : -1, names.empty() ? 0 : 1);
    int count = 0;
    for (const auto& n : names) {
        if (count >= max) break;
        std::string full = (prefix + n).substr(0, 499);
        // Results are added behind what out already holds, while total starts at 0 and counts only
        // the files returned here.
        out.push_back(full);
        count++;
        struct stat st{};
        if (::stat(full.c_str(), &st) == 0) total += static_cast<long long>(st.st_size);
    }
    return count;
}

std::int64_t FileTime(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtime);
}

// Does its work once, and later calls return at once, so a testing.dat created afterwards isn't
// noticed until LogReset.
void TestingLogPrepare() {
    if (S.testing_tested) return;
    S.testing_tested = true;
    std::string dir = GetPath();
    S.testing_on = lib_exists((dir + "testing.dat").c_str());
    std::snprintf(S.testing_path, sizeof S.testing_path, "%sks.log", dir.c_str());
}

// Uses only the prepared path and calls that POSIX allows in a signal handler. It doesn't prepare
// anything itself: until TestingLogPrepare has run, testing_on is false and nothing is written.
void TestingLogSignalSafe(const char* text) {
    if (!S.testing_on || !S.testing_path[0]) return;
    int fd = ::open(S.testing_path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, text, std::strlen(text));
    ignored = ::write(fd, "\n", 1);
    (void)ignored;
    ::close(fd);
}

void TestingLog(const char* fmt, ...) {
    TestingLogPrepare();
    if (!S.testing_on) return;
    char buf[10000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    TestingLogSignalSafe(buf);
}

void LogMemorySetTracking(bool on) { S.memory_tracking = on; }

// Names are compared by content and stored as copies, so the caller's string needn't last.
void LogMemoryNew(const char* name) {
    if (!S.memory_tracking) return;
    for (auto& m : S.memory)
        if (m.name == name) {
            LogLine("MEMORY:NEW:" + m.name + ":" + std::to_string(++m.count));
            return;
        }
    S.memory.push_back({name, 1});
    LogLine(std::string("MEMORY:NEW:") + name + ":1");
}

void LogMemoryDelete(const char* name) {
    if (!S.memory_tracking) return;
    for (auto& m : S.memory)
        if (m.name == name) {
            LogLine("MEMORY:DELETE:" + m.name + ":" + std::to_string(--m.count));
            return;
        }
    LogLine(std::string("MEMORY:DELETE:ERROR:Could not find [") + name + "]");
}

void LogMemoryStatus() {
    if (!S.memory_tracking) return;
    LogLine("Current Dynamic Memory Status:");
    // Entries stay in the list after their count falls to 0, so those are left out here.
    for (const auto& m : S.memory)
        if (m.count > 0) LogLine(m.name + "=" + std::to_string(m.count));
    LogLine("End of Dynamic Memory Status");
}

std::int64_t LibTimerStart() {
    timespec ts{};
    // The monotonic clock doesn't jump when the system time is set. Its value has no meaning as a
    // time of day, only the difference of two does.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void LibTimerEnd(std::int64_t start, const char* name) {
    double seconds = static_cast<double>(LibTimerStart() - start) * 0.001;
    LogDebug("*** \"%s\" took %1.3f seconds", name, seconds);
}

// Puts the settings back to their starting values, closing the file before its path is forgotten.
// The ring is freed, not emptied, so LogRingInit has to run again before it takes entries.
void LogReset() {
    close_log();
    S.level = 3;
    S.path.clear();
    S.file_on = false;
    S.file_enabled = true;
    S.flush = true;
    S.window_route = false;
    S.first_write = true;
    S.window = nullptr;
    S.site_file = "";
    S.site_line = 0;
    S.site_fresh = 1;
    LogRingFree();
    S.hold = 0;
    S.have_time = false;
    S.memory_tracking = false;
    S.memory.clear();
    S.testing_tested = false;
    S.testing_on = false;
    S.testing_path[0] = '\0';
}

}  // namespace cl
