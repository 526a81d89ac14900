// Templates: every HTML page and every Windows-client page built from a
// file. Handlers set values (the request list), register the callbacks of
// repeated blocks and call tpl_show2; the interpreter reads the file (or
// replays its prepared form from the page cache), evaluates its directives,
// translates its $$phrases$$ and replaces its ||variables|| through the
// output functions (by default the reply buffer).
//
// Values placed in a web page are HTML-encoded unless server code set them
// as HTML with a raw setter (tpl_set_raw, tpl_setf_raw, tpl_html_set, ...);
// standard, help and define values are the server's own and are placed as
// they are. Windows-client pages line-encode every value instead.
//
// With the setting tpl_cache on, each page is prepared once per modes,
// language and template set (settings, standard and define values, phrases
// and included files put in; conditionals, blocks and request values left
// for each request) and replayed; both ways show the same bytes.
//
// One thread; one page is interpreted at a time (re-entered only by
// includes, adverts and block callbacks).
#pragma once

#include "lib_file.h"
#include "pair.h"
#include "safe.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct qmalloc_pool;
struct uinfo;
struct MFILE;

constexpr int TPL_BUCKETS = 200;      // chains of every value list
constexpr int TPL_CACHE_CHAINS = 1000; // chains of the page cache
constexpr int TPL_MAX_INCLUDE = 50;   // nested template files at most
// What one page may read in all: nesting alone lets a file that includes
// itself twice show 2^50 files. Each file costs its length plus a fixed
// share, so a page shows at most 1000 files or about 2 MB of template text;
// real pages show a few dozen files, blocks one per item at most.
constexpr int TPL_FILE_COST = 2000;
constexpr int TPL_PAGE_BUDGET = 2000000;
// Lowers the budget where every page must stay quick (fuzzing); 0 puts
// TPL_PAGE_BUDGET back.
void tpl_set_page_budget(int budget);
// Reads a whole template file into a tracked block: lib_file_read unless
// replaced (fuzzing hands pages over from memory); null puts it back.
typedef int (*tpl_read_fn)(const char* path, char** data, int64_t* length);
void tpl_set_file_reader(tpl_read_fn read);
constexpr int TPL_MAX_IF = 1000;      // open conditionals at most
constexpr int TPL_MAX_BLOCK_DEPTH = 9; // nested block callbacks at most

// ---- Value lists ----

// A hashed name/value list: 200 chains of pool nodes, newest first. A node's
// extra text is non-null when its value is HTML set by server code.
struct tpl_list {
    int count;       // names set or added since made or emptied
    uint64_t epoch;  // a number of its own after each change to its chains (a node added, emptied)
    pair* scan;      // walk position
    int scan_bucket;
    int scan_left;   // nodes the walk has still to give: it ends at the last, not at the last bucket
    pair* bucket[TPL_BUCKETS];
    qmalloc_pool* pool;
};

// A node of a value list. What placing its value needs to know, found at
// its first placing and kept until it is set again: pages place the same
// values many times (the login token and program in every row).
struct tpl_node : pair {
    int32_t placed_len; // of its value, cut at the longest placed; -1: not yet known
    int8_t plain;       // lib_textarea_plain of its value; -1: not yet known
};
// Where a name was last looked for in a list, and the list's epoch then:
// while the epoch is the same, its node (null: none) is still what a look
// would find. Names that most requests set or show keep one.
struct tpl_list_memo {
    const tpl_list* list = nullptr;
    uint64_t epoch = 0;
    tpl_node* node = nullptr;
};

tpl_list* tpl_list_new2(int block_size); // new empty list whose pool takes blocks of that size
tpl_list* tpl_list_new();                // tpl_list_new2(10000)
void tpl_list_set(tpl_list* l, const char* name, const char* value); // replaces the newest node of the name or adds one
void tpl_list_add(tpl_list* l, const char* name, const char* value); // adds at the head even when the name exists
const char* tpl_list_get(const tpl_list* l, const char* name); // value of the newest node, null when none
const char* tpl_list_get_hnum(const tpl_list* l, const char* name, int bucket); // the same, bucket given
void tpl_list_clear(tpl_list* l);        // empties the list, keeping one pool block
void tpl_list_free(tpl_list* l);         // frees the pool and the list
tpl_list* tpl_list_copy(const tpl_list* l); // a new list holding copies of every node (count: the nodes)
int tpl_list_length(const tpl_list* l);  // nodes in all chains
// Calls fn for every node: buckets 0..199, each chain from its head.
void tpl_list_for_each(const tpl_list* l, void (*fn)(const char* name, const char* value));
void tpl_list_scan_start(tpl_list* l);   // starts a walk
int tpl_list_scan_next(tpl_list* l, const char** name, const char** value); // next node; 0 when the walk is over
void tpl_list_vars_show(const tpl_list* l, printf_fn pr);  // "%s=[%s]\n" per node, secret fields as [***]
void tpl_list_vars_show2(const tpl_list* l, printf_fn pr); // the same
void tpl_show_vars_list(const pair* chain, printf_fn pr);  // the same for a plain chain
void tpl_show_vars();                    // the request's values into the page

// ---- Setters (all copy their texts) ----

void tpl_set(const char* name, const char* text);        // request value (encoded where placed)
void tpl_add(const char* name, const char* text);        // added without replacing
void tpl_setf(const char* name, const char* fmt, ...) KESTRUM_PRINTF(2, 3); // at most 59998 characters
void tpl_set_raw(const char* name, const char* html);    // HTML made by server code, placed unchanged
void tpl_setf_raw(const char* name, const char* fmt, ...) KESTRUM_PRINTF(2, 3); // the same from a format
void tpl_set_int(const char* name, int value);           // "%d"
void tpl_set2(const char* prefix, const char* name, const char* text); // under prefix+name
void tpl_set_bool(const char* name, int flag);           // "true" or "false"
void tpl_bool_set(const char* name, int flag);           // "true" or ""
void tpl_set_on(const char* name, int flag);             // "true" or ""
// A name that most requests set: its chain is found once, and neither it
// nor a flag's text is copied. The name must live for the whole run.
struct tpl_fixed_name {
    const char* name;
    int bucket = -1;
    tpl_list_memo memo = {};
};
void tpl_set_named(tpl_fixed_name& n, const char* text); // tpl_set, the text copied
void tpl_set_on_named(tpl_fixed_name& n, int flag);      // tpl_set_on
void tpl_set_int_named(tpl_fixed_name& n, int value);    // tpl_set_int
struct tpl_named_flag {
    tpl_fixed_name& name;
    int on;
};
// tpl_set_on_named for each in turn, at less cost; the names differ.
void tpl_set_on_named_all(std::initializer_list<tpl_named_flag> flags);
void tpl_set_named_fixed(tpl_fixed_name& n, const char* text); // tpl_set of a text kept for the run: not copied
void tpl_set_raw_named_fixed(tpl_fixed_name& n, const char* html, int len = -1); // tpl_set_raw of such a text (len: its length when known)
// Texts the request's values point at uncopied (the two setters above) that
// their maker replaces before the run ends: freed when the values are next
// emptied (tpl_clear), not before. Their strings must not be changed meanwhile.
void tpl_keep_until_clear(std::vector<std::string>&& texts);
// fn sets request values only when they may be seen: it runs once, before the
// request's values are next read or changed, and not at all when they are
// emptied first (tpl_clear). Setting another such fn runs the one before.
// fn must set from values it keeps, not from the state at the time it runs.
void tpl_set_when_read(void (*fn)());
void tpl_settle(); // runs the waiting fn now
void tpl_set_if(const char* name, int flag, const char* text); // text when flag, else ""
void tpl_set_checked(const char* name, int flag);        // client mode "1"/"0", else "checked"/""
void tpl_set_checked2(const char* name, int flag);       // "checked" or "" in every mode
void tpl_set_alt(const char* name, const char* text, const char* alternative); // text unless empty
void tpl_set_no_script(const char* name, const char* text); // refusal text when text holds "<script"
void tpl_html_set(const char* name, const char* text);   // HTML-escaped with links and smileys (raw)
void tpl_quote_set(const char* name, const char* text);  // HTML-escaped for an attribute (raw)
int tpl_reset(const char* name);        // the non-empty form value of the name; 1 when set
int tpl_check_reset(const char* name);  // "checked" when the form value is not empty; 1 when set
void tpl_set_input(const char* name, const char* text);  // input value (a tpl_set_ request field)
void tpl_clear_input();                  // empties the input values
void tpl_standard_set(const char* name, const char* text); // standard value of every page
void tpl_standard_add(const char* name, const char* text);
void tpl_standard_set_on(const char* name, int flag);    // "true" or ""
void tpl_help_set(const char* name, const char* text);   // standard value of help pages
void tpl_help_add(const char* name, const char* text);

// ---- Life of the lists ----

void tpl_init();          // start: registers with the languages and the request decoder, builds the standard lists
void tpl_define_reload(); // rebuilds the standard and help values
void tpl_clear();         // start of a request: request values, callbacks and override page cleared
void tpl_exit();          // shutdown: frees every list
void tpl_init_file(tpl_list* l, const char* path); // reads a define file into the list (names u_...)
// Every occurrence of word replaced; static buffer of 5000 bytes, at most 4999 characters.
const char* tpl_do_replace(const char* text, const char* word, const char* replacement);
// Setting values and earlier u_ values of the list put into a define value; static buffer.
const char* tpl_do_replace2(const char* text, const tpl_list* l);

// ---- Rendering ----

void tpl_show2(const char* name);       // the override page when set, else the named page
void tpl_show(const char* name);        // a whole page
void tpl_show_sub(const char* name);    // one file at the current place (includes, adverts)
void tpl_set_override(const char* name); // shown by tpl_show2 instead (refused with "..")
void tpl_clear_override();
const char* tpl_get_override();         // "" when none
// All further output goes to these; the caller sets the defaults back (tpl_reset_print_fn).
void tpl_set_print_fn(printf_fn pf, print_fn p);
void tpl_reset_print_fn();              // the reply buffer again
void tpl_show_lines(const char* text, int comment, int replay); // a text of lines
void tpl_show_line(const char* line, int comment, int replay);  // one line
void tpl_show_part_line(const char* segment);                   // one segment
void tpl_translate_and_call(const char* text, void (*fn)(const char* piece)); // pieces with phrases translated
void tpl_translate_and_replace_vars(const char* text);  // translated, then variables replaced, printed
void tpl_replace_vars(const char* text);                 // printed with variables replaced
void tpl_call_print_fn(const char* text, int translate); // a value printed, phrases translated first when set
void tpl_call_print_fn_real(const char* text);           // a non-empty text through the output
void tpl_print_raw(const char* text);                    // the same, kept unescaped while preparing
const char* tpl_get_alt(const char* name);               // value for the conditional directives
const char* cur_location();                              // "%s line %d" of the innermost file
void tpl_set_show_ad_callback(void (*fn)());             // the show_advert function (null: none)
int tpl_is_cache_creation();                             // 1 while a page is prepared for the cache

// ---- Value lookup ----

// Value of a name: null only while a page is prepared (left for replay);
// *translate set when it came from the template set's define values, *html
// when it is HTML to be placed as it is. Either pointer may be null.
const char* tpl_get3(const char* name, int* translate, int* html);
// Its chain already known; plain: tpl_name_is_plain(name) was 1; memo: the
// name's own, for its look in the request's values.
const char* tpl_get3_at(const char* name, int bucket, int* translate, int* html, int plain = 0,
                        tpl_list_memo* memo = nullptr);
// The value the request itself set for the name (its chain and memo given),
// null when none; *html (when given) set when it is HTML. What tpl_get3_at
// gives a plain name when no define value or help page comes before it.
const char* tpl_request_value(const char* name, int bucket, tpl_list_memo* memo, int* html);
tpl_node* tpl_request_node(const char* name, int bucket, tpl_list_memo* memo); // the node of that value
const tpl_list* tpl_request_values(); // the list tpl_request_value reads (null before any value is set)
// The standard value (markup) a full lookup gives for a plain name that
// tpl_request_value does not have; null when the lookup may give another or
// none, memo: the name's own for the standard values.
const char* tpl_standard_value(const char* name, int bucket, tpl_list_memo* memo);
tpl_node* tpl_standard_node(const char* name, int bucket, tpl_list_memo* memo); // the node of that value
// 1 when only the value lists give the name's value (no setting, computed or
// user value): the same for every lookup, so a prepared page asks it once.
int tpl_name_is_plain(const char* name);
const char* tpl_get2(const char* name, int* translate); // tpl_get3 without the HTML flag
const char* tpl_get(const char* name);   // the value, "" when none
const char* tpl_uget(const char* name);  // the template set's define value, "" when none
// 0 when the name is no feature, 1 when not available, 2 when available.
int tpl_use_lookup(const uinfo* u, const char* feature);

// ---- Callbacks of repeated blocks ----

typedef void (*tpl_callback_fn)(const char* block);
void tpl_set_callback(tpl_callback_fn fn);  // block "line", and show_item
void tpl_set_callback1(tpl_callback_fn fn); // "line1" .. "line8"
void tpl_set_callback2(tpl_callback_fn fn);
void tpl_set_callback3(tpl_callback_fn fn);
void tpl_set_callback4(tpl_callback_fn fn);
void tpl_set_callback5(tpl_callback_fn fn);
void tpl_set_callback6(tpl_callback_fn fn);
void tpl_set_callback7(tpl_callback_fn fn);
void tpl_set_callback8(tpl_callback_fn fn);
void tpl_set_callback_sub(tpl_callback_fn fn);    // "sub"
void tpl_set_callback_msg(tpl_callback_fn fn);    // "msg"
void tpl_set_callback_ignore(tpl_callback_fn fn); // "ignore"
void tpl_clear_callbacks();                        // empties all twelve slots
int tpl_check_callback(const char* name);   // runs the block callback one depth deeper; length taken, 0 when none
int tpl_check_callback_do(const char* name); // the matching itself
void tpl_show_cb();                          // shows the active block once (one item)
void tpl_set_cb_vars();                      // is_even, is_odd, cb_id of the current depth

// ---- Page cache ----

struct tpl_replay_form;
struct tpl_cache_text {
    char* text;
    tpl_cache_text* next;
    tpl_replay_form* form; // the text cut into its lines, made at its first replay (null until then)
};
void tpl_replay_form_free(tpl_replay_form* f);
void tpl_block_forms_clear(); // forgets the repeated blocks cut so far (the page cache's clear)
struct tpl_cache_page {
    char* name;
    char* path;
    char* language;
    char* tpl_set;
    int is_help, is_client, is_pages;
    int cost; // its own file's share (TPL_PAGE_BUDGET); files put in count as replay opens them
    tpl_list* resolved; // names whose values its text holds (null when none): a define hides them
    tpl_cache_text* texts;
    tpl_cache_page* next;
    lib_file_version version; // of its own file when it was prepared
    int64_t checked;          // server second of the last look at that file
};
void tpl_cache_init();   // empties every chain; registers the template layer with the languages
int tpl_cache_level();   // 2 with the setting tpl_cache on, else 0
void tpl_cache_hold(int on); // while held (nested), tpl_cache_level is 0
// The page for these keys, prepared when not cached; null when the file does not exist.
tpl_cache_page* tpl_cache_get_page(const char* name, int is_pages, int is_help, int is_client, const char* language,
                                   const char* tpl_set);
tpl_cache_text* tpl_cache_read_lines(const char* name); // renders the file for the cache
int cache_print(const char* text);                      // output while preparing
int tpl_cache_mark();                                   // length of the text being prepared
void tpl_cache_rewind(int mark);                        // drops what was prepared after the mark
int cache_printf(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
void tpl_cache_clear();  // frees every page
void tpl_cache_free_page(tpl_cache_page* p);
void tpl_cache_free_lines(tpl_cache_text* t);
int tpl_cache_show_to(const char* name, printf_fn pr); // the prepared page; 1 when there is none
void tpl_cache_log();    // chain length spread, debug log

// ---- Shared by the engine's own files ----

void tpl_register_layers();                 // the list functions for the languages, the hooks of the request decoder
int tpl_ini_is_secret(const char* name);    // 1 for a setting that holds a password or key
const char* tpl_ini_value(const char* name); // ini_get_by_name, "" for a secret setting
const tpl_list* tpl_local_list();           // the page's define values, null when none
const char* tpl_cur_fname();                // path of the innermost file being shown
int tpl_is_showing();                       // 1 while the interpreter shows a file (a page or one it includes)
void tpl_set_document_writeln(int on);
void tpl_set_cache_creation(int on);      // also forgets the names defined while preparing
int tpl_prep_defined(const char* name);   // 1 when a define of the page being prepared set the name
int tpl_prep_opaque();                    // 1 when files it does not read may define names from here on
void tpl_prep_resolved(const char* name); // notes a name whose value the page being prepared puts in
tpl_list* tpl_take_prep_resolved();       // those names for the page (null when none); the caller frees
void tpl_flush_output();                  // writes output held for the document.write mode
std::string tpl_literal_text(const char* prepared); // a prepared text as it reads (marks dropped, escapes undone)
void tpl_get_print_fn(printf_fn* pf, print_fn* p); // the current output functions
int tpl_page_cost();                      // what the current page's files cost so far (TPL_PAGE_BUDGET)
void tpl_set_page_cost(int n);            // sets it (the cache prepares a page with its own)

// ---- Variable documentation (-tpldocs) ----

void tpl_make_docs(int full_page); // tpldocs.htm from the usage lines of tpl/*
int tpl_make_var_docs();           // docs/tplvars.htm from vars.txt, else tpl/vars.txt; 1 when written
void tpl_var_head(MFILE* f, const char* heading);
void tpl_var_line(MFILE* f, const char* name, const char* usage, const char* description);
void tpl_pref_do(const char* name, const char* help, int type, const char* def); // one preference row
