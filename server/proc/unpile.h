// Pile reader: unpacks a pile (see pile.h) into a folder. Entry names stay
// inside the destination: a name that begins with '/' or holds a ".."
// component is refused. Each file is written through a temporary file and
// renamed into place.
#pragma once

// Unpacks every entry; with overwrite clear an existing file is left as it
// is. 1 when every entry was unpacked, 0 when the pile is unreadable, a
// header is damaged, the pile is cut short, a name is refused or a file could
// not be written (the other entries are still unpacked where possible).
int unpile3(const char* pile, const char* dest, int binary, int overwrite);
// unpile3 with overwriting; with copy set, again into dest/Original.
int unpile2(const char* pile, const char* dest, int binary, int copy);
int unpile(const char* pile, const char* dest);        // unpile2, text, with the copy
int unpile_binary(const char* pile, const char* dest); // unpile2, binary, with the copy
// Why the last unpile3 returned 0; "" after a success.
const char* unpile_last_error();

// Tool mode -unpile pile dest binary: the arguments after the option; the exit code.
int unpile_mode(int argc_left, char** args);
