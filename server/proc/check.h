// Change check: compares two folders of text files file by file and line by
// line and writes a readable report of the files removed and added and the
// lines removed, added and replaced.
#pragma once

#include "safe.h"

constexpr int CHECK_MAX_LINES = 9999;     // lines read per file, report lines kept per file
constexpr int CHECK_MAX_ENTRIES = 999;    // entries taken from each folder
constexpr int CHECK_LOOK_AHEAD = 200;     // default look-ahead
constexpr int CHECK_MATCH_LINES = 2;      // default match length

// Reads at most capacity lines (pieces of at most 4998 characters, each cut
// at its first CR or LF) as tracked copies; the count, -1 when unreadable.
int lib_read_file_lines(const char* path, char** lines, int capacity);
// Frees the first count lines read by lib_read_file_lines and clears them.
void lib_free_file_lines(char** lines, int count);

// Report lines of the file being compared.
int check_msg(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // adds one line (at most 4996 characters); 0 when full
void check_msg_free();                                     // empties them
int check_msg_count();                                     // lines held
const char* check_msg_line(int n);                         // line n from 0; "" out of range

// Compares old lines a with new lines b, filling the report lines; the number
// of changes. Look-ahead and match length below 1 take the defaults.
int check_file_changes(const char* const* a, const char* const* b, int na, int nb, int look_ahead,
                       int match_lines);
// The same for two files; 0 when either cannot be read.
int check_file_changes2(const char* old_file, const char* new_file, int look_ahead, int match_lines);
// Compares two folders (or wildcard paths) and writes the report; 1, or 0
// when the report or its detail file cannot be written.
int check_dir_changes(const char* old_dir, const char* new_dir, const char* report, int look_ahead,
                      int match_lines, int verbose);

// Tool mode -changes old new report [match_lines [look_ahead]]: the arguments
// after the option; the exit code.
int check_changes_mode(int argc_left, char** args);
