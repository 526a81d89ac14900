// Pile writer: several files packed one after another into one file, each
// behind an 80-byte header whose text is "name size" (then a zero byte and
// filling). No file header, no trailer; empty files are never stored.
#pragma once

struct MFILE;

constexpr int PILE_HEADER_SIZE = 80;
constexpr int PILE_HEADER_TEXT = 78; // name, blank and digits at most

// Writes a new pile of the sources under the names (a source that cannot be
// added is skipped); 1, or 0 with an old pile kept when it cannot be written.
int pile_files(const char* pile, const char* const* sources, const char* const* names, int count,
               int binary);
// Appends one entry; 1, or 0 when the source is unreadable or empty, or the
// name holds a blank or makes the header text longer than it can hold.
int pile_add_file(MFILE* pile, const char* source, const char* name, int binary);
