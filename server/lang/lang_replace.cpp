// Word replacement in translations: a list of whole words or word groups,
// built while one language loads, that every translation line passes
// through (so an installation can call friends "contacts" everywhere).
#include "lang.h"

#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int MAX_ENTRIES = 10000;
constexpr int RULE_CHARS = 4999;
constexpr int RESULT_CHARS = 4999;
constexpr int GROWN_LIMIT = 4997; // a replacement may not take the result past this

struct replace_entry {
    char* from;
    char* to;
    int length;
    int match_case;
};

struct replace_state {
    replace_entry* entries = nullptr; // grown as rules arrive
    int count = 0;
    int allocated = 0;
    char result[RESULT_CHARS + 1] = "";
};
replace_state R;

void add_entry(const char* from, int from_len, const char* to, int match_case) {
    if (R.count >= MAX_ENTRIES) return;
    if (R.count == R.allocated) {
        int more = R.allocated ? R.allocated * 2 : 16;
        if (more > MAX_ENTRIES) more = MAX_ENTRIES;
        int64_t bytes = static_cast<int64_t>(sizeof(replace_entry)) * more;
        R.entries = static_cast<replace_entry*>(R.entries ? d_realloc(R.entries, bytes) : d_malloc(bytes));
        R.allocated = more;
    }
    replace_entry& e = R.entries[R.count++];
    e.from = static_cast<char*>(d_malloc(from_len + 1));
    memcpy(e.from, from, static_cast<size_t>(from_len));
    e.from[from_len] = 0;
    e.to = d_strdup(to);
    e.length = from_len;
    e.match_case = match_case;
}

// "from"->"to"; text before the first quote is skipped. 0 when the value has another shape.
int add_setting_value(const char* value, int match_case) {
    const char* from = strchr(value, '"');
    if (!from) return 0;
    from++;
    const char* end = strchr(from, '"');
    if (!end || end == from || strncmp(end + 1, "->\"", 3) != 0) return 0;
    const char* to = end + 4;
    const char* to_end = strchr(to, '"');
    if (!to_end || to_end == to) return 0;
    char bf[RULE_CHARS + 1];
    int to_len = static_cast<int>(to_end - to);
    if (to_len > RULE_CHARS) to_len = RULE_CHARS;
    memcpy(bf, to, static_cast<size_t>(to_len));
    bf[to_len] = 0;
    add_entry(from, static_cast<int>(end - from), bf, match_case);
    return 1;
}

bool matches_at(const char* text, const replace_entry& e) {
    int same = e.match_case ? strncmp(text, e.from, static_cast<size_t>(e.length))
                            : strnicmp(text, e.from, e.length);
    return same == 0 && is_word_space(static_cast<unsigned char>(text[e.length]));
}

} // namespace

int is_word_space(int c) {
    c &= 0xff;
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '&');
}

void replace_word_init() { replace_word_free(); }

void replace_word_init_do(int setting, int match_case) {
    int count = ini_multi_count(setting);
    for (int i = 0; i < count && R.count < MAX_ENTRIES; i++) add_setting_value(ini_get_multi(setting, i), match_case);
}

void replace_word_add(const char* rule_text, int match_case) {
    if (!rule_text) return;
    char rule[RULE_CHARS + 1];
    ncpy(rule, rule_text, RULE_CHARS);
    if (strlen(rule) <= 1) return;
    const char* from = rule;
    const char* from_end;
    const char* to;
    if (rule[0] == '"') {
        from = rule + 1;
        from_end = strchr(from, '"');
        if (!from_end || from_end == from || !from_end[1]) return;
        to = from_end + 2; // the character after the closing quote is skipped
    } else {
        from_end = strchr(rule, ' ');
        if (!from_end) return;
        to = from_end + 1;
    }
    if (!to[0]) return;
    int from_len = static_cast<int>(from_end - from);
    add_entry(from, from_len, to, match_case);
    pmsg("replace_add(%s,%s)\n", R.entries[R.count - 1].from, to);
}

const char* replace_word_check(const char* text) {
    if (!text || R.count == 0) return text ? text : "";
    char* out = R.result;
    int len = 0;
    bool word_start = true;
    bool in_variable = false;
    const char* p = text;
    while (*p && len < RESULT_CHARS) {
        if (p[0] == '|' && p[1] == '|') {
            // Template variables are never changed.
            in_variable = !in_variable;
            out[len++] = *p++;
            if (len < RESULT_CHARS) out[len++] = *p++;
            word_start = true;
            continue;
        }
        bool matched = false;
        if (word_start && !in_variable) {
            for (int i = 0; i < R.count && *p; i++) {
                const replace_entry& e = R.entries[i];
                if (!matches_at(p, e)) continue;
                int to_len = static_cast<int>(strlen(e.to));
                if (len + to_len > GROWN_LIMIT) continue;
                if (strcmp(e.from, e.to) == 0) {
                    // Copied as it stands: shields these words from later entries.
                    memcpy(out + len, p, static_cast<size_t>(e.length));
                    len += e.length;
                } else {
                    memcpy(out + len, e.to, static_cast<size_t>(to_len));
                    unsigned char c = static_cast<unsigned char>(*p);
                    if (c != static_cast<unsigned char>(e.from[0]) && c == toupper(c) && to_len > 0)
                        out[len] = static_cast<char>(toupper(static_cast<unsigned char>(out[len])));
                    len += to_len;
                }
                p += e.length;
                matched = true;
            }
        }
        word_start = is_word_space(static_cast<unsigned char>(*p));
        if (!matched && *p) out[len++] = *p++;
    }
    out[len] = 0;
    return out;
}

void replace_word_free() {
    for (int i = 0; i < R.count; i++) {
        d_free(R.entries[i].from);
        d_free(R.entries[i].to);
    }
    if (R.entries) d_free(R.entries);
    R.entries = nullptr;
    R.count = 0;
    R.allocated = 0;
}
