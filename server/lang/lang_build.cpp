// The phrase collector: scans the sources, templates, mail texts and help
// pages for every text that goes through a language lookup and writes fresh
// phrase files into lang_out.
#include "lang.h"
#include "lang_internal.h"

#include "changes.h"
#include "common.h"
#include "cmd_msg_reply.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "uinfo.h"
#include "user_fields.h"
#include "user_state.h"
#include "wild.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace {

// Caps the text taken from one physical line, and is also the length at which slash_encode stops.
// Joined logical lines and phrases that run over several lines may grow longer than this.
constexpr int LINE_CHARS = 4999;
// Slots for the names of one wildcard search. The limit holds per folder and pattern, not for a
// whole tree.
constexpr int MAX_FILES = 499;
// The numbers start at 1 because they index flags and counts directly, and counts[0] is taken by
// the total.
enum { T_SERVER = 1, T_HELP = 2, T_CLIENT = 3, T_WEB = 4, T_CLIENT_TPL = 5 };
// Output order of the letters: S, C, H, W, D.
const int LETTER_TYPES[5] = {T_SERVER, T_CLIENT, T_HELP, T_WEB, T_CLIENT_TPL};
// Runs parallel to LETTER_TYPES, so an entry added or moved in one must be added or moved in the
// other. A phrase flagged T_SERVER and T_WEB gets the prefix "SW".
const char LETTERS[5] = {'S', 'C', 'H', 'W', 'D'};

// Lookup keys that are not English text. lang_phrase_add drops exact matches whatever type asks
// for them, so they reach no phrase file.
const char* const bad_phrases[] = {"time_am", "time_pm", "time_sep", "time_24"};

// One distinct phrase. file and line tell where it was found first; later findings change nothing
// but flags.
struct phrase_rec {
    std::string file;
    int line = 0;
    std::string phrase;
    int first_type = 0;
    int flags[6] = {}; // by type number
    phrase_rec* next = nullptr;
};

// Keeps the phrases in the order of finding, which is also the order in the written files, while
// index finds duplicates by text. The list owns the records and index merely points at them, so
// pass the list by pointer: a copy would delete the same records a second time.
struct phrase_list {
    phrase_rec* head = nullptr;
    phrase_rec* tail = nullptr;
    std::unordered_map<std::string, phrase_rec*> index;
    int counts[6] = {}; // [0] all records, [type] records with that flag
    ~phrase_list() {
        while (head) {
            phrase_rec* n = head->next;
            delete head;
            head = n;
        }
    }
};

// format is 1 for lookups whose phrase is a printf format. lang_phrase_add compares it with the
// presence of a percent sign in the phrase.
struct keyword {
    const char* word;
    int format;
};

// Each keyword is written in two pieces so that no scan of this file takes it for a lookup.
const keyword server_keys[] = {{"lang_get" "(", 0},     {"lang_getf" "(", 1},  {"lang_nsprintf" "(", 1},
                               {"lang_stringf" "(", 1}, {"cmd_ok_lang" "(", 0}, {"cmd_ok_langf" "(", 1},
                               {nullptr, 0}};
// The client scan sets whole_word, so "lang_get(" does not match inside "alang_get(" and that call
// is found through its own entry.
const keyword client_keys[] = {{"lang_get" "(", 0},    {"alang_get" "(", 0},    {"LangAnsiStringf" "(", 1},
                               {"alang_getf" "(", 1},  {"lang_getf" "(", 1},    {"lang_stringf" "(", 1},
                               {"lang_record" "(", 0}, {nullptr, 0}};
// The marker opens a phrase here and closes it as the end text of the scan_spec, so the scan must
// step over the closing one before it searches again.
const keyword dollar_keys[] = {{"$$", 0}, {nullptr, 0}};

// Source names scanned in the second pass, after every other file.
const char* const second_pass[] = {"chan.cpp", "changes.cpp", "cmd.cpp",  "group.cpp", "item.cpp",
                                   "icq.cpp",  "icqm.cpp",    "djabber.cpp", "nntp.cpp"};

// The position lang_build_error prints. Both pointers are borrowed: cur_text points into the line
// being scanned and must be set again whenever that string changes.
struct build_state {
    std::string src = ".";
    const char* cur_file = "";
    int cur_line = 0;
    const char* cur_text = "";
};
build_state B;

// The names in the table match anywhere in the file name, so "item.cpp" also selects a file whose
// name merely ends that way. The prefix "cmd_" counts only at the start.
bool is_second_pass(const char* path) {
    const char* name = lib_file_name(path);
    if (!strncmp(name, "cmd_", 4)) return true;
    for (const char* s : second_pass)
        if (strstr(name, s)) return true;
    return false;
}

// The language module and the collector hold the keywords as data, not as lookups.
bool is_lang_module(const char* path) {
    // Compares the bare file name, so the folder does not matter. Other files of the language
    // module are scanned like the rest.
    const char* name = lib_file_name(path);
    return !strcmp(name, "lang.cpp") || !strcmp(name, "lang_build.cpp");
}

// Prints and does nothing else: the phrase concerned is still stored, and the result of lang_build
// does not count these messages. Silent for changes.txt, for lines with a percent sign right
// behind "||", and for files named lang* whose path contains "cl/".
void lang_build_error(const char* message) {
    const char* name = lib_file_name(B.cur_file);
    if (!strcmp(name, "changes.txt")) return;
    if (strstr(B.cur_text, "||%")) return;
    const char* cl = strstr(B.cur_file, "cl/");
    if (cl && !strncasecmp(name, "lang", 4)) return;
    printf("Error parsing %s line %d: %s [%s]\n", B.cur_file, B.cur_line, message, B.cur_text);
}

// Stores a phrase or, when the same text is known already, adds the type to its record. Null and
// empty phrases are ignored. The text must already have its escapes, since it is compared and
// later written exactly as given.
void lang_phrase_add(phrase_list* list, const char* file, int line, const char* phrase, int format, int type) {
    if (!phrase || !phrase[0]) return;
    for (const char* b : bad_phrases)
        if (!strcmp(phrase, b)) return;
    // Both sides must agree: "%d users" through "lang_get(" is reported, and so is "Users" through
    // "lang_getf(". The test comes before the duplicate search, so a repeated phrase is checked at
    // each place it is used.
    if ((strchr(phrase, '%') != nullptr) != (format != 0)) lang_build_error("Wrong format type phrase");
    auto it = list->index.find(phrase);
    if (it != list->index.end()) {
        // A phrase found first in the server and later in a web template keeps its place and gains
        // the letter W.
        it->second->flags[type] = 1;
        return;
    }
    phrase_rec* r = new phrase_rec;
    r->file = file;
    r->line = line;
    r->phrase = phrase;
    r->first_type = type;
    r->flags[type] = 1;
    if (list->tail) list->tail->next = r;
    else list->head = r;
    list->tail = r;
    list->index[r->phrase] = r;
}

// Turns real control characters into their two-character escapes so that a phrase fits on one line
// of the phrase file. Backslashes are doubled, or a template's own backslash would read as the
// start of an escape.
std::string slash_encode(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\\') r += "\\\\";
        else if (c == '\r') r += "\\r";
        else if (c == '\n') r += "\\n";
        else if (c == '\t') r += "\\t";
        else r += c;
        // Tested after appending, so a pair is never cut in half; the result may reach 5000
        // characters when the last one is a pair.
        if (r.size() >= LINE_CHARS) break;
    }
    return r;
}

// Where the phrase of the first keyword found begins (behind the start text),
// and its format; npos when none. from: where to look.
size_t first_pos_in(const std::string& line, size_t from, const keyword* keys, const char* start, int whole_word,
                    int* format, size_t* key_at) {
    // The smallest phrase position over all keywords wins, whatever the order of the table. key_at
    // and format are set together with it, so they always belong to the same keyword.
    size_t best = std::string::npos;
    for (const keyword* k = keys; k->word; k++) {
        size_t klen = strlen(k->word);
        for (size_t at = line.find(k->word, from); at != std::string::npos; at = line.find(k->word, at + 1)) {
            // Only a letter directly before the keyword rejects it; a digit or an underscore does
            // not.
            if (whole_word && at > 0 && isalpha(static_cast<unsigned char>(line[at - 1]))) continue;
            size_t p = at + klen;
            // Without a start text the phrase begins directly behind the keyword, as with the
            // template marker, and the first occurrence is already the nearest.
            if (!start[0]) {
                if (p < best || best == std::string::npos) best = p, *format = k->format, *key_at = at;
                break;
            }
            // Looks for the opening quote among the call's own arguments. In lang_get(f("x"), "y")
            // the quote of "x" stands at depth 1 and is passed over, so the phrase is y. In the
            // same way the buffer and size before the format of lang_nsprintf are skipped.
            int depth = 0;
            size_t found = std::string::npos;
            bool closed = false;
            for (; p < line.size(); p++) {
                char c = line[p];
                if (c == start[0] && depth == 0) {
                    found = p + 1;
                    break;
                }
                if (c == '(') depth++;
                else if (c == ')') {
                    if (depth == 0) {
                        // The call ended without a literal of its own, as in lang_get(name), so
                        // the outer loop goes on to the next occurrence of this keyword in the
                        // line.
                        closed = true;
                        break;
                    }
                    depth--;
                }
            }
            if (found != std::string::npos) {
                if (best == std::string::npos || found < best) best = found, *format = k->format, *key_at = at;
                break;
            }
            if (!closed) break; // the end of the line: no phrase for this keyword
        }
    }
    return best;
}

// How one kind of file is scanned. Of start only the first character is compared, and an empty
// start means the phrase follows the keyword at once; end is compared in full. kept_escapes marks
// source files: backslash pairs stay as written, literals are joined over lines and a phrase must
// end in its logical line.
struct scan_spec {
    const keyword* keys;
    const char* start;
    const char* end;
    int whole_word;
    int kept_escapes;
    int type;
};

// physical counts the lines taken from the file, including one that waits in pending.
struct line_reader {
    MFILE* f = nullptr;
    int physical = 0;
    std::string pending; // a line read ahead
    bool has_pending = false;
};

bool read_raw(line_reader* r, std::string* line) {
    if (r->has_pending) {
        *line = r->pending;
        // The waiting line was counted when it was read, so physical stays as it is here.
        r->has_pending = false;
        return true;
    }
    char bf[LINE_CHARS + 2];
    if (!mem_fgets(bf, LINE_CHARS + 1, r->f)) return false;
    r->physical++;
    *line = bf;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
}

// One logical line: backslash continuations joined; for sources also string
// literals that go on in the next line ("a "\n "b"), as the compiler joins them.
bool read_line(line_reader* r, std::string* line, bool join_literals) {
    if (!read_raw(r, line)) return false;
    std::string more;
    // The test is repeated after each join, so a chain of continued lines becomes one. When the
    // file ends after a backslash, the text so far is kept without it.
    while (!line->empty() && line->back() == '\\') {
        line->pop_back();
        if (!read_raw(r, &more)) break;
        *line += more;
    }
    while (join_literals) {
        // Trailing blanks do not matter, but any other character behind the last quote, such as a
        // comma, ends the joining.
        size_t e = line->find_last_not_of(" \t");
        if (e == std::string::npos || (*line)[e] != '"') break;
        if (!read_raw(r, &more)) break;
        size_t b = more.find_first_not_of(" \t");
        if (b == std::string::npos || more[b] != '"') {
            // The line read ahead does not continue the literal, so it is kept whole for the next
            // read_raw; dropping it would lose the lookups in it.
            r->pending = more;
            r->has_pending = true;
            break;
        }
        // Removes the closing quote and the blanks behind it, then the next line is added from
        // behind its opening quote: lang_get("a " followed by "b") becomes lang_get("a b").
        line->erase(e);
        *line += more.substr(b + 1);
    }
    return true;
}

// Collects the phrases of one file into the list. A file that cannot be opened is passed over
// silently. Each round of the inner loop takes one phrase or one comment start, and pos moves on
// past what was handled.
void lang_build_file_do(phrase_list* list, const char* file, const scan_spec& s) {
    line_reader rd;
    rd.f = lang_fopen(file, "r");
    if (!rd.f) return;
    const bool comments = s.type == T_SERVER || s.type == T_CLIENT;
    const bool hash_lines = s.type == T_HELP || s.type == T_WEB || s.type == T_CLIENT_TPL;
    bool in_comment = false;
    std::string line;
    B.cur_file = file;
    for (;;) {
        // The number of the logical line's first physical line.
        int first = rd.has_pending ? rd.physical : rd.physical + 1;
        if (!read_line(&rd, &line, s.kept_escapes != 0)) break;
        // A line waiting in pending is already counted, so its number is physical itself;
        // otherwise the line about to be read is physical + 1. The number is taken before
        // read_line, because joining moves physical on.
        B.cur_line = first;
        B.cur_text = line.c_str();
        if (hash_lines && line[0] == '#') continue;
        size_t pos = 0;
        while (pos <= line.size()) {
            // in_comment outlives the line, so a block comment over many lines is skipped until
            // its end is found, and the scan resumes right behind it.
            if (comments && in_comment) {
                size_t e = line.find("*/", pos);
                if (e == std::string::npos) break;
                in_comment = false;
                pos = e + 2;
            }
            int format = 0;
            size_t key_at = std::string::npos;
            size_t at = first_pos_in(line, pos, s.keys, s.start, s.whole_word, &format, &key_at);
            // Without a keyword key_at is npos, the largest size_t, so any comment start counts as
            // coming first. This way a block comment that opens on a line without lookups is still
            // noticed.
            if (comments) {
                size_t sl = line.find("//", pos), bc = line.find("/*", pos);
                // The rest of the line is a comment, unless a block comment opened before the two
                // slashes.
                if (sl != std::string::npos && sl < key_at && (bc == std::string::npos || sl < bc)) break;
                if (bc != std::string::npos && bc < key_at) {
                    in_comment = true;
                    pos = bc + 2;
                    continue;
                }
            }
            if (at == std::string::npos) break;
            std::string phrase;
            size_t p = at, endlen = strlen(s.end);
            bool ended = false;
            for (;;) {
                for (; p < line.size(); p++) {
                    if (!line.compare(p, endlen, s.end)) {
                        ended = true;
                        break;
                    }
                    // Copies the backslash here and the character behind it below, so an escaped
                    // quote does not end the literal.
                    if (s.kept_escapes && line[p] == '\\' && p + 1 < line.size()) phrase += line[p++];
                    phrase += line[p];
                }
                // A template phrase may go on over the next lines; source phrases may not.
                if (ended || s.kept_escapes) break;
                std::string more;
                if (!read_line(&rd, &more, false)) break;
                // The line break becomes part of the phrase: "$$one", a new line and "two$$" give
                // one\ntwo after slash_encode. line is replaced as well, so the search goes on
                // behind the closing marker in the new line, while B.cur_line stays at the line
                // where the phrase began.
                phrase += '\n';
                line = more;
                B.cur_text = line.c_str();
                p = 0;
            }
            // The message does not discard the text: what was read so far is added as a phrase,
            // and the scan of this line stops.
            if (!ended) lang_build_error("No matching phrase terminator");
            if (!s.kept_escapes) phrase = slash_encode(phrase);
            lang_phrase_add(list, file, B.cur_line, phrase.c_str(), format, s.type);
            if (!ended) break;
            // Steps over the end text; otherwise a closing "$$" would be taken for the start of
            // the next phrase.
            pos = p + endlen;
        }
    }
    mem_fclose(&rd.f);
}

// Every file of the pattern, the ones of the second-pass modules last.
void lang_build_files_do(phrase_list* list, const std::string& pattern, const scan_spec& s) {
    // The two passes cover the matches of this one pattern. lang_build_tree_do calls this once per
    // folder, so second-pass files come last within their folder, not within the tree.
    char* names[MAX_FILES];
    int n = wild_find(pattern.c_str(), names, MAX_FILES, nullptr);
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n; i++)
            if (!is_lang_module(names[i]) && is_second_pass(names[i]) == (pass == 1))
                lang_build_file_do(list, names[i], s);
    wild_free(names, n);
}

// The pattern in the folder and in every folder below it, test folders left out.
void lang_build_tree_do(phrase_list* list, const std::string& folder, const char* pattern, const scan_spec& s) {
    // Handles the files of a folder before its subfolders, which sets the order of the phrases. A
    // missing folder adds nothing and gives no message.
    if (!lib_is_dir(folder.c_str())) return;
    lang_build_files_do(list, folder + "/" + pattern, s);
    char* dirs[MAX_FILES];
    int n = wild_find_dir((folder + "/*").c_str(), dirs, MAX_FILES);
    for (int i = 0; i < n; i++) {
        const char* name = lib_file_name(dirs[i]);
        // The test for a leading dot leaves out hidden folders and also "." and "..", which would
        // make the recursion endless if the search listed them.
        if (name[0] != '.' && strcmp(name, "tests") != 0) lang_build_tree_do(list, dirs[i], pattern, s);
    }
    wild_free(dirs, n);
}

// add_help_phrase is given nothing but the text, so the list reaches it through this pointer,
// which must be set before changes_lang_do runs.
phrase_list* custom_target = nullptr;
void add_help_phrase(const char* text) { lang_phrase_add(custom_target, "changes.txt", 0, text, strchr(text, '%') != nullptr, T_HELP); }

// Adds phrases that stand in tables, settings or file names instead of as a literal in a lookup
// call, where the scan cannot find them. They go through the same duplicate check, so repeated
// entries do no harm.
void lang_add_custom_phrases(phrase_list* list) {
    // The format flag follows from the text itself, so the percent check cannot fail for these. p
    // must not be null, because strchr reads it before lang_phrase_add tests it; that is why
    // optional texts are tested before the call.
    auto add = [list](const char* p, int type) { lang_phrase_add(list, "custom", 0, p, strchr(p, '%') != nullptr, type); };
    for (const char* p : {"Kestrum", "Kestrum", "Halvex", "None", "Standard Users", "Advanced Users", "Restricted Users",
                          "Power Users", "Administrators", "Admin", "Administrator", "Nobody", "Standard", "Blue",
                          "Today", "Yesterday"})
        add(p, T_SERVER);
    for (const char* p : {"ICQ", "ICQ Number", "ICQ Password", "MSN", "MSN Name", "MSN Password", "Yahoo!",
                          "Yahoo Name", "Yahoo Password", "AIM (AOL)", "AIM Name", "AIM Password", "Green & Pink",
                          "Orange", "Army", "Aqua", "Blues", "Pink", "Grey and Yellow", "Lilac", "Maple", "Rainy Day",
                          "Chocolate", "Rainbow", "Earthy", "Custom"})
        add(p, T_CLIENT);
    // From here on lookups give English, so texts that pass through one arrive as the key and not
    // as a translation. It must be switched off again below, as the switch holds for the whole
    // process.
    lang_set_english(1);
    add(ini_get_default(INI_brand_text), T_SERVER);
    // Each of the four tables is read until its first null row.
    for (int t = 0; t < 4; t++)
        for (int i = 0; const uinfo_field* f = user_field_row(t, i); i++) {
            if (f->label) add(f->label, T_SERVER);
            if (f->help) add(f->help, T_SERVER);
        }
    for (int bit = 0; bit < 32; bit++) {
        const char* c = group_category_text(1 << bit);
        if (c && c[0]) add(c, T_SERVER);
    }
    for (int i = 0; i <= 5; i++) add(user_state_string(i), T_SERVER);
    for (int i = 0; i <= 5; i++) add(user_broadcast_type_name(i), T_SERVER);
    lang_set_english(0);
    char* names[MAX_FILES];
    int n = wild_find(file_root("sounds/*.wav"), names, MAX_FILES, nullptr);
    // The file name without its folder is the phrase.
    for (int i = 0; i < n; i++) add(lib_file_name(names[i]), T_SERVER);
    wild_free(names, n);
    custom_target = list;
    B.cur_file = "changes.txt";
    changes_lang_do(add_help_phrase);
    changes_free();
}

// Every non-empty line of the tips file is one whole client phrase. Lines are taken as they stand:
// no joining, no comment lines, and backslashes stay unchanged.
void lang_do_tips(phrase_list* list) {
    std::string path = B.src + "/cl/TipsSource.txt";
    MFILE* f = lang_fopen(path.c_str(), "r");
    if (!f) return;
    char bf[LINE_CHARS + 1];
    int line = 0;
    while (mem_fgets(bf, sizeof bf, f)) {
        line++;
        bf[strcspn(bf, "\r\n")] = 0;
        if (bf[0]) lang_phrase_add(list, path.c_str(), line, bf, strchr(bf, '%') != nullptr, T_CLIENT);
    }
    mem_fclose(&f);
}

// Must run after the last phrase is added and before the files are written, since their headers
// print these counts. A phrase with several types counts once in each, so the types may add up to
// more than counts[0].
void lang_count_types(phrase_list* list) {
    for (int& c : list->counts) c = 0;
    for (phrase_rec* r = list->head; r; r = r->next) {
        list->counts[0]++;
        for (int t = 1; t <= 5; t++) list->counts[t] += r->flags[t];
    }
}

// Writes one phrase file with the translations of built-in language n and returns the number of
// phrases in it, or 0 when the file could not be opened or closed.
int lang_build_write(const char* fname, const char* ext, phrase_list* list, int n) {
    std::string path = std::string(file_root("lang_out")) + "/" + fname + "." + ext;
    printf("Generating Language File [%s.%s]...\n", fname, ext);
    lib_mkdir(path.c_str());
    MFILE* f = lang_fopen(path.c_str(), "w");
    if (!f) return 0;
    if (!strcmp(fname, "Blank")) {
        mem_fprintf(f, "# Copy this file to the name of the language you want to create\n");
        mem_fprintf(f, "# and fill in every entry before using it.\n");
    } else {
        mem_fprintf(f, "# Modify this file for translating any %s phrases\n", fname);
    }
    mem_fprintf(f, "# Languages and their files are described in the server's documentation\n");
    mem_fprintf(f, "# After making any changes reload them using \"kestrumsvr -reload\"\n");
    mem_fprintf(f, "# Any line starting with \"#\" is a comment line\n");
    mem_fprintf(f, "# Format is a one or more of \"SCHWD\" followed by \":\"\n");
    mem_fprintf(f, "# followed by English phrase, followed by a line\n");
    mem_fprintf(f, "# with translation, beginning with \"%c\"\n", ':');
    mem_fprintf(f, "# Any line starting with %s is a phrase used by server.\n", "S");
    mem_fprintf(f, "# Any line starting with %s is a phrase used by windows client.\n", "C");
    mem_fprintf(f, "# Any line starting with %s is a phrase used by help files.\n", "H");
    mem_fprintf(f, "# Any line starting with %s is a phrase used by web interface.\n", "W");
    mem_fprintf(f, "# Any line starting with %s is a phrase used by client template files.\n", "D");
    mem_fprintf(f, "# Make sure you don't change the number or order of %% signs within a\n");
    mem_fprintf(f, "# phrase or change digits and the character following a percent sign.\n");
    mem_fprintf(f, "# Also characters after a backslash (\\) have special meaning.\n");
    mem_fprintf(f, "# To use a backlash, use \\\\. To use a %% sign, use %%%%.\n");
    mem_fprintf(f, "# Also, web and help phrases sometimes have embedded template\n");
    mem_fprintf(f, "# variables, which start and end with || . Don't change the text within these.\n");
    mem_fprintf(f, "# Windows client phrases sometimes have & in them. This is usually to indicate that the\n");
    mem_fprintf(f, "# following character is the shortcut key for the button/menu that the caption appears on\n");
    mem_fprintf(f, "\n");
    mem_fprintf(f, "# There are %d phrases in total.\n", list->counts[0]);
    mem_fprintf(f, "# There are %d server phrases.\n", list->counts[T_SERVER]);
    mem_fprintf(f, "# There are %d client phrases.\n", list->counts[T_CLIENT]);
    mem_fprintf(f, "# There are %d web template phrases.\n", list->counts[T_WEB]);
    mem_fprintf(f, "# There are %d help phrases.\n", list->counts[T_HELP]);
    mem_fprintf(f, "# There are %d client template phrases.\n", list->counts[T_CLIENT_TPL]);
    mem_fprintf(f, "# Some phrases are used in multiple situations and only listed once.\n");
    mem_fprintf(f, "\n\n\n");
    int written = 0;
    for (phrase_rec* r = list->head; r; r = r->next) {
        std::string letters;
        for (int i = 0; i < 5; i++)
            if (r->flags[LETTER_TYPES[i]]) letters += LETTERS[i];
        // A phrase "Today" used by server and web gives the line "SW:Today", then ":" with its
        // translation and an empty line.
        std::string head = letters + ":" + r->phrase + "\n";
        // Written as plain bytes: phrases may hold percent signs, which mem_fprintf would take for
        // conversions if the phrase were its format.
        mem_fwrite(head.data(), 1, head.size(), f);
        std::string tr = std::string(":") + lang_translate(r->phrase.c_str(), n) + "\n\n";
        mem_fwrite(tr.data(), 1, tr.size(), f);
        written++;
    }
    // A write error may show only on closing, so the count is not trusted before the close has
    // succeeded.
    if (mem_fclose(&f) != 0) {
        printf("Could not write [%s]\n", path.c_str());
        return 0;
    }
    return written;
}

// A chosen language wins over english_only. Since 0 means no choice, language 0 cannot be chosen
// alone.
bool run_includes(int n, int english_only, int one) {
    if (one) return n == one;
    return !english_only || n <= 4;
}

// Every file is written from the same list, so the count of the last one stands for all in the
// closing message.
void lang_build_write_mods(const char* ext, phrase_list* list, int english_only, int one) {
    int count = 0;
    const int order[] = {-1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int n : order) {
        // With one at 0 and english_only set, the files for -1, 0 and 4 are written; with one at 5
        // it is that file alone, whatever english_only says.
        if (one ? n != one : (english_only && n > 4)) continue;
        count = lang_build_write(mod_function_fname(n), ext, list, n);
    }
    printf("Found %d unique phrase(s).\n", count);
}

// Copies the same agreement text, untranslated, under the name of each selected language. It goes
// to the lang folder and not to lang_out. Failures are printed but do not count in the result of
// lang_build.
void lang_build_client_licenses(int english_only, int one) {
    const char* src = file_root("client_license.txt");
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(src, &data, &len)) {
        printf("Can't find [%s]\n", src);
        return;
    }
    for (int n = 0; n <= 15; n++) {
        if (!run_includes(n, english_only, one)) continue;
        std::string dst = std::string(file_root("lang")) + "/" + mod_function_fname(n) + ".license";
        lib_mkdir(dst.c_str());
        MFILE* f = lang_fopen(dst.c_str(), "w");
        if (!f) continue;
        mem_fwrite(data, 1, static_cast<size_t>(len), f);
        if (mem_fclose(&f) != 0) printf("Could not write [%s]\n", dst.c_str());
    }
    d_free(data);
}

} // namespace

void lang_build_set_source(const char* dir) { B.src = dir && dir[0] ? dir : "."; }

// The order matters: languages, settings, user fields and group categories are loaded before
// phrases are collected from them, and counting, writing and checking follow once the list is
// complete. The order of the scans also decides where a shared phrase stands, as the first finding
// fixes its place.
int lang_build(int page_size, int english_only, int one) {
    lang_set_building(1);
    dmalloc_use_list(0);
    printf("Initialising Languages...\n");
    std::string langs = "EnglishPrevious";
    if (!english_only)
        for (int n : {5, 13, 8, 9, 10, 14, 12, 6, 15, 7, 11, 17}) langs += std::string(",") + mod_function_fname(n);
    // A full run names 13 languages, within LANG_MAX of 15; with english_only it is
    // EnglishPrevious alone. The argument one does not shorten the list.
    lang_init_do(langs.c_str());
    lang_build_to_html_begin(page_size);
    ini_load();
    user_fields_read();
    group_categories_read();

    phrase_list list;
    const scan_spec server = {server_keys, "\"", "\"", 1, 1, T_SERVER};
    printf("Parsing Server Source Files...\n");
    lang_build_tree_do(&list, B.src + "/server", "*.cpp", server);
    lang_add_custom_phrases(&list);
    printf("Parsing Email Files...\n");
    // Mail texts use the template markers but count as server phrases, so they get the letter S.
    lang_build_files_do(&list, file_root("email/email*.txt"), {dollar_keys, "", "$$", 0, 0, T_SERVER});
    printf("Parsing Template Files...\n");
    lang_build_files_do(&list, file_root("tpl/*.htm"), {dollar_keys, "", "$$", 0, 0, T_WEB});
    printf("Parsing Client Template Files...\n");
    lang_build_files_do(&list, file_root("tplhx/*.htm"), {dollar_keys, "", "$$", 0, 0, T_CLIENT_TPL});
    printf("Parsing Help Files...\n");
    lang_build_files_do(&list, file_root("help/*.htm"), {dollar_keys, "", "$$", 0, 0, T_HELP});
    printf("Parsing Client Files...\n");
    const scan_spec client = {client_keys, "\"", "\"", 1, 1, T_CLIENT};
    lang_build_tree_do(&list, B.src + "/cl", "*.cpp", client);
    lang_build_tree_do(&list, B.src + "/cl", "*.h", client);
    lang_do_tips(&list);

    lang_count_types(&list);
    lang_build_write_mods("txt", &list, english_only, one);
    lang_build_client_licenses(english_only, one);
    // Stays 0 with english_only. Otherwise each language adds at most one, as the missing and
    // surplus cases exclude each other, so the most is 11.
    int errors = 0;
    if (!english_only)
        for (int n = 5; n <= 15; n++) {
            if (one && n != one) continue;
            const char* name = mod_function_fname(n);
            // Checked after the files are written, because lang_translate has then been asked for
            // every phrase. One more request, with "unread", should find nothing; a text in reply
            // means results were left over.
            if (lang_mod_failed(n)) {
                printf("ERROR: Failed to find complete machine translation for [%.50s]\n", name);
                errors++;
            } else if (lang_recording_from_do("unread", n)) {
                printf("ERROR: Got too many machine translations for [%s]\n", name);
                errors++;
            } else {
                printf("OK: Did a complete machine translation for [%s]\n", name);
            }
        }
    // Ends the round trip only after the checks above have read from the recordings.
    lang_build_to_html_end();
    lang_set_building(0);
    return errors;
}

// Numbers count by position and -src with its folder may stand anywhere between them: "-src tree
// 20000 5" gives page size 20000 and language 5. The language takes effect only with one_mode, and
// numbers after the second are ignored.
int lang_build_mode(int english_only, int one_mode, int argc_left, char** args) {
    int page_size = 0, one = 0, positional = 0;
    for (int i = 0; i < argc_left; i++) {
        if (!strcmp(args[i], "-src") && i + 1 < argc_left) {
            lang_build_set_source(args[++i]);
            continue;
        }
        if (positional == 0) page_size = atoi(args[i]);
        else if (positional == 1) one = atoi(args[i]);
        positional++;
    }
    // A value out of range selects every language instead of giving an error, and so does text
    // that is not a number, which atoi turns into 0.
    if (one < 0 || one > 15) one = 0; // 0: every language
    return lang_build(page_size, english_only, one_mode ? one : 0);
}
