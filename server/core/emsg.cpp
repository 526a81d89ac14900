#include "emsg.h"

#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "ini.h"
#include "lib.h"
#include "mfile.h"
#include "mivra.h"
#include "timer.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <link.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int NAME_LEN = 4999;
constexpr int LINE_LEN = 1987;
constexpr int WARN_LEN = 1985;
constexpr int CD_LINE_LEN = 99897;
constexpr int DATA_LEN = 19987;
constexpr int CRASH_LEN = 1998;
constexpr int TRACE_SIZE = 100;
constexpr int TRACE_TEXT = 199;
constexpr int64_t DEFAULT_SIZE = 1048576;
constexpr int64_t MAX_SIZE = 524288000;
constexpr int MAX_COPIES = 10000;

enum stamp_form { STAMP_TIME = 0, STAMP_DATETIME = 1, STAMP_DATEYEARTIME = 2 };

struct log_rec {
    int on;
    char file[NAME_LEN + 1];
    int copies;
    int64_t size_limit;
    int fresh;
    int flush;
    int stamp;
    MFILE* f;
    int failed;
    int64_t size;   // of the file, with what waits in pend
    int busy; // inside a write: the file layer's own log lines must not re-enter it
    char* pend;     // lines not yet handed to the file, PEND_BYTES; null until first used
    size_t pend_len;
    int64_t checked; // second of the last look whether the open file is still there
};

// A log without flush takes its lines here and hands them to its file a
// block at a time: one write into the stream per block instead of per line.
// A busy server logs a few lines per request; at 4 KB a block the writes
// came every dozen requests, at 64 KB every few hundred. What waits here
// goes out at every flush: once a second, and on the way down.
constexpr size_t PEND_BYTES = 64 * 1024;

const char* const type_names[LOG_NUM_TYPES] = {"error",    "info",      "debug",      "tcp_info",
                                               "tcp_data", "stats",     "users",      "actions",
                                               "email_in", "email_out", "ex_process", "discussion",
                                               "chat",     "talk",      "messages",   "warning"};

// A line that goes only to the ring is kept as its format and values and
// written when the ring is shown: most of them are never read, and the ring
// holds only the last hundred. fmt is null when the text is the written line.
// Records take only the room they need, one after the other, so the lines
// of a request touch a few kilobytes rather than the whole ring.
// A line kept from a known site points at the site for its file and line
// (sites live for the whole run) and has line SITE_LINE.
struct ring_rec {
    const char* fmt;
    const void* where; // the file's name, or the log_site
    int64_t when;
    int32_t line;
    uint16_t n;         // values, behind the record; their texts follow
    uint16_t text_size;
};
constexpr int32_t SITE_LINE = INT32_MIN;
constexpr size_t RING_TEXT_ROOM = 400;
constexpr size_t RING_REC_MAX = sizeof(ring_rec) + LIB_FMT_MAX_VALUES * sizeof(uint64_t) + RING_TEXT_ROOM;
// Room enough that the last TRACE_SIZE records, each at most RING_REC_MAX,
// are never written over, whatever the end of the space leaves unused.
constexpr size_t RING_BYTES = (TRACE_SIZE + 3) * RING_REC_MAX;

struct log_state {
    log_rec logs[LOG_NUM_TYPES];
    int logging_enabled = 0;
    int is_install = 0;
    int trace_on = 1; // the ring is always on
    char folder[NAME_LEN + 1] = "";
    char* ring = nullptr;            // RING_BYTES
    size_t ring_at = 0;              // where the next record goes
    uint32_t ring_index[TRACE_SIZE]; // offsets of the last records, oldest at ring_pos once wrapped
    int ring_pos = 0;
    int ring_wrapped = 0;
    int trace_guard = 0;
    // The process whose debug lines take the quick way into the ring: set
    // when a line finds the ring open, its clock read and the debug log not
    // written; -1 (no process) after any of that may have changed.
    int quick_pid = -1;
    MFILE* crash = nullptr;
    int write_depth = 0;
    bool console_null = false; // standard output is /dev/null (imsg_console_check)
};
log_state S;

// Local time with milliseconds in one of the three stamp forms.
struct stamp_ref {
    const char* text;
    size_t len;
};
stamp_ref stamp_text(int form) {
    stamp_ref s;
    s.text = lib_stamp_with_millis(form, &s.len);
    return s;
}

// ctime without its line end.
const char* ctime24(int64_t when, char* bf) {
    time_t t = static_cast<time_t>(when);
    char tmp[64];
    if (!ctime_r(&t, tmp)) tmp[0] = 0;
    ncpy(bf, tmp, 24);
    return bf;
}

void make_folder(const char* path) {
    if (path && path[0]) lib_mkdir(path);
}

// The line's new length.
size_t add_line_feed(char* line, size_t n, size_t room) {
    if (n > 0 && line[n - 1] != '\n' && n + 1 < room) {
        line[n] = '\n';
        line[n + 1] = 0;
        n++;
    }
    return n;
}

void add_line_feed(char* line, size_t room) { add_line_feed(line, strlen(line), room); }

// Room kept in front of a composed line for its time stamp, so that stamp
// and line are written as one piece without copying the line.
constexpr size_t STAMP_ROOM = 48;

// A line to be written: its text, its length and how many bytes before the
// text may be written over.
struct line_ref {
    char* text;
    size_t len;
    size_t front;
};

// ---- Secret masking ----

// Longest stretch before an '=' looked at as a field name.
constexpr size_t SECRET_NAME_MAX = 200;

// Characters a field name is made of; anything else ends it.
bool name_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '%';
}

// The first "PASS " or "AUTH " command at or after pos that does not sit
// inside a word; its value runs to the line end.
bool next_command(const char* text, size_t pos, size_t* vs, size_t* ve) {
    for (const char* p = text + pos; (p = strpbrk(p, "PA")) != nullptr; p++) {
        size_t i = static_cast<size_t>(p - text);
        if ((i == 0 || !isalnum(static_cast<unsigned char>(text[i - 1]))) &&
            (strncmp(p, "PASS ", 5) == 0 || strncmp(p, "AUTH ", 5) == 0)) {
            size_t e = i + 5;
            while (text[e] && text[e] != '\r' && text[e] != '\n') e++;
            *vs = i + 5;
            *ve = e;
            return true;
        }
    }
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A name as sent in a query or form, with its %XX escapes read first, so
// that p%61ss is pass.
bool secret_name_coded(const char* name, size_t n) {
    if (!memchr(name, '%', n)) return secret_field_name(name, n);
    char plain[SECRET_NAME_MAX];
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        int hi = i + 2 < n ? hex_value(name[i + 1]) : -1, lo = hi >= 0 ? hex_value(name[i + 2]) : -1;
        if (name[i] == '%' && lo >= 0) {
            plain[k++] = static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            plain[k++] = name[i];
        }
    }
    return secret_field_name(plain, k);
}

// The first secret name=value field at or after pos: the name is the run
// of name characters before an '=', and any name that holds a secret word counts.
bool next_field(const char* text, size_t pos, size_t* start, size_t* vs, size_t* ve) {
    for (const char* p = text + pos; (p = strchr(p, '=')) != nullptr; p++) {
        size_t eq = static_cast<size_t>(p - text);
        size_t i = eq;
        while (i > pos && eq - i < SECRET_NAME_MAX && name_char(text[i - 1])) i--;
        if (i == eq || !secret_name_coded(text + i, eq - i)) continue;
        size_t e = eq + 1;
        while (text[e] && text[e] != '&' && text[e] != ' ' && text[e] != '\r' && text[e] != '\n') e++;
        *start = i;
        *vs = eq + 1;
        *ve = e;
        return true;
    }
    return false;
}

bool word_start(const char* text, size_t i) { return i == 0 || !name_char(text[i - 1]); }

// The first hand-off file name ("pf_" and at least 8 letters or digits) at
// or after pos; [vs, ve) is the part after "pf_".
bool next_handoff_name(const char* text, size_t pos, size_t* vs, size_t* ve) {
    for (const char* p = text + pos; (p = strchr(p, '_')) != nullptr; p++) {
        size_t u = static_cast<size_t>(p - text);
        // Letters folded by hand: the library's tolower is a call per letter.
        if (u < pos + 2 || (text[u - 2] | 0x20) != 'p' || (text[u - 1] | 0x20) != 'f' || !word_start(text, u - 2))
            continue;
        size_t e = u + 1;
        while (isalnum(static_cast<unsigned char>(text[e]))) e++;
        if (e - (u + 1) < 8) continue;
        *vs = u + 1;
        *ve = e;
        return true;
    }
    return false;
}

// The session number of the desktop client's login line
// "user_data hid:uid:name:display:hid_uid_number:full" at or after pos.
bool next_user_data(const char* text, size_t pos, size_t* vs, size_t* ve) {
    static const char marker[] = "user_data ";
    constexpr size_t UNDER = 4; // where the marker has its '_'
    // Found by its '_', which few lines hold, rather than by a search for the whole marker.
    for (const char* u = text + pos; (u = strchr(u, '_')) != nullptr; u++) {
        size_t i = static_cast<size_t>(u - text);
        if (i < pos + UNDER) continue;
        i -= UNDER;
        if (strncmp(text + i, marker, sizeof marker - 1) != 0 || !word_start(text, i)) continue;
        size_t at = i + sizeof marker - 1;
        int colons = 0;
        while (text[at] && text[at] != '\r' && text[at] != '\n' && colons < 4)
            if (text[at++] == ':') colons++;
        if (colons < 4) continue;
        // The token's number follows its second '_'.
        int unders = 0;
        while (text[at] && unders < 2 && text[at] != ':' && text[at] != '\r' && text[at] != '\n')
            if (text[at++] == '_') unders++;
        if (unders < 2) continue;
        size_t e = at;
        while (text[e] && text[e] != ':' && text[e] != '\r' && text[e] != '\n' && text[e] != ' ') e++;
        if (e == at) continue;
        *vs = at;
        *ve = e;
        return true;
    }
    return false;
}

// The characters every marker the finders look for holds one of.
constexpr const char* SECRET_MARKS = "PA=_";

// Whether text holds the start of any marker the finders look for: an '=',
// "PASS " or "AUTH ", "pf_" in any case, or "user_data ". One walk, where
// the finders would take a walk each; most logged lines hold a '_' in a
// function's name and nothing else of these, so the walk goes from one
// candidate character to the next, not through all that follows the first.
bool may_hold_secret(const char* text) {
    for (const char* p = strpbrk(text, SECRET_MARKS); p; p = strpbrk(p + 1, SECRET_MARKS)) {
        switch (*p) {
        case '=': return true;
        case 'P':
            if (!strncmp(p, "PASS ", 5)) return true;
            break;
        case 'A':
            if (!strncmp(p, "AUTH ", 5)) return true;
            break;
        case '_':
            if (p - text >= 2 && (p[-2] | 0x20) == 'p' && (p[-1] | 0x20) == 'f') return true;
            if (p - text >= 4 && !strncmp(p - 4, "user_data ", 10)) return true;
            break;
        default: break;
        }
    }
    return false;
}

// Finds the next secret value at or after pos; [vs, ve) is the value.
bool next_secret(const char* text, size_t pos, size_t* vs, size_t* ve) {
    if (!may_hold_secret(text + pos)) return false;
    // Each finder gives where its marker begins and the value's span; the earliest wins.
    size_t best = SIZE_MAX;
    auto take = [&](bool found, size_t start, size_t s, size_t e) {
        if (!found || start >= best) return;
        best = start;
        *vs = s;
        *ve = e;
    };
    size_t s = 0, e = 0, start = 0;
    // A command's marker is the 5 characters before its value.
    bool found = next_command(text, pos, &s, &e);
    take(found, found ? s - 5 : 0, s, e);
    found = next_field(text, pos, &start, &s, &e);
    take(found, start, s, e);
    found = next_handoff_name(text, pos, &s, &e);
    take(found, found ? s - 3 : 0, s, e);
    found = next_user_data(text, pos, &s, &e);
    take(found, s, s, e);
    return best != SIZE_MAX;
}

// Masks every secret value in place; 1 when a marker was found.
int chop_secrets(char* text) {
    int found = 0;
    size_t pos = 0, vs, ve;
    while (next_secret(text, pos, &vs, &ve)) {
        found = 1;
        memset(text + vs, '*', ve - vs);
        pos = ve > vs ? ve : vs;
    }
    return found;
}

bool has_secret(const char* text) {
    size_t vs, ve;
    return next_secret(text, 0, &vs, &ve);
}

// ---- File writing ----

void cycle_rec(log_rec& r) { general_cycle_logs(r.file, r.copies); }

// What waits for the file goes to it; its size was counted when it was taken.
void pend_out(log_rec& r) {
    if (r.pend_len && r.f) mem_fwrite(r.pend, 1, r.pend_len, r.f);
    r.pend_len = 0;
}

void write_text(log_rec& r, const char* text, size_t n) {
    if (!n) return;
    if (!r.flush && !S.is_install && n <= PEND_BYTES) {
        if (!r.pend) r.pend = static_cast<char*>(real_malloc(PEND_BYTES));
        if (r.pend) {
            if (r.pend_len + n > PEND_BYTES) pend_out(r);
            memcpy(r.pend + r.pend_len, text, n);
            r.pend_len += n;
            r.size += static_cast<int64_t>(n);
            return;
        }
    }
    pend_out(r);
    r.size += static_cast<int64_t>(mem_fwrite(text, 1, n, r.f));
}

void close_log_file(log_rec& r) {
    pend_out(r);
    real_fclose(mem_stream(r.f));
    r.f = nullptr;
}

// The stamp, a separator and the line as one piece, one write into the
// stream: the stamp in front of the line when there is room, else the two
// copied together; a line too long for that goes in three writes.
template <class Write>
void write_stamped(stamp_ref st, char sep, const line_ref& line, Write write) {
    const char* stamp = st.text;
    size_t ns = st.len;
    if (ns < line.front) {
        char* p = line.text - ns - 1;
        memcpy(p, stamp, ns);
        p[ns] = sep;
        write(p, ns + 1 + line.len);
        return;
    }
    char bf[LINE_LEN + 64];
    if (ns + 1 + line.len <= sizeof bf) {
        memcpy(bf, stamp, ns);
        bf[ns] = sep;
        memcpy(bf + ns + 1, line.text, line.len);
        write(bf, ns + 1 + line.len);
    } else {
        write(stamp, ns);
        write(&sep, 1);
        write(line.text, line.len);
    }
}

// An open log whose file has gone (its folder removed, say) would write on
// into nothing: once a second a write looks, and then closes it so that it
// is opened again, with its folder made anew.
bool log_file_gone(log_rec& r) {
    int64_t now = time_now_last();
    if (now == r.checked) return false;
    r.checked = now;
    return access(r.file, F_OK) != 0 && errno == ENOENT;
}

// One line to one type; the text is already masked.
void write_line_do(log_rec& r, int with_time, int dot, const line_ref& line) {
    const char* text = line.text;
    bool reopen = false;
    if (r.f && log_file_gone(r)) {
        // Lines still waiting are kept for the new file.
        real_fclose(mem_stream(r.f));
        r.f = nullptr;
        reopen = true;
    }
    if (!r.f) {
        if (!r.file[0]) return;
        // A file that went while open is only made again: nothing is left to cycle.
        bool fresh = r.fresh && !reopen;
        const char* mode = fresh ? "w" : "a";
        if (fresh) cycle_rec(r);
        // Log files stay off the open-file list: they are open for the whole run.
        r.f = mem_handle(real_fopen(r.file, mode));
        if (!r.f && errno == ENOENT) {
            make_folder(r.file); // the folders that hold it
            r.f = mem_handle(real_fopen(r.file, mode));
        }
        // Lines that wait in pend reach the file a block at a time, each
        // block in one write of whole lines: a stream buffer in between
        // would only copy them again and cut the block at its own size.
        if (r.f && !r.flush && !S.is_install) setvbuf(mem_stream(r.f), nullptr, _IONBF, 0);
        r.checked = time_now_last();
        r.size = (r.f && !fresh) ? mem_fsize(r.f) : 0;
        r.size += static_cast<int64_t>(r.pend_len);
        if (!r.f) {
            if (!r.failed) {
                printf("can not log - fopen(\"%s\",\"%s\") failed\n", r.file, mode);
                r.failed = 1;
            }
            return;
        }
    }
    if (with_time) {
        write_stamped(stamp_text(r.stamp), ' ', line, [&r](const char* p, size_t n) { write_text(r, p, n); });
    } else {
        const char* p = text;
        while (*p) {
            const char* nl = strchr(p, '\n');
            size_t n = nl ? static_cast<size_t>(nl - p) : strlen(p);
            if (dot && p[0] == '.') write_text(r, ".", 1);
            write_text(r, p, n);
            write_text(r, "\n", 1);
            p += n;
            if (*p == '\n') p++;
        }
    }
    if (r.flush || S.is_install) {
        pend_out(r);
        mem_fflush(r.f);
    }
    if (r.size_limit > 0 && r.size > r.size_limit) {
        close_log_file(r);
        r.size = 0;
        if (!r.fresh) cycle_rec(r);
    }
}

void close_rec(log_rec& r) {
    if (!r.f || r.busy) return;
    r.busy = 1;
    close_log_file(r);
    r.busy = 0;
}

void write_line(int type, int with_time, int dot, const line_ref& line) {
    if (!S.logging_enabled || type < 0 || type >= LOG_NUM_TYPES) return;
    log_rec& r = S.logs[type];
    // A line logged by the file layer while it serves this very log is dropped;
    // depth bounds chains across types.
    if (!r.on || r.busy || S.write_depth > 2) return;
    r.busy = 1;
    S.write_depth++;
    write_line_do(r, with_time, dot, line);
    S.write_depth--;
    r.busy = 0;
}

void write_line(int type, int with_time, int dot, const char* text) {
    write_line(type, with_time, dot, line_ref{const_cast<char*>(text), strlen(text), 0});
}

// Single-type writer for text from outside the fan-outs: masked on a copy.
void gmsg_log2(int type, int with_time, int dot, const char* text) {
    if (!text) return;
    if (!has_secret(text)) {
        write_line(type, with_time, dot, text);
        return;
    }
    size_t n = strlen(text);
    char* copy = static_cast<char*>(real_malloc(n + 1));
    if (!copy) return;
    memcpy(copy, text, n + 1);
    chop_secrets(copy);
    write_line(type, with_time, dot, copy);
    real_free(copy);
    dmsg("Chopping password\n");
}

// ---- Fan-out ----

enum console_kind { CON_NONE = 0, CON_TIME = 1, CON_PLAIN_FLUSH = 2 };

// Standard output that is /dev/null (where a detached server's goes) takes
// no lines: stamping and buffering them only fed the discard.
bool console_discarded() { return S.console_null; }

void console(int kind, const line_ref& line) {
    if (kind == CON_NONE || console_discarded()) return;
    if (kind == CON_PLAIN_FLUSH || S.is_install) {
        fputs(line.text, stdout);
        fflush(stdout);
        return;
    }
    write_stamped(stamp_text(STAMP_TIME), ':', line, [](const char* p, size_t n) { fwrite(p, 1, n, stdout); });
}

void take_caller(const char** file, int* line) {
    *file = log_caller_at.file;
    *line = log_caller_at.line;
    log_caller_at.file = nullptr;
    log_caller_at.line = 0;
}

void trace_at(const char* file, int line, const char* text);
void trace_at(const char* file, int line, const line_ref& text);
bool trace_keep(const char* fmt, va_list ap);

// Masks the composed line, then sends it to the console, the ring and the types.
void emit(const line_ref& line, int con, bool do_trace, std::initializer_list<int> types, bool clean = false) {
    const char* file;
    int fline;
    take_caller(&file, &fline);
    int found = clean ? 0 : chop_secrets(line.text);
    console(con, line);
    if (do_trace) trace_at(file, fline, line);
    for (int t : types)
        if (S.logs[t].on) write_line(t, 1, 0, line);
    if (found) dmsg("Chopping password\n");
}

void emit(char* line, int con, bool do_trace, std::initializer_list<int> types) {
    emit(line_ref{line, strlen(line), 0}, con, do_trace, types);
}

// The composed line's length, its line feed added.
size_t compose(char* line, int len, const char* fmt, va_list ap) {
    nvsprintf(line, len, fmt, ap);
    return add_line_feed(line, strlen(line), static_cast<size_t>(len) + 2);
}

// Whether a line goes anywhere besides the trace ring.
bool wanted_beyond_ring(int con, std::initializer_list<int> types) {
    if (con != CON_NONE && !console_discarded()) return true;
    if (!S.logging_enabled) return false;
    for (int t : types)
        if (S.logs[t].on) return true;
    return false;
}

// A line that only the ring takes and cannot keep as format and values:
// the ring keeps only the line's start, so only that much is composed.
__attribute__((noinline)) void ring_compose(const char* fmt, va_list ap) {
    char head[TRACE_TEXT + 4];
    compose(head, TRACE_TEXT + 1, fmt, ap);
    emit(head, CON_NONE, true, {});
}

// A line that only the ring takes; most lines of a request are such.
void ring_line(const char* fmt, va_list ap) {
    if (!trace_keep(fmt, ap)) ring_compose(fmt, ap);
}

// Up to 10 types from the selector, two decimal digits each from the right.
int select_types(int selector, int* types) {
    int n = 0;
    for (int k = 0; k < 10 && selector > 0; k++, selector /= 100) {
        int t = selector % 100;
        if (t < LOG_NUM_TYPES && S.logs[t].on) types[n++] = t;
    }
    return n;
}

bool has_type(const int* types, int n, int t) {
    for (int i = 0; i < n; i++)
        if (types[i] == t) return true;
    return false;
}

// Where the next record goes, with room for the largest; null when the ring has no space.
ring_rec* ring_place() {
    if (__builtin_expect(!S.ring, 0) && !(S.ring = static_cast<char*>(real_malloc(RING_BYTES)))) return nullptr;
    if (S.ring_at + RING_REC_MAX > RING_BYTES) S.ring_at = 0;
    return reinterpret_cast<ring_rec*>(S.ring + S.ring_at);
}

// The same, null while the ring takes nothing.
ring_rec* ring_next() { return S.trace_guard || !S.trace_on ? nullptr : ring_place(); }

// While the debug log is written (as it is with debug on) the times are
// exact; otherwise the clock's cheap last reading.
int64_t ring_time() {
    bool exact = S.logging_enabled && S.logs[LOG_DEBUG].on;
    return exact ? static_cast<int64_t>(time(nullptr)) : time_now_last();
}

// The record at the insertion point, bytes long, is kept.
__attribute__((always_inline)) inline void ring_advance(size_t bytes) {
    S.ring_index[S.ring_pos] = static_cast<uint32_t>(S.ring_at);
    S.ring_at += (bytes + 7) & ~static_cast<size_t>(7);
    if (__builtin_expect(++S.ring_pos >= TRACE_SIZE, 0)) {
        S.ring_pos = 0;
        S.ring_wrapped = 1;
    }
}

size_t rec_bytes(int n, size_t text_size) { return sizeof(ring_rec) + static_cast<size_t>(n) * sizeof(uint64_t) + text_size; }

// The record at the insertion point, its n values and text_size text bytes
// already behind it, is stamped and kept.
void ring_commit(ring_rec* r, const char* fmt, const char* file, int line, int n, size_t text_size,
                 int64_t when = ring_time()) {
    r->fmt = fmt;
    r->where = file ? file : ""; // cut to its name part when the ring is shown
    r->when = when;
    r->line = line;
    r->n = static_cast<uint16_t>(n);
    r->text_size = static_cast<uint16_t>(text_size);
    ring_advance(rec_bytes(n, text_size));
}

// The same for a line of a known site.
__attribute__((always_inline)) inline void ring_commit_site(ring_rec* r, const char* fmt, const log_site& site, int n,
                                                            size_t text_size, int64_t when) {
    r->fmt = fmt;
    r->where = &site;
    r->when = when;
    r->line = SITE_LINE;
    r->n = static_cast<uint16_t>(n);
    r->text_size = static_cast<uint16_t>(text_size);
    ring_advance(rec_bytes(n, text_size));
}

void trace_at(const char* file, int line, const line_ref& text) {
    ring_rec* r = ring_next();
    if (!r) return;
    char* t = reinterpret_cast<char*>(r + 1);
    size_t n = text.len < TRACE_TEXT ? text.len : TRACE_TEXT;
    memcpy(t, text.text, n);
    t[n] = 0;
    ring_commit(r, nullptr, file, line, 0, n + 1);
}

void trace_at(const char* file, int line, const char* text) {
    if (text) trace_at(file, line, line_ref{const_cast<char*>(text), strnlen(text, TRACE_TEXT), 0});
}

// Read-only parts of the program: a format or text found there stays as it
// is for the whole run, so it may be kept by its address. Neighbouring
// read-only segments are one range (nothing else can be mapped between
// them), so that the usual answer is two comparisons.
struct fixed_text {
    uintptr_t from[8], to[8];
    int n = -1;
};
fixed_text fixed;

__attribute__((noinline)) void fixed_text_find() {
    fixed.n = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            bool joined = false; // the last range may take the next segment
            for (int i = 0; i < info->dlpi_phnum; i++) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type != PT_LOAD) continue;
                if (h.p_flags & PF_W) {
                    joined = false;
                    continue;
                }
                uintptr_t from = info->dlpi_addr + h.p_vaddr, to = from + h.p_memsz;
                if (joined && from >= fixed.to[fixed.n - 1]) {
                    fixed.to[fixed.n - 1] = to;
                } else if (fixed.n < 8) {
                    fixed.from[fixed.n] = from;
                    fixed.to[fixed.n] = to;
                    fixed.n++;
                    joined = true;
                }
            }
            return 1; // the program itself comes first; libraries are not needed
        },
        nullptr);
}

// In the first range, where the program's own texts are: two comparisons.
inline bool in_first_fixed(const char* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return fixed.n > 0 && a >= fixed.from[0] && a < fixed.to[0];
}

bool is_fixed_text(const char* p) {
    if (__builtin_expect(fixed.n < 0, 0)) fixed_text_find();
    if (in_first_fixed(p)) return true;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (int i = 1; i < fixed.n; i++)
        if (a >= fixed.from[i] && a < fixed.to[i]) return true;
    return false;
}

// A kept text that is not behind its record: one of the program's own, or
// none. Reads only what the ring's lines already found, so the fatal path
// may call it.
const char* kept_fixed_text(uint64_t v) {
    const char* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(v));
    return fixed.n > 0 && is_fixed_text(p) ? p : nullptr;
}

// What the formats of the program's own text take, read once each. Two
// formats share a set; a third one takes the place of the one used less
// lately, so the hot formats of a request do not push each other out.
struct kept_plan {
    const char* fmt = nullptr;
    lib_fmt_plan plan;
};
constexpr int PLAN_SETS = 1024;
kept_plan* plans;          // PLAN_SETS pairs
unsigned char* plan_older; // per set: which of its two was used less lately

const lib_fmt_plan* plan_of(const char* fmt) {
    if (__builtin_expect(!plans, 0)) {
        plans = static_cast<kept_plan*>(real_malloc(sizeof(kept_plan) * 2 * PLAN_SETS));
        plan_older = static_cast<unsigned char*>(real_malloc(PLAN_SETS));
        if (!plans || !plan_older) {
            real_free(plans);
            real_free(plan_older);
            plans = nullptr;
            plan_older = nullptr;
            return nullptr;
        }
        for (int i = 0; i < 2 * PLAN_SETS; i++) plans[i].fmt = nullptr;
        memset(plan_older, 0, PLAN_SETS);
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(fmt);
    size_t set = static_cast<size_t>((a * 0x9E3779B97F4A7C15ULL) >> 54) % PLAN_SETS;
    kept_plan* pair = plans + 2 * set;
    for (int w = 0; w < 2; w++)
        if (pair[w].fmt == fmt) {
            plan_older[set] = static_cast<unsigned char>(w ^ 1);
            return &pair[w].plan;
        }
    if (!is_fixed_text(fmt)) return nullptr;
    int w = plan_older[set];
    lib_fmt_plan_make(&pair[w].plan, fmt);
    pair[w].fmt = fmt;
    plan_older[set] = static_cast<unsigned char>(w ^ 1);
    return &pair[w].plan;
}

// The first place at or after k in run[0, len) that holds a marker
// character, len when none does. Lines hold long paths and commands with
// few such characters, so these are looked for sixteen bytes at a time.
__attribute__((always_inline)) inline size_t next_mark(const char* run, size_t k, size_t len) {
#ifdef __SSE2__
    const __m128i eq = _mm_set1_epi8('='), pc = _mm_set1_epi8('P'), ac = _mm_set1_epi8('A'), us = _mm_set1_epi8('_');
    for (; k + 16 <= len; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + k));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, eq), _mm_cmpeq_epi8(x, pc)),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, ac), _mm_cmpeq_epi8(x, us)));
        if (const int bits = _mm_movemask_epi8(hit)) return k + static_cast<size_t>(__builtin_ctz(bits));
    }
#endif
    for (; k < len; k++) {
        const char c = run[k];
        if (c == '=' || c == 'P' || c == 'A' || c == '_') return k;
    }
    return len;
}

// Whether a stretch of a line can hold the start of a secret, whatever
// stands around it: a marker character is passed over only where all that
// may_hold_secret reads around it lies in the stretch, or before the
// line's start (first: the stretch starts the line). Nothing before from
// is a marker character.
bool span_clean(const char* run, size_t len, bool first, size_t from = 0) {
    // Each comparison lies inside the stretch, checked just before it, so
    // memcmp serves, done in place where strncmp was a call.
    for (size_t k = next_mark(run, from, len); k < len; k = next_mark(run, k + 1, len)) {
        const char c = run[k];
        if (c == '=') return false;
        if (c == 'P' || c == 'A') {
            if (k + 5 > len || !memcmp(run + k, "PASS ", 5) || !memcmp(run + k, "AUTH ", 5)) return false;
        } else if (c == '_') {
            if (k < 2 ? !first : (run[k - 2] | 0x20) == 'p' && (run[k - 1] | 0x20) == 'f') return false;
            if (k < 4 ? !first : k + 6 > len || !memcmp(run + k - 4, "user_data ", 10)) return false;
        }
    }
    return true;
}

// Numbers add no marker characters, so a line of a format whose plain runs
// are clean holds no secret unless one of its texts may start one.
bool runs_clean(const char* fmt, const lib_fmt_quick& q) {
    for (int i = 0; i <= q.n; i++)
        if (!span_clean(fmt + q.at[i], q.len[i], i == 0)) return false;
    return true;
}

// Most texts hold no marker character at all, which the library's search
// tells soonest.
bool text_may_mark(const char* text, size_t len) {
    const char* p = strpbrk(text, SECRET_MARKS);
    return p && !span_clean(text, len, false, static_cast<size_t>(p - text));
}

// The written formats of the program's own text, read once each; a format
// takes the place of another of its set.
struct quick_format {
    const char* fmt = nullptr;
    lib_fmt_quick q;
    bool runs_clean = false;
};
constexpr int QUICK_SETS = 256;
quick_format* quick_formats; // QUICK_SETS

const quick_format* quick_of(const char* fmt) {
    if (__builtin_expect(!quick_formats, 0)) {
        void* room = real_malloc(sizeof(quick_format) * QUICK_SETS);
        if (!room) return nullptr;
        quick_formats = new (room) quick_format[QUICK_SETS];
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(fmt);
    quick_format& e = quick_formats[static_cast<size_t>((a * 0x9E3779B97F4A7C15ULL) >> 56) % QUICK_SETS];
    if (e.fmt != fmt) {
        if (!fmt || !is_fixed_text(fmt)) return nullptr;
        lib_fmt_quick_make(&e.q, fmt);
        e.runs_clean = e.q.n >= 0 && runs_clean(fmt, e.q);
        e.fmt = fmt;
    }
    return e.q.n >= 0 ? &e : nullptr;
}

// A line to be written beyond the ring: the formats of the program's own
// text are read once and then written piece by piece. *clean: the line
// holds no secret, found without reading it again.
size_t compose_line(char* line, const char* fmt, va_list ap, bool* clean) {
    *clean = false;
    if (const quick_format* q = quick_of(fmt)) {
        va_list aq;
        va_copy(aq, ap);
        bool marked = false;
        int n = lib_fmt_quick_write(line, LINE_LEN, fmt, &q->q, aq, q->runs_clean ? text_may_mark : nullptr, &marked);
        va_end(aq);
        if (n >= 0) {
            *clean = q->runs_clean && !marked;
            return add_line_feed(line, static_cast<size_t>(n), LINE_LEN + 2);
        }
    }
    return compose(line, LINE_LEN, fmt, ap);
}

// One ordinary line, composed once and written to the console and the types.
void fan_out(int con, std::initializer_list<int> types, const char* fmt, va_list ap) {
    if (!wanted_beyond_ring(con, types)) {
        ring_line(fmt, ap);
        return;
    }
    char bf[STAMP_ROOM + LINE_LEN + 4];
    char* line = bf + STAMP_ROOM;
    bool clean;
    size_t n = compose_line(line, fmt, ap, &clean);
    emit(line_ref{line, n, STAMP_ROOM}, con, true, types, clean);
}

// Keeps a line for the ring as its format and values; false when it has to
// be written now (a format built at run time, values that do not fit).
bool trace_keep(const char* fmt, va_list ap) {
    const char* file;
    int line;
    take_caller(&file, &line);
    if (S.trace_guard || !S.trace_on) return true;
    const lib_fmt_plan* plan = fmt ? plan_of(fmt) : nullptr;
    if (!plan || plan->n < 0) {
        log_caller(file, line);
        return false;
    }
    ring_rec* r = ring_place();
    if (!r) return true;
    uint64_t* v = reinterpret_cast<uint64_t*>(r + 1);
    char* text = reinterpret_cast<char*>(v + plan->n);
    int used = plan->n ? lib_fmt_keep(v, text, RING_TEXT_ROOM, plan, ap, TRACE_TEXT) : 0; // many lines take no values
    if (used < 0) {
        log_caller(file, line);
        return false;
    }
    ring_commit(r, fmt, file, line, plan->n, static_cast<size_t>(used));
    return true;
}

bool copy_file(const char* from, const char* to) {
    MFILE* in = mem_fopen(from, "rb");
    if (!in) return false;
    MFILE* out = mem_fopen(to, "wb");
    if (!out) {
        mem_fclose(&in);
        return false;
    }
    char bf[8192];
    size_t n;
    while ((n = mem_fread(bf, 1, sizeof bf, in)) > 0) mem_fwrite(bf, 1, n, out);
    mem_fclose(&in);
    mem_fclose(&out);
    return true;
}

int64_t disk_size(const char* path) {
    struct stat sb;
    if (stat(path, &sb) != 0) return 0;
    return static_cast<int64_t>(sb.st_size);
}

} // namespace

log_caller_place log_caller_at = {nullptr, 0};

void imsg_console_check() {
    struct stat out {}, null {};
    S.console_null = fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 &&
                     S_ISCHR(null.st_mode) && out.st_rdev == null.st_rdev;
}

int emsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    char line[LINE_LEN + 16] = "ERROR: ";
    va_list ap;
    va_start(ap, fmt);
    compose(line + 7, LINE_LEN, fmt, ap);
    va_end(ap);
    emit(line, CON_TIME, true, {LOG_ERROR, LOG_WARNING, LOG_INFO, LOG_DEBUG});
    return 0;
}

int wmsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    char line[WARN_LEN + 16] = "WARNING: ";
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(line + 9, WARN_LEN, fmt, ap);
    va_end(ap);
    emit(line, CON_TIME, true, {LOG_WARNING, LOG_INFO, LOG_DEBUG});
    return 0;
}

int imsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    if (!S.logs[LOG_INFO].on && !S.trace_on) return 0;
    va_list ap;
    va_start(ap, fmt);
    fan_out(CON_NONE, {LOG_INFO, LOG_DEBUG}, fmt, ap);
    va_end(ap);
    return 0;
}

int dmsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    bool logged = S.logging_enabled && S.logs[LOG_DEBUG].on;
    if (!logged && !S.trace_on) return 0;
    va_list ap;
    va_start(ap, fmt);
    if (logged) fan_out(CON_NONE, {LOG_DEBUG}, fmt, ap);
    else ring_line(fmt, ap);
    va_end(ap);
    return 0;
}

namespace {

enum { KEPT_NOT = 0, KEPT_PLAIN = 1, KEPT_TEXTS = 2 };

// What a site's format takes, looked at again whenever the site's format is another.
void look_at(log_site& site, const char* fmt, int n, uint32_t char_ptrs) {
    site.fmt = fmt;
    site.kept = KEPT_NOT;
    // A format built at run time may change behind the same address: those
    // are composed when logged.
    const lib_fmt_plan* plan = fmt ? plan_of(fmt) : nullptr;
    if (!plan || plan->n != n) return;
    int64_t texts = lib_fmt_plan_texts(plan);
    // Every text must come as a character pointer.
    if (texts < 0 || (static_cast<uint64_t>(texts) & ~static_cast<uint64_t>(char_ptrs))) return;
    site.texts = static_cast<uint32_t>(texts);
    site.kept = texts ? KEPT_TEXTS : KEPT_PLAIN;
}

// The n values of a line into its record: most lines take a few.
__attribute__((always_inline)) inline void copy_values(uint64_t* v, const uint64_t* raw, int n) {
    switch (n) {
    case 3: v[2] = raw[2]; [[fallthrough]];
    case 2: v[1] = raw[1]; [[fallthrough]];
    case 1: v[0] = raw[0]; [[fallthrough]];
    case 0: break;
    default:
        for (int i = 0; i < n; i++) v[i] = raw[i];
    }
}

// A text shorter than SHORT_TEXT, as the most a line logs are, copied with
// its end into dst (SHORT_TEXT bytes of room) in one load and one store; its
// length, or NOT_SHORT for a longer one. The load stays within the text's
// page, so reading past the text's end touches only mapped memory, and what
// lies there is not kept.
constexpr size_t SHORT_TEXT = 16, NOT_SHORT = SIZE_MAX;
#ifdef __SSE2__
alignas(16) const signed char kept_ramp[2 * SHORT_TEXT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                           -1, -1, -1, -1, -1}; // then zeros
__attribute__((no_sanitize_address)) inline size_t short_text(char* dst, const char* t) {
    if ((reinterpret_cast<uintptr_t>(t) & 4095) > 4096 - SHORT_TEXT) return NOT_SHORT;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const int ends = _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128()));
    if (!ends) return NOT_SHORT;
    const size_t len = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept_ramp + SHORT_TEXT - len));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_and_si128(x, keep));
    return len;
}
#else
inline size_t short_text(char*, const char*) { return NOT_SHORT; }
#endif

// keep_one_text for a text of SHORT_TEXT characters or more: apart, so that
// the usual short one is kept without a call or a saved register.
__attribute__((noinline)) bool keep_one_long_text(ring_rec* r, const log_site& site, const char* fmt, const char* t,
                                                  int64_t when) {
    uint64_t* v = reinterpret_cast<uint64_t*>(r + 1);
    char* text = reinterpret_cast<char*>(v + 1);
    static_assert(TRACE_TEXT + 1 <= RING_TEXT_ROOM);
    const size_t len = strnlen(t, TRACE_TEXT);
    memcpy(text, t, len);
    text[len] = 0;
    v[0] = 0;
    ring_commit_site(r, fmt, site, 1, len + 1, when);
    return true;
}

// A line of a known site whose one value is a text, at r: the usual line
// with a text, kept without the general walk.
__attribute__((noinline)) bool keep_one_text(ring_rec* r, const log_site& site, const char* fmt, const char* t,
                                             int64_t when) {
    uint64_t* v = reinterpret_cast<uint64_t*>(r + 1);
    size_t used = 0;
    if (in_first_fixed(t)) {
        v[0] = reinterpret_cast<uintptr_t>(t);
    } else if (!t) {
        v[0] = LIB_FMT_NULL_TEXT;
    } else {
        static_assert(SHORT_TEXT <= RING_TEXT_ROOM);
        const size_t len = short_text(reinterpret_cast<char*>(v + 1), t);
        if (len == NOT_SHORT) return keep_one_long_text(r, site, fmt, t, when);
        v[0] = 0;
        used = len + 1;
    }
    ring_commit_site(r, fmt, site, 1, used, when);
    return true;
}

// A line of a known site with texts, at r: a text of the program's own
// read-only part stays as it is for the whole run and is kept by its
// address, any other one is copied behind the values.
__attribute__((noinline)) bool keep_with_texts(ring_rec* r, const log_site& site, const char* fmt, const uint64_t* raw,
                                               int n, int64_t when) {
    uint64_t* v = reinterpret_cast<uint64_t*>(r + 1);
    char* text = reinterpret_cast<char*>(v + n);
    size_t used = 0;
    const uint32_t texts = site.texts;
    for (int i = 0; i < n; i++) {
        const uint64_t x = raw[i];
        const char* t = reinterpret_cast<const char*>(static_cast<uintptr_t>(x));
        // The ranges were found when the site's format was looked at.
        if (!(texts >> i & 1) || in_first_fixed(t)) {
            v[i] = x;
        } else if (!t) {
            v[i] = LIB_FMT_NULL_TEXT;
        } else {
            v[i] = used;
            size_t len = used + SHORT_TEXT <= RING_TEXT_ROOM ? short_text(text + used, t) : NOT_SHORT;
            if (len == NOT_SHORT) {
                len = strnlen(t, TRACE_TEXT);
                if (used + len + 1 > RING_TEXT_ROOM) return false;
                memcpy(text + used, t, len);
                text[used + len] = 0;
            }
            used += len + 1;
        }
    }
    ring_commit_site(r, fmt, site, n, used, when);
    return true;
}

// A line with texts: the usual one with a single value goes its own way
// before keep_with_texts saves the registers its walk needs.
__attribute__((always_inline)) inline bool keep_texts(ring_rec* r, const log_site& site, const char* fmt,
                                                      const uint64_t* raw, int n, int64_t when) {
    if (n == 1) return keep_one_text(r, site, fmt, reinterpret_cast<const char*>(static_cast<uintptr_t>(raw[0])), when);
    return keep_with_texts(r, site, fmt, raw, n, when);
}

// Whether the quick way is open to this process's next debug lines.
void quick_check() {
    bool open = lib_is_main_thread() && !(S.logging_enabled && S.logs[LOG_DEBUG].on) && !S.trace_guard && S.trace_on &&
                S.ring && time_now_seen;
    S.quick_pid = open ? lib_pids.self : -1;
}

void quick_off() { S.quick_pid = -1; }

__attribute__((noinline)) bool keep_any(log_site& site, const char* fmt, const uint64_t* raw, int n,
                                         uint32_t char_ptrs) {
    if (!lib_is_main_thread()) return true; // as dmsg2: nothing from other threads
    if (S.logging_enabled && S.logs[LOG_DEBUG].on) return false;
    if (S.trace_guard || !S.trace_on) return true;
    if (site.fmt != fmt) look_at(site, fmt, n, char_ptrs);
    if (site.kept == KEPT_NOT) return false;
    ring_rec* r = ring_place();
    if (!r) return true;
    quick_check();
    // The debug log is not written, so the clock's last reading serves.
    int64_t when = time_now_last();
    if (site.kept == KEPT_TEXTS) return keep_texts(r, site, fmt, raw, n, when);
    copy_values(reinterpret_cast<uint64_t*>(r + 1), raw, n);
    ring_commit_site(r, fmt, site, n, 0, when);
    return true;
}

} // namespace

bool dmsg_keep(log_site& site, const char* fmt, const uint64_t* raw, int n, uint32_t char_ptrs) {
    // The usual line: its site known, the quick way open and room in the
    // ring. Checked here in a few loads, so that a line without texts costs
    // no further call and no saved registers.
    const size_t at = S.ring_at;
    if (__builtin_expect(site.fmt == fmt && site.kept != KEPT_NOT && lib_pids.self == S.quick_pid &&
                             at <= RING_BYTES - RING_REC_MAX,
                         1)) {
        ring_rec* r = reinterpret_cast<ring_rec*>(S.ring + at);
        if (site.kept == KEPT_TEXTS) return keep_texts(r, site, fmt, raw, n, time_now_seen);
        copy_values(reinterpret_cast<uint64_t*>(r + 1), raw, n);
        ring_commit_site(r, fmt, site, n, 0, time_now_seen);
        return true;
    }
    return keep_any(site, fmt, raw, n, char_ptrs);
}

bool tmsg_keep(log_site& site, const char* fmt, const uint64_t* raw, int n, uint32_t char_ptrs) {
    return !ini_true(INI_testing) && dmsg_keep(site, fmt, raw, n, char_ptrs);
}

int pmsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    va_list ap;
    va_start(ap, fmt);
    fan_out(S.is_install ? CON_PLAIN_FLUSH : CON_TIME, {LOG_INFO, LOG_DEBUG}, fmt, ap);
    va_end(ap);
    return 0;
}

int smsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    va_list ap;
    va_start(ap, fmt);
    fan_out(CON_TIME, {LOG_INFO, LOG_DEBUG, LOG_STATS}, fmt, ap);
    va_end(ap);
    return 0;
}

int cmsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    if (!S.logs[LOG_TCP_INFO].on && !S.trace_on) return 0;
    va_list ap;
    va_start(ap, fmt);
    fan_out(CON_NONE, {LOG_TCP_INFO, LOG_TCP_DATA, LOG_DEBUG}, fmt, ap);
    va_end(ap);
    return 0;
}

int cdmsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    if (!S.logs[LOG_TCP_DATA].on && !S.trace_on) return 0;
    static char line[CD_LINE_LEN + 4];
    static int busy = 0;
    if (busy) return 0; // the static buffer is in use further up
    busy = 1;
    va_list ap;
    va_start(ap, fmt);
    compose(line, CD_LINE_LEN, fmt, ap);
    va_end(ap);
    emit(line, CON_NONE, true, {LOG_TCP_DATA});
    busy = 0;
    return 0;
}

int tmsg2(const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    int testing = ini_true(INI_testing);
    if (!testing && !S.is_install && !S.logs[LOG_DEBUG].on && !S.trace_on) return 0;
    va_list ap;
    va_start(ap, fmt);
    fan_out((testing && !S.is_install) ? CON_TIME : CON_NONE, {LOG_DEBUG}, fmt, ap);
    va_end(ap);
    return 0;
}

int gmsg2(int selector, const char* fmt, ...) {
    if (!lib_is_main_thread()) return 0;
    int types[10];
    int n = select_types(selector, types);
    if (n == 0) {
        log_caller(nullptr, 0);
        return 0;
    }
    char bf[STAMP_ROOM + LINE_LEN + 4];
    char* text = bf + STAMP_ROOM;
    va_list ap;
    va_start(ap, fmt);
    line_ref line{text, compose(text, LINE_LEN, fmt, ap), STAMP_ROOM};
    va_end(ap);
    log_caller(nullptr, 0);
    int found = chop_secrets(text);
    bool actions = has_type(types, n, LOG_ACTIONS);
    if (actions) console(CON_TIME, line);
    for (int i = 0; i < n; i++) write_line(types[i], 1, 0, line);
    if (actions && !has_type(types, n, LOG_INFO)) write_line(LOG_INFO, 1, 0, line);
    if (found) dmsg("Chopping password\n");
    return 0;
}

int qmsg2(const char*, ...) { return 1; }

namespace {
int gmsg_data_do(int selector, int dot, const char* fmt, va_list ap) {
    if (!lib_is_main_thread()) return 0;
    int types[10];
    int n = select_types(selector, types);
    if (n == 0) return 0;
    char* text = static_cast<char*>(real_malloc(DATA_LEN + 2));
    if (!text) return 0;
    nvsprintf(text, DATA_LEN, fmt, ap);
    int found = chop_secrets(text);
    for (int i = 0; i < n; i++) write_line(types[i], 0, dot, text);
    real_free(text);
    if (found) dmsg("Chopping password\n");
    return 0;
}
} // namespace

int gmsg_data(int selector, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = gmsg_data_do(selector, 1, fmt, ap);
    va_end(ap);
    return r;
}

int gmsg_data2(int selector, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = gmsg_data_do(selector, 0, fmt, ap);
    va_end(ap);
    return r;
}

void gmsg_log(int type, const char* text) {
    if (lib_is_main_thread()) gmsg_log2(type, 1, 0, text);
}

void gmsg_log_no_time(int type, const char* text) {
    if (lib_is_main_thread()) gmsg_log2(type, 0, 0, text);
}

void emsg_log(const char* text) { gmsg_log(LOG_ERROR, text); }

void gmsg_log_all(const char* text) {
    for (int t = 0; t < LOG_NUM_TYPES; t++) gmsg_log(t, text);
}

void imsg_set_enabled(int on) {
    S.logging_enabled = on ? 1 : 0;
    quick_off();
}
void imsg_set_install(int on) { S.is_install = on ? 1 : 0; }
int imsg_is_install() { return S.is_install; }

int gmsg_log_enabled(int type) {
    if (type < 0 || type >= LOG_NUM_TYPES) return 0;
    return S.logs[type].on;
}
int tlog_enabled(int type) { return gmsg_log_enabled(type); }
int log_debug() { return S.logs[LOG_DEBUG].on; }
int log_info() { return S.logs[LOG_INFO].on; }
int log_debug_flush() { return tlog_flush(LOG_DEBUG); }
int log_info_flush() { return tlog_flush(LOG_INFO); }
int tlog_flush(int type) {
    if (type < 0 || type >= LOG_NUM_TYPES) return 0;
    return S.logs[type].on && S.logs[type].flush;
}

void imsg_flush() {
    for (auto& r : S.logs) {
        if (!r.f) continue;
        if (!r.busy) pend_out(r); // a write in progress hands its own over
        mem_fflush(r.f);
    }
    fflush(stdout);
}

void imsg_close() {
    for (auto& r : S.logs) {
        close_rec(r);
        r.size = 0;
        r.fresh = 0;
        if (r.busy) continue; // a write in progress still uses its block
        real_free(r.pend);
        r.pend = nullptr;
        r.pend_len = 0;
    }
}

void imsg_setfile(const char* name) {
    for (auto& r : S.logs) close_rec(r);
    ncpy(S.logs[LOG_INFO].file, name ? name : "", NAME_LEN);
}

const char* imsg_getfile() { return S.logs[LOG_INFO].file; }
const char* emsg_getfile() { return S.logs[LOG_ERROR].file; }
const char* imsg_log_folder() { return S.folder; }

log_settings gmsg_log_get(int type) {
    log_settings r{};
    if (type < 0 || type >= LOG_NUM_TYPES) return r;
    const log_rec& l = S.logs[type];
    r.on = l.on;
    r.copies = l.copies;
    r.size_limit = l.size_limit;
    r.fresh = l.fresh;
    r.flush = l.flush;
    return r;
}

void imsg_init() {
    quick_off();
    for (auto& r : S.logs) {
        r.on = 1;
        r.file[0] = 0;
        r.copies = 5;
        r.size_limit = DEFAULT_SIZE;
        r.fresh = 1;
        r.flush = 1;
    }
}

void gen_log_init2(int type, const char* name, const char* value) {
    if (type < 0 || type >= LOG_NUM_TYPES) return;
    log_rec& r = S.logs[type];
    quick_off();
    r.on = 1;
    char file[NAME_LEN + 1] = "";
    if (S.folder[0]) nsprintf(file, NAME_LEN, "%s%s.log", S.folder, name); // else nothing to open
    if (strcmp(file, r.file) != 0) {
        close_rec(r); // lines go to the new folder from now on, not the old open file
        r.failed = 0; // a new file earns its own failure report
    }
    ncpy(r.file, file, NAME_LEN);
    r.copies = 5;
    r.size_limit = DEFAULT_SIZE;
    r.fresh = 0;
    r.flush = 1;
    r.stamp = STAMP_DATETIME;

    char bf[1000];
    ncpy(bf, value ? value : "", 999);
    char* words[4] = {};
    int nw = 0;
    char* save = nullptr;
    for (char* w = strtok_r(bf, " \t\r\n", &save); w && nw < 4;
         w = strtok_r(nullptr, " \t\r\n", &save))
        words[nw++] = w;
    if (nw > 0)
        r.on = (strcasecmp(words[0], "on") == 0 || strcasecmp(words[0], "true") == 0 ||
                strcmp(words[0], "1") == 0);
    if (nw > 1) {
        int64_t n = lib_bytes_parse(words[1]);
        r.size_limit = n < 1 ? 1 : (n > MAX_SIZE ? MAX_SIZE : n);
    }
    if (nw > 2) {
        long long n = strtoll(words[2], nullptr, 10);
        r.copies = static_cast<int>(n < 1 ? 1 : (n > MAX_COPIES ? MAX_COPIES : n));
    }
    if (nw > 3)
        r.flush = (strcasecmp(words[3], "flush") == 0 || strcasecmp(words[3], "true") == 0 ||
                   strcmp(words[3], "1") == 0);
    if (ini_true(INI_debug)) {
        r.on = 1;
        r.flush = 1;
    }
}

void gen_log_own_file(int type, const char* file, int64_t size_limit, int copies) {
    if (type < 0 || type >= LOG_NUM_TYPES) return;
    log_rec& r = S.logs[type];
    quick_off();
    close_rec(r);
    r.on = file && file[0];
    ncpy(r.file, file ? file : "", NAME_LEN);
    r.failed = 0;
    r.copies = copies < 1 ? 1 : copies;
    r.size_limit = size_limit;
    r.fresh = 0;
    r.flush = 0;
    r.stamp = STAMP_DATEYEARTIME;
}

void gen_log_init(int type, const char* name, const char* value) {
    gen_log_init2(type, name, value);
    if (type < 0 || type >= LOG_NUM_TYPES) return;
    const log_rec& r = S.logs[type];
    if (r.on)
        imsg("Log %s is on. Size=%s Num=%d Flush=%d\n", name, lib_bytes_string(r.size_limit),
             r.copies, r.flush);
    else
        imsg("Log %s is off\n", name);
}

void imsg_ini_reload() {
    const char* root = ini_get(INI_path);
    if (root[0]) {
        nsprintf(S.folder, NAME_LEN, "%s/log/", root);
        make_folder(S.folder);
    } else {
        S.folder[0] = 0;
    }
    gen_log_init2(LOG_ERROR, "error", ini_get(INI_log_error));
    gen_log_init2(LOG_WARNING, "warning", ini_get(INI_log_warning));
    gen_log_init2(LOG_INFO, "info", ini_get(INI_log_info));
    gen_log_init(LOG_DEBUG, "debug", ini_get(INI_log_debug));
    gen_log_init(LOG_TCP_INFO, "tcp_info", ini_get(INI_log_tcp_info));
    gen_log_init(LOG_TCP_DATA, "tcp_data", ini_get(INI_log_tcp_data));
    for (int t : {LOG_ERROR, LOG_WARNING}) {
        S.logs[t].on = 1;
        S.logs[t].stamp = STAMP_DATEYEARTIME;
    }
    S.logs[LOG_INFO].fresh = 1;
    S.logs[LOG_DEBUG].fresh = 1;
    const struct {
        int type, setting;
    } rest[] = {{LOG_STATS, INI_log_stats},
                {LOG_USERS, INI_log_users},
                {LOG_ACTIONS, INI_log_actions},
                {LOG_EMAIL_IN, INI_log_email_in},
                {LOG_EMAIL_OUT, INI_log_email_out},
                {LOG_EX_PROCESS, INI_log_ex_process},
                {LOG_DISCUSSION, INI_log_discussion},
                {LOG_CHAT, INI_log_chat},
                {LOG_TALK, INI_log_talk},
                {LOG_MESSAGES, INI_log_messages}};
    for (const auto& x : rest) gen_log_init(x.type, type_names[x.type], ini_get(x.setting));
}

void general_cycle_logs(const char* file, int copies) {
    if (!file || !file[0]) return;
    if (copies < 1) copies = 1;
    char from[NAME_LEN + 20], to[NAME_LEN + 20];
    for (int i = copies - 2; i >= 0; i--) {
        nsprintf(from, NAME_LEN + 19, "%s%d", file, i);
        nsprintf(to, NAME_LEN + 19, "%s%d", file, i + 1);
        mem_remove(to);
        mem_rename(from, to, 0);
    }
    nsprintf(to, NAME_LEN + 19, "%s0", file);
    mem_remove(to);
    mem_rename(file, to, 0);
}

void gmsg_cycle_logs(int type) {
    if (type < 0 || type >= LOG_NUM_TYPES) return;
    log_rec& r = S.logs[type];
    if (r.busy) return;
    r.busy = 1;
    if (r.f) close_log_file(r);
    r.size = 0;
    cycle_rec(r);
    r.busy = 0;
}

void trace(const char* text) {
    const char* file;
    int line;
    take_caller(&file, &line);
    trace_at(file, line, text);
}

namespace {

// Every kept line, oldest first.
template <class Fn>
void ring_for_each(Fn fn) {
    if (!S.ring) return;
    auto one = [&fn](uint32_t at) {
        // An index that cannot be a record is passed over: the fatal path
        // reads the ring as a fault left it.
        if (at > RING_BYTES - sizeof(ring_rec)) return;
        fn(*reinterpret_cast<const ring_rec*>(S.ring + at));
    };
    if (S.ring_wrapped)
        for (int i = S.ring_pos; i < TRACE_SIZE; i++) one(S.ring_index[i]);
    for (int i = 0; i < S.ring_pos; i++) one(S.ring_index[i]);
}

// Where a kept line was logged.
const char* ring_file(const ring_rec& e) {
    const char* file = e.line == SITE_LINE ? static_cast<const log_site*>(e.where)->file
                                           : static_cast<const char*>(e.where);
    if (!file) file = "";
    const char* base = strrchr(file, '/');
    return base ? base + 1 : file;
}

int ring_line_no(const ring_rec& e) { return e.line == SITE_LINE ? static_cast<const log_site*>(e.where)->line : e.line; }

// Where the ring's note of a masked line says it comes from.
constexpr int CHOP_NOTE_LINE = __LINE__;

// A kept line into line (TRACE_TEXT + 4 bytes) as it would have been written
// then: composed, masked, cut. Only writes into line, so the fatal path may
// use it too. 1 when a secret was masked.
int ring_text(const ring_rec& e, char* line) {
    const uint64_t* v = reinterpret_cast<const uint64_t*>(&e + 1);
    const char* text = reinterpret_cast<const char*>(v + (e.n <= LIB_FMT_MAX_VALUES ? e.n : 0));
    if (!e.fmt || e.n > LIB_FMT_MAX_VALUES || e.text_size > RING_TEXT_ROOM) {
        size_t n = strnlen(text, TRACE_TEXT);
        memcpy(line, text, n);
        line[n] = 0;
        return 0;
    }
    lib_fmt_kept(line, TRACE_TEXT + 1, e.fmt, e.n, v, text, e.text_size, kept_fixed_text);
    add_line_feed(line, TRACE_TEXT + 3);
    int found = chop_secrets(line);
    line[TRACE_TEXT] = 0;
    return found;
}

// Minutes east of UTC when the fatal path was last made ready.
int crash_zone_mins = 0;

// ctime's 24 characters without the C library, in that zone.
void ctime24_safe(int64_t when, char* bf) {
    static const char* const days[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int64_t t = when + int64_t{crash_zone_mins} * 60;
    int64_t day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t secs = t - day * 86400;
    // Civil date of a day count (days from 1970-01-01).
    int64_t z = day + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t mday = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    int wd = static_cast<int>(((day % 7) + 7) % 7);
    auto two = [](char* p, int64_t v, char lead) {
        p[0] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : lead;
        p[1] = static_cast<char>('0' + v % 10);
    };
    memcpy(bf, days[wd], 3);
    bf[3] = ' ';
    memcpy(bf + 4, months[month - 1], 3);
    bf[7] = ' ';
    two(bf + 8, mday, ' ');
    bf[10] = ' ';
    two(bf + 11, secs / 3600, '0');
    bf[13] = ':';
    two(bf + 14, secs / 60 % 60, '0');
    bf[16] = ':';
    two(bf + 17, secs % 60, '0');
    bf[19] = ' ';
    int64_t y = year < 0 ? 0 : year % 10000;
    for (int i = 3; i >= 0; i--, y /= 10) bf[20 + i] = static_cast<char>('0' + y % 10);
    bf[24] = 0;
}

} // namespace

void sigsafe_put(int fd, const char* text) {
    if (fd < 0 || !text) return;
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

void sigsafe_put_num(int fd, long long v) {
    char bf[24];
    int i = sizeof bf - 1;
    bf[i] = 0;
    bool neg = v < 0;
    unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        bf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg) bf[--i] = '-';
    sigsafe_put(fd, bf + i);
}

void trace_log_all() {
    crash_log("valid times=%d\n", ini_true(INI_debug) ? 1 : 0);
    ring_for_each([](const ring_rec& e) {
        char when[32], line[TRACE_TEXT + 4];
        int found = ring_text(e, line);
        crash_log("%s:%d %s %s", ring_file(e), ring_line_no(e), ctime24(e.when, when), line);
        if (found) crash_log("%s:%d %s %s", "emsg.cpp", CHOP_NOTE_LINE, ctime24(e.when, when), "Chopping password\n");
    });
}

void trace_log_fd_prepare() {
    crash_zone_mins = lib_cur_timezone_offset_mins_at(static_cast<int64_t>(time(nullptr)), 0);
}

void trace_log_fd(int fd) {
    // The ring's times are exact while the debug log is written (ring_time).
    bool exact = S.logging_enabled && S.logs[LOG_DEBUG].on;
    sigsafe_put(fd, exact ? "valid times=1\n" : "valid times=0\n");
    ring_for_each([fd](const ring_rec& e) {
        char when[32], line[TRACE_TEXT + 4];
        int found = ring_text(e, line);
        ctime24_safe(e.when, when);
        sigsafe_put(fd, ring_file(e));
        sigsafe_put(fd, ":");
        sigsafe_put_num(fd, ring_line_no(e));
        sigsafe_put(fd, " ");
        sigsafe_put(fd, when);
        sigsafe_put(fd, " ");
        sigsafe_put(fd, line);
        if (found) {
            sigsafe_put(fd, "emsg.cpp:");
            sigsafe_put_num(fd, CHOP_NOTE_LINE);
            sigsafe_put(fd, " ");
            sigsafe_put(fd, when);
            sigsafe_put(fd, " Chopping password\n");
        }
    });
}

char* crash_log_name(char* buf, const char* suffix) {
    nsprintf(buf, NAME_LEN, "%scrash.log%s", S.folder, suffix ? suffix : "");
    return buf;
}

void crash_log_open() {
    if (S.crash) return;
    S.trace_guard = 1;
    quick_off();
    char name[NAME_LEN + 1], old[NAME_LEN + 1], valid[NAME_LEN + 1];
    crash_log_name(name, "");
    crash_log_name(old, ".old");
    crash_log_name(valid, ".valid");
    emsg("Fatal Error in %s\n\n", mivra_build_info());
    emsg("Please send the file %s to %s and we will fix this problem and give you a fixed version "
         "of %s "
         "as soon as possible\n",
         name, mivra_support_email(), mivra_program_name());
    // Without a data root there is no log folder to write into.
    if (!S.folder[0]) return;
    if (lib_exists(name)) mem_rename(name, old, 0);
    MFILE* v = mem_fopen(valid, "w");
    if (v) {
        mem_fwrite("x", 1, 1, v);
        mem_fclose(&v);
    }
    S.crash = mem_fopen(name, "w");
    if (!S.crash) return;
    char when[32];
    crash_log("Fatal error running %s\n", mivra_build_info());
    crash_log("Error occured at %s\n", ctime24(static_cast<int64_t>(time(nullptr)), when));
    crash_log("Server started at %s\n", ctime24(mivra_startup_time(), when));
    const char* root = ini_get(INI_path);
    char marker[NAME_LEN + 1];
    nsprintf(marker, NAME_LEN, "%s/work/did.terminate", root);
    if (root[0] && lib_exists(marker)) {
        crash_log("Server Hung and Terminated\n");
    } else {
        nsprintf(marker, NAME_LEN, "%s/work/did.hang", root);
        if (root[0] && lib_exists(marker))
            crash_log("Server Hung\n");
        else
            crash_log("Server Crashed\n");
    }
    crash_log("Please send this file (%s) to %s\n", name, mivra_support_email());
    crash_log("and we will fix this problem and give you a fixed\n");
    crash_log("version of %s as soon as possible\n", mivra_program_name());
}

void crash_log_generate() {
    crash_log_open();
    crash_log("\nIni file values follow:\n\n");
    ini_log_values(crash_log);
    crash_log("\nTrace log follows:\n\n");
    trace_log_all();
    crash_log("\nEnd of Trace log\n");
    lib_active_log(smsg2);
    recent_usage_log(crash_log, 15, 10, 60, 99999, 1);
    show_open_files_do_brief(crash_log);
    lib_memory_log(crash_log);
}

int crash_log(const char* fmt, ...) {
    if (!S.crash) return 0;
    char bf[CRASH_LEN + 2];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, CRASH_LEN, fmt, ap);
    va_end(ap);
    size_t n = strlen(bf);
    mem_fwrite(bf, 1, n, S.crash);
    mem_fflush(S.crash);
    return static_cast<int>(n);
}

void crash_log_close() {
    if (S.crash) mem_fclose(&S.crash);
    S.trace_guard = 0;
}

void imsg_copy_logs(const char* folder) {
    char dest[NAME_LEN + 1];
    nsprintf(dest, NAME_LEN, "%s%s/", S.folder, folder ? folder : "");
    make_folder(dest);
    printf("Server not shutdown last time. Backing up log files to %s\n", dest);
    char to[2 * NAME_LEN + 2];
    for (const auto& r : S.logs) {
        if (!r.on || !r.file[0] || !lib_exists(r.file)) continue;
        const char* base = strrchr(r.file, '/');
        nsprintf(to, 2 * NAME_LEN, "%s%s", dest, base ? base + 1 : r.file);
        copy_file(r.file, to);
    }
    for (const char* name : {"watch.log", "crash.log"}) {
        char from[NAME_LEN + 1];
        nsprintf(from, NAME_LEN, "%s%s", S.folder, name);
        if (disk_size(from) <= 0) continue;
        nsprintf(to, 2 * NAME_LEN, "%s%s", dest, name);
        printf("Copying [%s] to [%s]\n", from, to);
        copy_file(from, to);
    }
}

int secret_field_name(const char* name, size_t len) {
    if (!name) return 0;
    char low[SECRET_NAME_MAX + 1];
    size_t n = len < SECRET_NAME_MAX ? len : SECRET_NAME_MAX;
    for (size_t i = 0; i < n; i++) low[i] = static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
    low[n] = 0;
    // The session tokens go by short names that other words also hold.
    if (!strcmp(low, "tok") || !strcmp(low, "ctok")) return 1;
    // The cookie of a sign-on from another web server.
    if (!strcmp(low, "cmd_cookie_login")) return 1;
    for (const char* word : {"pass", "pwd", "secret", "token"})
        if (strstr(low, word)) return 1;
    return 0;
}

void password_chop(char* text) {
    if (text && chop_secrets(text)) dmsg("Chopping password\n");
}

void general_chop(char* text, const char* start, const char* end) {
    if (!text || !start || !start[0]) return;
    size_t sl = strlen(start);
    char* p = text;
    while ((p = strstr(p, start)) != nullptr) {
        p += sl;
        char* e = (end && end[0]) ? strstr(p, end) : nullptr;
        if (!e) e = p + strlen(p);
        memset(p, '*', static_cast<size_t>(e - p));
        p = e;
    }
}
