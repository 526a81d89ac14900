// The template interpreter: files read line by line (or replayed from the
// page cache), cut into directive segments, conditionals, defines, includes
// and repeated blocks handed to their callbacks; text printed with its
// phrases translated and its variables replaced.
#include "tpl.h"

#include "advert.h"
#include "cmd.h"
#include "cmd_group.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "decode.h"
#include "ini.h"
#include "lang.h"
#include "lib_encode.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "pair.h"
#include "timer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int BF = 5000;
constexpr int SEG_MAX = 4999;      // characters of one line or segment
constexpr int READ_BF = 4990;      // file read buffer
constexpr int ARG_MAX = 100;       // directive arguments
constexpr int BLOCK_MAX = 59999;   // collected block text
constexpr int VALUE_MAX = 59999;   // characters of a printed value
constexpr int LINE_VALUE_BF = 120005;
constexpr int DW_CHUNK = 1000;     // characters of one document.write statement
// Marks in a prepared page where the original text began a new segment, so
// that replay cuts it the same way (template files cannot hold this byte).
constexpr char BREAK = '\x04';
// Marks in a prepared page where a piece of the file read ended without a
// line end, so that replay hands the interpreter the same lines.
constexpr char PIECE_END = '\x06';
// Text of a prepared page that is final output carries its bars and dollar
// signs escaped, so that replay prints it as it stands (template files
// cannot hold the escape byte).
constexpr char ESC = '\x05';
// A file put in at an include while preparing is held between two marks:
// ESC 'o' <its share of the page budget> ' ' <path> ESC, and ESC 'c'. Replay
// opens it there as the include would, so that the page's bounds and the
// name of the file being shown hold as without the cache.
constexpr char FILE_OPEN = 'o';
// A value the cache leaves for replay is written ||ESC 'v' <name escaped>||,
// so that replay reads it as that value, never as a keyword.
constexpr char VALUE_LEFT = 'v';
constexpr char FILE_CLOSE = 'c';
// Blocks an include not read while preparing may leave open: no end counts them off.
constexpr int UNKNOWN_BLOCKS = 1 << 30;

struct interp {
    int if_level = 0;
    int ifskip = 0;
    int if_done[TPL_MAX_IF] = {};
    int in_begin = 0;
    int begin_level = 0;
    std::string begin_bf;
    char* active_begin_bf = nullptr;
    std::shared_ptr<tpl_replay_form> active_form; // the block cut into its lines, at its first item
    int cur_include = -1;
    int cur_line[TPL_MAX_INCLUDE + 1] = {};
    int cur_cb_lines[TPL_MAX_INCLUDE + 1] = {};
    char cur_fname[TPL_MAX_INCLUDE + 1][BF] = {};
    int c_line = 0;
    int c_cb_lines = 0;
    tpl_list* local_list2 = nullptr;
    int document_writeln = 0;
    char tpl_override[BF] = {};
    printf_fn pf = hprintf;
    print_fn pp = hprint;
    void (*show_ad)() = cmd_show_ad;
    int is_cache_creation = 0;
    // While preparing a line a phrase was translated in: 1 marks the values
    // left for replay, 2 all but one that opens the line.
    int mark_left_values = 0;
    tpl_list* prep_defined = nullptr; // names a define directive set while preparing
    tpl_list* prep_resolved = nullptr; // names whose values the page being prepared puts in
    int prep_opaque = 0;              // files not read here may define names from here on
    int prep_block = 0;               // preparing inside a repeated block: its text is kept as written
    int prep_open = 0;                // conditionals a file being prepared opened and has not closed
    int prep_unbalanced = 0;          // it closed or continued one it did not open
    int prep_unread = 0;              // a file included while preparing could not be read
    int prep_block_level = 0;
    int prep_block_leaks = 0;         // its items may leave a block open (an include, an advert, a nested block)
    int budget = TPL_PAGE_BUDGET;     // what the files of one page may cost
    tpl_read_fn read_file = lib_file_read;
    int cost = 0;                     // of the files the page has shown so far
    int cost_logged = 0;              // its bound was logged for this page
    int prep_cost = 0;                // of the files read while preparing, kept or not
    int prep_base = -1;               // include depth the page being prepared is opened from
    int skip_files = 0;               // replay is inside a put-in file the page's bounds refuse
    int replay_open = 0;              // put-in files the text being replayed has opened
    int files_passed = 0;             // and has passed over where skipped
    int files_in_block = 0;           // and has collected into a block
    int block_full = 0;               // the block being collected outgrew its buffer (logged once)
    std::string dw_pending;           // document.write text not yet written
    // Callbacks.
    tpl_callback_fn cb = nullptr, cb_sub = nullptr, cb_msg = nullptr, cb_ignore = nullptr;
    tpl_callback_fn cbn[8] = {};
    int begin_depth = 0;
    int cur_cb_id[TPL_MAX_BLOCK_DEPTH + 1] = {};
    char location[BF + 40] = {};
};
interp I;

// A new block collection.
void block_restart() {
    I.begin_bf.clear();
    I.block_full = 0;
}

const char* c_fname() { return I.cur_include >= 0 ? I.cur_fname[I.cur_include] : ""; }

// The page's files have used up its budget: no further file is shown (logged once a page).
bool budget_spent() {
    if (I.cost < I.budget) return false;
    if (!I.cost_logged)
        emsg("Too many tpl files in one page (at most %d, fewer when long) in %s\n", I.budget / TPL_FILE_COST,
             cur_location());
    I.cost_logged = 1;
    return true;
}

// Asked many times a segment: the first character turns most away before
// the comparison, and a literal's length is counted when the program is built.
inline bool starts(const char* text, const char* prefix) {
    if (!prefix[0]) return true;
    return text[0] == prefix[0] && strncmp(text, prefix, strlen(prefix)) == 0;
}

// Conditional tables beyond their size: the level still counts, the entry is a scratch one.
int& done_at(int level) {
    static int scratch;
    return level >= 0 && level < TPL_MAX_IF ? I.if_done[level] : (scratch = 0);
}

// Template text kept for replay (while preparing), else output.
void print_raw(const char* text) { tpl_print_raw(text); }

// The text between p and the next two bars, cut to 100 characters; null when no bars follow.
const char* take_arg(const char* p, std::string* out) {
    const char* e = strstr(p, "||");
    if (!e) return nullptr;
    out->assign(p, static_cast<size_t>(e - p) > ARG_MAX ? ARG_MAX : static_cast<size_t>(e - p));
    return e + 2;
}

// "Unable to read (name) (detail)" in the page. The name comes from the
// request (tpl_page, cmd_get_js2, ...): shown as text, and with no line
// break that a desktop client would read as a line of its own.
void unable_to_read(const char* name, const char* detail) {
    std::string n = lib_html_encode(name ? name : "");
    I.pf("Unable to read (%s) (%s)", n.c_str(), lib_html_encode(detail ? detail : ""));
}

void faulty(const char* keyword) { emsg("||%s|| faulty syntax in %s\n", keyword, cur_location()); }

// kw: ifdef, ifndef, ifeq or ifneq, told apart by their third and fourth
// letters (every row of a block asks).
bool cond_true(const char* kw, const char* value, const std::string& text) {
    if (kw[2] == 'd') return value[0] != 0; // ifdef
    if (kw[2] == 'e') return text == value; // ifeq
    if (kw[3] == 'd') return value[0] == 0; // ifndef
    return text != value;                   // ifneq
}

// Keywords that start a new segment; the second list only while text is shown.
bool cut_here(const char* p) {
    // By first letter: a variable's name is mostly turned away at once.
    switch (p[0]) {
    case 'i':
        if (starts(p, "ifdef||") || starts(p, "ifndef||") || starts(p, "ifeq||") || starts(p, "ifneq||")) return true;
        return !I.ifskip && starts(p, "include||");
    case 'e':
        if (starts(p, "else||") || starts(p, "elseifdef||") || starts(p, "elseifndef||") || starts(p, "endif||"))
            return true;
        return !I.ifskip && starts(p, "end");
    case 'b': return !I.ifskip && (starts(p, "begin||") || starts(p, "begin_line||"));
    case 'd': return !I.ifskip && starts(p, "define||");
    case 's': return !I.ifskip && (starts(p, "show_item||") || starts(p, "show_advert||"));
    default: return false;
    }
}

// The arguments of the conditional kw: its name and, for ifeq and ifneq, its
// text; what follows them, null when they are cut short.
const char* conditional_args(const char* kw, const char* args, std::string* name, std::string* text) {
    const char* rest = take_arg(args, name);
    bool two = !strcmp(kw, "ifeq") || !strcmp(kw, "ifneq");
    if (rest && two) rest = take_arg(rest, text);
    return rest;
}

// tpl_get3_at for a name of a kept page or block: a plain name the request
// set is read from its node at once while no define list or help page would
// come before the request's values.
const char* kept_value(const char* name, int bucket, int plain, tpl_list_memo* memo, int* translate, int* html) {
    if (plain && memo && !I.is_cache_creation && !I.local_list2 && !file_is_help())
        if (const char* v = tpl_request_value(name, bucket, memo, html)) {
            if (translate) *translate = 0;
            return v;
        }
    return tpl_get3_at(name, bucket, translate, html, plain, memo);
}

// An opening conditional kw shown (not skipped, within the nesting bound)
// on the value of its name (null when none) and text.
void conditional_decide(const char* kw, const char* value, const std::string& text) {
    if (cond_true(kw, value ? value : "", text)) {
        done_at(I.if_level) = 1;
    } else {
        done_at(I.if_level) = 0;
        dmsg("%s was false\n", kw[3] == 'd' ? "ifdef" : kw); // ifndef as cond_true tells it
        I.ifskip = 1;
    }
    I.if_level++;
}

// The conditional kw on the value of name (its chain and tpl_name_is_plain
// of it given) and text; rest: what follows its arguments.
const char* conditional_enter(const char* kw, const char* name, int bucket, int plain, const std::string& text,
                              const char* rest, tpl_list_memo* memo = nullptr) {
    if (I.ifskip) {
        I.ifskip++;
        I.if_level++;
        return rest;
    }
    if (I.if_level >= TPL_MAX_IF) {
        emsg("To many nested if statements (maximum of %d) in %s\n", TPL_MAX_IF, cur_location());
        I.ifskip = 1;
        I.if_level++;
        return rest;
    }
    // Conditionals are decided per request only (a prepared page keeps them).
    conditional_decide(kw, kept_value(name, bucket, plain, memo, nullptr, nullptr), text);
    return rest;
}

const char* conditional_open(const char* kw, const char* args) {
    std::string name, text;
    const char* rest = conditional_args(kw, args, &name, &text);
    if (!rest) {
        faulty(kw);
        return nullptr;
    }
    return conditional_enter(kw, name.c_str(), str_hash(name.c_str(), TPL_BUCKETS), 0, text, rest);
}

const char* conditional_else(const char* rest) {
    if (I.ifskip) {
        if (I.ifskip == 1 && I.if_level > 0) {
            if (!done_at(I.if_level - 1)) I.ifskip = 0;
            done_at(I.if_level - 1) = 1;
        }
        return rest;
    }
    if (I.if_level <= 0) {
        emsg("||else|| no matching if in %s\n", cur_location());
        return nullptr;
    }
    I.ifskip = 1; // the branch before it was shown
    return rest;
}

const char* conditional_elseif(const char* kw, const char* args) {
    bool def = !strcmp(kw, "elseifdef");
    if (I.ifskip) {
        if (I.ifskip != 1 || I.if_level <= 0) {
            return args;
        }
        std::string name;
        const char* rest = take_arg(args, &name);
        if (!rest) {
            faulty(kw);
            return nullptr;
        }
        int level = I.if_level - 1;
        if (!done_at(level)) {
            const char* value = tpl_get(name.c_str());
            if (def ? value[0] != 0 : value[0] == 0) {
                done_at(level) = 1;
                I.ifskip = 0;
            }
        }
        return rest;
    }
    if (I.if_level <= 0) {
        emsg("||%s|| no matching if in %s\n", kw, cur_location());
        return nullptr;
    }
    std::string name;
    const char* rest = take_arg(args, &name);
    if (!rest) {
        faulty(kw);
        return nullptr;
    }
    I.ifskip = 1; // an earlier branch was shown
    return rest;
}

// The conditional keyword a directive segment begins with ("ifdef" ..
// "endif"), null when none; *args: the text after it.
const char* conditional_keyword(const char* seg, const char** args) {
    const char* kw = seg + 2;
    for (const char* k : {"ifdef", "ifndef", "ifeq", "ifneq", "else", "elseifdef", "elseifndef", "endif"}) {
        const size_t n = strlen(k);
        if (starts(kw, k) && kw[n] == '|' && kw[n + 1] == '|') {
            *args = kw + n + 2;
            return k;
        }
    }
    return nullptr;
}

bool opens(const char* kw) { return kw[0] == 'i'; } // ifdef, ifndef, ifeq, ifneq

const char* conditional_endif(const char* rest);

// The conditional directive kw with the text after its keyword.
// kw is one of conditional_keyword's: else, elseifdef, elseifndef and endif
// are told apart by their second and fifth letters.
const char* conditional(const char* kw, const char* args) {
    if (opens(kw)) return conditional_open(kw, args);
    if (kw[1] == 'n') return conditional_endif(args);
    if (!kw[4]) return conditional_else(args);
    return conditional_elseif(kw, args);
}

const char* conditional_endif(const char* rest) {
    if (I.ifskip) {
        I.ifskip--;
        if (I.if_level > 0) I.if_level--;
        return rest;
    }
    if (I.if_level <= 0) {
        emsg("||endif|| - no matching if in %s\n", cur_location());
        return nullptr;
    }
    I.if_level--;
    return rest;
}

void prep_note_define(const char* args) {
    const char* ne = args[0] ? strstr(args + 1, "||") : nullptr;
    if (!ne) return;
    if (!I.prep_defined) I.prep_defined = tpl_list_new();
    tpl_list_set(I.prep_defined, std::string(args, std::min<size_t>(ne - args, ARG_MAX)).c_str(), "");
}

// What follows may be collected at replay by a block that no end seen here
// closes (a file not read here may leave any number open): it is kept as
// written, so that the block takes it in as it reads.
void prep_blocks_unknown() {
    I.prep_block = 1;
    I.prep_block_level = UNKNOWN_BLOCKS;
}

// Text kept as written while preparing: the names it may define are known
// only at replay, and so are those of the files it may include. A block it
// may begin takes in what follows: kept as written too, up to as many ends
// as it may begin blocks; after an include or an advert, up to none.
void prep_note_raw(const char* text) {
    for (const char* p = strstr(text, "||define||"); p; p = strstr(p + 2, "||define||")) prep_note_define(p + 10);
    if (strstr(text, "||include||") || strstr(text, "||show_advert||")) {
        I.prep_opaque = 1;
        prep_blocks_unknown();
        return;
    }
    int begins = 0;
    for (const char* p = strstr(text, "||begin_line||"); p; p = strstr(p + 2, "||begin_line||")) begins++;
    if (!begins) return;
    if (!I.prep_block) I.prep_block_leaks = 0;
    if (I.prep_block || begins > 1) I.prep_block_leaks = 1;
    if (I.prep_block_level < UNKNOWN_BLOCKS) I.prep_block_level += I.prep_block ? begins : begins - 1;
    I.prep_block = 1;
}

const char* do_define(const char* seg, const char* args) {
    // Name and value each end at the first two bars after their first character.
    const char* ne = args[0] ? strstr(args + 1, "||") : nullptr;
    const char* vs = ne ? ne + 2 : nullptr;
    const char* ve = vs && vs[0] ? strstr(vs + 1, "||") : nullptr;
    if (!ve) {
        emsg("||define|| faulty syntax in %s\n", cur_location());
        return nullptr;
    }
    const char* rest = ve + 2;
    if (I.is_cache_creation) {
        print_raw(std::string(seg, rest).c_str()); // carried out at replay
        prep_note_define(args); // from here on the name's value is known only at replay
    } else {
        std::string name(args, std::min<size_t>(ne - args, ARG_MAX));
        std::string value(vs, std::min<size_t>(ve - vs, ARG_MAX));
        dmsg("define(%s)=(%s)\n", name.c_str(), value.c_str());
        if (!I.local_list2) {
            dmsg("creating local_list2\n");
            I.local_list2 = tpl_list_new();
        }
        dmsg("setting local_list2\n");
        // The template's own text: placed as written.
        tpl_list_set(I.local_list2, name.c_str(), value.c_str());
    }
    return rest;
}

// An end_ directive: the text after it when a block callback took it, else null.
const char* do_end_block(const char* after_end) {
    char* saved = I.active_begin_bf;
    std::shared_ptr<tpl_replay_form> saved_form = std::move(I.active_form);
    I.active_begin_bf = d_strdup(I.begin_bf.c_str());
    I.active_form = nullptr;
    block_restart();
    int n = tpl_check_callback(after_end);
    d_free(I.active_begin_bf);
    I.active_begin_bf = saved;
    I.active_form = std::move(saved_form);
    return n > 0 ? after_end + n : nullptr;
}

void append_block(const char* seg) {
    if (I.begin_bf.size() + strlen(seg) > BLOCK_MAX) {
        if (!I.block_full) emsg("Repeated block too long (maximum of %d characters) in %s\n", BLOCK_MAX, cur_location());
        I.block_full = 1;
        return;
    }
    I.begin_bf += seg;
}

} // namespace

// ---- Output ----

void tpl_set_print_fn(printf_fn pf, print_fn p) {
    I.pf = pf ? pf : hprintf;
    I.pp = p ? p : hprint;
}

void tpl_reset_print_fn() { tpl_set_print_fn(hprintf, hprint); }

void tpl_get_print_fn(printf_fn* pf, print_fn* p) {
    if (pf) *pf = I.pf;
    if (p) *p = I.pp;
}

namespace {

void dw_write(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += DW_CHUNK) {
        std::string piece = text.substr(at, DW_CHUNK);
        char bf[BF];
        nsprintf(bf, 4998, "document.write(\"%s\");\n", make_c_string2(piece.c_str()));
        I.pp(bf);
    }
}

// Written per line (and when the mode ends), so that the statements do not
// depend on how the text reached the printer.
void dw_flush() {
    if (I.dw_pending.empty()) return;
    std::string t;
    t.swap(I.dw_pending);
    dw_write(t);
}

} // namespace

void tpl_flush_output() { dw_flush(); }

namespace {

std::string literal_escape(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '|') r += {ESC, 'p'};
        else if (c == '$') r += {ESC, 'd'};
        else if (c == ESC) r += {ESC, 'e'};
        else if (c != BREAK && c != PIECE_END) r += c;
    }
    return r;
}

std::string literal_unescape(const std::string& t) {
    if (t.find(ESC) == std::string::npos) return t;
    std::string r;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != ESC || i + 1 >= t.size()) {
            r += t[i];
            continue;
        }
        char c = t[++i];
        if (c != VALUE_LEFT) r += c == 'p' ? '|' : c == 'd' ? '$' : ESC;
    }
    return r;
}


} // namespace

void tpl_print_raw(const char* text) {
    if (!text || !text[0]) return;
    if (I.is_cache_creation) {
        std::string t = text;
        t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == BREAK || c == PIECE_END; }), t.end());
        if (!t.empty()) I.pp(t.c_str());
        return;
    }
    tpl_call_print_fn_real(text);
}

void tpl_call_print_fn_real(const char* text) {
    if (!text || !text[0]) return;
    if (I.is_cache_creation) {
        std::string t = literal_escape(text);
        if (!t.empty()) I.pp(t.c_str());
        return;
    }
    if (I.document_writeln) {
        I.dw_pending += text;
        size_t lf = I.dw_pending.rfind('\n');
        if (lf != std::string::npos) {
            std::string rest = I.dw_pending.substr(lf + 1);
            I.dw_pending.resize(lf + 1);
            dw_flush();
            I.dw_pending = rest;
        }
        return;
    }
    I.pp(text);
}

namespace {
// tpl_call_print_fn_real of a text whose length is known: straight into the
// reply buffer when output goes there, as most of a page's pieces do.
bool print_direct() { return I.pp == hprint && !I.is_cache_creation && !I.document_writeln; }
void print_known(const char* text, size_t n) {
    if (print_direct()) hprint_n(text, static_cast<int64_t>(n));
    else tpl_call_print_fn_real(text);
}

// Rows repeat a value that needs encoding (a group's link on every hit in
// it): the last one's encoding is kept.
const std::string& textarea_encoded(const char* v) {
    static std::string from, to;
    if (from != v) {
        to = lib_textarea_encode(v);
        from = v;
    }
    return to;
}
} // namespace

void tpl_call_print_fn(const char* text, int translate) {
    if (translate) tpl_translate_and_call(text, tpl_call_print_fn_real);
    else tpl_call_print_fn_real(text);
}

void tpl_set_document_writeln(int on) {
    if (!on) dw_flush();
    I.document_writeln = on ? 1 : 0;
}

// ---- Phrases and variables ----

void tpl_translate_and_call(const char* text, void (*fn)(const char*)) {
    if (!text || !fn) return;
    if (!strstr(text, "$$")) {
        fn(text);
        return;
    }
    // The whole line translated first, then handed on at once: a value's
    // bars or a script's " || " may run across a phrase's edge, and were
    // judged on the pieces apart.
    std::string line, piece;
    for (const char* p = text; *p;) {
        const char* open = strstr(p, "$$");
        const char* close = open ? strstr(open + 2, "$$") : nullptr;
        if (!close) {
            line += p;
            break;
        }
        line.append(p, open);
        piece.assign(open + 2, close);
        const char* t = file_is_help()             ? lang_get_help(piece.c_str())
                        : file_is_halvex_client()  ? lang_get_tplhx(piece.c_str())
                                                   : lang_get_tpl(piece.c_str());
        if (t) line += t;
        p = close + 2;
    }
    fn(line.c_str());
}

void tpl_translate_and_replace_vars(const char* text) {
    if (I.is_cache_creation && text && strstr(text, "$$")) {
        // Values a phrase may have made or joined are left for replay marked
        // as values: read as written there, "||begin_line||" would be a
        // keyword. A name that opens the line as written stays as it is: it
        // may be a directive kept for replay ("||show_item||").
        const char* close = starts(text, "||") ? strstr(text + 2, "||") : nullptr;
        bool first_as_written = close && !memmem(text + 2, static_cast<size_t>(close - text - 2), "$$", 2);
        I.mark_left_values = first_as_written ? 2 : 1;
    }
    tpl_translate_and_call(text, tpl_replace_vars);
    I.mark_left_values = 0;
}


namespace {
// A literal part of the text, [b, e): printed as it reads. The printer
// never comes back here, so one buffer serves every call.
void print_literal(const char* b, const char* e) {
    static std::string t;
    t.clear();
    for (const char* p = b; p < e;) {
        const char* esc = static_cast<const char*>(memchr(p, ESC, static_cast<size_t>(e - p)));
        if (!esc || esc + 1 >= e) {
            t.append(p, e);
            break;
        }
        t.append(p, esc);
        char c = esc[1];
        if (c != VALUE_LEFT) t += c == 'p' ? '|' : c == 'd' ? '$' : ESC;
        p = esc + 2;
    }
    tpl_call_print_fn_real(t.c_str());
}
} // namespace

std::string tpl_literal_text(const char* prepared) {
    // File marks dropped, then escapes undone.
    std::string t;
    for (const char* p = prepared ? prepared : ""; *p;) {
        if (p[0] == ESC && p[1] == FILE_CLOSE) {
            p += 2;
        } else if (p[0] == ESC && p[1] == FILE_OPEN) {
            const char* e = strchr(p + 2, ESC);
            p = e ? e + 1 : p + strlen(p);
        } else {
            t += *p++;
        }
    }
    return literal_unescape(t);
}

namespace {

// The references of a text, in order: literal(b, e) for text printed as it
// reads, reference(open, close) for ||name|| from its opening bars to its
// closing ones. Where the text is cut depends on the text alone, so a
// prepared text can be walked once and its pieces kept.
template <class Literal, class Reference>
void vars_walk(const char* text, Literal&& literal, Reference&& reference) {
    const char* p = text;
    while (*p) {
        const char* open = strstr(p, "||");
        if (!open) break;
        if (open > text && open[-1] == ' ' && open[2] == ' ') {
            literal(p, open + 2); // a script's " || "
            p = open + 2;
            continue;
        }
        if (open > p) literal(p, open);
        const char* close = strstr(open + 2, "||");
        if (!close) {
            literal(open, open + strlen(open));
            return;
        }
        reference(open, close);
        p = close + 2;
    }
    if (*p) literal(p, p + strlen(p));
}

// The name of the reference [open, close + 2) into name (BF bytes), cut as a
// lookup takes it (one the cache left for replay marked, unescaped). Every
// value a page shows passes here: a plain name is copied without a string.
const char* reference_name(const char* open, const char* close, char* name) {
    const size_t n = std::min<size_t>(close - open - 2, BF - 1);
    if (!memchr(open + 2, ESC, n)) {
        memcpy(name, open + 2, n);
        name[n] = 0;
        return name;
    }
    const std::string plain = literal_unescape(std::string(open + 2, n)); // never longer
    memcpy(name, plain.c_str(), plain.size() + 1);
    return name;
}

// The value v of the reference [open, close + 2) to name printed. marked:
// while preparing, left for replay as a value whatever its name reads as there.
void print_value(const char* open, const char* close, const char* name, const char* v, int translate, int html,
                 bool marked) {
    if (!v && !I.is_cache_creation) {
        print_raw(std::string(open, close + 2).c_str());
    } else if (!v) {
        // Left for replay. A marked one is escaped too: read as written, its
        // name may be a keyword or be cut at one ("|||end||"), and dollars a
        // phrase brought would be translated again.
        if (marked) print_raw((std::string("||") + ESC + VALUE_LEFT + literal_escape(name) + "||").c_str());
        else print_raw(std::string(open, close + 2).c_str());
        // Cut after it: at replay its bars must not join the text that
        // follows into a keyword ("||" "end..."), which was never one.
        const char mark[2] = {BREAK, 0};
        I.pp(mark);
    } else if (file_is_halvex_client()) {
        // Room for every character escaped, as far as the bound: a buffer
        // of the bound's size, zeroed for every value, cost more than the
        // reply it was for.
        const size_t n = strnlen(v, LINE_VALUE_BF);
        const int room = n < (LINE_VALUE_BF - 3) / 2 ? static_cast<int>(2 * n + 3) : LINE_VALUE_BF;
        std::string bf(static_cast<size_t>(room), '\0');
        lib_line_encode(v, -1, bf.data(), room);
        tpl_call_print_fn(bf.c_str(), translate);
    } else if (const size_t n = strnlen(v, VALUE_MAX); n < VALUE_MAX) {
        // Outside text never reaches a page as markup.
        const bool as_is = html || lib_textarea_plain(v);
        if (as_is && !translate) print_known(v, n);
        else tpl_call_print_fn(as_is ? v : textarea_encoded(v).c_str(), translate);
    } else {
        std::string value(v, VALUE_MAX);
        if (!html) value = lib_textarea_encode(value.c_str());
        tpl_call_print_fn(value.c_str(), translate);
    }
}

// The value of the reference [open, close + 2) printed; marked as for print_value.
void print_reference(const char* open, const char* close, bool marked = false) {
    // The lookup may show text of its own (a computed value): the name has a buffer per depth.
    char name[BF];
    reference_name(open, close, name);
    int translate = 0, html = 0;
    const char* v = tpl_get3(name, &translate, &html);
    print_value(open, close, name, v, translate, html, marked);
}

} // namespace

void tpl_replace_vars(const char* text) {
    if (!text) return;
    const int marking = I.mark_left_values; // for this line, not for what its values show
    I.mark_left_values = 0;
    vars_walk(
        text, [](const char* b, const char* e) { print_literal(b, e); },
        [&](const char* open, const char* close) {
            print_reference(open, close, marking == 1 || (marking == 2 && open > text));
        });
}

const char* tpl_get_alt(const char* name) { return tpl_get2(name, nullptr); }

const char* cur_location() {
    nsprintf(I.location, sizeof I.location - 1, "%s line %d", c_fname(), I.c_line);
    return I.location;
}

const char* tpl_cur_fname() { return c_fname(); }

int tpl_is_showing() { return I.cur_include >= 0; }

const tpl_list* tpl_local_list() { return I.local_list2; }

int tpl_is_cache_creation() { return I.is_cache_creation; }

int tpl_page_cost() { return I.cost; }

void tpl_set_page_cost(int n) { I.cost = n; }

void tpl_set_page_budget(int budget) { I.budget = budget > 0 ? budget : TPL_PAGE_BUDGET; }

void tpl_set_file_reader(tpl_read_fn read) { I.read_file = read ? read : lib_file_read; }

void tpl_set_cache_creation(int on) {
    // A page prepared while another is shown (a show_advert page, an
    // include kept for replay) is made as if it stood alone.
    static int saved_writeln;
    static std::string saved_pending;
    if (on && !I.is_cache_creation) {
        saved_writeln = I.document_writeln;
        saved_pending.swap(I.dw_pending);
        I.document_writeln = 0;
    } else if (!on && I.is_cache_creation) {
        I.document_writeln = saved_writeln;
        I.dw_pending.swap(saved_pending);
        saved_pending.clear();
    }
    I.is_cache_creation = on ? 1 : 0;
    I.prep_base = I.cur_include;
    I.prep_cost = 0;
    I.prep_opaque = 0;
    I.prep_open = I.prep_unbalanced = I.prep_unread = 0;
    tpl_list_free(I.prep_defined);
    I.prep_defined = nullptr;
    if (on) {
        tpl_list_free(I.prep_resolved);
        I.prep_resolved = nullptr;
    }
}

int tpl_prep_defined(const char* name) { return I.prep_defined && tpl_list_get(I.prep_defined, name); }

int tpl_prep_opaque() { return I.is_cache_creation && I.prep_opaque; }

void tpl_prep_resolved(const char* name) {
    if (!I.is_cache_creation || !name) return;
    if (!I.prep_resolved) I.prep_resolved = tpl_list_new2(1000);
    tpl_list_set(I.prep_resolved, name, "");
}

tpl_list* tpl_take_prep_resolved() {
    tpl_list* l = I.prep_resolved;
    I.prep_resolved = nullptr;
    return l;
}

void tpl_set_show_ad_callback(void (*fn)()) { I.show_ad = fn; }

// ---- Lines and segments ----

namespace {
void replay_file_close();
} // namespace

namespace {

// The files a replayed text opens end with it (a block cut short may lose
// their closing marks): the counts of the text around it are kept aside
// while it is replayed.
class replay_scope {
public:
    replay_scope()
        : opened_(I.replay_open), skipping_(I.skip_files), passed_(I.files_passed), collected_(I.files_in_block) {
        I.replay_open = I.skip_files = I.files_passed = I.files_in_block = 0;
    }
    ~replay_scope() {
        I.skip_files = I.files_passed = I.files_in_block = 0;
        while (I.replay_open > 0) replay_file_close();
        I.replay_open = opened_;
        I.skip_files = skipping_;
        I.files_passed = passed_;
        I.files_in_block = collected_;
    }
    replay_scope(const replay_scope&) = delete;
    replay_scope& operator=(const replay_scope&) = delete;

private:
    int opened_, skipping_, passed_, collected_;
};

void show_each_line(const char* text, int comment, int replay) {
    bool first = true;
    std::string line;
    for (const char* p = text; *p;) {
        // Replayed text keeps the lines of the file as it was read, however
        // long its values made them.
        size_t len = replay ? strcspn(p, "\n\x06") : strcspn(p, "\n");
        bool piece_end = replay && p[len] == PIECE_END;
        if (p[len] == '\n') len++;
        if (!replay && len > SEG_MAX) len = SEG_MAX;
        line.assign(p, len);
        if (!line.empty() && line.back() == '\n') I.c_line++;
        tpl_show_line(line.c_str(), first ? comment : 1, replay);
        first = false;
        p += len + piece_end;
    }
}

} // namespace

void tpl_show_lines(const char* text, int comment, int replay) {
    if (!text) return;
    if (!replay) return show_each_line(text, comment, 0);
    replay_scope scope;
    show_each_line(text, comment, 1);
}

// A prepared text cut into the lines tpl_show_lines hands the interpreter,
// once. A line is cut into the same segments whatever the state when none
// of its keywords is cut only while text is shown (the conditionals are cut
// in both): its segments are kept, plain text with its output ready and
// text with references walked into its pieces, so that replay takes them
// without cutting or scanning the line again. What follows a directive in
// its segment is cut the same way when replay first comes to it.
struct tpl_replay_op {
    const char* text;   // literal: what it prints; else null
    size_t open, close; // reference: its bars in the segment,
    const char* name;   // its name as a lookup takes it,
    int bucket;         // the name's chain in the value lists,
    int plain;          // tpl_name_is_plain of it
    mutable tpl_list_memo memo; // and its memo
    size_t len = 0;     // literal: the length of text
    mutable tpl_list_memo std_memo = {}; // reference: its memo for the standard values
};
struct tpl_replay_piece {
    const char* text;   // a segment as tpl_show_line hands it on
    size_t text_len;    // and its length
    const char* out;    // plain text: what it prints; else null
    size_t out_len = 0; // and its length
    int op_first = 0;   // text with references: its ops;
    int op_count = -1;  // -1: a directive or other text, handed to the interpreter
    std::vector<std::pair<size_t, int>> rests; // where a directive's rest began, its line in rests
    // A conditional directive, read once: its keyword (else null), where the
    // text after it begins; an opening one's arguments, where they end, and
    // its name's chain, tpl_name_is_plain and memo.
    const char* cond = nullptr;
    size_t cond_args = 0;
    std::string cond_name, cond_text;
    size_t cond_rest = 0;
    int cond_bucket = 0, cond_plain = 0;
    mutable tpl_list_memo cond_memo;
};
struct tpl_replay_line {
    const char* text; // as tpl_show_line gets it
    bool newline;     // it ends a line of the file
    int first, count; // its segments; count < 0: cut at replay
};
// Lines of a form that hold only text, values and conditionals (a block's
// whole row, mostly) are also kept as a run of these, the rests after their
// conditionals put in where they follow and literals that meet joined:
// replay goes through them without lines, pieces or rests.
struct tpl_flat_op {
    enum kind_t : char { LIT, REF, COND } kind;
    int lines = 0;              // lines of the form begun before it
    const char* text = nullptr; // LIT: what it prints; REF: its segment's text
    size_t len = 0;             // LIT: the length of text
    int first = 0, count = 0;   // LIT: the literals it joins (flat_parts); REF: its op
    int piece = 0;              // COND: its piece
    const char* rest = nullptr; // COND: the text its conditional hands on, whose ops follow
    size_t skip = 0;            // COND: the op after them
};
// Deques: pieces and lines are added while replay holds on to others.
struct tpl_replay_form {
    std::vector<tpl_replay_line> lines;
    std::deque<tpl_replay_piece> pieces;
    std::deque<tpl_replay_line> rests;
    std::vector<tpl_replay_op> ops;
    std::deque<std::string> texts; // own copies (a deque keeps them in place)
    // Its lines in turn: runs of flat ops, or of lines replayed as they are.
    struct run {
        size_t first_line, end_line;
        bool flat;
        size_t op_first = 0, op_end = 0;
        int lines_after = 0; // lines begun after its last op
    };
    bool runs_made = false; // at its first replay
    std::vector<run> runs;
    std::vector<tpl_flat_op> flat;
    std::vector<std::pair<const char*, size_t>> flat_parts; // the literals as the pieces print them
};

void tpl_replay_form_free(tpl_replay_form* f) { delete f; }

namespace {

const char* next_cut(const char* text);
const char* part_line(const char* seg);

// A segment the interpreter may take for a directive (a keyword after its
// first bars, or the start of one): never walked ahead of time.
bool may_be_directive(const char* seg) {
    if (seg[0] != '|' || seg[1] != '|') return false;
    const char* kw = seg + 2;
    for (const char* k : {"if", "else", "end", "begin_line", "define", "include", "show_item", "command_prepare_groups",
                          "show_advert"})
        if (starts(kw, k)) return true;
    return false;
}

void add_piece(tpl_replay_form* f, const std::string& seg) {
    tpl_replay_piece piece;
    piece.text = f->texts.emplace_back(seg).c_str();
    piece.text_len = seg.size();
    piece.out = nullptr;
    bool mark = seg[0] == ESC && (seg[1] == FILE_OPEN || seg[1] == FILE_CLOSE);
    bool phrase = seg.find("$$") != std::string::npos;
    if (!mark && !phrase && seg.find("||") == std::string::npos) {
        piece.out = f->texts.emplace_back(literal_unescape(seg)).c_str();
        piece.out_len = strlen(piece.out);
    } else if (!mark && !phrase && !may_be_directive(piece.text)) {
        piece.op_first = static_cast<int>(f->ops.size());
        const char* base = piece.text;
        vars_walk(
            base,
            [&](const char* b, const char* e) {
                const char* text = f->texts.emplace_back(literal_unescape(std::string(b, e))).c_str();
                f->ops.push_back({text, 0, 0, nullptr, -1, 0, {}, strlen(text)});
            },
            [&](const char* open, const char* close) {
                char bf[BF];
                const char* name = f->texts.emplace_back(reference_name(open, close, bf)).c_str();
                f->ops.push_back({nullptr, static_cast<size_t>(open - base), static_cast<size_t>(close - base), name,
                                  str_hash(name, TPL_BUCKETS), tpl_name_is_plain(name), {}, 0});
            });
        piece.op_count = static_cast<int>(f->ops.size()) - piece.op_first;
    } else if (const char* args = nullptr; !mark && seg[0] == '|' && seg[1] == '|' &&
                                           (piece.cond = conditional_keyword(piece.text, &args))) {
        piece.cond_args = static_cast<size_t>(args - piece.text);
        if (opens(piece.cond)) {
            const char* rest = conditional_args(piece.cond, args, &piece.cond_name, &piece.cond_text);
            if (!rest) piece.cond = nullptr; // faulty: told as it is met
            piece.cond_rest = rest ? static_cast<size_t>(rest - piece.text) : 0;
            piece.cond_bucket = str_hash(piece.cond_name.c_str(), TPL_BUCKETS);
            piece.cond_plain = tpl_name_is_plain(piece.cond_name.c_str());
        }
    }
    f->pieces.push_back(std::move(piece));
}

// A piece's conditional at replay, as part_line takes it where text is shown.
const char* replay_conditional(const tpl_replay_piece& p) {
    if (!opens(p.cond)) return conditional(p.cond, p.text + p.cond_args);
    return conditional_enter(p.cond, p.cond_name.c_str(), p.cond_bucket, p.cond_plain, p.cond_text,
                             p.text + p.cond_rest, &p.cond_memo);
}

// The line's segments into f as tpl_show_line cuts it; false when where it
// is cut depends on whether text is being shown.
bool cut_once(tpl_replay_form* f, const std::string& line, tpl_replay_line* l) {
    const int skip = I.ifskip;
    bool same = true;
    for (size_t at = line.find("||"); same && at != std::string::npos; at = line.find("||", at + 1)) {
        I.ifskip = 0;
        bool shown = cut_here(line.c_str() + at + 2);
        I.ifskip = 1;
        same = shown == cut_here(line.c_str() + at + 2);
    }
    I.ifskip = 0;
    l->first = static_cast<int>(f->pieces.size());
    for (const char* at = line.c_str(); same && *at;) {
        if (*at == BREAK) {
            at++;
            continue;
        }
        const char* cut = next_cut(at);
        std::string seg(at, cut ? static_cast<size_t>(cut - at) : strlen(at));
        at += seg.size();
        add_piece(f, seg);
    }
    I.ifskip = skip;
    l->count = static_cast<int>(f->pieces.size()) - l->first;
    return same;
}

// A line of f, or none when it is cut at replay.
tpl_replay_line cut_line(tpl_replay_form* f, const std::string& line, bool newline) {
    tpl_replay_line l{f->texts.emplace_back(line).c_str(), newline, 0, -1};
    size_t kept = f->pieces.size();
    if (!cut_once(f, line, &l)) {
        f->pieces.resize(kept);
        l.count = -1;
    }
    return l;
}

tpl_replay_form* replay_form_of(const char* text) {
    auto* f = new tpl_replay_form;
    for (const char* p = text; *p;) {
        size_t len = strcspn(p, "\n\x06");
        bool piece_end = p[len] == PIECE_END;
        if (p[len] == '\n') len++;
        std::string line(p, len);
        p += len + piece_end;
        if (line.empty()) continue; // shows nothing
        f->lines.push_back(cut_line(f, line, line.back() == '\n'));
    }
    return f;
}

void replay_pieces(tpl_replay_form* f, int first, int count);

// The rest of piece i from rest (inside its text) as a line of f, cut once.
tpl_replay_line rest_line(tpl_replay_form* f, int i, const char* rest) {
    tpl_replay_piece& piece = f->pieces[static_cast<size_t>(i)];
    const size_t at = static_cast<size_t>(rest - piece.text);
    int line = -1;
    for (const auto& r : piece.rests)
        if (r.first == at) line = r.second;
    if (line < 0) {
        f->rests.push_back(cut_line(f, rest, false));
        line = static_cast<int>(f->rests.size()) - 1;
        piece.rests.push_back({at, line});
    }
    return f->rests[static_cast<size_t>(line)];
}

// tpl_show_line(rest, 1, 1) for the rest of piece i after its directive.
void replay_rest(tpl_replay_form* f, int i, const char* rest) {
    const tpl_replay_piece& piece = f->pieces[static_cast<size_t>(i)];
    if (rest < piece.text || rest > piece.text + piece.text_len) return tpl_show_line(rest, 1, 1);
    const tpl_replay_line l = rest_line(f, i, rest);
    if (l.count < 0) tpl_show_line(l.text, 1, 1);
    else replay_pieces(f, l.first, l.count);
}

// The request's values may go straight into the reply: output goes there
// and no define or help value comes before them. Lookups beyond the
// request's values may change it (document_writeln_begin): asked again after one.
bool values_direct() {
    return print_direct() && !I.local_list2 && !file_is_help() && !file_is_halvex_client();
}

// The node the request set for the name, its memo read in place while it
// holds; l: tpl_request_values() as it stands.
tpl_node* request_node(const tpl_list* l, const char* name, int bucket, tpl_list_memo& memo) {
    if (!l || memo.list != l || memo.epoch != l->epoch) return tpl_request_node(name, bucket, &memo);
    return memo.node;
}

const char* request_value(const tpl_list* l, const char* name, int bucket, tpl_list_memo& memo, int* html) {
    const tpl_node* p = request_node(l, name, bucket, memo);
    if (!p) return nullptr;
    *html = p->extra != nullptr;
    return p->value;
}

// How print_value would place a plain name's request or standard value
// while values_direct() holds: as it is, encoded (outside text with
// characters to replace), or only through it (none: null).
struct placing {
    const char* v = nullptr;
    size_t n = 0;
    bool encode = false;
};

// p's placing, what it needs found at its first placing after it was set.
placing node_placing(tpl_node* p, bool html) {
    if (p->placed_len < 0) p->placed_len = static_cast<int32_t>(strnlen(p->value, VALUE_MAX));
    if (p->placed_len >= VALUE_MAX) return {};
    if (!html && p->plain < 0) p->plain = lib_textarea_plain(p->value);
    return {p->value, static_cast<size_t>(p->placed_len), !html && !p->plain};
}

// The value the request set for op's name, else the standard one.
inline placing placed(const tpl_list* l, const tpl_replay_op& op) {
    if (tpl_node* p = request_node(l, op.name, op.bucket, op.memo)) return node_placing(p, p->extra != nullptr);
    if (tpl_node* p = tpl_standard_node(op.name, op.bucket, &op.std_memo)) return node_placing(p, true);
    return {};
}

// A reference op of the segment seg printed, as the interpreter would.
void print_op_value(const tpl_replay_op& op, const char* seg) {
    int translate = 0, html = 0;
    const char* v = kept_value(op.name, op.bucket, op.plain, &op.memo, &translate, &html);
    print_value(seg + op.open, seg + op.close, op.name, v, translate, html, false);
}

// memcpy of n > 0 bytes: the literals and values of a row are mostly a
// few bytes each, copied here without a call.
inline void copy_short(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + n - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else {
        memcpy(to, from, n);
    }
}

// hprint_n into the room after the reply's text, taken once for many texts.
class reply_span {
public:
    void open() { at_ = hprint_space(&room_); }
    void put(const char* text, size_t n) {
        if (!n) return; // as hprint_n; the room may be no buffer yet
        if (static_cast<int64_t>(n) <= room_ - used_) {
            copy_short(at_ + used_, text, n);
            used_ += static_cast<int64_t>(n);
            return;
        }
        close();
        hprint_n(text, static_cast<int64_t>(n));
        open();
    }
    // What lib_textarea_encode makes of text.
    void put_encoded(const char* text) {
        const std::string& encoded = textarea_encoded(text);
        put(encoded.data(), encoded.size());
    }
    // Before anything else prints.
    void close() {
        hprint_wrote(used_);
        at_ = nullptr;
        room_ = used_ = 0;
    }

private:
    char* at_ = nullptr;
    int64_t room_ = 0, used_ = 0;
};

// The segments of a line as tpl_show_line hands them to the interpreter.
void replay_pieces(tpl_replay_form* f, int first, int count) {
    for (int i = first; i < first + count; i++) {
        const tpl_replay_piece& seg = f->pieces[static_cast<size_t>(i)];
        if (!seg.out && seg.op_count < 0) {
            const bool read = seg.cond && !I.is_cache_creation && !I.skip_files && !I.in_begin;
            const char* rest = read ? replay_conditional(seg) : part_line(seg.text);
            if (rest && *rest) replay_rest(f, i, rest);
        } else if (I.skip_files) {
        } else if (I.in_begin) {
            append_block(seg.text);
        } else if (I.ifskip) {
        } else if (seg.out) {
            print_known(seg.out, seg.out_len);
        } else {
            bool direct = values_direct();
            for (int k = seg.op_first; k < seg.op_first + seg.op_count; k++) {
                const tpl_replay_op& op = f->ops[static_cast<size_t>(k)];
                placing v;
                if (op.text) {
                    print_known(op.text, op.len);
                } else if (direct && op.plain && (v = placed(tpl_request_values(), op)).v && !v.encode) {
                    hprint_n(v.v, static_cast<int64_t>(v.n));
                } else {
                    print_op_value(op, seg.text);
                    direct = values_direct();
                }
            }
        }
    }
}

// Builds f->flat from the form's pieces as replay would go through them.
struct flat_maker {
    tpl_replay_form* f;
    int lines = 0;     // begun since the last op
    size_t sealed = 0; // ops before it are not joined to: a conditional may skip to here

    tpl_flat_op& add(tpl_flat_op::kind_t kind) {
        tpl_flat_op& op = f->flat.emplace_back();
        op.kind = kind;
        op.lines = lines;
        lines = 0;
        return op;
    }
    void literal(const char* text, size_t len) {
        if (!len) return;
        if (f->flat.size() > sealed && f->flat.back().kind == tpl_flat_op::LIT) {
            // Printing reads no line number: the lines between go before both.
            f->flat.back().count++;
            f->flat.back().lines += lines;
            lines = 0;
        } else {
            tpl_flat_op& op = add(tpl_flat_op::LIT);
            op.first = static_cast<int>(f->flat_parts.size());
            op.count = 1;
        }
        f->flat_parts.emplace_back(text, len);
    }
    // False when a piece is neither text, values nor a conditional that
    // hands on a rest known here.
    bool pieces(int first, int count) {
        for (int i = first; i < first + count; i++) {
            const tpl_replay_piece& p = f->pieces[static_cast<size_t>(i)];
            if (p.out) {
                literal(p.out, p.out_len);
            } else if (p.op_count >= 0) {
                for (int k = p.op_first; k < p.op_first + p.op_count; k++) {
                    const tpl_replay_op& op = f->ops[static_cast<size_t>(k)];
                    if (op.text) {
                        literal(op.text, op.len);
                    } else {
                        tpl_flat_op& ref = add(tpl_flat_op::REF);
                        ref.text = p.text;
                        ref.first = k;
                    }
                }
            } else if (!p.cond || (p.cond[0] == 'e' && p.cond[4] == 'i')) {
                return false; // another directive, or an elseif: what follows it depends on the state
            } else {
                const char* rest = p.text + (opens(p.cond) ? p.cond_rest : p.cond_args);
                const size_t at = f->flat.size();
                add(tpl_flat_op::COND).piece = i;
                f->flat[at].rest = rest;
                if (*rest) {
                    const tpl_replay_line l = rest_line(f, i, rest);
                    if (l.count < 0 || !pieces(l.first, l.count)) return false;
                }
                f->flat[at].skip = f->flat.size();
                sealed = f->flat.size();
            }
        }
        return true;
    }
};

// f->runs made at the first replay: each line flat when it can be, joined
// to the flat lines before it.
void make_runs(tpl_replay_form* f) {
    flat_maker m{f};
    for (size_t n = 0; n < f->lines.size(); n++) {
        const tpl_replay_line l = f->lines[n];
        const size_t ops = f->flat.size(), parts = f->flat_parts.size();
        const int pending = m.lines;
        const bool joined = !f->runs.empty() && f->runs.back().flat;
        if (!joined) m.sealed = ops;
        tpl_flat_op before = ops ? f->flat.back() : tpl_flat_op{};
        if (l.newline) m.lines++;
        if (l.count >= 0 && m.pieces(l.first, l.count)) {
            if (joined) f->runs.back().end_line = n + 1;
            else f->runs.push_back({n, n + 1, true, ops});
            continue;
        }
        // Replayed as it is: what it added is taken back.
        f->flat.resize(ops);
        f->flat_parts.resize(parts);
        if (ops) f->flat.back() = before;
        m.lines = pending;
        if (joined) {
            f->runs.back().op_end = ops;
            f->runs.back().lines_after = m.lines;
            m.lines = 0;
        }
        if (!f->runs.empty() && !f->runs.back().flat) f->runs.back().end_line = n + 1;
        else f->runs.push_back({n, n + 1, false});
    }
    if (!f->runs.empty() && f->runs.back().flat) {
        f->runs.back().op_end = f->flat.size();
        f->runs.back().lines_after = m.lines;
    }
    for (tpl_flat_op& op : f->flat) {
        if (op.kind != tpl_flat_op::LIT) continue;
        const auto& part = f->flat_parts[static_cast<size_t>(op.first)];
        if (op.count == 1) {
            op.text = part.first;
            op.len = part.second;
            continue;
        }
        std::string joined;
        for (int k = op.first; k < op.first + op.count; k++)
            joined.append(f->flat_parts[static_cast<size_t>(k)].first, f->flat_parts[static_cast<size_t>(k)].second);
        op.text = f->texts.emplace_back(std::move(joined)).c_str();
        op.len = f->texts.back().size();
    }
    f->runs_made = true;
}

// The lines of a flat run through its ops: with no file, block or
// preparing about, each piece there did what its op does here.
void replay_flat(tpl_replay_form* f, const tpl_replay_form::run& r) {
    bool out = false, direct = false;
    const tpl_list* values = nullptr; // the request's: only what state() follows may change them
    reply_span span;
    // After anything that may print or look further: the state may be another.
    auto state = [&] {
        out = print_direct();
        direct = values_direct();
        values = tpl_request_values();
        if (out) span.open();
    };
    state();
    for (size_t i = r.op_first; i < r.op_end; i++) {
        const tpl_flat_op& op = f->flat[i];
        I.c_line += op.lines;
        placing v;
        if (op.kind == tpl_flat_op::COND) {
            // Only a lookup beyond the request's values may print or change
            // the state; else, endif and a skipped if look nothing up.
            const tpl_replay_piece& p = f->pieces[static_cast<size_t>(op.piece)];
            const char* rest = nullptr;
            bool looked = false;
            int html = 0;
            if (!opens(p.cond) || I.ifskip || I.if_level >= TPL_MAX_IF) {
                rest = replay_conditional(p);
            } else if (const char* v = direct && p.cond_plain
                                           ? request_value(values, p.cond_name.c_str(), p.cond_bucket, p.cond_memo, &html)
                                           : nullptr) {
                conditional_decide(p.cond, v, p.cond_text); // as conditional_enter after its lookup
                rest = op.rest;
            } else {
                span.close();
                rest = replay_conditional(p);
                looked = true;
            }
            if (rest != op.rest) { // none (an else or endif with no if), or one cut at replay
                span.close();
                if (rest && *rest) replay_rest(f, op.piece, rest);
                i = op.skip - 1;
                looked = true;
            }
            if (looked) state();
        } else if (I.ifskip) {
        } else if (op.kind == tpl_flat_op::LIT) {
            if (out) {
                span.put(op.text, op.len);
            } else {
                // One by one, as the pieces print them: document.write
                // statements are cut where the texts handed over end.
                for (int k = op.first; k < op.first + op.count; k++)
                    print_known(f->flat_parts[static_cast<size_t>(k)].first, f->flat_parts[static_cast<size_t>(k)].second);
            }
        } else if (const tpl_replay_op& ref = f->ops[static_cast<size_t>(op.first)];
                   direct && ref.plain && (v = placed(values, ref)).v) {
            if (v.encode) span.put_encoded(v.v);
            else span.put(v.v, v.n);
        } else {
            span.close();
            print_op_value(ref, op.text);
            state();
        }
    }
    span.close();
    I.c_line += r.lines_after;
}

// tpl_show_lines(text, comment, 1) from the text's lines cut once.
void replay_form(tpl_replay_form* f) {
    replay_scope scope;
    if (!f->runs_made) make_runs(f);
    for (const tpl_replay_form::run& r : f->runs) {
        if (r.flat && !I.is_cache_creation && !I.in_begin && !I.skip_files) {
            replay_flat(f, r);
            continue;
        }
        for (size_t n = r.first_line; n < r.end_line; n++) {
            const tpl_replay_line l = f->lines[n];
            if (l.newline) I.c_line++;
            if (l.count < 0 || I.is_cache_creation) tpl_show_line(l.text, 1, 1);
            else replay_pieces(f, l.first, l.count);
        }
    }
}

void replay_text(tpl_cache_text* t) {
    if (!t->form) t->form = replay_form_of(t->text);
    replay_form(t->form);
}

// A repeated block's text is the same on every request that shows its page:
// cut once, kept by its text (a form depends on nothing else). With the page
// cache off nothing is kept, and blocks are cut per item as they read.
std::unordered_map<std::string, std::shared_ptr<tpl_replay_form>> block_forms;

std::shared_ptr<tpl_replay_form> block_form(const char* text) {
    constexpr size_t KEPT = 64;
    auto& forms = block_forms;
    auto at = forms.find(text);
    if (at != forms.end()) return at->second;
    if (forms.size() >= KEPT) forms.clear(); // blocks in use are held by their callers
    std::shared_ptr<tpl_replay_form> f(replay_form_of(text), tpl_replay_form_free);
    forms.emplace(text, f);
    return f;
}

} // namespace

// Blocks in use are held by their callers.
void tpl_block_forms_clear() { block_forms.clear(); }

namespace {

int match_callback(const char* name, bool run);

// While preparing, conditionals are kept as written and decided at replay:
// their branches may hold blocks and includes whose text the preparation
// cannot judge. Counts whether the file keeps its conditionals to itself.
// While preparing, a conditional is kept as written for replay, where it is
// decided; the text after it is prepared like any other (standard values in
// it are put in now: replay no longer has them). *rest is that text, or null.
bool prep_conditional(const char* seg, const char** rest) {
    const char* kw = seg + 2;
    auto is = [&](const char* k) { return starts(kw, k) && kw[strlen(k)] == '|' && kw[strlen(k) + 1] == '|'; };
    std::string a, b;
    const char* after = nullptr;
    if (is("ifdef") || is("ifndef")) {
        if ((after = take_arg(kw + (is("ifdef") ? 7 : 8), &a))) I.prep_open++;
    } else if (is("ifeq") || is("ifneq")) {
        const char* r = take_arg(kw + (is("ifeq") ? 6 : 7), &a);
        if (r && (after = take_arg(r, &b))) I.prep_open++;
    } else if (is("else") || is("elseifdef") || is("elseifndef") || is("endif")) {
        // Without an if of its own here, replay may find none and drop the
        // rest of the segment with it: kept whole.
        const bool own = I.prep_open > 0 && !I.prep_unbalanced;
        if (I.prep_open == 0) I.prep_unbalanced = 1;
        if (!own) after = nullptr;
        else if (is("else")) after = kw + 6;
        else if (is("endif")) after = kw + 7;
        else after = take_arg(kw + (is("elseifdef") ? 11 : 12), &a);
        if (is("endif") && I.prep_open > 0) I.prep_open--;
    } else {
        return false;
    }
    // A directive whose arguments are cut short stays whole, as written.
    print_raw(after ? std::string(seg, after).c_str() : seg);
    *rest = after;
    return true;
}

bool is_conditional(const char* seg) {
    for (const char* k : {"||ifdef||", "||ifndef||", "||ifeq||", "||ifneq||", "||else||", "||elseifdef||",
                          "||elseifndef||", "||endif||"})
        if (starts(seg, k)) return true;
    return false;
}

// While preparing, a repeated block is kept as written: its items are
// interpreted afresh at replay, as they would be without the cache.
const char* prep_block_segment(const char* seg) {
    bool dir = seg[0] == '|' && seg[1] == '|';
    if (dir && starts(seg, "||begin_line||")) {
        if (I.prep_block_level < UNKNOWN_BLOCKS) I.prep_block_level++;
        I.prep_block_leaks = 1;
    } else if (dir && starts(seg, "||end_")) {
        if (I.prep_block_level > 0) {
            I.prep_block_level--;
        } else if (I.prep_block_leaks) {
            // An item may leave a block open (one its include leaves, one
            // whose end names no block at replay): it collects what follows.
            prep_blocks_unknown();
        } else if (int n = match_callback(seg + 6, false)) {
            I.prep_block = 0;
            print_raw(std::string(seg, seg + 6 + n).c_str());
            return seg + 6 + n;
        }
    } else if (dir && starts(seg, "||define||")) {
        prep_note_define(seg + 10);
    } else if (dir && starts(seg, "||include||")) {
        I.prep_opaque = 1;
        I.prep_block_leaks = 1;
    } else if (dir && starts(seg, "||show_advert||")) {
        I.prep_block_leaks = 1; // the advert's page may leave one open
    } else if (dir && is_conditional(seg)) {
        // Decided at replay, item by item: one may close or continue an if
        // opened outside the block, so the count of open ifs no longer tells.
        I.prep_unbalanced = 1;
    }
    print_raw(seg);
    return nullptr;
}

bool is_file_mark(const char* seg) { return seg[0] == ESC && (seg[1] == FILE_OPEN || seg[1] == FILE_CLOSE); }

// The text after a file mark.
const char* after_file_mark(const char* seg) {
    if (seg[1] == FILE_CLOSE) return seg + 2;
    const char* e = strchr(seg + 2, ESC);
    return e ? e + 1 : seg + strlen(seg);
}

void replay_file_close() {
    if (I.skip_files) {
        I.skip_files--;
        return;
    }
    if (I.files_passed) {
        I.files_passed--;
        return;
    }
    if (I.replay_open <= 0) return;
    I.replay_open--;
    I.cur_include--;
    if (I.cur_include >= 0) {
        I.c_line = I.cur_line[I.cur_include];
        I.c_cb_lines = I.cur_cb_lines[I.cur_include];
    }
}

// A put-in file reached at replay: opened as tpl_show_sub opens a file (the
// page budget, then the nesting bound), else passed over up to its closing mark.
void replay_file_open(const char* seg) {
    if (I.skip_files) {
        I.skip_files++;
        return;
    }
    // Not reached where skipped, as the include would not be. Its closing
    // mark may come once the skipping ended (a file it includes at replay
    // can leave a conditional open): marks are paired by counting.
    if (I.ifskip || I.files_passed) {
        I.files_passed++;
        return;
    }
    if (budget_spent()) {
        I.skip_files = 1;
        return;
    }
    char* end = nullptr;
    long share = strtol(seg + 2, &end, 10);
    I.cost += TPL_FILE_COST + static_cast<int>(std::clamp<long>(share, 0, I.budget));
    if (I.cur_include + 1 > TPL_MAX_INCLUDE - 1) {
        emsg("To many nested tpl includes (maximum of %d) in %s\n", TPL_MAX_INCLUDE, cur_location());
        I.skip_files = 1;
        return;
    }
    const char* path = *end == ' ' ? end + 1 : end;
    const char* path_end = after_file_mark(seg);
    if (path_end > path && path_end[-1] == ESC) path_end--;
    if (I.cur_include >= 0) {
        I.cur_line[I.cur_include] = I.c_line;
        I.cur_cb_lines[I.cur_include] = I.c_cb_lines;
    }
    I.cur_include++;
    I.replay_open++;
    I.c_line = 0;
    ncpy(I.cur_fname[I.cur_include], std::string(path, path_end).c_str(), BF - 1);
    block_restart();
}

// One segment: the text after a handled directive (to be cut again, as a
// line of its own), or null when nothing of the segment is left.
const char* part_line(const char* seg) {
    if (!seg || !seg[0]) return nullptr;
    if (I.is_cache_creation) {
        const char mark[2] = {BREAK, 0};
        I.pp(mark);
        if (I.prep_block) return prep_block_segment(seg);
    } else if (is_file_mark(seg)) {
        bool open = seg[1] == FILE_OPEN;
        if (!I.skip_files && !I.files_passed && (open ? I.in_begin : I.files_in_block)) {
            // Collected with the block (kept apart from the text before it),
            // the file is opened where an item shows it. A file opened before
            // the block began still ends here, as without the cache.
            I.files_in_block += open ? 1 : -1;
            if (I.in_begin) append_block((std::string(1, BREAK) + seg).c_str());
            return open ? nullptr : seg + 2;
        }
        if (open) replay_file_open(seg);
        else replay_file_close();
        return after_file_mark(seg);
    } else if (I.skip_files) {
        return nullptr;
    }
    bool dir = seg[0] == '|' && seg[1] == '|';
    if (I.in_begin) {
        bool end = dir && starts(seg, "||end_");
        if (dir && starts(seg, "||begin_line||")) I.begin_level++;
        else if (end && I.begin_level > 0) I.begin_level--;
        else if (end) goto directive;
        append_block(seg);
        return nullptr;
    }
directive:
    if (!dir) {
        if (!I.ifskip) tpl_translate_and_replace_vars(seg);
        return nullptr;
    }
    const char* kw = seg + 2;
    auto is = [&](const char* k) { return starts(kw, k) && kw[strlen(k)] == '|' && kw[strlen(k) + 1] == '|'; };
    auto after = [&](const char* k) { return kw + strlen(k) + 2; };
    if (const char* rest = nullptr; I.is_cache_creation && prep_conditional(seg, &rest)) return rest;
    if (const char* args = nullptr, *k = conditional_keyword(seg, &args); k) return conditional(k, args);
    if (I.ifskip) return nullptr;

    bool prep = I.is_cache_creation;
    if (is("begin_line") && prep) {
        I.prep_block = 1;
        I.prep_block_level = 0;
        I.prep_block_leaks = 0;
        print_raw(seg);
        return nullptr;
    }
    if (is("begin_line") && !prep) {
        I.c_cb_lines = I.c_line;
        I.in_begin = 1;
        block_restart();
        return after("begin_line");
    }
    if (starts(kw, "end_") && prep) {
        // Left for replay, where it ends a block or prints as it reads: a
        // block of a command takes its argument as written, phrases and all,
        // and an end without a block still sets the block values.
        print_raw(seg);
        return nullptr;
    }
    if (starts(kw, "end_") && !prep) {
        if (const char* rest = do_end_block(kw + 4)) return rest;
        // No such block: what was collected is dropped, collection goes on.
        if (I.in_begin) append_block(seg);
        else tpl_translate_and_replace_vars(seg);
        return nullptr;
    }
    if (is("define")) return do_define(seg, after("define"));
    if (is("include")) {
        std::string name;
        const char* rest = take_arg(after("include"), &name);
        if (!rest) {
            emsg("||include|| faulty syntax in %s\n", cur_location());
            return nullptr;
        }
        dmsg("include(%s)\n", name.c_str());
        if (!prep) {
            tpl_show_sub(name.c_str());
            return rest;
        }
        if (I.prep_cost >= I.budget || I.cur_include + 1 > TPL_MAX_INCLUDE - 1 || I.prep_opaque) {
            // Work spent on files whose text was dropped counts too; past
            // the bound includes wait for replay, where the page's bound holds.
            // So does one nested too deep here: replay may reach it less deep.
            // So does any after a file not read here: a block it leaves open
            // would take the include in as written.
            // It may leave blocks open, as many as it likes: what follows
            // is kept as written, so that a block collects it at replay as
            // it reads (its length bound counts the text as written).
            print_raw(std::string(seg, rest).c_str());
            I.prep_opaque = 1;
            prep_blocks_unknown();
            return rest;
        }
        int open = I.prep_open, unbalanced = I.prep_unbalanced, unread = I.prep_unread;
        I.prep_open = I.prep_unbalanced = I.prep_unread = 0;
        int mark = tpl_cache_mark();
        int cost = I.cost;
        tpl_show_sub(name.c_str());
        if (I.prep_open || I.prep_unbalanced || I.prep_block || I.prep_unread) {
            // Its conditionals or an unended block reach into this file:
            // shown at replay, where they take effect only when the include
            // is reached. So is a file that could not be read: whether its
            // error shows depends on what the page has shown before it.
            // The block it leaves open would take in what follows here:
            // that is kept as written too, up to the block's end.
            tpl_cache_rewind(mark);
            I.cost = cost;
            print_raw(std::string(seg, rest).c_str());
        }
        I.prep_open = open;
        I.prep_unbalanced = unbalanced;
        I.prep_unread = unread;
        return rest;
    }
    if ((is("show_item") || is("command_prepare_groups")) && !prep) {
        bool item = is("show_item");
        if (item) dmsg("tpl_callback=%p\n", reinterpret_cast<void*>(I.cb));
        tpl_callback_fn fn = I.cb;
        I.cb = nullptr;
        dw_flush();
        if (fn) fn("");
        if (item) dmsg("after tpl_callback=%p\n", reinterpret_cast<void*>(I.cb));
        return after(item ? "show_item" : "command_prepare_groups");
    }
    if (is("show_advert") && prep) {
        // Shown at replay, as an include kept for replay: the advert's page
        // may define names and leave blocks open.
        print_raw(std::string(seg, after("show_advert")).c_str());
        I.prep_opaque = 1;
        prep_blocks_unknown();
        return after("show_advert");
    }
    if (is("show_advert") && !prep) {
        dw_flush();
        if (I.show_ad) I.show_ad();
        return after("show_advert");
    }
    tpl_translate_and_replace_vars(seg);
    return nullptr;
}

// Where the next segment begins after the start of text: null when none.
const char* next_cut(const char* text) {
    const char* brk = strchr(text + 1, BREAK);
    for (const char* q = strstr(text + 1, "||"); q && (!brk || q < brk); q = strstr(q + 1, "||"))
        if (cut_here(q + 2)) return q;
    return brk;
}

// While preparing, text is cut as where it is shown; where replay may skip
// it (a conditional left for replay), a conditional followed at once by
// another keyword is cut otherwise. Such a rest of a line is kept as
// written and cut at replay, where the conditionals are decided.
bool prep_cut_differs(const char* at, const char* cut) {
    if (!starts(at, "||if") && !starts(at, "||else") && !starts(at, "||endif")) return false;
    int skip = I.ifskip;
    I.ifskip = 1;
    const char* skipping = next_cut(at);
    I.ifskip = skip;
    return cut && (!skipping || cut < skipping);
}

} // namespace

void tpl_show_line(const char* line, int comment, int replay) {
    if (!line || !line[0]) return;
    if (!replay && comment && line[0] == '#') {
        if (line[1] != '#') return;
        line++;
    }
    // Kept whole while its segments are handled: a directive's rest points into it.
    std::string work(line, replay ? strlen(line) : strnlen(line, SEG_MAX));
    std::string seg;
    const char* at = work.c_str();
    while (at && *at) {
        if (*at == BREAK) {
            at++;
            continue;
        }
        const char* cut = next_cut(at);
        if (I.is_cache_creation && prep_cut_differs(at, cut)) {
            const char mark[2] = {BREAK, 0};
            I.pp(mark);
            print_raw(at);
            prep_note_raw(at);
            I.prep_unbalanced = 1; // its conditionals are not counted: an include of it waits for replay
            return;
        }
        size_t len = cut ? static_cast<size_t>(cut - at) : strlen(at);
        seg.assign(at, len);
        const char* rest = part_line(seg.c_str());
        if (rest && *rest) at += rest - seg.c_str(); // the text after a directive is cut again
        else at += len;
    }
}

void tpl_show_part_line(const char* segment) {
    std::string seg = segment ? segment : "";
    const char* rest = part_line(seg.c_str());
    if (rest && *rest) tpl_show_line(rest, 0, 0);
}

// ---- Files and pages ----

namespace {

// A define of the page being shown hides a value the prepared page put in.
bool shadowed(const tpl_cache_page* p) {
    if (!p->resolved || !I.local_list2) return false;
    for (const pair* b : I.local_list2->bucket)
        for (const pair* n = b; n; n = n->next)
            if (tpl_list_get(p->resolved, n->name)) return true;
    return false;
}

} // namespace

void tpl_show_sub(const char* name) {
    if (!name) name = "";
    if (I.cur_include < 0 && !I.is_cache_creation) I.cost = I.cost_logged = 0; // a new page
    if (budget_spent()) return;
    // A file put in while preparing counts where replay opens it (its mark);
    // the page counts its own file only.
    bool put_in = I.is_cache_creation && I.cur_include != I.prep_base;
    if (!put_in) I.cost += TPL_FILE_COST;
    if (I.is_cache_creation) I.prep_cost += TPL_FILE_COST;
    int level = tpl_cache_level();
    int start_if = I.if_level;
    I.in_begin = 0;
    I.begin_level = 0;
    I.ifskip = 0;
    block_restart(); // a block left open by an earlier file is not collected on
    I.prep_block = I.prep_block_level = I.prep_block_leaks = 0;
    bool outer = I.cur_include < 0;
    tpl_cache_page* page = nullptr;
    char* data = nullptr;
    int share = 0;
    bool held = false;
    char path[BF];
    // One nested too deep is read only for its share, as without the cache.
    bool too_deep = I.cur_include + 1 > TPL_MAX_INCLUDE - 1;
    if (level && !I.is_cache_creation && !file_is_help() && !too_deep) {
        page = tpl_cache_get_page(name, file_is_pages(), file_is_help(), file_is_halvex_client(), lang_current(),
                                  lang_get_tpl_name());
        // A missing included file reads as it does without the cache.
        if (!page && outer) {
            const char* path = file_tpl(name);
            imsg("Unable to read (%s) (%s)\n", name, path);
            unable_to_read(name, file_shown(path));
            return;
        }
        // Its prepared text would not show the define: the file and what it
        // includes are shown as without the cache.
        if (page && shadowed(page)) {
            page = nullptr;
            held = true;
            tpl_cache_hold(1);
        }
    }
    if (page) {
        ncpy(path, page->path, BF - 1);
        I.cost += page->cost;
        // A preparation just made may leave the state of a broken page behind.
        I.if_level = start_if;
        I.ifskip = I.in_begin = I.begin_level = 0;
        block_restart();
        if (outer) imsg("tpl_show_cache(%s) (%s)\n", name, path);
        else dmsg("tpl_show_cache(%s) (%s)\n", name, path);
    } else {
        ncpy(path, file_tpl(name), BF - 1);
        if (outer) imsg("tpl_show(%s) (%s)\n", name, path);
        else dmsg("tpl_show(%s) (%s)\n", name, path);
        // Read whole, so that a file including itself is not held open once per level.
        int64_t len = 0;
        if (!path[0] || !I.read_file(path, &data, &len)) {
            if (I.is_cache_creation) I.prep_unread = 1;
            const char* why = path[0] ? strerror(errno) : "refused name";
            unable_to_read(path[0] ? file_shown(path) : name, why);
            if (outer) emsg("Unable to read (%s) (%s)\n", path, why);
            else emsg("Unable to read (%s) in %s\n", path, cur_location());
            if (held) tpl_cache_hold(0);
            return;
        }
        share = static_cast<int>(std::min<int64_t>(len, I.budget));
        if (!put_in) I.cost += share;
        if (I.is_cache_creation) I.prep_cost += share;
    }
    if (I.cur_include >= 0) {
        I.cur_line[I.cur_include] = I.c_line;
        I.cur_cb_lines[I.cur_include] = I.c_cb_lines;
    }
    I.cur_include++;
    if (I.cur_include > TPL_MAX_INCLUDE - 1) {
        I.cur_include--;
        emsg("To many nested tpl includes (maximum of %d) in %s\n", TPL_MAX_INCLUDE, cur_location());
        I.cur_include++;
    } else {
        I.c_line = 0;
        ncpy(I.cur_fname[I.cur_include], path, BF - 1);
        if (page) {
            for (tpl_cache_text* t = page->texts; t; t = t->next) replay_text(t);
        } else {
            if (put_in) {
                std::string mark = {BREAK, ESC, FILE_OPEN};
                mark += std::to_string(share) + ' ' + path + ESC;
                I.pp(mark.c_str());
            }
            bool names = !file_is_halvex_client() && ini_true(INI_tpl_names);
            if (names) I.pf("<!--Start of \"%s\"-->\r\n", file_shown(path));
            char bf[READ_BF];
            for (const char* p = data; p && *p;) {
                // Pieces of at most READ_BF - 1 characters, each up to and including its LF.
                size_t n = strcspn(p, "\n");
                n = n < static_cast<size_t>(READ_BF - 1) ? n + (p[n] == '\n') : READ_BF - 1;
                memcpy(bf, p, n);
                bf[n] = 0;
                p += n;
                auto marker = [](char c) { return c == BREAK || c == '\x05' || c == PIECE_END; };
                if (std::any_of(bf, bf + n, marker)) *std::remove_if(bf, bf + n, marker) = 0;
                // A backslash before the line end joins the next line's output to this one.
                char* end = strchr(bf, '\r');
                if (!end) end = strchr(bf, '\n');
                if (end && end > bf && end[-1] == '\\') {
                    end[-1] = 0;
                    I.c_line++; // the dropped line end still counts
                }
                tpl_show_lines(bf, 1, 0);
                if (I.is_cache_creation && n && p[-1] != '\n') {
                    const char mark[2] = {PIECE_END, 0};
                    I.pp(mark);
                }
            }
            if (names) I.pf("<!--End of \"%s\"-->\r\n", file_shown(path));
            if (put_in) {
                const char mark[4] = {BREAK, ESC, FILE_CLOSE, 0};
                I.pp(mark);
            }
        }
        if (I.if_level != start_if) emsg("Unterminated if statement at end of %s\n", path);
    }
    if (data) d_free(data);
    if (held) tpl_cache_hold(0);
    I.cur_include--;
    if (I.cur_include >= 0) {
        I.c_line = I.cur_line[I.cur_include];
        I.c_cb_lines = I.cur_cb_lines[I.cur_include];
    }
}

void tpl_show(const char* name) {
    stopwatch w;
    lib_timer_start(&w);
    pair_log();
    I.if_level = 0;
    I.begin_depth = 0;
    I.cur_cb_id[0] = 0; // items shown outside any block count per page
    I.document_writeln = 0;
    mivra_set_cmd_if_not_set(name ? name : "");
    if (I.local_list2) tpl_list_free(I.local_list2);
    I.local_list2 = nullptr;
    tpl_show_sub(name);
    dw_flush();
    I.document_writeln = 0;
    tpl_list_free(I.local_list2);
    I.local_list2 = nullptr;
    tpl_clear_callbacks();
    // Kept as a number: its commas are written only if the line is shown.
    dmsg("tpl_show(%s) took %'lld micro-seconds\n", name ? name : "", static_cast<long long>(lib_timer_end(&w)));
}

void tpl_show2(const char* name) {
    const char* n = I.tpl_override[0] ? I.tpl_override : name;
    std::string shown = n ? n : "";
    dmsg("start tpl_show(%s)\n", shown.c_str());
    tpl_show(shown.c_str());
    dmsg("end tpl_show(%s)\n", shown.c_str());
}

void tpl_set_override(const char* name) {
    if (!name || strstr(name, "..")) return;
    ncpy(I.tpl_override, name, BF - 1);
}

void tpl_clear_override() { I.tpl_override[0] = 0; }

const char* tpl_get_override() { return I.tpl_override; }

// ---- Callbacks ----

void tpl_set_callback(tpl_callback_fn fn) {
    dmsg("tpl_set_callback=%p\n", reinterpret_cast<void*>(fn));
    I.cb = fn;
}
void tpl_set_callback1(tpl_callback_fn fn) { I.cbn[0] = fn; }
void tpl_set_callback2(tpl_callback_fn fn) { I.cbn[1] = fn; }
void tpl_set_callback3(tpl_callback_fn fn) { I.cbn[2] = fn; }
void tpl_set_callback4(tpl_callback_fn fn) { I.cbn[3] = fn; }
void tpl_set_callback5(tpl_callback_fn fn) { I.cbn[4] = fn; }
void tpl_set_callback6(tpl_callback_fn fn) { I.cbn[5] = fn; }
void tpl_set_callback7(tpl_callback_fn fn) { I.cbn[6] = fn; }
void tpl_set_callback8(tpl_callback_fn fn) { I.cbn[7] = fn; }
void tpl_set_callback_sub(tpl_callback_fn fn) { I.cb_sub = fn; }
void tpl_set_callback_msg(tpl_callback_fn fn) { I.cb_msg = fn; }
void tpl_set_callback_ignore(tpl_callback_fn fn) { I.cb_ignore = fn; }

void tpl_clear_callbacks() {
    I.cb = I.cb_sub = I.cb_msg = I.cb_ignore = nullptr;
    for (auto& f : I.cbn) f = nullptr;
}

namespace {

// The length a block name takes up with its closing bars, running its
// callback when run is set; 0 when no slot or named command has the name.
int match_callback(const char* name, bool run) {
    if (!name) return 0;
    struct slot {
        const char* key;
        tpl_callback_fn fn;
    };
    const slot slots[] = {{"line||", I.cb},        {"sub||", I.cb_sub},     {"line1||", I.cbn[0]},
                          {"line2||", I.cbn[1]},   {"line3||", I.cbn[2]},   {"line4||", I.cbn[3]},
                          {"line5||", I.cbn[4]},   {"line6||", I.cbn[5]},   {"line7||", I.cbn[6]},
                          {"line8||", I.cbn[7]},   {"msg||", I.cb_msg},     {"ignore||", I.cb_ignore}};
    for (const slot& s : slots)
        if (starts(name, s.key)) {
            I.in_begin = 0; // the block is complete
            if (run) {
                dmsg("Callback %p\n", reinterpret_cast<void*>(s.fn));
                dw_flush();
            if (s.fn) s.fn(I.active_begin_bf ? I.active_begin_bf : "");
                dmsg("After callback\n");
            }
            return static_cast<int>(strlen(s.key));
        }
    static const struct {
        const char* prefix;
        void (*fn)(const char*);
    } commands[] = {{"group_moderators_", cmd_group_moderators_cb}, {nullptr, nullptr}};
    for (int i = 0; commands[i].prefix; i++) {
        size_t pl = strlen(commands[i].prefix);
        if (strncmp(name, commands[i].prefix, pl) != 0) continue;
        const char* e = strstr(name + pl, "||");
        if (!e) continue;
        std::string arg(name + pl, e);
        I.in_begin = 0;
        int n = static_cast<int>(e - name) + 2;
        if (run) {
            commands[i].fn(arg.c_str());
            dmsg("ret=%d\n", n);
        }
        return n;
    }
    return 0;
}

} // namespace

int tpl_check_callback(const char* name) {
    if (I.begin_depth >= TPL_MAX_BLOCK_DEPTH) {
        // Deeper blocks are not run: the block is dropped and the text after it shown.
        int n = match_callback(name, false);
        if (n) emsg("To many nested tpl blocks (maximum of %d) in %s\n", TPL_MAX_BLOCK_DEPTH, cur_location());
        return n;
    }
    I.begin_depth++;
    I.cur_cb_id[I.begin_depth] = 0;
    int n = match_callback(name, true);
    if (I.begin_depth > 0) I.begin_depth--;
    tpl_set_cb_vars();
    return n;
}

int tpl_check_callback_do(const char* name) { return match_callback(name, true); }

void tpl_show_cb() {
    I.c_line = I.c_cb_lines;
    I.cur_cb_id[I.begin_depth]++;
    tpl_set_cb_vars();
    if (!I.active_begin_bf) {
    } else if (tpl_cache_level()) {
        // The block as a prepared page's text: cut once for all its items.
        if (!I.active_form) I.active_form = block_form(I.active_begin_bf);
        replay_form(I.active_form.get());
    } else {
        tpl_show_lines(I.active_begin_bf, 0, 1);
    }
    I.c_line++;
}

void tpl_set_cb_vars() {
    static tpl_fixed_name even{"is_even"}, odd{"is_odd"}, id{"cb_id"}; // set for every item of every block
    int n = I.cur_cb_id[I.begin_depth];
    tpl_set_on_named(even, n % 2 == 0);
    tpl_set_on_named(odd, n % 2);
    tpl_set_int_named(id, n);
}
