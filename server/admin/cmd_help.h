// Help pages under help/: rendered once per language and template set into
// help/cache, searched over the cached pages, shown with the search words
// highlighted. cmd_help, cmd_help_free and cmd_set_help_vars are declared
// with the administration pages (cmd_admin.h).
#pragma once

int cmd_generate_help_files();         // marks the cache for rebuilding unless dont_build_help; 1
void cmd_check_help_files_built();     // renders the cache of every language when it is not current
void cmd_generate_help_files2(int n);  // renders the current language, all its template sets
// Hits of the words in the text of the file outside its tags (case-blind, also inside longer words).
int cmd_html_file_search(const char* path, char** words, const int* lengths, int count);
// The text with each hit wrapped in u_help_highlight_start/_end; a new tracked text the caller frees.
char* cmd_highlight(const char* text, char** words, const int* lengths, int count);
const char* cmd_find_title(const char* path); // text of the first <title>, "" when none (static)
const char* cmd_cached_help(const char* page); // help/cache/{language}/{set}/{page}
// The result list of the last search, best first (for tests): entries and their parts.
int cmd_help_num_matches();
const char* cmd_help_match_name(int i);
const char* cmd_help_match_ref(int i);
int cmd_help_match_count(int i);
// Fills the result list for the words of search, with links carrying query.
void cmd_help_search_words(const char* search, const char* query);
