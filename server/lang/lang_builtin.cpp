// The built-in languages: English, the test languages whose texts are made
// from the English ones (to spot texts that bypass translation), the blank
// template and the machine-translated languages, with the round trip that
// records new phrases as HTML pages and reads their translations back.
#include "lang.h"

#include "dir.h"
#include "lang_internal.h"
#include "mfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Each language is identified by its index in builtin_names, and the code tests these numbers
// directly (4 is Blank, 6 is Japanese), so the order of the names must not change.
constexpr int NUM_BUILTIN = 18;
constexpr int BIG_CHARS = 59999;
constexpr int REPAIR_LIMIT = 60000;
// Leaves room in paragraph_bf for the terminating zero.
constexpr int PARAGRAPH_LIMIT = 59994;
constexpr int MAX_ENTITIES = 100;
constexpr int MAX_MARKS = 100;
constexpr int MARK_CHARS = 99;
constexpr int MAX_PAGES = 99;
const char* const RECORD_FOLDER = "./lang_temp";

// The names with n-tilde and c-cedilla are written in UTF-8, as the setting
// languages names them and as the shipped files are named: the installer
// copies the files by these names.
const char* const builtin_names[NUM_BUILTIN] = {
    "English", "UPPERCASE",  "Rot13",    "Double",           "Blank",
    "Espa\xc3\xb1ol(Spanish)", "Japanese", "Korean",         "Chinese",
    "Chinese(Traditional)",  "Dutch",    "Russian",          "Fran\xc3\xa7" "ais(French)",
    "Deutsch(German)",       "Italiano(Italian)",            "Portuguese",
    "XXX",                   "Dansk(Danish)",
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through intact.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Maps a built-in number to its index in the list of loaded languages, with -1 where none has that
// name. The numbers count only while known is true.
struct lang_number_cache {
    bool known = false;
    int number[NUM_BUILTIN] = {};
};
lang_number_cache numbers;

// The text holds the whole entity from & to the semicolon, at most 15 bytes plus the terminator.
// The replacement is a single byte.
struct html_entity {
    char text[16];
    char c;
};

// Reading position in one language's numbered result pages. Once exhausted is set, nothing more is
// read for that language until lang_build_to_html_begin resets it.
struct result_pages {
    int page = 0;
    MFILE* f = nullptr;
    int exhausted = 0;
};

struct mt_state {
    html_entity entities[MAX_ENTITIES] = {};
    int entity_count = 0;
    int failed[NUM_BUILTIN] = {};
    // Indexed directly by language number. The readers accept 5 to 15 only, which keeps the index
    // within the 16 entries.
    result_pages from[16] = {};
    MFILE* page = nullptr;
    // Bytes written to the open page so far, compared with page_limit to decide when a new page
    // starts.
    long page_bytes = 0;
    int next_page = 1;
    int page_limit = 10000;
};
mt_state M;

// Reused result buffers, each valid until the next call of its function.
char translate_bf[BIG_CHARS + 1];
char encode_bf[BIG_CHARS + 1];
char paragraph_bf[BIG_CHARS + 1];
char repair_bf[REPAIR_LIMIT + 1];
// Shared by all languages as scratch space for one line, so its content does not survive the next
// read from any result page.
char line_bf[BIG_CHARS + 1];

// Bounded writer over a caller's buffer, which must hold limit + 1 bytes. Text that does not fit
// is dropped silently, and the buffer is a valid string only after done().
struct out_text {
    char* bf;
    int limit;
    int len = 0;
    void put(char c) {
        if (len < limit) bf[len++] = c;
    }
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n; i++) put(s[i]);
    }
    void put(const char* s) { put(s, strlen(s)); }
    const char* done() {
        bf[len] = 0;
        return bf;
    }
};

// Without a line end strcspn gives the full length, so the zero merely overwrites the terminator.
void chop_line_end(char* s) { s[strcspn(s, "\r\n")] = 0; }

bool is_paragraph_mark(const char* line) { return strcmp(line, "<p>") == 0 || strcmp(line, "<P>") == 0; }

// Fills the table from lines such as "&amp; &": the entity up to the semicolon, a separator, then
// the replacement byte. Without the file the table is empty, and the repair still handles its few
// built-in entities.
void read_entities() {
    M.entity_count = 0;
    MFILE* h = mem_fopen("./html_codes.txt", "r");
    if (!h) return;
    char line[1000];
    while (M.entity_count < MAX_ENTITIES && mem_fgets(line, sizeof line, h)) {
        chop_line_end(line);
        const char* semi = line[0] == '&' ? strchr(line, ';') : nullptr;
        // Requiring a character after the semicolon keeps semi + 2 inside the string, at worst on
        // its terminator.
        if (!semi || !semi[1]) continue;
        size_t n = static_cast<size_t>(semi - line + 1);
        if (n >= sizeof M.entities[0].text) continue;
        const char* c = semi + 2;
        while (*c == ' ' || *c == '\t') c++;
        if (!*c) continue;
        html_entity& e = M.entities[M.entity_count++];
        memcpy(e.text, line, n);
        e.text[n] = 0;
        e.c = *c;
    }
    mem_fclose(&h);
}

// A null M.page means that no page is open, so calling this twice in a row must find it null the
// second time.
void close_recording_page() {
    if (!M.page) return;
    mem_fwrite("</body></html>\r\n", 1, 16, M.page);
    mem_fclose(&M.page);
}

// Opens result page fp.page + 1 and moves behind its first paragraph mark.
bool open_result_page(result_pages& fp, int n) {
    // Counts up before opening, so the first page is number 1. For language 10 that is
    // "./lang_temp/Dutch1.out".
    fp.page++;
    char path[1000];
    nsprintf(path, sizeof path - 1, "%s/%s%d.out", RECORD_FOLDER, builtin_names[n], fp.page);
    fp.f = mem_fopen(path, "r");
    if (!fp.f) {
        fp.exhausted = 1;
        return false;
    }
    // Everything before the first mark, such as the opening html and body tags, is skipped so that
    // the next line read starts the first phrase.
    while (mem_fgets(line_bf, sizeof line_bf, fp.f)) {
        chop_line_end(line_bf);
        if (is_paragraph_mark(line_bf)) return true;
    }
    mem_fclose(&fp.f);
    return false;
}

// The codepage name cannot come from a translator, so it is chosen by language number. Other
// languages keep the phrase they were given.
const char* charset_of(int n, const char* phrase) {
    switch (n) {
    case 6: return "charset=Shift_JIS";
    case 8: return "charset=gb2312";
    case 9: return "charset=Big5";
    case 11: return "charset=windows-1251";
    case 7: return "charset=EUC-KR";
    default: return phrase;
    }
}

bool begins(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// A stretch of the English phrase, not copied and not terminated: the phrase must stay unchanged
// while the mark is in use.
struct mark {
    const char* at;
    int len;
};

} // namespace

// Needed whenever the list of loaded languages changes; otherwise mod_function_to_lang_num keeps
// returning indexes into the old list.
void lang_builtin_forget() { numbers.known = false; }

const char* mod_function_fname(int n) {
    return n >= 0 && n < NUM_BUILTIN ? builtin_names[n] : "original/English";
}

int lang_mod_first() { return 5; }
int lang_mod_last() { return 17; }

// Gives the language number for a file name with or without its extension, so "Dutch.txt" gives
// 10. Zero can mean "none" because English is not among the numbers searched. The comparison is
// case-sensitive.
int lang_is_mod(const char* file_name) {
    if (!file_name) return 0;
    char name[1000];
    ncpy(name, file_name, sizeof name - 1);
    if (char* ext = strstr(name, ".txt")) *ext = 0;
    // Numbers 16 and 17 have names too, but only 5 to 15 are read from result pages.
    for (int n = 5; n <= 15; n++)
        if (strcmp(name, builtin_names[n]) == 0) return n;
    return 0;
}

// The first call looks up all the names at once, ignoring case, and later calls just read the
// table. The result is -1 for a number out of range or a language that is not loaded.
int mod_function_to_lang_num(int n) {
    if (!numbers.known) {
        for (int k = 0; k < NUM_BUILTIN; k++) {
            numbers.number[k] = -1;
            for (int i = 0; i < lang_num_languages(); i++)
                if (stricmp(lang_name(i), builtin_names[k]) == 0) {
                    numbers.number[k] = i;
                    break;
                }
        }
        numbers.known = true;
    }
    return n >= 0 && n < NUM_BUILTIN ? numbers.number[n] : -1;
}

// Shifts letters by 13 places within their case, so "Hello" becomes "Uryyb", and a second pass
// restores it.
int torot13(int c) {
    if ((c >= 'a' && c <= 'm') || (c >= 'A' && c <= 'M')) return c + 13;
    if ((c >= 'n' && c <= 'z') || (c >= 'N' && c <= 'Z')) return c - 13;
    return c;
}

// Writes one or two bytes without a terminator and returns how many, so out needs room for two.
// With number 3, "Hi 5" becomes "HHii 5".
int char_translate(int c, int n, char* out) {
    char ch = static_cast<char>(c);
    switch (n) {
    case 1: out[0] = upper(ch); return 1;
    case 2: out[0] = static_cast<char>(torot13(ch)); return 1;
    case 3:
        out[0] = ch;
        if (!is_letter(ch)) return 1;
        out[1] = ch;
        return 2;
    case 16: out[0] = is_letter(ch) ? 'X' : ch; return 1;
    default: out[0] = ch; return 1;
    }
}

// May return the phrase itself, an empty string or a shared buffer, so a caller that keeps the
// result must copy it. With number 1, "Hi ||name|| %d" becomes "HI ||name|| %d".
const char* lang_translate(const char* phrase, int n) {
    if (!phrase) return "";
    if (n >= 5 && n <= 15) {
        const char* t = lang_recording_from(phrase, n);
        return t ? t : phrase;
    }
    // The blank template is also the recorder: asking for its text writes the phrase to the HTML
    // pages.
    if (n == 4) {
        lang_recording_add(phrase);
        return "";
    }
    if (n != 1 && n != 2 && n != 3 && n != 16) return phrase;
    out_text out{translate_bf, BIG_CHARS};
    const char* p = phrase;
    while (*p && out.len < out.limit) {
        // Template variables, tags, % codes and escapes pass unchanged.
        if (p[0] == '|' && p[1] == '|') {
            if (const char* close = strstr(p + 2, "||")) {
                out.put(p, static_cast<size_t>(close + 2 - p));
                p = close + 2;
                continue;
            }
        }
        if (*p == '<') {
            // A tag that is never closed carries the rest of the phrase over unchanged.
            const char* gt = strchr(p, '>');
            const char* end = gt ? gt + 1 : p + strlen(p);
            out.put(p, static_cast<size_t>(end - p));
            p = end;
            continue;
        }
        if (*p == '%') {
            out.put(*p++);
            // The code ends at its first letter, percent sign or space, so "%1.1f" is copied whole
            // and its f is not altered.
            while (*p) {
                char c = *p++;
                out.put(c);
                if (is_letter(c) || c == '%' || c == ' ') break;
            }
            continue;
        }
        if (*p == '\\') {
            out.put(*p++);
            // The character behind the backslash is copied as well, or uppercasing would turn \n
            // into \N.
            if (*p) out.put(*p++);
            continue;
        }
        char two[2];
        int k = char_translate(static_cast<unsigned char>(*p++), n, two);
        out.put(two, static_cast<size_t>(k));
    }
    return out.done();
}

// ---- Machine translation round trip ----

void lang_build_to_html_begin(int page_size) {
    read_entities();
    for (int& f : M.failed) f = 0;
    for (result_pages& r : M.from) {
        if (r.f) mem_fclose(&r.f);
        r = result_pages{};
    }
    // Done before the counters are reset and the old pages deleted, so that no page is still open
    // for writing when its file is removed.
    close_recording_page();
    M.page_limit = page_size > 0 ? page_size : 10000;
    M.next_page = 1;
    M.page_bytes = 0;
    char path[1000];
    for (int i = 1; i <= MAX_PAGES; i++) {
        for (const char* stem : {"page", "upage"}) {
            nsprintf(path, sizeof path - 1, "%s/%s%d.htm", RECORD_FOLDER, stem, i);
            if (lib_exists(path)) mem_remove(path);
        }
    }
}

void lang_build_to_html_end() { close_recording_page(); }

int lang_build_test() {
    printf("lang_build_test()\n");
    // An empty phrase gets no translation, so nothing is listed between the two lines.
    for (const char* t; (t = lang_recording_from("", 5)) != nullptr;) printf("got [%s]\n", t);
    printf("lang_build_test() done\n");
    return 0;
}

// Appends one phrase to the current page. Its place in the sequence is the only link to its
// translation, so the conditions for skipping a phrase must match those in lang_recording_from.
void lang_recording_add(const char* phrase) {
    if (!lang_is_building() || !phrase || strlen(phrase) < 2 || xxlang_get_if_exists(0, phrase)) return;
    const char* encoded = lang_to_html_encode(phrase);
    long len = static_cast<long>(strlen(encoded));
    // With a limit of 10000, 9900 bytes written and a phrase of 90, the sum is 10010 and a new
    // page starts. A phrase larger than the limit still gets written, on a page of its own.
    if (M.page && M.page_bytes + len + 20 > M.page_limit) close_recording_page();
    if (!M.page) {
        char path[1000];
        nsprintf(path, sizeof path - 1, "%s/page%d.htm", RECORD_FOLDER, M.next_page++);
        lib_mkdir(path);
        M.page = mem_fopen(path, "wb");
        if (!M.page) return;
        static const char head[] = "<html><body>\r\n<p>\r\n";
        mem_fwrite(head, 1, sizeof head - 1, M.page);
        M.page_bytes = static_cast<long>(sizeof head - 1);
    }
    mem_fwrite(encoded, 1, static_cast<size_t>(len), M.page);
    mem_fwrite("\r\n<p>\r\n", 1, 7, M.page);
    M.page_bytes += len + 7;
}

// Phrases must be requested in the order they were recorded, because each request that reaches the
// pages uses up the next paragraph. Returns null when there is no translation.
const char* lang_recording_from(const char* phrase, int n) {
    if (!phrase || strlen(phrase) < 2 || n < 5 || n > 15) return nullptr;
    // Such a phrase was never recorded, so it must not use up a paragraph, or all later
    // translations would shift by one.
    if (xxlang_get_if_exists(0, phrase)) {
        // Known before: the loaded file of that language already has it.
        int k = mod_function_to_lang_num(n);
        if (k < 0) return nullptr;
        const char* t = xxlang_get_if_exists(k, phrase);
        return t ? t : phrase;
    }
    const char* r = lang_recording_from_do(phrase, n);
    if (!r) {
        // Reported once per language until the next lang_build_to_html_begin, not for every phrase
        // that follows.
        if (!M.failed[n]) printf("no translation for [%s] [%.100s]\n", builtin_names[n], phrase);
        M.failed[n] = 1;
        return nullptr;
    }
    // Tested only after the paragraph has been read, because this phrase was recorded like any
    // other and its paragraph must be passed over.
    if (strcmp(phrase, "charset=ISO-8859-1") == 0) return charset_of(n, phrase);
    return r;
}

// Joins the lines up to the next paragraph mark, without leading spaces, and hands the result to
// the repair with the English phrase as its guide.
const char* lang_recording_from_do(const char* phrase, int n) {
    if (n < 5 || n > 15) return nullptr;
    result_pages& fp = M.from[n];
    if (fp.exhausted) return nullptr;
    if (!fp.f && !open_result_page(fp, n)) return nullptr;
    int len = 0;
    paragraph_bf[0] = 0;
    for (;;) {
        if (!mem_fgets(line_bf, sizeof line_bf, fp.f)) {
            // The page ended inside a paragraph: it starts afresh on the next page.
            mem_fclose(&fp.f);
            if (!open_result_page(fp, n)) return nullptr;
            // This also discards the closing body and html tags, which follow the last mark of a
            // page.
            len = 0;
            paragraph_bf[0] = 0;
            continue;
        }
        chop_line_end(line_bf);
        if (is_paragraph_mark(line_bf)) break;
        const char* text = line_bf;
        while (*text == ' ') text++;
        int l = static_cast<int>(strlen(text));
        // A line that would overflow is left out whole, while a shorter one after it may still
        // fit.
        if (len + l > PARAGRAPH_LIMIT) continue;
        memcpy(paragraph_bf + len, text, static_cast<size_t>(l));
        len += l;
        paragraph_bf[len] = 0;
    }
    return lang_recording_from_repair(paragraph_bf, phrase ? phrase : "");
}

// Replaces what a translator would damage with markers that lang_recording_from_repair turns back.
// "Hi ||user||, %d new" becomes "Hi XXXXX1VVVVV, XXXdXXX new".
const char* lang_to_html_encode(const char* phrase) {
    out_text out{encode_bf, BIG_CHARS};
    int var = 0;
    const char* p = phrase ? phrase : "";
    while (*p && out.len < out.limit) {
        if (p[0] == '&' && is_letter(p[1])) { // a hot-key mark
            p++;
            continue;
        }
        if (p[0] == '\\' && p[1] == '"') {
            // Only the backslash goes; the quote is copied on the next round. The repair escapes
            // quotes again if the English phrase has an escaped one.
            p++;
            continue;
        }
        if (p[0] == '|' && p[1] == '|') {
            const char* close = strstr(p + 2, "||");
            if (!close) {
                out.put(p, 2);
                p += 2;
                continue;
            }
            char marker[40];
            // Numbered from 1 in order of appearance, so a variable finds its way back even if the
            // translation changes the word order.
            nsprintf(marker, sizeof marker - 1, "XXXXX%dVVVVV", ++var);
            out.put(marker);
            p = close + 2;
            continue;
        }
        if (begins(p, "%s") || begins(p, "%d")) {
            out.put(p[1] == 's' ? "XXXsXXX" : "XXXdXXX");
            p += 2;
            continue;
        }
        if (begins(p, "%1.1f")) {
            out.put("XXXfXXX");
            p += 5;
            continue;
        }
        if (begins(p, "<a")) {
            out.put("<a");
            const char* gt = strchr(p, '>');
            // Stops on the bracket, which is then copied as normal text, so a link with attributes
            // shrinks to a bare <a>.
            p = gt ? gt : p + strlen(p);
            continue;
        }
        if (begins(p, "\\r") || begins(p, "\\n")) {
            // The phrase holds a backslash and a letter here, not a real line end. The line end
            // added behind the tag disappears when the page is read line by line.
            out.put(p[1] == 'r' ? "<brr>\r\n" : "<brx>\r\n");
            p += 2;
            continue;
        }
        out.put(*p++);
    }
    return out.done();
}

// Rebuilds a phrase from its translated paragraph, taking variables, link attributes, quote style
// and trailing spaces from the English. For "||a|| of ||b||", the paragraph "XXXXX2VVVVV de
// XXXXX1VVVVV" gives "||b|| de ||a||".
const char* lang_recording_from_repair(const char* paragraph, const char* english) {
    if (!paragraph) paragraph = "";
    if (!english) english = "";
    int trailing = 0;
    for (size_t n = strlen(english); n > 0 && english[n - 1] == ' '; n--) trailing++;
    mark vars[MAX_MARKS], links[MAX_MARKS];
    int var_count = 0, link_count = 0, next_link = 0;
    for (const char* p = english; *p;) {
        if (p[0] == '|' && p[1] == '|') {
            const char* close = strstr(p + 2, "||");
            if (!close) break;
            int len = static_cast<int>(close + 2 - p);
            if (var_count < MAX_MARKS) vars[var_count++] = {p, len > MARK_CHARS ? MARK_CHARS : len};
            p = close + 2;
            continue;
        }
        if (begins(p, "<a") && link_count < MAX_MARKS) {
            const char* gt = strchr(p, '>');
            const char* end = gt ? gt + 1 : p + strlen(p);
            links[link_count++] = {p, static_cast<int>(end - p)};
            // Jumping over the whole tag leaves variables inside it uncounted, just as the encoder
            // does, so the variable numbers agree on both sides.
            p = end;
            continue;
        }
        p++;
    }
    bool escaped_quotes = strstr(english, "\\\"") != nullptr;
    out_text out{repair_bf, REPAIR_LIMIT};
    const char* q = paragraph;
    while (*q && out.len < REPAIR_LIMIT - 1000) {
        if (begins(q, "XXXXX") && is_digit(q[5])) {
            const char* d = q + 5;
            int num = 0;
            while (is_digit(*d) && num < 100000) num = num * 10 + (*d++ - '0');
            if (begins(d, "VVVVV")) {
                // A number with no matching variable adds nothing, and the marker is dropped.
                if (num >= 1 && num <= var_count) out.put(vars[num - 1].at, static_cast<size_t>(vars[num - 1].len));
                q = d + 5;
                continue;
            }
        }
        // Case is ignored because translation may change it; setting bit 0x20 turns the letter
        // into lower case for the choice below.
        if (strnicmp(q, "XXXsXXX", 7) == 0 || strnicmp(q, "XXXdXXX", 7) == 0 || strnicmp(q, "XXXfXXX", 7) == 0) {
            char k = static_cast<char>(q[3] | 0x20);
            out.put(k == 's' ? "%s" : (k == 'd' ? "%d" : "%1.1f"));
            q += 7;
            continue;
        }
        if (*q == '"') {
            out.put(escaped_quotes ? "\\\"" : "\"");
            q++;
            continue;
        }
        if (strnicmp(q, "<a>", 3) == 0) {
            // Links carry no number and are matched by order alone: the second <a> gets the second
            // English tag. Surplus ones stay bare.
            if (next_link < link_count) out.put(links[next_link].at, static_cast<size_t>(links[next_link].len));
            else out.put(q, 3);
            next_link++;
            q += 3;
            continue;
        }
        if (begins(q, "<brx") || begins(q, "<brr")) {
            out.put(q[3] == 'x' ? "\\n" : "\\r");
            // The closing bracket is optional, so a tag the translation has cut short or spaced
            // out is still recognised.
            q += 4;
            if (*q == '>') q++;
            continue;
        }
        bool done = false;
        // The table comes before the built-in entities below, so an entry in html_codes.txt takes
        // precedence over them.
        for (int i = 0; i < M.entity_count && !done; i++) {
            size_t n = strlen(M.entities[i].text);
            if (strncmp(q, M.entities[i].text, n) == 0) {
                out.put(M.entities[i].c);
                q += n;
                done = true;
            }
        }
        if (done) continue;
        if (begins(q, "&quot;")) {
            out.put(escaped_quotes ? "\\\"" : "\"");
            q += 6;
            continue;
        }
        if (begins(q, "&gt;") || begins(q, "&lt;")) {
            out.put(q[1] == 'g' ? '>' : '<');
            q += 4;
            continue;
        }
        if (begins(q, "&#") && is_digit(q[2])) {
            const char* d = q + 2;
            int code = 0;
            while (is_digit(*d) && code < 1000) code = code * 10 + (*d++ - '0');
            // Only codes that fit one byte are converted: "&#39;" becomes an apostrophe, while
            // "&#8217;" stays as written.
            if (*d == ';' && code > 0 && code < 256) {
                out.put(static_cast<char>(code));
                q = d + 1;
                continue;
            }
        }
        out.put(*q++);
    }
    while (out.len > 0 && out.bf[out.len - 1] == ' ') out.len--;
    // The translation's own trailing spaces are gone by now, so the result ends with as many as
    // the English, which matters where texts are joined.
    for (int i = 0; i < trailing; i++) out.put(' ');
    return out.done();
}

// Gives 1 once a phrase has lacked a translation since the last lang_build_to_html_begin, and 0
// for numbers out of range.
int lang_mod_failed(int n) { return n >= 0 && n < NUM_BUILTIN ? M.failed[n] : 0; }
