/*
 * Translates English phrases through one hash table per language and keeps each language's
 * template sets beside it, all in one static state. lang_init_do clears that state, splits the
 * list of names and has lang_do_init read the .dat file (dates, template sets) and then the .txt
 * file, whose lines pass through take_line and take_translation into lang_htable_add. lang_get and
 * its relatives end in xxlang_get, which falls back to the English text. They work on the current
 * language and template set held in the state, so these are chosen first; the template layer must
 * be installed before loading if the sets are to get variables.
 */
#include "lang.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang_internal.h"
#include "mfile.h"
#include "wild.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The longest text, not the buffer size: buffers are declared one larger for the terminator.
constexpr int PATH_CHARS = 4999;
constexpr int TEXT_CHARS = 4999;
constexpr int LINE_BF = 4999; // phrase file lines of at most 4998 characters
constexpr int MAX_TEST_FILES = 999;

// Phrase type letters in the order they are tried; 'C' puts a pair into the client file.
const char type_letters[] = "SHCWD";
// The index of 'C' in type_letters. loader::flags has one place per letter in that order, so the
// three have to change together.
constexpr int TYPE_C = 2;

struct phrase_entry {
    char* english;
    char* translation;
    phrase_entry* next;
};

// std_vars[j] holds the variables of the set named tpl_sets[j]. The names have one place more than
// the variables, for the null that ends the list returned by lang_tpl_list.
struct lang_slot {
    phrase_entry** buckets; // LANG_BUCKETS heads, made with the first pair
    int has_entries;
    char* tpl_sets[LANG_MAX_TPL_SETS + 1];
    int num_tpl_sets;
    tpl_list* std_vars[LANG_MAX_TPL_SETS];
};

struct lang_state {
    char* languages[LANG_SLOTS]; // the slot behind the last name stays null
    int num_languages = 0;
    lang_slot slots[LANG_MAX] = {};
    int cur_lang = 0, cur_tpl_set = 0;
    // One level of memory for lang_revert, filled by lang_set_num.
    int old_lang = 0, old_tpl_set = 0;
    int is_set_english = 0;
    int test_mode = 0;
    int test_faults = 0; // of the files tested: unreadable ones and errors found
    int building = 0;
    lang_tpl_layer tpl = {};
};
// lang_free looks at the name pointers even before the first load; they start out null because
// this object is static.
lang_state S;

const char* const fallback_languages[] = {"English", nullptr};
const char* const fallback_sets[] = {"Standard", nullptr};

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Null for any number outside the loaded languages, so callers can pass numbers unchecked.
// S.num_languages must be set before a slot can be filled.
lang_slot* slot_of(int n) { return n >= 0 && n < S.num_languages ? &S.slots[n] : nullptr; }
lang_slot* cur_slot() { return slot_of(S.cur_lang); }

// Null means that nothing is stored, which differs from a stored empty translation.
const char* find_translation(int n, const char* phrase) {
    lang_slot* s = slot_of(n);
    if (!s || !s->buckets) return nullptr;
    for (phrase_entry* e = s->buckets[lang_hash(phrase)]; e; e = e->next)
        if (strcmp(e->english, phrase) == 0) return e->translation;
    return nullptr;
}

// ---- % codes ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips "n$" of a positional argument.
const char* skip_position(const char* q) {
    // "2$s" moves on to "s", while "12d" is returned unchanged, so that its digits are then read
    // as a width.
    const char* d = q;
    while (is_digit(*d)) d++;
    return (d > q && *d == '$') ? d + 1 : q;
}

// The next conversion at or after s that printf would read an argument for,
// as printf parses it (so "% s" of "100% sure" is one); null when none.
const char* next_conversion(const char* s, int* len) {
    for (const char* p = strchr(s, '%'); p; p = strchr(p, '%')) {
        const char* q = skip_position(p + 1);
        while (*q && strchr("-+ #0'I", *q)) q++;
        if (*q == '*') q = skip_position(q + 1);
        else
            while (is_digit(*q)) q++;
        if (*q == '.') {
            q++;
            if (*q == '*') q = skip_position(q + 1);
            else
                while (is_digit(*q)) q++;
        }
        while (*q && strchr("hlLqjzZt", *q)) q++;
        if (!*q) return nullptr; // a trailing '%' reads nothing
        // Resumes behind the second sign, so "%%d" holds no conversion.
        if (*q == '%') {
            p = q + 1;
            continue;
        }
        if (strchr("diouxXeEfFgGaAcsSpnmC", *q)) {
            *len = static_cast<int>(q - p + 1);
            return p;
        }
        // In "5%, then %d" the comma is no conversion letter, so the search goes on just behind
        // the first '%' and finds "%d".
        p++; // not a conversion: printf reads nothing for it
    }
    return nullptr;
}

// The translation reads the same arguments as the English, or none at all.
int percent_codes_match(const char* english, const char* translation) {
    // A translation without any '%' reads no arguments and fits every phrase. One with a '%' for
    // an English phrase that has none is refused, even if the sign is a bare one.
    if (!strchr(translation, '%')) return 1;
    if (!strchr(english, '%')) return 0;
    int lt = 0, le = 0;
    const char* t = next_conversion(translation, &lt);
    if (!t) return 1;
    const char* e = next_conversion(english, &le);
    while (t && e) {
        // Conversions are compared as text and in order: "%s: %d" against "%d: %s" fails at the
        // first pair, and "%1$s" does not match "%s".
        if (lt != le || memcmp(t, e, static_cast<size_t>(lt)) != 0) return 0;
        t = next_conversion(t + lt, &lt);
        e = next_conversion(e + le, &le);
    }
    // Both must run out together; a translation with one conversion fewer is refused as well.
    return !t && !e;
}

// ---- Loading ----

void free_slot(lang_slot* s) {
    // Variable lists are released through the template layer, so the layer that made them must
    // still be installed here.
    if (s->buckets) {
        for (int b = 0; b < LANG_BUCKETS; b++) {
            phrase_entry* e = s->buckets[b];
            while (e) {
                phrase_entry* next = e->next;
                d_free(e->english);
                d_free(e->translation);
                d_free(e);
                e = next;
            }
        }
        d_free(s->buckets);
    }
    for (int j = 0; j < LANG_MAX_TPL_SETS; j++) {
        if (s->tpl_sets[j]) d_free(s->tpl_sets[j]);
        if (s->std_vars[j] && S.tpl.list_free) S.tpl.list_free(s->std_vars[j]);
    }
    *s = lang_slot{};
}

// Splits a copy of list at commas and line ends into tracked names; empty items are skipped.
int split_names(const char* list, char** names, int max) {
    // strtok_r writes into its text, so it works on a copy. "English,,German" gives two names.
    // Spaces are not trimmed, and names beyond max are dropped.
    char copy[TEXT_CHARS + 1];
    ncpy(copy, list ? list : "", TEXT_CHARS);
    int count = 0;
    char* save = nullptr;
    for (char* t = strtok_r(copy, ",\r\n", &save); t && count < max; t = strtok_r(nullptr, ",\r\n", &save))
        names[count++] = d_strdup(t);
    return count;
}

void lang_file_path(char* bf, const char* name, const char* ext) {
    char leaf[PATH_CHARS + 1];
    nsprintf(leaf, PATH_CHARS, "%s%s", name, ext);
    ncpy(bf, file_lang(leaf), PATH_CHARS);
}

// Escapes of phrase files: \\ \r \n \t and \"; any other backslash stays.
void slash_decode(const char* src, char* dst, int n) {
    // dst needs n + 1 bytes. A pair is consumed as a whole, so two backslashes followed by 'n'
    // give one backslash and an 'n', not a line break.
    int out = 0;
    for (const char* p = src; *p && out < n; p++) {
        if (p[0] == '\\') {
            char c = 0;
            switch (p[1]) {
            case '\\': c = '\\'; break;
            case 'r': c = '\r'; break;
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            case '"': c = '"'; break;
            default: break;
            }
            if (c) {
                dst[out++] = c;
                p++;
                continue;
            }
        }
        dst[out++] = *p;
    }
    dst[out] = 0;
}

// Up to 12 spaces count as blank; a line of 13 goes on through take_line and is reported as
// invalid.
bool blank_line(const char* p) {
    size_t n = strlen(p);
    return n <= 12 && strspn(p, " ") == n;
}

bool begins(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// One phrase file being read.
struct loader {
    int n;
    const char* path;
    int line_no = 0;
    int errors = 0;
    int flags[5] = {};
    // True while english holds a phrase whose translation line has not come yet.
    bool waiting = false;
    // True when phrases marked 'C' go on to the client file; a test run leaves that file alone.
    bool client = false;
    char english[TEXT_CHARS + 1] = "";
};

bool same_stored(int n, const char* english, const char* translation);

// Pairs the text with the English phrase remembered by take_line. A pair that is refused is
// counted in ld.errors, and the phrase then shows in English.
void take_translation(loader& ld, const char* text) {
    const char* tr = S.building ? text : replace_word_check(text);
    if (!ld.waiting) {
        wmsg("In %s, line %d, translation text has no text to translate from - ignoring [%s]\n", ld.path,
             ld.line_no, tr);
        ld.errors++;
        return;
    }
    // Cleared before the checks, so a second ':' line under the same phrase is reported as having
    // nothing to translate, whatever became of the first.
    ld.waiting = false;
    const char* en = ld.english;
    // Storing these would gain nothing, as a failed lookup returns the English phrase anyway.
    // While building, a translation equal to the English is kept.
    if (!tr[0] || (!S.building && strcmp(tr, en) == 0)) return;
    // A lone "!" asks for an empty translation on purpose. It is turned into "" only after the
    // test above, which would have dropped it.
    if (strcmp(tr, "!") == 0) tr = "";
    if (!lang_translation_valid(en, tr)) {
        if (ini_true(INI_lang_warnings))
            emsg("In %s, line %d, translation of \"%s\" to \"%s\" changes the number or characters following "
                 "%% signs - ignoring\n",
                 ld.path, ld.line_no, en, tr);
        ld.errors++;
        return;
    }
    // A phrase of both the pages and the client (a W: and a C: line) given the
    // same translation twice is one phrase, and the client still needs it.
    if (!lang_htable_add(ld.n, en, tr) && !same_stored(ld.n, en, tr)) {
        wmsg("In %s, line %d, translation text encountered a second time - ignoring [%s]\n", ld.path, ld.line_no,
             en);
        ld.errors++;
        return;
    }
    lang_dates_from_phrase(ld.n, en, tr);
    // Only a warning: the pair is already stored, since a text without codes reads no arguments.
    if (strchr(en, '%') && !strchr(tr, '%') && ini_true(INI_lang_errors) && ini_true(INI_lang_warnings))
        wmsg("In %s, line %d, translation of \"%s\" to \"%s\" removes all %% signs.\n", ld.path, ld.line_no, en,
             tr);
    if (ld.flags[TYPE_C] && ld.client) lang_client_pair(en, tr);
}

// Handles one line in place. "CW:Save" sets the flags for C and W and remembers "Save"; a
// following ":Sichern" is then its translation. Comments and blank lines change nothing, so they
// may stand between the two.
void take_line(loader& ld, char* line) {
    char* p = line;
    if (p[0] == '#') {
        if (p[1] != '#') return;
        p++; // "##" escapes a line that must begin with '#'
    }
    p[strcspn(p, "\r\n")] = 0;
    if (!p[0] || blank_line(p)) return;
    // The flags must survive the ':' line, because take_translation still needs to know whether
    // the English line carried a 'C'.
    bool is_translation = p[0] == ':';
    if (!is_translation)
        for (int& f : ld.flags) f = 0;
    if (begins(p, "replace_word_match_case ")) {
        replace_word_add(p + strlen("replace_word_match_case "), 1);
        return;
    }
    if (begins(p, "replace_word ")) {
        replace_word_add(p + strlen("replace_word "), 0);
        return;
    }
    char* pos = p;
    bool any = false;
    if (!is_translation)
        for (const char* k; *pos && (k = strchr(type_letters, *pos)); pos++) {
            ld.flags[k - type_letters] = 1;
            any = true;
        }
    // The letters must run right up to the colon: "SX:text" stops at 'X' and is rejected. A
    // translation line has no letters, just the colon.
    if (*pos != ':' || !(any || is_translation)) {
        wmsg("In %s, line %d, invalid line (ignoring) [%s]\n", ld.path, ld.line_no, pos);
        ld.errors++;
        return;
    }
    char text[TEXT_CHARS + 1];
    // While building, texts keep their escapes exactly as the file has them.
    if (S.building) ncpy(text, pos + 1, TEXT_CHARS);
    else slash_decode(pos + 1, text, TEXT_CHARS);
    if (is_translation) {
        take_translation(ld, text);
        return;
    }
    // Warned about but not counted as an error; the new phrase takes the place of the old one.
    if (ld.waiting) wmsg("In %s, line %d, no translation found for [%s]\n", ld.path, ld.line_no, ld.english);
    ncpy(ld.english, text, TEXT_CHARS);
    ld.waiting = true;
}

// Names it does not know are ignored. The tpl_sets value is only remembered, the last one winning,
// until lang_init_file has read the whole file.
void use_date_value(int n, const char* name, const char* value, char** tpl_sets) {
    if (strcmp(name, "date_format") == 0) lang_init_date_format(n, value);
    else if (strcmp(name, "date_format2") == 0) lang_init_date_format_no_wday(n, value);
    else if (strcmp(name, "weekdays") == 0) lang_init_weekdays(n, value);
    else if (strcmp(name, "months") == 0) lang_init_months(n, value);
    else if (strcmp(name, "time_format") == 0) lang_init_time_format(n, value);
    else if (strcmp(name, "tpl_sets") == 0) {
        if (*tpl_sets) d_free(*tpl_sets);
        *tpl_sets = d_strdup(value);
    }
}

// qsort passes pointers to the array's elements, which are themselves pointers, hence the extra
// dereference.
int test_name_order(const void* a, const void* b) {
    return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

} // namespace

// A bare file name gets "./" in front, so mem_fopen receives it with an explicit path; an empty
// name is passed on as it is.
MFILE* lang_fopen(const char* path, const char* mode) {
    if (!path) return nullptr;
    if (has_path(path) || path[0] == '/' || !path[0]) return mem_fopen(path, mode);
    char local[PATH_CHARS + 1];
    nsprintf(local, PATH_CHARS, "./%s", path);
    return mem_fopen(local, mode);
}

// ---- Lookup ----

int lang_hash(const char* phrase) {
    // "a" and "A" both give (97 + 255313) % 1000 = 410: case is folded for the bucket only, and
    // strcmp still keeps "Save" and "save" apart. LANG_BUCKETS must be at least 1000.
    int32_t h = 0;
    for (const char* p = phrase; *p; p++) {
        // The signed char gives bytes above 127 the same value on every platform. Reducing h in
        // each round keeps the product within 999 * 128 * 12437, about 1.59 billion, which fits in
        // 32 bits.
        int32_t x = static_cast<signed char>(*p);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        h = (h * x * 12437 + x + 255313) % 1000;
    }
    // Negative bytes can leave a negative remainder, which must not become an index.
    return (h < 0 ? -h : h) % 1000;
}

// The result is either phrase itself or text owned by the table, so it must not be freed and a
// translation lasts until the next lang_free. kind affects only the debug line; the same table
// serves pages and help.
const char* xxlang_get(int n, int kind, int format, const char* phrase) {
    // Lookups run hundreds of times per page: no line is even composed unless it is kept.
    if (log_debug()) dmsg("xxlang_get(%d,%d,%d,%s)\n", n, kind, format, phrase ? phrase : "");
    if (!phrase) return "";
    if (S.is_set_english || !phrase[0]) return phrase;
    lang_slot* s = slot_of(n);
    if (!s || !s->has_entries) return phrase;
    const char* tr = find_translation(n, phrase);
    if (!tr) return phrase;
    // Unchecked at load time: a format must not read arguments the caller never passed.
    if (format && !ini_true(INI_lang_errors) && !percent_codes_match(phrase, tr)) return phrase;
    return tr;
}

// Unlike xxlang_get it returns null when there is no translation, and it takes no notice of
// lang_set_english.
const char* xxlang_get_if_exists(int n, const char* phrase) {
    lang_slot* s = slot_of(n);
    if (!phrase || !s || !s->has_entries) return nullptr;
    return find_translation(n, phrase);
}

const char* xlang_get(const char* phrase, int format) { return xxlang_get(S.cur_lang, 0, format, phrase); }
const char* lang_get(const char* english) { return xlang_get(english, 0); }
const char* lang_oget(const char* english) { return xlang_get(english, 0); }
// The 1 marks a printf format, for which xxlang_get may reject a translation whose % codes differ
// from the English.
const char* lang_getf(const char* format) { return xlang_get(format, 1); }
const char* lang_ogetf(const char* format) { return xlang_get(format, 1); }
const char* lang_get_tpl(const char* phrase) { return xxlang_get(S.cur_lang, 0, 0, phrase); }
const char* lang_get_tplhx(const char* phrase) { return xxlang_get(S.cur_lang, 0, 0, phrase); }
const char* lang_get_help(const char* phrase) { return xxlang_get(S.cur_lang, 1, 0, phrase); }

// The arguments are read as the translated format demands, so its codes have to agree with the
// English ones. The result lies in a temporary buffer; copy it if it is to be kept.
char* lang_stringf(const char* format, ...) {
    const char* f = xlang_get(format, 1);
    char* bf = get_tmp_bf();
    va_list ap;
    va_start(ap, format);
    unsafe_vsnprintf(bf, TMP_BF_SIZE, f, ap);
    va_end(ap);
    return bf;
}

int lang_nsprintf(char* bf, int n, const char* format, ...) {
    if (!bf) return 0;
    const char* f = xlang_get(format, 1);
    va_list ap;
    // va_start must name the last declared parameter, which is format, although f is the text used
    // for printing.
    va_start(ap, format);
    int r = nvsprintf(bf, n, f, ap);
    va_end(ap);
    return r;
}

// Tells whether text is phrase in some loaded language. A language without a translation
// contributes the English phrase, and with no language loaded only the English is compared.
int lang_match_any(const char* text, const char* phrase) {
    if (!text || !phrase) return 0;
    if (S.num_languages == 0) return strcmp(text, xxlang_get(0, 0, 0, phrase)) == 0;
    for (int i = 0; i < S.num_languages; i++)
        if (strcmp(text, xxlang_get(i, 0, 0, phrase)) == 0) return 1;
    return 0;
}

int lang_translation_valid(const char* english, const char* translation) {
    // With this setting off every pair is accepted at load time, and xxlang_get checks formats at
    // each lookup instead.
    if (!ini_true(INI_lang_errors)) return 1;
    return percent_codes_match(english ? english : "", translation ? translation : "");
}

// ---- Current language ----

void lang_set_num(int n) {
    // Numbers out of range go to the nearest loaded language, or to 0 when none is loaded.
    n = clamp(n, 0, S.num_languages > 0 ? S.num_languages - 1 : 0);
    // Saved on every call, even if the language stays the same. After lang_set_num(1) and
    // lang_set_num(2), lang_revert returns to 1, and a second revert stays there.
    S.old_lang = S.cur_lang;
    S.old_tpl_set = S.cur_tpl_set;
    if (n == S.cur_lang) dmsg("Cur language is already %d (%s)\n", n, lang_name(n));
    else dmsg("Set language to %d (%s)\n", n, lang_name(n));
    S.cur_lang = n;
    // Template set numbers belong to one language, so the old number would mean nothing in the new
    // one.
    S.cur_tpl_set = 0;
}

// Tries the whole name first, then the first three characters, where the earliest language in the
// list wins: "Germ" finds "German", "Ge" does not. Without a match the first language is set and 0
// returned.
int lang_set(const char* name) {
    if (!name) name = "";
    for (int i = 0; i < S.num_languages; i++)
        if (stricmp(name, S.languages[i]) == 0) {
            lang_set_num(i);
            return 1;
        }
    for (int i = 0; i < S.num_languages; i++)
        if (strnicmp(name, S.languages[i], 3) == 0) {
            lang_set_num(i);
            return 1;
        }
    lang_set_num(0);
    return 0;
}

int lang_set_default() {
    lang_set_num(0);
    return 1;
}

void lang_revert() {
    S.cur_lang = S.old_lang;
    S.cur_tpl_set = S.old_tpl_set;
}

void lang_set_english(int on) { S.is_set_english = on ? 1 : 0; }

// An unknown name gives 0 just like the first language; lang_match can tell the two apart.
int lang_get_num(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < S.num_languages; i++)
        if (stricmp(name, S.languages[i]) == 0) return i;
    return 0;
}

// Returns the caller's own pointer for a full match but the loaded name for a match on three
// characters, so the result lives as long as whichever it is.
const char* lang_match(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < S.num_languages; i++)
        if (stricmp(name, S.languages[i]) == 0) return name;
    for (int i = 0; i < S.num_languages; i++)
        if (strnicmp(name, S.languages[i], 3) == 0) return S.languages[i];
    return nullptr;
}

const char* lang_current() { return lang_name(S.cur_lang); }
int lang_current_num() { return S.cur_lang; }
int lang_num_languages() { return S.num_languages; }

const char* lang_name(int n) {
    if (S.num_languages == 0) return fallback_languages[0];
    return S.languages[clamp(n, 0, S.num_languages - 1)];
}

const char* const* lang_language_list() {
    return S.num_languages ? const_cast<const char* const*>(S.languages) : fallback_languages;
}

// Changes the current language directly and not through lang_set_num, which leaves the pair kept
// for lang_revert untouched. fn must not reload the languages, as the saved numbers are put back
// afterwards.
void lang_for_each(void (*fn)(int n)) {
    int lang = S.cur_lang, set = S.cur_tpl_set;
    for (int i = 0; i < S.num_languages; i++) {
        S.cur_lang = i;
        S.cur_tpl_set = 0;
        fn(i);
    }
    S.cur_lang = lang;
    S.cur_tpl_set = set;
}

// Goes through the whole list even after a hit, so test is called for every language.
int lang_for_each2(int (*test)(int n)) {
    int lang = S.cur_lang, set = S.cur_tpl_set;
    int any = 0;
    for (int i = 0; i < S.num_languages; i++) {
        S.cur_lang = i;
        S.cur_tpl_set = 0;
        if (test(i)) any = 1;
    }
    S.cur_lang = lang;
    S.cur_tpl_set = set;
    return any;
}

// ---- Loading ----

int lang_init() {
    lang_init_do(ini_get(INI_languages));
    return 1;
}

void lang_init_do(const char* list) {
    // Everything from the previous load goes first, including names and translations that callers
    // may still hold pointers to.
    lang_free();
    dfile_set_lang_sources(lang_current, lang_get_tpl_name);
    int count = split_names(list, S.languages, LANG_MAX);
    if (count == 0) {
        wmsg("No languages specified in config setting \"languages\" - defaulting to English\n");
        S.languages[0] = d_strdup("English");
        count = 1;
    }
    S.languages[count] = nullptr;
    // Must come before the loop: slot_of refuses numbers from num_languages on, and lang_do_init
    // would return without loading.
    S.num_languages = count;
    for (int i = 0; i < count; i++) {
        tmsg("Initialising language %d (%s)\n", i, S.languages[i]);
        lang_do_init(i);
    }
    lang_set_num(0);
}

void lang_do_init(int n) {
    if (!slot_of(n)) return;
    const char* name = S.languages[n];
    // The replacement words belong to this one load, so both ways out below call
    // replace_word_free.
    replace_word_init();
    if (stricmp(name, "English") == 0) replace_word_init_do(INI_english_replace_words, 0);
    char dat[PATH_CHARS + 1], txt[PATH_CHARS + 1];
    lang_file_path(dat, name, ".dat");
    lang_file_path(txt, name, ".txt");
    // Sets the date defaults first, so it has to run before the phrases, which are also handed to
    // lang_dates_from_phrase.
    lang_init_file(n, dat);
    MFILE* h = lang_fopen(txt, "r");
    if (!h) {
        int err = errno;
        wmsg("Can't open [%s] (%s)\n", txt, strerror(err));
        // In a test run a file that cannot be opened counts as a fault; otherwise the language
        // just stays in English.
        if (S.test_mode) S.test_faults++;
        replace_word_free();
        return;
    }
    loader ld;
    ld.n = n;
    ld.path = txt;
    ld.client = !S.test_mode;
    if (ld.client) lang_client_begin(n);
    char line[LINE_BF];
    while (mem_fgets(line, sizeof line, h)) {
        ld.line_no++;
        take_line(ld, line);
    }
    mem_fclose(&h);
    if (ld.client) lang_client_finish(n);
    if (S.test_mode) S.test_faults += ld.errors;
    if (ld.errors) wmsg("%d errors found in %s\n", ld.errors, txt);
    else if (S.test_mode) pmsg("No errors found in %s\n", txt);
    replace_word_free();
}

namespace {

// True when the phrase is stored with this very translation.
bool same_stored(int n, const char* english, const char* translation) {
    // A phrase has one entry at most, so the first match decides.
    lang_slot* s = slot_of(n);
    if (!s || !s->buckets || !english) return false;
    for (phrase_entry* e = s->buckets[lang_hash(english)]; e; e = e->next)
        if (strcmp(e->english, english) == 0) return strcmp(e->translation, translation ? translation : "") == 0;
    return false;
}

} // namespace

// Returns 1 only for a new pair. For a phrase already present it returns 0 and the first
// translation stays, which take_translation uses to notice repeats.
int lang_htable_add(int n, const char* english, const char* translation) {
    lang_slot* s = slot_of(n);
    if (!s || !english) return 0;
    // The heads are followed straight away, so this relies on d_malloc handing out zeroed memory.
    if (!s->buckets) s->buckets = static_cast<phrase_entry**>(d_malloc(sizeof(phrase_entry*) * LANG_BUCKETS));
    int b = lang_hash(english);
    for (phrase_entry* e = s->buckets[b]; e; e = e->next)
        if (strcmp(e->english, english) == 0) return 0;
    phrase_entry* e = static_cast<phrase_entry*>(d_malloc(sizeof(phrase_entry)));
    e->english = d_strdup(english);
    e->translation = d_strdup(translation ? translation : "");
    e->next = s->buckets[b];
    s->buckets[b] = e;
    if (log_debug()) dmsg("Lang Adding %d,%d [%s]=[%s]\n", n, b, english, e->translation);
    s->has_entries = 1;
    return 1;
}

void lang_init_file(int n, const char* path) {
    if (!slot_of(n)) return;
    // Defaults come first, so a missing file or a missing line leaves usable formats.
    lang_dates_defaults(n);
    char* tpl_sets = nullptr;
    MFILE* h = lang_fopen(path, "r");
    if (!h) {
        wmsg("Can't find language data file [%s]\n", path);
    } else {
        char line[TEXT_CHARS + 1];
        while (mem_fgets(line, sizeof line, h)) {
            // "tpl_sets Standard,Mobile" is cut at the first space or tab into the name "tpl_sets"
            // and the value "Standard,Mobile"; further spaces belong to the value.
            size_t k = strcspn(line, " \t\r\n");
            if (line[k] != ' ' && line[k] != '\t') continue; // a name without a value
            line[k] = 0;
            char* value = line + k + 1;
            value[strcspn(value, "\r\n")] = 0;
            if (value[0]) use_date_value(n, line, value, &tpl_sets);
        }
        mem_fclose(&h);
    }
    // Runs even when the file could not be opened; the null list then stands for the configured
    // sets.
    lang_init_tpl_sets(n, tpl_sets);
    if (tpl_sets) d_free(tpl_sets);
}

// The template layer, the test and building modes and the English switch survive this, so they may
// be set before a load.
void lang_free() {
    imsg("lang_free()\n");
    for (int i = 0; i < LANG_MAX; i++) free_slot(&S.slots[i]);
    for (char*& name : S.languages) {
        if (name) d_free(name);
        name = nullptr;
    }
    lang_dates_free_all();
    lang_client_forget();
    lang_builtin_forget();
    S.num_languages = 0;
    S.cur_lang = S.cur_tpl_set = S.old_lang = S.old_tpl_set = 0;
    imsg("lang_free() done\n");
}

// Loads the one language as number 0 and leaves it loaded; lang_do_init adds what it finds wrong
// to S.test_faults.
int lang_test_file(const char* name) {
    lang_free();
    S.test_mode = 1;
    pmsg("Testing Language %s...\n", name ? name : "");
    S.languages[0] = d_strdup(name ? name : "");
    S.languages[1] = nullptr;
    S.num_languages = 1;
    lang_do_init(0);
    lang_set_num(0);
    return 1;
}

void lang_test_all() {
    char* files[MAX_TEST_FILES] = {};
    int count = wild_find(file_lang("*.txt"), files, MAX_TEST_FILES, nullptr);
    if (count == 0) {
        wmsg("No language files in %s\n", file_lang(""));
        // Finding nothing to test counts as a failure too.
        S.test_faults++;
    }
    qsort(files, static_cast<size_t>(count), sizeof files[0], test_name_order);
    for (int i = 0; i < count; i++) {
        const char* slash = strrchr(files[i], '/');
        char name[PATH_CHARS + 1];
        ncpy(name, slash ? slash + 1 : files[i], PATH_CHARS);
        size_t len = strlen(name);
        // Cuts the ".txt" that the search pattern ensured: "German.txt" has 10 characters and
        // keeps 6.
        if (len > 4) name[len - 4] = 0;
        if (strcmp(name, "Blank") == 0) continue;
        lang_test_file(name);
    }
    wild_free(files, count);
}

// Returns 1 if anything was found wrong and 0 otherwise. lang_free leaves test_faults alone, so it
// can still be read at the end.
int lang_test_mode(int argc_left, char** args) {
    S.test_faults = 0;
    if (argc_left >= 1 && args && args[0]) lang_test_file(args[0]);
    else lang_test_all();
    lang_free();
    S.test_mode = 0; // the program ends here; a caller that goes on loads normally again
    return S.test_faults ? 1 : 0;
}

// ---- Template sets ----

void lang_set_tpl_layer(const lang_tpl_layer* layer) { S.tpl = layer ? *layer : lang_tpl_layer{}; }

// A null list means the configured sets, while an empty one ends up as "Standard". A former load's
// sets are freed first.
void lang_init_tpl_sets(int n, const char* list) {
    lang_slot* s = slot_of(n);
    if (!s) return;
    for (int j = 0; j < LANG_MAX_TPL_SETS; j++) {
        if (s->tpl_sets[j]) d_free(s->tpl_sets[j]);
        if (s->std_vars[j] && S.tpl.list_free) S.tpl.list_free(s->std_vars[j]);
        s->tpl_sets[j] = nullptr;
        s->std_vars[j] = nullptr;
    }
    int count = split_names(list ? list : ini_get(INI_tpl_sets), s->tpl_sets, LANG_MAX_TPL_SETS);
    if (count == 0) {
        imsg("No specified tpl_sets for language %s - defaulting to standard\n", S.languages[n]);
        s->tpl_sets[0] = d_strdup("Standard");
        count = 1;
    }
    s->tpl_sets[count] = nullptr;
    s->num_tpl_sets = count;
    // Without a template layer only the names are kept; lang_tpl_set can still make a list later,
    // once a layer is there.
    if (!S.tpl.list_new) return;
    char base[PATH_CHARS + 1], path[PATH_CHARS + 1];
    ncpy(base, file_root("tpl"), PATH_CHARS);
    for (int j = 0; j < count; j++) {
        s->std_vars[j] = S.tpl.list_new();
        if (!S.tpl.init_file || !s->std_vars[j]) continue;
        // The second file's values replace those of the first.
        for (const char* file : {"std_define.txt", "define.txt"}) {
            ncpy(path, file_tpl3(base, file, S.languages[n], s->tpl_sets[j]), PATH_CHARS);
            S.tpl.init_file(s->std_vars[j], path);
        }
    }
}

// language_vars reports its variables through lang_tpl_set, which writes to the current set, so
// the current numbers are moved over every pair. They end at 0, 0 and not at their earlier values.
void lang_set_tpl_vars() {
    for (int i = 0; i < S.num_languages; i++)
        for (int j = 0; j < S.slots[i].num_tpl_sets; j++) {
            S.cur_lang = i;
            S.cur_tpl_set = j;
            dmsg("lang_tpl_set_vars(%d,%d)\n", i, j);
            if (S.tpl.language_vars) S.tpl.language_vars(lang_tpl_set);
        }
    S.cur_lang = 0;
    S.cur_tpl_set = 0;
}

void lang_tpl_set(const char* name, const char* value) {
    lang_slot* s = cur_slot();
    if (!s || S.cur_tpl_set < 0 || S.cur_tpl_set >= s->num_tpl_sets) return;
    // A reference to the slot's pointer, so that a list made here is stored there.
    tpl_list*& list = s->std_vars[S.cur_tpl_set];
    if (!list && S.tpl.list_new) list = S.tpl.list_new();
    if (list && S.tpl.list_set) S.tpl.list_set(list, name, value);
}

int lang_set_tpl_name(const char* name) {
    int n = lang_get_tpl_name_number(name);
    lang_slot* s = cur_slot();
    // Number 0 is returned both for the first set and for an unknown name, so the name is compared
    // once more. An unknown one selects set 0.
    int found = s && name && n < s->num_tpl_sets && stricmp(name, s->tpl_sets[n]) == 0;
    S.cur_tpl_set = found ? n : 0;
    return found;
}

int lang_get_tpl_name_number(const char* name) {
    lang_slot* s = cur_slot();
    if (!s || !name) return 0;
    for (int j = 0; j < s->num_tpl_sets; j++)
        if (stricmp(name, s->tpl_sets[j]) == 0) return j;
    return 0;
}

const char* lang_get_tpl_name() { return lang_get_tpl_name_num(S.cur_tpl_set); }

tpl_list* lang_tpl_std_vars() {
    lang_slot* s = cur_slot();
    if (!s || S.cur_tpl_set < 0 || S.cur_tpl_set >= s->num_tpl_sets) return nullptr;
    return s->std_vars[S.cur_tpl_set];
}

int lang_num_templates() {
    lang_slot* s = cur_slot();
    return s ? s->num_tpl_sets : 0;
}

// Never null: numbers outside the range are clamped, and "Standard" stands in when nothing is
// loaded.
const char* lang_get_tpl_name_num(int n) {
    lang_slot* s = cur_slot();
    if (!s || s->num_tpl_sets == 0) return fallback_sets[0];
    return s->tpl_sets[clamp(n, 0, s->num_tpl_sets - 1)];
}

// The set's name is itself looked up as a phrase, so language files can translate it.
const char* lang_get_tpl_display_num(int n) { return lang_get(lang_get_tpl_name_num(n)); }

int lang_cur_tpl_num() { return S.cur_tpl_set; }

// Stores n as given. lang_tpl_set and lang_tpl_std_vars do nothing for a number outside the sets,
// while lang_get_tpl_name clamps it.
int lang_tpl_set_num(int n) {
    S.cur_tpl_set = n;
    return n;
}

// Ends with a null and belongs to the current language's slot, so it is good until the sets are
// loaded again.
const char* const* lang_tpl_list() {
    lang_slot* s = cur_slot();
    if (!s || s->num_tpl_sets == 0) return fallback_sets;
    return const_cast<const char* const*>(s->tpl_sets);
}

// ---- The phrase collector's mark ----

void lang_set_building(int on) { S.building = on ? 1 : 0; }
// While this is on, loading keeps escapes, skips word replacement and also stores translations
// equal to their English.
int lang_is_building() { return S.building; }
