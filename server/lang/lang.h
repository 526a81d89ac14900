// Languages: every text shown to a user passes through a lookup keyed by its
// English phrase. Per language the module keeps a phrase table, date and
// time formats, template sets with their standard values and a compiled
// client phrase file. One language (and template set) is current for the
// whole process; one previous one is remembered for lang_revert.
//
// Lookups return stored text or the argument itself; callers neither free
// nor change it. Before any language is loaded every lookup gives English,
// the language list holds "English" and dates use the default formats.
#pragma once

#include "safe.h"

#include <cstdint>
#include <ctime>

struct MFILE;
struct tpl_list; // the template layer's hashed name/value list

constexpr int LANG_MAX = 15;          // languages loaded at most
constexpr int LANG_MAX_TPL_SETS = 10; // template sets per language at most
constexpr int LANG_BUCKETS = 1000;    // buckets of each phrase table

// ---- Lookup ----

const char* lang_get(const char* english);   // current language, else the phrase
const char* lang_oget(const char* english);  // the same; not gathered by the phrase collector
const char* lang_getf(const char* format) __attribute__((format_arg(1)));  // marked as a format
const char* lang_ogetf(const char* format) __attribute__((format_arg(1))); // the same, not gathered
const char* xlang_get(const char* phrase, int format); // current language
// Language n; kind (0 web or client template, 1 help) only shows in the debug line.
const char* xxlang_get(int n, int kind, int format, const char* phrase);
// The stored translation, or null; the English-only switch does not apply.
const char* xxlang_get_if_exists(int n, const char* phrase);
const char* lang_get_tpl(const char* phrase);   // web templates
const char* lang_get_tplhx(const char* phrase); // the Windows client's template set
const char* lang_get_help(const char* phrase);  // help pages
// The translated format filled in: at most 4999 characters in the temporary ring.
char* lang_stringf(const char* format, ...) KESTRUM_PRINTF(1, 2);
// The same into bf through nvsprintf (bound n); 0 without writing for a null bf.
int lang_nsprintf(char* bf, int n, const char* format, ...) KESTRUM_PRINTF(3, 4);
// 1 when text equals the lookup of phrase in any loaded language.
int lang_match_any(const char* text, const char* phrase);
int lang_hash(const char* phrase); // bucket 0..999
// 1 when the translation may stand for the English phrase as a format
// (always 1 while lang_errors is off).
int lang_translation_valid(const char* english, const char* translation);

// ---- Current language ----

void lang_set_num(int n);          // clamped; remembers the previous language; template set 0
int lang_set(const char* name);    // full name, else first three letters (case-blind); 0: none, language 0
int lang_set_default();            // language 0; 1
void lang_revert();                // back to the language and set before the last lang_set_num
void lang_set_english(int on);     // while on, every lookup gives English
int lang_get_num(const char* name); // number of that name (case-blind), 0 when none
const char* lang_match(const char* name); // name as given on a full match, else a three-letter match, else null
const char* lang_current();
int lang_current_num();
int lang_num_languages();          // 0 before loading
const char* lang_name(int n);      // n clamped into the list
const char* const* lang_language_list(); // ended by a null entry
// Calls fn once per language with it current (template set 0); restores the state.
void lang_for_each(void (*fn)(int n));
// The same with a test for every language; 1 when any returned non-zero.
int lang_for_each2(int (*test)(int n));

// ---- Loading ----

int lang_init();                        // the languages of the setting languages; 1
void lang_init_do(const char* list);    // frees, then loads the comma-separated list (at most 15)
void lang_do_init(int n);               // one language: date file, phrase file, client phrase file
int lang_htable_add(int n, const char* english, const char* translation); // 0 when already stored
// Defaults, then the date file at path, then the language's template sets.
void lang_init_file(int n, const char* path);
void lang_free();                       // every table; no languages afterwards
// Test mode (for the rest of the process): {name}.txt and .dat of the data
// root's lang folder as language 0, reporting every fault; 1.
int lang_test_file(const char* name);
void lang_test_all();                   // every lang/*.txt of the data root except Blank

// ---- Template sets and standard template values ----

// The template layer's functions, registered by it before the languages load.
struct lang_tpl_layer {
    tpl_list* (*list_new)();
    void (*list_set)(tpl_list* list, const char* name, const char* value);
    void (*list_free)(tpl_list* list);
    void (*init_file)(tpl_list* list, const char* path); // reads one definition file
    // Computes the language-dependent standard values of the current language and set.
    void (*language_vars)(void (*setter)(const char* name, const char* value));
};
void lang_set_tpl_layer(const lang_tpl_layer* layer); // null: none

// The sets from the list (null: the setting tpl_sets) and their definition files.
void lang_init_tpl_sets(int n, const char* list);
void lang_set_tpl_vars();                 // language-dependent values of every language and set
void lang_tpl_set(const char* name, const char* value); // into the current language and set
int lang_set_tpl_name(const char* name);  // that set (case-blind) becomes current; 0: none, set 0
int lang_get_tpl_name_number(const char* name); // 0 when none
const char* lang_get_tpl_name();          // current set
tpl_list* lang_tpl_std_vars();            // standard values of the current language and set
int lang_num_templates();
const char* lang_get_tpl_name_num(int n); // n clamped
const char* lang_get_tpl_display_num(int n); // the set's name as a phrase of the current language
int lang_cur_tpl_num();
int lang_tpl_set_num(int n);              // unchecked; returns n
const char* const* lang_tpl_list();       // ended by a null entry

// ---- Dates and times (texts in the temporary ring) ----

const char* lang_date_string(const struct tm* tm, int weekday);
const char* lang_date_string_short(const struct tm* tm); // "Today", "Yesterday", "Tomorrow" or the date
const char* lang_month_name(int month);                    // month 1..12, clamped
// The same number while lang_month_name gives the same texts (the language in
// use and its names unchanged), another after any change.
uint64_t lang_month_names_stamp();
const char* lang_time_string(const struct tm* tm);
// Date with weekday, time and, while timezone_add is on, the zone (which brings its own blank).
const char* lang_datetime_string(const struct tm* tm, const char* zone);
// The same with the time text already written (lang_time_string of tm).
const char* lang_datetime_string_at(const struct tm* tm, const char* time, const char* zone);
// A mail or news date as the current language writes it; the text itself when unreadable.
const char* lang_covert_datetime(const char* text);
// Days from a to b when they are near (within the same or the next month), else +-10.
int lib_day_dif(const struct tm* a, const struct tm* b);
void lang_init_date_format(int n, const char* value);
void lang_init_date_format_no_wday(int n, const char* value);
void lang_init_time_format(int n, const char* value);
void lang_init_weekdays(int n, const char* value);
void lang_init_months(int n, const char* value);

// ---- Client phrase files and agreement texts ----

// Writes one "xlt" pair to nf and compares it with the next line of old
// (which may be null), setting *changed when they differ. line: 5000 bytes.
void lang_client_add(MFILE* nf, char* line, MFILE* old, int* changed, const char* english,
                     const char* translation);
const char* lang_current_cl_file();      // {path}/lang/{language}.cl
int lang_current_client_version();       // 0 when the current language has no client file
// 1 when a client holding that version should be sent the current file.
int lang_client_needs_file(int client_version);
const char* lang_current_cl_license_file(); // the agreement text for client packages

// ---- Word replacement in translations (during a language's load) ----

void replace_word_init();
void replace_word_init_do(int setting, int match_case); // values "from"->"to" of a multi-value setting
void replace_word_add(const char* rule, int match_case); // one replace_word line's rule
const char* replace_word_check(const char* text); // the text itself while the list is empty
void replace_word_free();
int is_word_space(int c);

// ---- Built-in, test and machine-translated languages ----

const char* mod_function_fname(int n); // file name of built-in language n ("original/English" when unknown)
int lang_mod_first();                  // 5
int lang_mod_last();                   // 17
int lang_is_mod(const char* file_name); // 5..15 for a machine-translated language's file, else 0
int mod_function_to_lang_num(int n);   // loaded language of built-in n, -1 when not loaded
const char* lang_translate(const char* phrase, int n); // the text built-in n gives the phrase
int char_translate(int c, int n, char* out); // one character transformed into out; count written
int torot13(int c);

// Machine translation round trip, for the phrase collector: recording pages
// and result pages in the folder lang_temp of the working folder.
void lang_set_building(int on);   // the collector is running
int lang_is_building();
void lang_build_to_html_begin(int page_size); // 0: 10000 bytes
void lang_build_to_html_end();
void lang_recording_add(const char* phrase);
const char* lang_recording_from(const char* phrase, int n); // null when none
const char* lang_recording_from_do(const char* phrase, int n);
const char* lang_to_html_encode(const char* phrase);
const char* lang_recording_from_repair(const char* paragraph, const char* english);
int lang_mod_failed(int n); // 1 when a translation for built-in n was missing
// The phrase collector: fresh phrase files in lang_out of the data folder for
// English (-1, 0, 4 with english_only), one built-in language, or all; the
// sources come from the tree lang_build_set_source names (default ".").
// Returns the number of missing or surplus machine translations.
int lang_build(int page_size, int english_only, int one);
void lang_build_set_source(const char* dir);
// -langbuild, -langbuild_one, -langbuildall: [page size [language]] [-src DIR]; the exit status.
int lang_build_mode(int english_only, int one_mode, int argc_left, char** args);
int lang_build_test();      // the -langbuildtest mode: the Spanish translations an empty phrase gets; 0

// ---- Merging new phrases into installed files ----

// Merges the master into every file matching the wildcard; 0 when the master is unreadable.
int lang_upgrade(const char* master, const char* wildcard, int replace);
// One pass: mode 0 reads the master, mode 1 upgrades the file with built-in n's texts.
int lang_upgrade_do(const char* path, int mode, int n, int replace);
int lang_upgrade_test(); // the data folder's lang/*.txt from lang/original/English.txt

// ---- Tool modes: the arguments after the option; the exit code ----

int lang_test_mode(int argc_left, char** args);     // -langtest [name]: 1 when a file was missing or faulty
int lang_upgrade_mode(int argc_left, char** args);  // -lang_upgrade destination source [replace]
int lang_upgrade2_mode(int argc_left, char** args); // -lang_upgrade2
