// Tokenising, comparison and line reading over 8-bit text (letters fold in
// the ASCII range only). Splitters change the line in place; results in
// static buffers stay valid until the same function runs again.
#pragma once

struct MFILE;

// Splitting and picking.
// Tokens separated by runs of any of seps; at most bound - 1, then a null entry.
int token_split(char* line, char** tokens, const char* seps, int bound);
// The same with one separator character (doubled separators give no empty token).
int token_split2(char* line, char** tokens, char sep, int bound);
// Word n (from 0) of a blank-separated line; "" when there are fewer.
const char* get_word(const char* line, int n);
// The text after the first word, up to CR or LF; "" when nothing follows.
const char* lib_line_value(const char* line);
// First character of text that is in set, or its terminator.
const char* lib_first_pos_in(const char* text, const char* set);
char* lib_first_pos_in(char* text, const char* set);
// First line of text (LF cut, trailing CRs removed); null for null or "".
char* line_split(char* text);
// The next line after the last line_split/line_next; null at the end.
char* line_next();
// Blank-separated integers; 1 when all were present (those before a gap are stored).
int parse_line2(char* line, int* a, int* b);
int parse_line3(char* line, int* a, int* b, int* c);
int parse_line4(char* line, int* a, int* b, int* c, int* d);
int parse_line5(char* line, int* a, int* b, int* c, int* d, int* e);
// Five integers and an optional sixth (0 when absent); all six start at 0.
int parse_line6(char* line, int* a, int* b, int* c, int* d, int* e, int* f);
// "number text" reply: returns the number, text points at the rest (up to
// CR/LF); 0 and "Could not parse result" when either part is missing.
int ok_split(char* line, char** text);

// Comparison and search.
int strcmpnc(const char* a, const char* b);        // case-blind; difference of folded bytes
int strncmpnc(const char* a, const char* b, int n); // case-blind over n; -1, 0 or 1
const char* strstrnc(const char* text, const char* wanted); // case-blind, first 4999 characters
char* strstrnc(char* text, const char* wanted);
const char* strstri(const char* text, const char* wanted);  // case-blind; "" never matches
char* strstri(char* text, const char* wanted);
int strnicmp2(const char* text, const char* prefix);        // 0 when text begins with prefix, case-blind
int lib_stri_begins_with(const char* text, const char* prefix);
int lib_str_begins_with(const char* text, const char* prefix);
int lib_str_begins_with_n(const char* text, const char* other, int n);
int lib_starts_with(const char* text, const char* part);
int lib_ends_with(const char* text, const char* part);
// Overwrites the end of text with ending, keeping its length; 0 when text is shorter.
int lib_replace_end_with(char* text, const char* ending);
int equal(const char* a, const char* b); // 1 when equal
// 1 when the comma-separated wildcard list admits text ('!' excludes; the last
// matching entry decides; case-blind).
int lib_match(const char* list, const char* text);
int lib_is_number(const char* text);  // 1 for non-empty all-digit text
int lib_is_num(const char* text);     // the value of all-digit text, -1 otherwise
int lib_int_in_list(int value, const int* list, int count); // 1 when non-zero and present

// Trimming.
void lib_remove_trailing_chars(char* text, const char* set);
void lib_remove_trailing_spaces(char* text);
char* lib_remove_quotes(const char* text); // copy without '"' in a ring slot

// Line readers.
// Next line of text from *offset (CR, LF, CR LF or CR CR LF ends it); 0 at the end.
int get_line(const char* text, int* offset, char* bf, int size);
// Next LF-terminated line (a CR before the LF stays); 0 at the end or an unterminated rest.
int get_line_lf(const char* text, int* offset, char* bf, int size);
// A line from the file cut at its first CR or LF; null at the end.
char* fgets_line(char* bf, int size, MFILE* f);
// A line without trailing CRs and LFs; null at the end.
char* lib_next_line_bf(MFILE* f, char* bf, int size);
char* lib_next_line(MFILE* f);
// Value of the "name value" line of a text file ('#' lines skipped,
// case-blind name); "" when absent.
const char* lib_value_find(const char* path, const char* name);
