// The change history of changes.txt: the help page's per-version lists of
// what users see, the -ver_changes table of every released version, and the
// texts handed to the phrase collector.
#pragma once

#include <cstdint>

void changes_init();     // reads changes.txt and builds the version blocks, once until changes_free
void changes_read();     // the entries and date lines (a missing file gives none)
void changes_free();     // frees the lists; the next use reads the file again
void changes_cb_begin(); // before the help page is rendered
// Repeat callbacks of the help page: 1 the versions, 2 their plain entries, 3 their fixes.
void changes_cb1(const char* block);
void changes_cb2(const char* block);
void changes_cb3(const char* block);
// Calls fn with every user-visible text (plain entries, then fixes, block by block).
void changes_lang_do(void (*fn)(const char* text));
// Writes changes.htm in the working folder; 1 written, 0 not.
int changes_do();
// "%d %s %d": day, month name, year, into bf (at least 100 bytes).
char* lib_date_string2(char* bf, int64_t t);
