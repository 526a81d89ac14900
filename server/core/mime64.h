// MIME helpers of the mail code: the base64 encoder that writes wrapped
// lines, and the table of multipart boundaries remembered while one message
// is taken apart.
#pragma once

#include "safe.h"

struct MFILE;

// Base64 (standard alphabet, '=' padding) of len bytes: every full line of
// line_len characters goes to print, then "\r\n" as a second call; a
// non-empty last line likewise. line holds line_len + 1 bytes. Returns 1.
int base64_encode4(const void* data, int len, print_fn print, char* line, int line_len);
int base64_encode3(const void* data, int len, print_fn print); // 60-character lines
int base64_encode2(const void* data, int len, MFILE* f);       // the same into an open file
// Reads *in to its end and writes 60-character lines, each ended by "\n",
// to *out; closes both and clears the handles. Returns 1 (0 for null handles).
int base64_encode(MFILE** in, MFILE** out);

// The parameter value at p (after "name=" or "boundary="): quoted to the
// closing quote, else up to a blank, ';' or line end; at most max characters.
void mime_header_value(const char* p, char* out, int max);

// Boundary table (at most 100 boundaries of at most 199 characters).
int boundary_init();                          // forgets every boundary; 1
int boundary_add(const char* line);           // 1 when a "boundary=" value of the line was recorded
int boundary_match(const char* line);         // index of the boundary that "--" line opens or closes, or -1
int boundary_end(const char* line, int index); // 1 when the line is a boundary line of that boundary
int boundary_islast();                        // the last test saw a closing "--" after the boundary
int boundary_count();                         // boundaries recorded
