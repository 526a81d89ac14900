/*
 * Text helpers for line-based protocols, settings files and lists: splitting into tokens and
 * lines, reading numbers, ASCII case-blind comparing and searching, and walking a text or MFILE
 * line by line. The splitters and number readers cut the caller's buffer in place and hand out
 * pointers into it, so that buffer must be writable and outlive the results. Several other
 * functions return a static buffer, which their next call overwrites. line_split and line_next
 * also share one saved position, so two texts cannot be walked alternately with them.
 */
#include "dlib.h"

#include "common.h"
#include "dir.h"
#include "emsg.h"
#include "mfile.h"
#include "safe.h"
#include "wild.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Start of the text line_split has not yet handed out, inside the caller's buffer; null once the
// last line is out.
char* line_split_pos = nullptr;

// Lower-case table built at compile time: 'A' to 'Z' move up by 32 (65 becomes 97) and other
// bytes, those above 127 included, map to themselves. Folding therefore keeps lengths and does not
// depend on the locale.
struct fold_map {
    unsigned char to[256];
    constexpr fold_map() : to() {
        for (int i = 0; i < 256; i++) to[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    }
};
constexpr fold_map folding;

inline unsigned char fold(char c) { return folding.to[static_cast<unsigned char>(c)]; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Writes up to n characters and then the ending zero, so dst needs n + 1 bytes.
void lower_copy(char* dst, const char* src, int n) {
    int i = 0;
    for (; i < n && src[i]; i++) dst[i] = static_cast<char>(fold(src[i]));
    dst[i] = 0;
}

// Shared by both token splitters: is_sep tells a separator byte.
template <typename Sep>
int split(char* line, char** tokens, int bound, Sep is_sep) {
    // bound counts slots of tokens, including the closing null: with bound 3, "a b c d" gives "a",
    // "b", null, and "c d" is dropped. With bound 0 or less nothing is written, not even the null.
    if (bound <= 0) return 0;
    int n = 0;
    char* p = line;
    if (bound > 1 && p) {
        for (;;) {
            while (*p && is_sep(*p)) p++;
            if (!*p) break;
            tokens[n++] = p;
            while (*p && !is_sep(*p)) p++;
            if (!*p) break;
            *p++ = 0;
            if (n + 1 >= bound) {
                dmsg("Too many tokens in this header line %d %d\n", n, bound);
                break;
            }
        }
    }
    tokens[n] = nullptr;
    return n;
}

// Reads up to count integers with the standard tokenizer; the number read.
int read_ints(char* line, int** outs, int count) {
    char* save = nullptr;
    char* tok = strtok_r(line, " \t", &save);
    int i = 0;
    for (; i < count && tok; i++) {
        *outs[i] = atoi(tok);
        tok = strtok_r(nullptr, " \t", &save);
    }
    return i;
}

} // namespace

// strchr would also find the ending zero of seps, but split tests for the end of the line before
// it asks about a separator.
int token_split(char* line, char** tokens, const char* seps, int bound) {
    return split(line, tokens, bound, [seps](char c) { return strchr(seps, c) != nullptr; });
}

int token_split2(char* line, char** tokens, char sep, int bound) {
    return split(line, tokens, bound, [sep](char c) { return c == sep; });
}

// n counts from 0, so get_word("a b c", 1) gives "b". Too few words give an empty string, and a
// word is cut at 499 characters.
const char* get_word(const char* line, int n) {
    static char bf[600];
    bf[0] = 0;
    if (!line) return bf;
    const char* p = line;
    while (is_blank(*p)) p++;
    for (int i = 0; i < n; i++) {
        while (*p && !is_blank(*p)) p++;
        while (is_blank(*p)) p++;
        if (!*p) return bf;
    }
    ncpy(bf, p, 499);
    bf[strcspn(bf, " \t")] = 0;
    return bf;
}

// Skips the first word and the blanks after it: "Subject:  two words\r\n" gives "two words".
// Blanks inside and at the end of the value stay.
const char* lib_line_value(const char* line) {
    static char bf[5000];
    bf[0] = 0;
    if (!line) return bf;
    const char* p = line;
    while (is_blank(*p)) p++;
    while (*p && !is_blank(*p)) p++;
    while (is_blank(*p)) p++;
    ncpy(bf, p, sizeof bf - 1);
    bf[strcspn(bf, "\r\n")] = 0;
    return bf;
}

// When no byte of set occurs, the result points at the ending zero and is not null.
const char* lib_first_pos_in(const char* text, const char* set) { return text + strcspn(text, set); }
char* lib_first_pos_in(char* text, const char* set) { return text + strcspn(text, set); }

// Empty lines come back as "", so null means the end: "a\r\n\nb\n" gives "a", "", "b", then null.
// CRs before the LF are stripped.
char* line_split(char* text) {
    if (!text || !*text) {
        line_split_pos = nullptr;
        return nullptr;
    }
    char* lf = strchr(text, '\n');
    if (lf) {
        *lf = 0;
        line_split_pos = lf + 1;
    } else {
        line_split_pos = nullptr;
    }
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == '\r') text[--len] = 0;
    return text;
}

char* line_next() { return line_split(line_split_pos); }

// Returns 1 when both numbers were there. On a short line the numbers found are already stored and
// the other outputs keep their old values; the same holds for the forms with three to five.
int parse_line2(char* line, int* a, int* b) {
    int* o[] = {a, b};
    return read_ints(line, o, 2) == 2;
}

int parse_line3(char* line, int* a, int* b, int* c) {
    int* o[] = {a, b, c};
    return read_ints(line, o, 3) == 3;
}

int parse_line4(char* line, int* a, int* b, int* c, int* d) {
    int* o[] = {a, b, c, d};
    return read_ints(line, o, 4) == 4;
}

int parse_line5(char* line, int* a, int* b, int* c, int* d, int* e) {
    int* o[] = {a, b, c, d, e};
    return read_ints(line, o, 5) == 5;
}

// The sixth number is optional: outputs are zeroed first, so a line with five succeeds and leaves
// f at 0.
int parse_line6(char* line, int* a, int* b, int* c, int* d, int* e, int* f) {
    int* o[] = {a, b, c, d, e, f};
    for (int* p : o) *p = 0;
    return read_ints(line, o, 6) >= 5;
}

// "200 OK done\r\n" returns 200 with text at "OK done". A number with nothing after it counts as a
// failure: 0, with text at the fixed message.
int ok_split(char* line, char** text) {
    static char failed[] = "Could not parse result";
    char* save = nullptr;
    char* num = line ? strtok_r(line, " \t\r\n", &save) : nullptr;
    char* rest = num ? strtok_r(nullptr, "\r\n", &save) : nullptr;
    if (!num || !rest) {
        *text = failed;
        return 0;
    }
    *text = rest;
    return atoi(num);
}

int strcmpnc(const char* a, const char* b) {
    for (;; a++, b++) {
        int ca = fold(*a), cb = fold(*b);
        if (ca != cb || !ca) return ca - cb;
    }
}

int strncmpnc(const char* a, const char* b, int n) {
    for (int i = 0; i < n; i++) {
        int ca = fold(a[i]), cb = fold(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

// Searches lowered copies, then carries the offset of the hit back to the original text. Text
// beyond the first 4999 bytes is not searched, and an empty wanted matches at the start, unlike in
// strstri.
const char* strstrnc(const char* text, const char* wanted) {
    static char t[5000], w[5000];
    lower_copy(t, text, 4999);
    lower_copy(w, wanted, 4999);
    const char* hit = strstr(t, w);
    return hit ? text + (hit - t) : nullptr;
}

char* strstrnc(char* text, const char* wanted) {
    return const_cast<char*>(strstrnc(static_cast<const char*>(text), wanted));
}

// Compares in place, without a length limit. The ending zero of text differs from any remaining
// byte of wanted, which stops the inner loop there.
const char* strstri(const char* text, const char* wanted) {
    if (!text || !wanted || !*wanted) return nullptr;
    for (const char* p = text; *p; p++) {
        int i = 0;
        while (wanted[i] && fold(p[i]) == fold(wanted[i])) i++;
        if (!wanted[i]) return p;
    }
    return nullptr;
}

char* strstri(char* text, const char* wanted) {
    return const_cast<char*>(strstri(static_cast<const char*>(text), wanted));
}

int strnicmp2(const char* text, const char* prefix) {
    return strnicmp(text, prefix, static_cast<int>(strlen(prefix)));
}

int lib_stri_begins_with(const char* text, const char* prefix) { return strnicmp2(text, prefix) == 0; }

int lib_str_begins_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

int lib_str_begins_with_n(const char* text, const char* other, int n) {
    return n <= 0 || strncmp(text, other, static_cast<size_t>(n)) == 0;
}

int lib_starts_with(const char* text, const char* part) {
    size_t lt = strlen(text), lp = strlen(part);
    return lt >= lp && memcmp(text, part, lp) == 0;
}

int lib_ends_with(const char* text, const char* part) {
    size_t lt = strlen(text), lp = strlen(part);
    return lt >= lp && memcmp(text + lt - lp, part, lp) == 0;
}

// Overwrites the last bytes whatever they are, keeping the length: "page.htm" with ".txt" becomes
// "page.txt". Returns 0 when text is shorter than ending.
int lib_replace_end_with(char* text, const char* ending) {
    size_t lt = strlen(text), le = strlen(ending);
    if (lt < le) return 0;
    memcpy(text + lt - le, ending, le);
    return 1;
}

int equal(const char* a, const char* b) { return strcmp(a ? a : "", b ? b : "") == 0; }

// The last matching entry decides, so order matters: if a plain entry matches and a later '!'
// entry matches too, the result goes from 1 to 0. Both sides are lowered first, and entries are
// cut at 100 characters.
int lib_match(const char* list, const char* text) {
    dmsg("lib_match([%s],[%s])\n", list ? list : "", text ? text : "");
    if (!list || !*list) return 0;
    char t[4991];
    lower_copy(t, text ? text : "", 4990);
    int result = 0;
    const char* p = list;
    for (;;) {
        const char* comma = strchr(p, ',');
        int len = comma ? static_cast<int>(comma - p) : static_cast<int>(strlen(p));
        char entry[101];
        lower_copy(entry, p, len < 100 ? len : 100);
        bool exclude = entry[0] == '!';
        if (match_wild(exclude ? entry + 1 : entry, t)) result = exclude ? 0 : 1;
        if (!comma || !comma[1]) break;
        p = comma + 1;
    }
    return result;
}

int lib_is_number(const char* text) {
    if (!text || !*text) return 0;
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

// Returns 0 for empty text and -1 when a non-digit occurs, so "-5" gives -1. Large values stop at
// INT_MAX: "3000000000" gives 2147483647.
int lib_is_num(const char* text) {
    if (!text || !*text) return 0;
    if (!lib_is_number(text)) return -1;
    long long v = strtoll(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// 0 is never found, even when the list holds it.
int lib_int_in_list(int value, const int* list, int count) {
    if (value == 0 || !list) return 0;
    for (int i = 0; i < count; i++)
        if (list[i] == value) return 1;
    return 0;
}

void lib_remove_trailing_chars(char* text, const char* set) {
    if (!text) return;
    size_t len = strlen(text);
    while (len > 0 && strchr(set, text[len - 1])) text[--len] = 0;
}

void lib_remove_trailing_spaces(char* text) { lib_remove_trailing_chars(text, " \t"); }

char* lib_remove_quotes(const char* text) {
    char* out = get_tmp_bf();
    int n = 0;
    for (const char* p = text ? text : ""; *p && n < 4990; p++)
        if (*p != '"') out[n++] = *p;
    out[n] = 0;
    return out;
}

// Takes LF, CR, CR LF, CR CR and CR CR LF as one line end each. A line too long for bf is cut, yet
// offset moves past all of it. A last line without an ending is still returned; the call after it
// returns 0.
int get_line(const char* text, int* offset, char* bf, int size) {
    const char* s = text + *offset;
    int i = static_cast<int>(strcspn(s, "\r\n"));
    if (size > 0) ncpy(bf, s, i < size - 1 ? i : size - 1);
    if (!s[i]) {
        if (i == 0) return 0;
        *offset += i;
        return 1;
    }
    int step = i + 1;
    if (s[i] == '\r') {
        if (s[i + 1] == '\n') {
            step++;
        } else if (s[i + 1] == '\r') {
            step++;
            if (s[i + 2] == '\n') step++;
        }
    }
    *offset += step;
    return 1;
}

// An unfinished last line returns 0 and leaves offset alone, so the caller can try again once more
// text has arrived. A CR before the LF stays in bf.
int get_line_lf(const char* text, int* offset, char* bf, int size) {
    const char* s = text + *offset;
    const char* lf = strchr(s, '\n');
    if (!lf) return 0;
    int i = static_cast<int>(lf - s);
    if (size > 0) ncpy(bf, s, i < size - 1 ? i : size - 1);
    *offset += i + 1;
    return 1;
}

char* fgets_line(char* bf, int size, MFILE* f) {
    char* r = mem_fgets(bf, size, f);
    if (r) bf[strcspn(bf, "\r\n")] = 0;
    return r;
}

// Strips line ends from the tail, so a CR inside the line survives, whereas fgets_line cuts at the
// first one.
char* lib_next_line_bf(MFILE* f, char* bf, int size) {
    if (!mem_fgets(bf, size, f)) return nullptr;
    lib_remove_trailing_chars(bf, "\r\n");
    return bf;
}

char* lib_next_line(MFILE* f) {
    static char bf[5000];
    return lib_next_line_bf(f, bf, sizeof bf);
}

// The first line with this name wins, compared case-blind. A missing file, a missing name and a
// name without a value all give "".
const char* lib_value_find(const char* path, const char* name) {
    static char value[5000];
    value[0] = 0;
    MFILE* f = mem_fopen(path, "r");
    if (!f) return value;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        size_t k = strcspn(line, " \r\n\t");
        // k is 0 for empty lines and for lines that begin with a blank, so indented entries are
        // ignored.
        if (k == 0 || line[0] == '#') continue;
        char sep = line[k];
        line[k] = 0;
        if (stricmp(line, name) != 0) continue;
        // If the name ended the text, k + 1 would lie past the ending zero. Just one separator is
        // skipped, so further spaces stay in the value, which ends at a tab.
        if (sep == ' ' || sep == '\t') {
            char* v = line + k + 1;
            v[strcspn(v, "\t\r\n")] = 0;
            ncpy(value, v, sizeof value - 1);
        }
        break;
    }
    mem_fclose(&f);
    return value;
}
