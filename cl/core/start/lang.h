// The client's languages: the phrase table every shown text is looked up in
// (English key, translation of the current language), the cache file of each
// language received from a server ("lang/<host key>/<name>.dat" in the data
// folder), the language lines of a reply ("xlt", "xlt_name", "xlt_version"),
// the "lang_" request arguments naming the cached versions, and the
// re-application of texts to the windows that exist after a language (or a
// font or colour) change. Loop thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cl {

// ---- The phrase table.

// Once per run: an empty table, no host, no current language; 1, later 0.
int lang_init();
// The translation of the current language, or the key itself. The result
// holds until the table is next cleared.
const char* xlang_get(const char* english);
const char* lang_get(const char* english);
// For a printf format: the translation only when it has the English
// conversions and no %n, else the English.
const char* lang_getf(const char* english);
std::string alang_get(const char* english);
std::string alang_get(const std::string& english);
// Inserts at the head of the key's bucket (so the later of two wins); 1.
int lang_htable_add(const char* english, const char* translation);
int lang_hash(const char* text);  // 0..99, ignoring letter case
// Empties the table and forgets the current language (version -1).
void lang_free_current();
// lang_free_current, then forgets the host and its cached-language list.
void lang_free();

// ---- Language lines and files.

// One line, cut in place: an "xlt " phrase (only with take_phrases), an
// "xlt_name " or an "xlt_version " line; 1 when it was one of them.
int lang_data_line(char* line, bool take_phrases);
// Loads a whole language from CR/LF lines (the table replaced); 1.
int lang_set_data(const std::string& text);
// The text as the current host's cache file of that name; 0 when the name
// names no file or the file cannot be written.
int lang_save_data(const std::string& name, const std::string& text);
// lang_set_data, then lang_save_data under the name the text carried.
int lang_add_data(const std::string& text);
// Moves a language file into the host's cache under the name; 1.
int lang_move_data(const std::string& source, const std::string& host, const std::string& name);
// The language lines and the brand text of a reply; the language they carry
// is loaded and cached.
void lang_parse_body(const std::string& body);
// Loads a language file: the version it holds, or -1 (nothing changed when
// it cannot be opened).
int lang_set_fname(const std::string& path);
// The current host's cache file of that name; -1 without one.
int lang_set_name(const std::string& name);
// 0 when the name is the current one; else 1 when it loaded.
int lang_set_name_if_changed(const std::string& name);
// A new host (0 for the current one): its cached languages listed, the table
// and the current language empty.
int lang_set_host(const std::string& key);
// One "lang_<name>=<version>" argument per cached language of the host.
void lang_add_args(std::string& args);
std::string lang_current();   // "" when none
int lang_current_version();   // -1 when unknown
// Whether a language name may name its cache file: not empty, at most 99
// bytes, no '/', '\', "..", nor control character.
bool LangNameNamesFile(const std::string& name);
// The cache file of a language for a host, in the data folder.
std::string LangCacheFile(const std::string& host, const std::string& name);

// ---- Backslash escapes of the generated sources (\\ \r \n \t \").
char* slash_decode(char* text);  // in place; returns text
// Into one static buffer, valid until the next call; at most 9999 characters.
const char* slash_encode(const char* text);

// ---- Applying texts to the windows.

// The translation switch: false only in the development mode.
bool lang_do_change();
// What the start-up made: 0 nothing yet, 1 the main windows, 2 the
// installer's, 3 the confirmation dialog alone. Then lang_changed.
void lang_set_created(int state);
int lang_created();
// Re-applies texts and looks to the windows of the created state, in the
// order of their kinds, then the connection manager's base arguments.
void lang_changed();
// The windows lang_changed reaches, in this order (kOther: the controller's
// registered windows, after the fixed ones).
enum class LangWindowKind {
    kConfirm, kMainMenu, kLogin, kNewUser, kConfig, kUserSearch, kAlerter, kMessageFrom, kPreferences,
    kToolWindow, kFindText, kOther, kInstall, kLicense
};
// A window's DoLang, run by lang_changed until removed; the id for removal.
int LangWindowAdd(LangWindowKind kind, std::function<void()> do_lang);
void LangWindowRemove(int id);
// The connection manager's ResetBaseArgs, run at the end of lang_changed in
// the normal start when set (nullptr clears it).
void SetResetBaseArgsHook(std::function<void()> hook);

// ---- The development mode's collected lines (-dolang).
struct LangListEntry {
    std::string target, property, text;  // property and text empty: a bare line
};
// Turns the translation switch off and empties the list.
void lang_set_adding();
std::vector<LangListEntry>& LangList();
// Appended unless the text is empty or "-".
void LangAdd2(const std::string& target, const std::string& property, const std::string& text);
void LangAdd3(const std::string& line);
// The list as source lines; 0 when the file cannot be written, else 1.
int lang_done_adding(const std::string& path);
// The lines lang_done_adding writes.
std::string LangSourceText();

// Back to the start of a run: no table, host, windows, hook or list; the
// switch on, created state 0 (tests).
void LangReset();

}  // namespace cl
