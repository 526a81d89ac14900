// Walks straight over groups.dat, record by record in file order: the title
// search, the plain scan and the resumable scan. Deleted records are skipped.
#include "group.h"

#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "lib.h"
#include "mfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int SEARCH_WORDS = 10;
constexpr int SEARCH_WORD_MAX = 99;
constexpr int SEARCH_TEXT_MAX = 200;
constexpr long FIRST_REC = 4; // behind the version word

struct search_state {
    FILE* f = nullptr;
    unsigned char flags[16] = {};
    char words[SEARCH_WORDS][SEARCH_WORD_MAX + 1] = {};
    int nwords = 0;
    int match_all = 0;
};
search_state S;

// One buffer per walk, overwritten by the walk's next record.
gdat search_bf, scan_bf, scan2_bf;

bool read_rec(FILE* f, gdat* g) {
    unsigned char bf[GDAT_SIZE];
    if (fread(bf, 1, GDAT_SIZE, f) != GDAT_SIZE) return false;
    gdat_unpack(bf, g);
    return true;
}

// groups.dat opened for reading at its first record, or null.
FILE* open_at_first() {
    FILE* f = my_fopen(file_root("groups.dat"), "rb");
    if (f && fseek(f, FIRST_REC, SEEK_SET) != 0) my_fclose(&f);
    return f;
}

// The next live record of f, or false at the end (a short read is the end).
bool next_live(FILE* f, gdat* g) {
    while (read_rec(f, g))
        if (!gdat_flag(g, GF_DELETED)) return true;
    return false;
}

void copy_out(const gdat* g, char* title, int* hid, int* gid) {
    if (title) ncpy(title, g->title, 99);
    if (hid) *hid = g->hid;
    if (gid) *gid = g->gid;
}

void search_close() {
    if (S.f) my_fclose(&S.f);
    S.nwords = 0;
    S.match_all = 0;
    memset(S.flags, 0, sizeof S.flags);
}

// The record has every asked flag.
bool has_asked_flags(const gdat* g) {
    for (int i = 0; i < 16; i++)
        if (S.flags[i] && (g->flags[i] & S.flags[i]) != S.flags[i]) return false;
    return true;
}

} // namespace

const char* flags_show(const unsigned char* flags) {
    static char bf[16 * 3 + 2]; // nsprintf may put its terminator one past the room it is given
    char* p = bf;
    *p = 0;
    for (int i = 0; i < 16; i++) p += nsprintf(p, static_cast<int>(bf + sizeof bf - 1 - p), "%x ", flags[i]);
    return bf;
}

const char* group_trim(const char* text) {
    static char bf[5000];
    char* p = bf;
    for (const char* s = text ? text : ""; *s && p < bf + sizeof bf - 1; s++)
        if (*s != ' ' && *s != '\t' && *s != '.') *p++ = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
    *p = 0;
    return bf;
}

int group_search_start(const char* text, const pair* form, int match_all) {
    search_close();
    bmp_fromlist(S.flags, form);
    imsg("Group_search_start(%s) sflags=%s\n", text ? text : "", flags_show(S.flags));
    S.f = open_at_first();
    if (!S.f) return 0;
    char copy[SEARCH_TEXT_MAX + 1];
    ncpy(copy, text ? text : "", SEARCH_TEXT_MAX);
    strlwr(copy);
    for (char* piece = strtok(copy, " .\t\r\n"); piece && S.nwords < SEARCH_WORDS; piece = strtok(nullptr, " .\t\r\n"))
        ncpy(S.words[S.nwords++], piece, SEARCH_WORD_MAX);
    S.match_all = match_all;
    return 1;
}

int group_search_match(const char* text) {
    if (S.nwords == 0) return 1;
    std::string low = text ? text : "";
    for (char& ch : low) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    for (int i = 0; i < S.nwords; i++) {
        const bool found = low.find(S.words[i]) != std::string::npos;
        if (found && !S.match_all) return 1;
        if (!found && S.match_all) return 0;
    }
    return S.match_all;
}

gdat* group_search_next(char* title, int* hid, int* gid, int priv, int others, int chats_only, int discussions_only) {
    if (!S.f) return nullptr;
    while (read_rec(S.f, &search_bf)) {
        const gdat* g = &search_bf;
        if (gdat_flag(g, GF_DELETED)) continue;
        if (g->hid != host_id() && !others) continue;
        if (group_isprivate(g) && !priv) continue;
        if (chats_only && !group_ischat(g)) continue;
        if (discussions_only && group_ischat(g)) continue;
        if (!group_search_match(group_trim(g->title))) continue;
        if (!has_asked_flags(g)) continue;
        copy_out(g, title, hid, gid);
        return &search_bf;
    }
    search_close();
    return nullptr;
}

int group_search_end() {
    search_close();
    return 1;
}

FILE* group_scan_start() { return open_at_first(); }

gdat* group_scan_next(FILE* f, char* title, int* hid, int* gid) {
    if (!f || !next_live(f, &scan_bf)) return nullptr;
    copy_out(&scan_bf, title, hid, gid);
    return &scan_bf;
}

int group_scan_end(FILE* f) {
    if (f) my_fclose(&f);
    return 1;
}

long group_scan2_start() {
    FILE* f = my_fopen(file_root("groups.dat"), "rb");
    if (!f) return 0;
    my_fclose(&f);
    return FIRST_REC;
}

gdat* group_scan2_next(long* pos, char* title, int* hid, int* gid) {
    FILE* f = my_fopen(file_root("groups.dat"), "rb");
    if (!f) return nullptr;
    gdat* found = nullptr;
    if (fseek(f, *pos, SEEK_SET) == 0) {
        if (next_live(f, &scan2_bf)) {
            copy_out(&scan2_bf, title, hid, gid);
            found = &scan2_bf;
        }
        // Behind the record, or at the end (a short tail is not read again).
        const long at = ftell(f);
        if (at >= 0) *pos = found ? at : *pos + (at - *pos) / GDAT_SIZE * GDAT_SIZE;
    }
    my_fclose(&f);
    return found;
}
