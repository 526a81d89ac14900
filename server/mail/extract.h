// Takes one stored mail or news article apart: the file keeps its headers
// (without the MIME headers) and the text of its first part; every other
// MIME part, or every uuencoded block when there are no MIME parts, goes
// into its own work file "part_<n>.tmp". For each detached part the caller
// receives tracked copies of its path, content type and file name, frees
// them and removes the file. One extraction runs at a time.
#pragma once

struct MFILE;

// The number of detached parts (at most max); 0 when there are none or a
// file cannot be opened.
int lib_extract(const char* message, char** paths, char** types, char** names, int max);
int lib_extract2(const char* message, char** paths, char** types, char** names, int max);
// The uuencode pass alone; count entries of the arrays are in use already.
// Returns the new count.
int lib_detach_begin_666(const char* message, int count, char** paths, char** types, char** names, int max);
// Drops the Content-Type and Mime-Version headers (and continuation lines)
// from the header block. 1, or 0 when a file cannot be opened.
int lib_remove_content_type(const char* message);
// Keeps only the bodies of the text/plain parts. 1.
int lib_remove_mime(const char* message);

// The part collector, "work/part.tmp".
int part_add(const char* line);
int part_size();
// Decodes the collected part into out; type and name get 100 bytes. With
// as_text a text part is also converted from its declared set into UTF-8
// (undeclared: UTF-8 when it is, else Windows-1252). 0 when no part is
// being collected.
int part_detach_to(MFILE* out, char* type, char* name, bool as_text = false);
int part_send(MFILE* out); // the message's own text: as_text
// Into "work/part_<n>.tmp"; path gets 5000 bytes.
int part_detach(char* path, char* type, char* name);

// A "begin <mode> <name>" line of a uuencoded block; name (5000 bytes) gets
// the file's base name.
int is_begin_line(const char* line, char* name);
int uu_decode_file(const char* path); // decodes the block file in place; 0 when a file cannot be opened
int do_append(MFILE* out, const char* path); // copies the file as text into out and removes it; 1
int is_valid_part_line(const char* line);

// A file name from a mail, made safe to keep: its last path element (after
// '/' or '\'), control characters dropped; "." and ".." become empty.
void extract_safe_name(char* name);

// Diagnostic: the file, the extraction and every part to the trace log.
void extract_test(const char* file);
