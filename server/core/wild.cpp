/*
 * Matches text against patterns with *, ?, sets and quoting, and lists the folder entries whose
 * names fit one. Both public finders go through scan, which splits the path at its last separator
 * and gives each entry's name to match_wild. The names found are heap copies that the caller hands
 * back through wild_free.
 */
#include "wild.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "safe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// One '[' set against one text character; p points just past the '['.
// Returns the pattern position after the closing ']', or null when the set is
// not closed (no match, and nothing past the pattern's end is read).
const char* match_set(const char* p, signed char c, bool* hit) {
    bool negate = false;
    if (*p == '^') {
        negate = true;
        p++;
    }
    bool in = false;
    // A ']' or '-' placed first stands for itself: "[]a]" takes ']' or 'a'.
    if (*p == ']' || *p == '-') {
        if (c == static_cast<signed char>(*p)) in = true;
        p++;
    }
    while (*p && *p != ']') {
        // A '-' just before the ']' is no range but a plain character. Ranges compare signed
        // values, so bytes from 0x80 up sort below ASCII.
        if (p[1] == '-' && p[2] && p[2] != ']') {
            if (c >= static_cast<signed char>(p[0]) && c <= static_cast<signed char>(p[2])) in = true;
            p += 3;
        } else {
            if (c == static_cast<signed char>(*p)) in = true;
            p++;
        }
    }
    if (!*p) return nullptr;
    *hit = in != negate;
    return p + 1;
}

int scan(const char* path_pattern, char** names, int max, int64_t* total, int dir_only) {
    char pat[1000];
    ncpy(pat, path_pattern ? path_pattern : "", 999);
    char* sep = nullptr;
    // A '\' separates folders here, so it cannot quote a character in the last part as it does in
    // match_wild.
    for (char* p = pat; *p; p++)
        if (*p == '/' || *p == '\\') sep = p;
    char folder[1000], prefix[1000];
    const char* wild = pat;
    if (sep) {
        // "art/12*" gives the prefix "art/", the folder "art" and the pattern "12*"; for "/x*" the
        // folder comes out empty and becomes "/".
        ncpy(prefix, pat, static_cast<int>(sep - pat) + 1);
        ncpy(folder, pat, static_cast<int>(sep - pat));
        if (!folder[0]) ncpy(folder, "/", 1);
        wild = sep + 1;
    } else {
        ncpy(folder, ".", 1);
        prefix[0] = 0;
    }
    imsg("Scan wild dname=(%s) wild=(%s) add=(%s) dironly=%d\n", folder, wild, prefix, dir_only);
    if (total) *total = 0;
    DIR* d = opendir(folder);
    if (!d) {
        // A group without articles has no folders yet: a matter for the debug log.
        dmsg("Could not read directory file %s: %s\n", folder, strerror(errno));
        return 0;
    }
    int n = 0;
    struct dirent* e;
    while (n < max && (e = readdir(d)) != nullptr) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (!match_wild(wild, e->d_name)) continue;
        char cand[999];
        nsprintf(cand, 998, "%s%s", prefix, e->d_name);
        struct stat st;
        // stat follows links, so a link to a folder counts as one. An entry it fails on is still
        // listed, unless only folders are wanted.
        bool have = stat(cand, &st) == 0;
        if (dir_only && !(have && S_ISDIR(st.st_mode))) continue;
        if (have && S_ISREG(st.st_mode) && total) *total += lib_file_size(cand);
        names[n++] = d_strdup(cand);
    }
    closedir(d);
    return n;
}

} // namespace

// Gives 1 for a match, 0 for a mismatch and -1 when the text ends before the pattern does.
int domatch(const char* t, const char* p) {
    for (; *p; p++, t++) {
        if (!*t && *p != '*') return -1;
        switch (*p) {
        case '?':
            break;
        case '\\':
            if (!p[1]) return 0; // a trailing '\' has nothing to quote
            p++;
            if (*t != *p) return 0;
            break;
        case '[': {
            bool hit = false;
            const char* after = match_set(p + 1, static_cast<signed char>(*t), &hit);
            if (!after || !hit) return 0;
            // Steps back to the ']' because the loop's p++ moves past it.
            p = after - 1;
            break;
        }
        case '*':
            while (p[1] == '*') p++;
            if (!p[1]) return 1;
            p++;
            for (; *t; t++) {
                // Tries the rest of the pattern at each position: "*c" on "abc" fails at 'a' and
                // 'b' and matches at 'c'. A -1 ends the search too, as later starts leave even
                // less text.
                int r = domatch(t, p);
                if (r != 0) return r;
            }
            return -1;
        default:
            if (*t != *p) return 0;
            break;
        }
    }
    return *t ? 0 : 1;
}

int match_wild(const char* pattern, const char* text) {
    if (!pattern || !text) return 0;
    if (pattern[0] == '*' && pattern[1] == 0) return 1;
    // -1 would count as true, so callers get 1 or 0 only.
    return domatch(text, pattern) == 1 ? 1 : 0;
}

int wild_find(const char* path_pattern, char** names, int max, int64_t* total) {
    return scan(path_pattern, names, max, total, 0);
}

int wild_find_dir(const char* path_pattern, char** names, int max) {
    return scan(path_pattern, names, max, nullptr, 1);
}

void wild_free(char** names, int count) {
    for (int i = 0; i < count; i++) {
        if (names[i]) d_free(names[i]);
        // Cleared so that a second call does not free the name again; the array itself stays the
        // caller's.
        names[i] = nullptr;
    }
}
