// Shell-style wildcards ('*', '?', '[set]', '\' escapes; case-sensitive) and
// the folder scans built on them.
#pragma once

#include <cstdint>

// 1 when the whole text matches the pattern; "*" alone matches everything.
int match_wild(const char* pattern, const char* text);
// 1 match, 0 no match, -1 abandon (text ran out while the pattern needs more).
int domatch(const char* text, const char* pattern);

// Lists the entries of the folder part of a path pattern ("dir/*.htm") whose
// names match its last part, as new tracked strings prefix + name, unsorted.
// total (may be null) gets the summed size of the regular files. Returns the
// number stored, at most max; 0 when the folder cannot be read.
int wild_find(const char* path_pattern, char** names, int max, int64_t* total);
// The same, storing only folders.
int wild_find_dir(const char* path_pattern, char** names, int max);
// Frees the first count names and clears their slots.
void wild_free(char** names, int count);
