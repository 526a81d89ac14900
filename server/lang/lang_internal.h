// Shared by the language module's own files only.
#pragma once

#include "lang.h"

constexpr int LANG_SLOTS = LANG_MAX + 1;

// Dates (lang_date.cpp).
void lang_dates_defaults(int n); // default formats and names for language n
void lang_dates_free_all();
// A stored translation of a default weekday or month name renames it in language n.
void lang_dates_from_phrase(int n, const char* english, const char* translation);
const char* lang_dates_time_sep(int n);
int lang_dates_time_24(int n);
const char* lang_dates_am(int n);
const char* lang_dates_pm(int n);

// Client phrase file of the language being loaded (lang_client.cpp).
void lang_client_begin(int n);
void lang_client_pair(const char* english, const char* translation);
void lang_client_finish(int n);
void lang_client_forget(); // every version back to 0

// Built-in languages (lang_builtin.cpp).
void lang_builtin_forget(); // the loaded-language numbers are worked out again

// mem_fopen, with "./" put before a name relative to the working folder
// (the tool modes work there and the file layer wants every path explicit).
MFILE* lang_fopen(const char* path, const char* mode);
