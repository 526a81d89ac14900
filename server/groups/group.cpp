/*
 * Keeps the records of discussion groups and chat rooms in groups.dat, a 4-byte version followed
 * by records of fixed size, and mirrors them in a memory index that answers lookups. gindex_build
 * fills the index at start, and each entry remembers its record's byte position. A change normally
 * starts from a copy given by group_getrec, goes through group_setrec2 to disk, then into the
 * index, and last to other servers. New groups pass through group_add and group_addrec in the same
 * order. The state S is shared by everything here, including the buffers that lookups return, so a
 * result must be used before the next lookup of its kind.
 */
#include "group.h"

#include "cmd_chat.h"
#include "common.h"
#include "decode.h"
#include "dir.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "ifile.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "member.h"
#include "mfile.h"
#include "mivra.h"
#include "pair.h"
#include "safe.h"
#include "slave.h"
#include "timer.h"
#include "umsg.h"
#include "user.h"
#include "vars.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

// Rows with 1 in the second column tie a form field to a bit of the record's flags, given in the
// third; the flag loops skip the other rows. Callers of group_info address rows by number, so the
// order matters.
const group_info_row g_info[25] = {
    {"name", 0, 0},          {"title", 0, 0},        {"keywords", 0, 0},    {"days", 0, 0},
    {"brief", 0, 0},         {"isprivate", 1, 0},    {"isnntp", 1, 1},      {"ispull", 1, 2},
    {"ispersistent", 1, 12}, {"isworld", 1, 3},      {"isadult", 1, 4},     {"isgroup", 1, 5},
    {"issports", 1, 6},      {"ismusic", 1, 7},      {"iscomputers", 1, 8}, {"isscience", 1, 9},
    {"isfilm", 1, 10},       {"issocial", 1, 11},    {"ispull", 1, 2},      {"defaultpost", 1, 15},
    {"ismoderated", 1, 16},  {"ispullonly", 1, 17},  {"isnntpname", 1, 18}, {"isratings", 1, 19},
    {"isencrypted", 1, 20},
};

namespace {

constexpr int GINDEX_BUCKETS = 10000;

// Each index entry hangs in four hash chains at once (id, full title, news name, plain title) and
// in one of the two lists, local or remote. Adding or removing an entry has to touch all five.
struct group_state {
    gindex* gid_tab[GINDEX_BUCKETS];
    gindex* title_tab[GINDEX_BUCKETS];
    gindex* nntp_tab[GINDEX_BUCKETS];
    gindex* just_tab[GINDEX_BUCKETS];
    gindex* local;
    gindex* remote;
    // Filled by group_getrec and overwritten by its next call, whichever group that asks for.
    gdat getrec_bf;
    // Separate from getrec_bf, so a record found by name survives a later group_getrec.
    gdat find_bf;
    // The user on whose behalf the walks run; group_for_each_local_set_user sets them before a
    // walk and they stay until set again.
    int walk_hid, walk_uid, walk_discussions_only;
    int64_t counted_at;
    int counted, num_chats, num_discussions;
    bool loading; // the index is being built: the last id is saved once at the end
    bool behind;  // the record change is one no answer reports (a chat room's counters)
};
group_state S;

const char* sys_err() { return strerror(errno); }

// The paths of groups.dat and its copy, kept apart from the rotating path buffers.
struct group_paths {
    char dat[5000], copy[5000];
    group_paths() {
        file_root2(dat, "groups.dat");
        file_root2(copy, "groups.new");
    }
};

// The sum is made in unsigned arithmetic because signed overflow is undefined. Host 5 with group 7
// gives 11555 + 7 = 11562, which lands in bucket 1562.
int id_hash(int hid, int gid) {
    int h = static_cast<int>(2311u * static_cast<unsigned>(hid) + static_cast<unsigned>(gid));
    if (h < 0) h = -h;
    if (h < 0) h = 0; // INT_MIN stays negative when negated
    return h % GINDEX_BUCKETS;
}

int name_hash(const char* text) { return str_hash_old(text, GINDEX_BUCKETS); }

// Takes e out of a chain linked through the given member.
void chain_unlink(gindex** head, gindex* e, gindex* gindex::*next) {
    // p points at the link that leads to the current entry, so the head of the chain and its
    // middle are handled alike. An entry that is not in the chain changes nothing.
    for (gindex** p = head; *p; p = &((*p)->*next)) {
        if (*p == e) {
            *p = e->*next;
            e->*next = nullptr;
            return;
        }
    }
}

// Each bucket is computed from the entry's text, so the three texts have to be set before this
// runs and must stay the same while the entry is linked. New entries go to the front, so of two
// equal titles the later one is found first.
void titles_link(gindex* e) {
    gindex** t = &S.title_tab[name_hash(e->title)];
    e->next_title = *t;
    *t = e;
    gindex** n = &S.nntp_tab[name_hash(e->nntp_title)];
    e->next_nntp_title = *n;
    *n = e;
    gindex** j = &S.just_tab[name_hash(e->just_title)];
    e->next_just_title = *j;
    *j = e;
}

// Must run before titles_free or a change of title: the old texts are needed to find the buckets
// the entry sits in.
void titles_unlink(gindex* e) {
    chain_unlink(&S.title_tab[name_hash(e->title)], e, &gindex::next_title);
    chain_unlink(&S.nntp_tab[name_hash(e->nntp_title)], e, &gindex::next_nntp_title);
    chain_unlink(&S.just_tab[name_hash(e->just_title)], e, &gindex::next_just_title);
}

// Gives the entry its own heap copies of the record and the three names. What the entry held
// before is not freed here, so gindex_update_one calls titles_free first.
void titles_set(gindex* e, const gdat* g) {
    e->g = static_cast<gdat*>(d_malloc(sizeof(gdat)));
    *e->g = *g;
    // The strings below are cut from this array, so it has to end in a zero byte whatever the
    // caller passed.
    e->g->title[sizeof e->g->title - 1] = 0;
    e->title = d_strdup(e->g->title);
    e->just_title = d_strdup(gdat_just_title(e->g));
    // gdat_nntp_name answers in a static buffer that its next call overwrites, hence the
    // duplicate.
    e->nntp_title = d_strdup(gdat_nntp_name(e->g));
}

// Ends the life of pointers handed out by group_getrec_fast, group_title and the other name
// getters for this entry.
void titles_free(gindex* e) {
    d_free(e->g);
    d_free(e->title);
    d_free(e->just_title);
    d_free(e->nntp_title);
    e->g = nullptr;
    e->title = e->just_title = e->nntp_title = nullptr;
}

int is_local(int hid) { return hid == host_id(); }

// Walks one title table's bucket for an exact match among the admitted groups.
gdat* find_by(gindex* const* tab, gindex* gindex::*next, char* gindex::*text, const char* name, int others) {
    if (!name) return nullptr;
    for (gindex* e = tab[name_hash(name)]; e; e = e->*next) {
        // With others at zero a group of another host is passed over even when its name matches,
        // and the search goes on down the chain.
        if (strcmp(e->*text, name) == 0 && (others || is_local(e->hid))) {
            // Handing out a copy keeps a caller's changes away from the index, whose chains depend
            // on the stored titles.
            gdat_copy(&S.find_bf, e->g);
            return &S.find_bf;
        }
    }
    return nullptr;
}

bool read_rec(FILE* f, gdat* g) {
    unsigned char bf[GDAT_SIZE];
    // A shortened record at the end of the file reads like the end itself. Callers that must tell
    // a read error from the end ask ferror afterwards.
    if (fread(bf, 1, GDAT_SIZE, f) != GDAT_SIZE) return false;
    gdat_unpack(bf, g);
    return true;
}

bool write_rec(FILE* f, const gdat* g) {
    unsigned char bf[GDAT_SIZE];
    gdat_pack(g, bf);
    // Written as GDAT_SIZE items of one byte, so the result counts bytes and a partial write
    // shows.
    return my_fwrite(bf, 1, GDAT_SIZE, f) == GDAT_SIZE;
}

// Compares the packed forms, so padding inside the struct plays no part. The whole title array is
// compared, including bytes behind its terminator.
bool same_rec(const gdat* a, const gdat* b) {
    unsigned char x[GDAT_SIZE], y[GDAT_SIZE];
    gdat_pack(a, x);
    gdat_pack(b, y);
    return memcmp(x, y, GDAT_SIZE) == 0;
}

// Flushes, syncs and closes a finished copy; true when all of it reached the disk.
bool finish_copy(FILE** f) {
    bool ok = my_fsync(*f) == 0;
    // The close stands first in the condition so that the stream is closed even when the sync
    // failed.
    return my_fclose(f) == 0 && ok;
}

// Drops an unfinished copy; the old file stays as it was.
void drop_copy(FILE** f, const char* path) {
    // This may run after finish_copy has already closed the stream, and the test relies on
    // my_fclose having cleared the pointer then.
    if (*f) {
        // Throws away what is still buffered, so that closing does not write more of a file about
        // to be removed.
        __fpurge(*f);
        my_fclose(f);
    }
    mem_remove(path);
}

// Asks the file, not the stream, so bytes still buffered are not counted; group_addrec calls it
// before its first write.
int64_t stream_size(FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? st.st_size : 0;
}

// This server's group by id, as a copy to change and write back.
gdat* local_rec(int gid) { return group_getrec(host_id(), gid); }

// On failure the index still shows the old record, so callers whose number depends on the write
// must check the result.
int rewrite(gdat* g, int tell) {
    if (group_setrec2(g, tell)) return 1;
    imsg("Unable to update group data %d\n", g->gid);
    return 0;
}

} // namespace

// Opens its own read-only stream on the file and passes the hooks on to the sync. Returns 0 if the
// file cannot be opened, otherwise the result of the sync.
int group_record_sync(const umsg_write_hooks* hooks) {
    const group_paths paths;
    FILE* f = my_fopen(paths.dat, "rb");
    if (!f) {
        imsg("Can't sync %s %s\n", paths.dat, sys_err());
        return 0;
    }
    const int rc = umsg_sync_file_hooked(f, paths.dat, hooks);
    my_fclose(&f);
    return rc;
}

// ---- The record and its flags ----

void gdat_pack(const gdat* g, unsigned char* out) {
    unsigned char* p = out;
    auto i32 = [&p](int32_t v) {
        memcpy(p, &v, 4);
        p += 4;
    };
    auto bytes = [&p](const void* v, size_t n) {
        memcpy(p, v, n);
        p += n;
    };
    i32(g->hid), i32(g->gid), i32(g->min), i32(g->max), i32(g->tot), i32(g->fmin), i32(g->fmax);
    i32(g->days), i32(g->fdays);
    bytes(g->flags, sizeof g->flags);
    i32(g->pull_upto), i32(g->users), i32(g->thread_upto), i32(g->nntp_offset), i32(g->created);
    i32(g->first_not_accepted), i32(g->last_post), i32(g->ugroup);
    bytes(g->reserved, sizeof g->reserved);
    bytes(g->title, sizeof g->title);
}

void gdat_unpack(const unsigned char* in, gdat* g) {
    const unsigned char* p = in;
    auto i32 = [&p](int32_t* v) {
        memcpy(v, p, 4);
        p += 4;
    };
    auto bytes = [&p](void* v, size_t n) {
        memcpy(v, p, n);
        p += n;
    };
    i32(&g->hid), i32(&g->gid), i32(&g->min), i32(&g->max), i32(&g->tot), i32(&g->fmin), i32(&g->fmax);
    i32(&g->days), i32(&g->fdays);
    bytes(g->flags, sizeof g->flags);
    i32(&g->pull_upto), i32(&g->users), i32(&g->thread_upto), i32(&g->nntp_offset), i32(&g->created);
    i32(&g->first_not_accepted), i32(&g->last_post), i32(&g->ugroup);
    bytes(g->reserved, sizeof g->reserved);
    bytes(g->title, sizeof g->title);
    // A title that fills its array on disk loses its last byte here, so that string functions stop
    // inside it.
    g->title[sizeof g->title - 1] = 0;
}

// A null record has no flag set, which lets the tests below be called straight on the result of a
// failed lookup.
int gdat_flag(const gdat* g, int bit) { return g && bmp_isset(g->flags, bit) ? 1 : 0; }

void gdat_set_flag(gdat* g, int bit, int on) {
    if (g) bmp_setval(g->flags, bit, on);
}

int gdat_is_moderated(const gdat* g) { return gdat_flag(g, GF_MODERATED); }
int gdat_is_encrypted(const gdat* g) { return gdat_flag(g, GF_ENCRYPTED); }
int group_ispull(const gdat* g) { return gdat_flag(g, GF_PULL); }
int group_ispullonly(const gdat* g) { return gdat_flag(g, GF_PULLONLY); }
int group_isnntp(const gdat* g) { return gdat_flag(g, GF_NNTP); }
// Any one of the three kinds of news link is enough.
int group_isnews(const gdat* g) { return group_ispull(g) || group_isnntp(g) || group_ispullonly(g); }
// Tells whether the stored title begins with a news name; gdat_just_title and gdat_nntp_name split
// the title by this answer.
int group_isnntp_name(const gdat* g) { return group_isnews(g) || gdat_flag(g, GF_NNTPNAME); }
// A chat room is marked by the absence of GF_GROUP, so a record with zeroed flags is one. Null
// gives 0 here, which means that a negated test treats null as a discussion group.
int group_ischat(const gdat* g) { return g && !bmp_isset(g->flags, GF_GROUP); }
// Being tied to a user group (ugroup of 1 or more) makes a group private even without the flag.
int group_isprivate(const gdat* g) { return g && (bmp_isset(g->flags, GF_PRIVATE) || g->ugroup >= 1); }
int group_ispersistent(const gdat* g) { return gdat_flag(g, GF_PERSISTENT); }
int group_isworldwide(const gdat* g) { return gdat_flag(g, GF_WORLD); }
int group_isuptodate(const gdat* g) { return gdat_flag(g, GF_UPTODATE); }
void group_set_uptodate(gdat* g, int on) { gdat_set_flag(g, GF_UPTODATE, on); }

// Has to equal the number of rows in g_info, as group_info uses it as its bound.
int group_ninfo() { return 25; }

const char* group_info(int n) { return n >= 0 && n < group_ninfo() ? g_info[n].name : ""; }

// Clears all 128 bits first, so a bit without a field in the list is lost; group_add sets
// GF_NNTPNAME and GF_UPTODATE again afterwards. A field counts as checked when its text is not
// empty, so the text "0" also sets its bit.
void bmp_fromlist(unsigned char* flags, const pair* list) {
    memset(flags, 0, 16);
    for (const group_info_row& r : g_info)
        if (r.isflag && pair_find(list, r.name)[0]) bmp_set(flags, r.bit);
}

int gdat_fromlist(gdat* g, const pair* list) {
    bmp_fromlist(g->flags, list);
    // One form field sets the period for both items and files. "30" gives 30 for each, while an
    // empty or unreadable text gives 0 and so becomes 10 below.
    g->days = g->fdays = atoi(pair_find(list, "days"));
    g->ugroup = atoi(pair_find(list, "ugroup"));
    if (g->days == 0) g->days = 10;
    if (g->fdays == 0) g->fdays = 10;
    // Comes last so that a chat room has a period of one day whatever the form said. It reads the
    // flags that bmp_fromlist has just set.
    if (group_ischat(g)) g->days = g->fdays = 1;
    return 1;
}

// The reverse of bmp_fromlist: set bits come back as fields with the value "checked". With no
// listed bit set the result is null, the empty list.
pair* list_from_bmp(const unsigned char* flags) {
    pair* list = nullptr;
    for (const group_info_row& r : g_info)
        if (r.isflag && bmp_isset(flags, r.bit)) pair_add(&list, r.name, "checked");
    return list;
}

const char* flags_to_str(const unsigned char* flags) {
    // Each of the 16 bytes takes at most three digits and a blank, which is 64 characters, plus
    // the terminator. The buffer is static and the next call overwrites it.
    static char bf[16 * 4 + 1];
    char* p = bf;
    for (int i = 0; i < 16; i++) p += nsprintf(p, static_cast<int>(bf + sizeof bf - 1 - p), i ? " %d" : "%d", flags[i]);
    return bf;
}

pair* group_tolist(const gdat* g) {
    pair* list = nullptr;
    const struct {
        const char* name;
        int value;
    } nums[] = {{"hid", g->hid},   {"gid", g->gid},   {"min", g->min},   {"max", g->max},    {"tot", g->tot},
                {"fmin", g->fmin}, {"fmax", g->fmax}, {"days", g->days}, {"fdays", g->fdays}};
    for (const auto& n : nums) pair_add(&list, n.name, int_to_str(n.value));
    pair_add(&list, "flags", flags_to_str(g->flags));
    pair_add(&list, "title", g->title);
    return list;
}

// The stored title of a group with a news name is the name, a blank and then the plain title:
// "comp.test Hello all" gives "Hello all". An empty name leaves the leading blank, so " Hello"
// gives "Hello". The result points into g and lives no longer than it.
const char* gdat_just_title(const gdat* g) {
    if (!g) return "";
    if (!group_isnntp_name(g)) return g->title;
    const char* blank = strchr(g->title, ' ');
    return blank ? blank + 1 : "";
}

// Returns the part before the first blank: "comp.test Hello all" gives "comp.test" and " Hello"
// gives an empty text. Without a blank the whole title is the name. The static buffer is
// overwritten by the next call.
const char* gdat_nntp_name(const gdat* g) {
    static char bf[sizeof g->title];
    bf[0] = 0;
    if (!g || !group_isnntp_name(g)) return bf;
    const char* blank = strchr(g->title, ' ');
    int n = blank ? static_cast<int>(blank - g->title) : static_cast<int>(strlen(g->title));
    return ncpy(bf, g->title, n < static_cast<int>(sizeof bf) - 1 ? n : static_cast<int>(sizeof bf) - 1);
}

void gdat_copy(gdat* to, const gdat* from) { *to = *from; }

// ---- Record access ----

gdat* group_getrec_2(int hid, int gid, int nocopy) {
    gindex* e = gindex_get_by_id(hid, gid);
    if (!e) return nullptr;
    if (nocopy) return e->g;
    gdat_copy(&S.getrec_bf, e->g);
    return &S.getrec_bf;
}

gdat* group_getrec(int hid, int gid) { return group_getrec_2(hid, gid, 0); }

// Avoids the copy and leaves getrec_bf alone, which suits callers that read a few fields at once.
const gdat* group_getrec_fast(int hid, int gid) { return group_getrec_2(hid, gid, 1); }

int group_setrec(gdat* g) { return group_setrec2(g, 1); }

// Writes one existing record in place, syncs it, then updates the index and informs other servers
// unless tell is 0. Returns 1 also when nothing differed, and 0 when the group is unknown or the
// record could not be written and synced; in that case the index is left alone.
int group_setrec2(gdat* g, int tell) {
    if (!g) return 0;
    int pos = gindex_findpnt(g->hid, g->gid);
    if (pos < 0) return 0;
    imsg("group_setrec(%d:%d:%s)\n", g->hid, g->gid, g->title);
    const group_paths paths;
    const char* path = paths.dat;
    gdat old{};
    // One record read and written in place at its offset: the stream's
    // buffer and position are never used, so nothing is left to flush.
    FILE* f = my_fopen(path, "r+b");
    unsigned char rec[GDAT_SIZE];
    if (!f || mem_pread(mem_handle(f), rec, GDAT_SIZE, pos) != GDAT_SIZE) {
        imsg("Can't modify %s %s\n", path, sys_err());
        if (f) my_fclose(&f);
        return 0;
    }
    gdat_unpack(rec, &old);
    // The raw bytes as they were on disk, kept for putting the record back below.
    unsigned char was[GDAT_SIZE];
    memcpy(was, rec, GDAT_SIZE);
    gdat_pack(g, rec);
    // An equal record costs no write, no sync and no message to other servers.
    if (same_rec(&old, g)) {
        gindex_update_one(g, pos);
        imsg("Group hasn't changed - in group_setrec - ignoring\n");
        my_fclose(&f);
        return 1;
    }
    const int64_t wrote = my_pwrite(f, rec, GDAT_SIZE, pos);
    bool ok = wrote == GDAT_SIZE;
    // Answered once the record is on disk: the next article number lives
    // only here. Synced with the turn's other files; no answer waits for a
    // chat room's counters.
    if (ok) ok = S.behind ? umsg_sync_file_behind(f, path) : umsg_sync_file_in_batch(f, path);
    // A positioned write lands in the file at once, whole or in part: when
    // the update fails after it, the old record goes back so that the file
    // holds what the index does and a restart reads no number answered lost.
    if (!ok && wrote > 0) {
        // Putting the old record back can change errno, while the message further down has to
        // report the first failure.
        const int err = errno;
        if (my_pwrite(f, was, GDAT_SIZE, pos) != GDAT_SIZE)
            emsg("Can't put back group %d's record in %s after a failed update %s\n", g->gid, path, sys_err());
        errno = err;
    }
    // Flushed whole, the record is in the file: a failing close takes nothing back.
    if (my_fclose(&f) != 0 && ok) wmsg("Closing %s failed after group %d was written (%s)\n", path, g->gid, sys_err());
    if (!ok) {
        // The index keeps what the file was last known to hold: a number
        // taken by a record that was not written is taken again.
        imsg("Can't modify %s %s\n", path, sys_err());
        return 0;
    }
    gindex_update_one(g, pos);
    // Changes from here on are for the message to other servers only; file and index keep the
    // values in g.
    gdat told = *g;
    if (told.days > 9999) told.days = 9999;
    // What is left different once the counters and marks are taken over needs the whole record.
    old.min = told.min, old.max = told.max, old.tot = told.tot, old.users = told.users;
    // Once the counters and these two marks are copied into old, a remaining difference means that
    // something else changed. If only users went from 3 to 4, the two records now match and the
    // short group_send_update form suffices.
    bmp_setval(old.flags, GF_UPTODATE, bmp_isset(told.flags, GF_UPTODATE));
    bmp_setval(old.flags, GF_DELETED, bmp_isset(told.flags, GF_DELETED));
    if (!tell) return 1;
    bool whole = !same_rec(&old, &told);
    // old still has the world flag as it was on disk, so this is true only in the update that
    // turns the flag off. The copy is sent as deleted, with the world flag set again, while the
    // group itself lives on here.
    if (is_local(told.hid) && bmp_isset(old.flags, GF_WORLD) && !bmp_isset(told.flags, GF_WORLD)) {
        imsg("Group %d is now local - telling other servers that it is deleted\n", told.gid);
        bmp_set(told.flags, GF_DELETED);
        bmp_set(told.flags, GF_WORLD);
        whole = true;
    }
    if (whole) send_group(&told);
    else send_group_update(&told);
    return 1;
}

// Appends a record and indexes it. A group already known is rewritten instead, so the caller need
// not check first.
int group_addrec(const gdat* g) {
    if (!g) return 0;
    if (gindex_get_by_id(g->hid, g->gid)) {
        // Never a second record for a known group, even when its own could not be rewritten.
        gdat copy = *g;
        return group_setrec(&copy);
    }
    // The master server enforces each host's limit: at 10 used of 10 allowed, the next group is
    // refused and its host is told the number that was rejected.
    if (mivra_ismaster() && get_groups_used_by(g->hid) >= get_max_groups_for(g->hid)) {
        master_tellslave(g->hid, "group_rejected", int_to_str(g->gid));
        return 0;
    }
    const group_paths paths;
    const char* path = paths.dat;
    FILE* f = my_fopen(path, "rb");
    // This first open only serves to log that the file is about to be created; the append mode
    // below does the creating.
    if (!f) imsg("Could not open %s (%s)- creating\n", path, sys_err());
    else my_fclose(&f);
    f = my_fopen(path, "ab");
    if (!f) {
        imsg("Failed to open file\n");
        emsg("File IO error on %s (%s)\n", path, sys_err());
        return 0;
    }
    // A file cut back to nothing after a failed first append counts as new as well.
    int64_t old_len = stream_size(f);
    int64_t pos = old_len;
    bool ok = true;
    // A new file begins with the version, which puts its first record at byte 4. In an existing
    // file the record starts at the old end.
    if (old_len == 0) {
        int32_t version = GROUPS_VERSION;
        ok = my_fwrite(&version, 4, 1, f) == 1;
        pos = 4;
    }
    // Synced before it is answered: a new group that a crash could take back
    // would be made again, under the same id, by the creator's retry.
    ok = ok && write_rec(f, g) && fflush(f) == 0 && my_fsync(f) == 0;
    if (!ok) {
        imsg("Failed to write to file\n");
        emsg("File IO error on %s (%s)\n", path, sys_err());
        // Part of a record left at the end would shift every later position.
        __fpurge(f);
        // Restores the length measured before the first write, which for a new file also removes
        // the version.
        if (my_ftruncate(f, old_len) != 0) emsg("Cannot cut %s back to %lld bytes - %s\n", path,
                                                     static_cast<long long>(old_len), sys_err());
        my_fclose(&f);
        return 0;
    }
    // Synced, the record is stored: a failing close takes nothing back.
    if (my_fclose(&f) != 0) wmsg("Closing %s failed after group %d was stored (%s)\n", path, g->gid, sys_err());
    // Indexed only after the sync, so a lookup does not find a group whose record failed to be
    // stored.
    gindex_add_entry(g, static_cast<int>(pos));
    send_group(g);
    return 1;
}

// Rewrites groups.dat without the records marked deleted. The survivors go to a copy that replaces
// the file by a rename, so a failure before that leaves the old file in use.
void group_deleted_remove() {
    const group_paths paths;
    const char* path = paths.dat;
    FILE* in = my_fopen(path, "rb");
    FILE* out = in ? my_fopen(paths.copy, "wb") : nullptr;
    if (!in || !out) {
        imsg("Can't read %s %s\n", path, sys_err());
        if (in) my_fclose(&in);
        return;
    }
    int32_t version = GROUPS_VERSION;
    // An empty file is accepted and gets the current version; a read error is not. A version that
    // was read is carried over unchanged.
    bool ok = fread(&version, 4, 1, in) == 1 || feof(in);
    ok = ok && my_fwrite(&version, 4, 1, out) == 1;
    gdat g;
    while (ok && read_rec(in, &g)) {
        if (bmp_isset(g.flags, GF_DELETED)) {
            imsg("Removing deleted group %d:%d (%s) from groups.dat\n", g.hid, g.gid, g.title);
            continue;
        }
        if (!write_rec(out, &g)) {
            imsg("error read/write file %s\n", sys_err());
            ok = false;
        }
    }
    // read_rec also returns false on an error, and without this check a file read halfway would
    // pass as complete.
    ok = ok && !ferror(in);
    my_fclose(&in);
    if (!ok || !finish_copy(&out)) {
        imsg("Left %s as it was: its copy %s is incomplete\n", path, paths.copy);
        drop_copy(&out, paths.copy);
        return;
    }
    umsg_release_bucket(path); // the old file's handle kept from its last sync
    if (mem_rename(paths.copy, path, 0) != 0) {
        imsg("Rename %s to %s failed %s\n", paths.copy, path, sys_err());
        mem_remove(paths.copy);
        return;
    }
    // Records behind a removed one have moved forward, so the stored positions no longer fit. The
    // index has to be emptied first because gindex_build only adds.
    gindex_free_all();
    gindex_build();
}

// Rewrites groups.dat with the new host id, and also has the member, item and file data of those
// groups converted. It returns 1 only after the rename succeeded. The index in memory is not
// touched here.
int group_change_hid(int old_hid, int new_hid) {
    pmsg("Updating group data and item files to use hid=%d intead of %d\n", new_hid, old_hid);
    const group_paths paths;
    const char* path = paths.dat;
    FILE* in = my_fopen(path, "rb");
    if (!in) {
        imsg("Can't read %s %s\n", path, sys_err());
        return 0;
    }
    FILE* out = my_fopen(paths.copy, "wb");
    if (!out) {
        emsg("Failed to write to {%s}\n", paths.copy);
        my_fclose(&in);
        return 0;
    }
    int32_t version = GROUPS_VERSION;
    if (fread(&version, 4, 1, in) != 1) version = GROUPS_VERSION;
    bool ok = my_fwrite(&version, 4, 1, out) == 1;
    // Groups whose files follow the new host id, converted once the copy is whole.
    struct moved {
        int gid, min, max;
    };
    moved* list = nullptr;
    int n = 0, room = 0;
    gdat g;
    while (ok && read_rec(in, &g)) {
        if (g.hid == old_hid) {
            imsg("Doing group %d\n", g.gid);
            g.hid = new_hid;
        }
        ok = write_rec(out, &g);
        // The test looks at the id after the change, so groups that carried new_hid before this
        // run are listed too and their files are also passed on for conversion.
        if (ok && g.hid == new_hid) {
            if (n == room) {
                // Room doubles from 64, so 100 groups need two allocations, for 64 and then 128
                // entries.
                room = room ? room * 2 : 64;
                int64_t bytes = static_cast<int64_t>(room) * static_cast<int64_t>(sizeof(moved));
                list = static_cast<moved*>(list ? d_realloc(list, bytes) : d_malloc(bytes));
            }
            list[n++] = {g.gid, g.min, g.max};
        }
    }
    ok = ok && !ferror(in);
    my_fclose(&in);
    if (!ok || !finish_copy(&out)) {
        emsg("Failed to write to {%s}\n", paths.copy);
        drop_copy(&out, paths.copy);
        d_free(list);
        return 0;
    }
    // Runs only once the copy is complete on disk, so a failed copy leaves these files untouched.
    for (int i = 0; i < n; i++) {
        member_change_hid(list[i].gid, old_hid, new_hid);
        item_change_hid(list[i].gid, list[i].min, list[i].max, old_hid, new_hid);
        ifile_change_hid(list[i].gid, old_hid, new_hid);
    }
    d_free(list);
    umsg_release_bucket(path);
    if (mem_rename(paths.copy, path, 0) != 0) {
        emsg("Failed to rename {%s} to {%s}\n", paths.copy, path);
        mem_remove(paths.copy);
        return 0;
    }
    pmsg("Finished updating group data and item files\n");
    return 1;
}

// ---- The group index ----

void group_init() { gindex_build(); }

// Adds an entry for each record not marked deleted, and expects an empty index, since it neither
// clears nor looks for duplicates.
void gindex_build() {
    int count = 0;
    const group_paths paths;
    const char* path = paths.dat;
    FILE* f = my_fopen(path, "rb");
    if (!f) {
        imsg("Can't read %s %s\n", path, sys_err());
        return;
    }
    int32_t version;
    S.loading = true;
    if (fread(&version, 4, 1, f) == 1) {
        gdat g;
        // The position is taken before each read, because that is where the record starts: 4 for
        // the first one, then GDAT_SIZE further each time.
        for (long pos = ftell(f); read_rec(f, &g); pos = ftell(f)) {
            // Skipped in memory only. The record still takes up its place in the file, so the
            // positions of the later ones stay right.
            if (bmp_isset(g.flags, GF_DELETED)) continue;
            gindex_add_entry(&g, static_cast<int>(pos));
            count++;
        }
    }
    S.loading = false;
    my_fclose(&f);
    // Makes up for the saves that gindex_add_entry held back while loading was set.
    vars_save();
    pmsg("Read %d groups from group database\n", count);
}

// Every entry is in exactly one of the two lists, so walking both frees each entry once; the hash
// tables are then simply cleared.
void gindex_free_all() {
    for (int local = 1; local >= 0; local--) {
        for (gindex* e = gindex_get(local); e;) {
            // Read before the entry is freed, as the link lies inside it.
            gindex* next = local ? e->next_local : e->next_remote;
            titles_free(e);
            d_free(e);
            e = next;
        }
    }
    S.local = S.remote = nullptr;
    memset(S.gid_tab, 0, sizeof S.gid_tab);
    memset(S.title_tab, 0, sizeof S.title_tab);
    memset(S.nntp_tab, 0, sizeof S.nntp_tab);
    memset(S.just_tab, 0, sizeof S.just_tab);
    // Forces the next call for the number of groups to count afresh.
    S.counted = 0;
}

// Makes an entry for a record already stored at byte pos. It does not check whether the id is
// known; group_addrec does that before calling.
int gindex_add_entry(const gdat* g, int pos) {
    gindex* e = static_cast<gindex*>(d_malloc(sizeof(gindex)));
    titles_set(e, g);
    e->hid = g->hid;
    e->gid = g->gid;
    e->del = 0;
    e->pos = pos;
    // If the last id is 41 and a local group 45 turns up, the last id becomes 45 and the next new
    // group gets 46. Ids of other hosts are numbered separately and do not count.
    if (is_local(g->hid) && g->gid > vars[VAR_LAST_GID]) {
        // A stored group's id must never be handed out again.
        vars[VAR_LAST_GID] = g->gid;
        if (!S.loading) vars_save();
    }
    gindex** b = &S.gid_tab[id_hash(e->hid, e->gid)];
    e->next_gid = *b;
    *b = e;
    titles_link(e);
    if (is_local(e->hid)) {
        e->next_local = S.local;
        S.local = e;
    } else {
        e->next_remote = S.remote;
        S.remote = e;
    }
    return 1;
}

// Replaces the record and names while the entry keeps its address, its file position and its place
// in the id chain and list. g must not be the index's own record from group_getrec_fast, because
// that is freed before g is copied. The position argument is ignored.
int gindex_update_one(const gdat* g, int) {
    gindex* e = gindex_get_by_id(g->hid, g->gid);
    if (!e) return 0;
    titles_unlink(e);
    titles_free(e);
    titles_set(e, g);
    titles_link(e);
    return 1;
}

// Takes the group out of memory only; its record in groups.dat is not touched.
int gindex_remove_one(int hid, int gid) {
    gindex* e = gindex_get_by_id(hid, gid);
    if (!e) return 0;
    chain_unlink(&S.gid_tab[id_hash(hid, gid)], e, &gindex::next_gid);
    titles_unlink(e);
    // The list is picked by the same test as in gindex_add_entry, so the host id has to be the
    // same at both times.
    if (is_local(hid)) chain_unlink(&S.local, e, &gindex::next_local);
    else chain_unlink(&S.remote, e, &gindex::next_remote);
    titles_free(e);
    d_free(e);
    return 1;
}

// Returns the entry itself, not a copy; it stays valid until the group is removed or the index is
// freed.
gindex* gindex_get_by_id(int hid, int gid) {
    for (gindex* e = S.gid_tab[id_hash(hid, gid)]; e; e = e->next_gid)
        if (e->hid == hid && e->gid == gid) return e;
    return nullptr;
}

// Gives -1 for an unknown group, which cannot be mistaken for a position, as records start at byte
// 4.
int gindex_findpnt(int hid, int gid) {
    gindex* e = gindex_get_by_id(hid, gid);
    return e ? e->pos : -1;
}

void gindex_clear_delete(int hid, int gid) {
    if (gindex* e = gindex_get_by_id(hid, gid)) e->del = 0;
}

gindex* gindex_get(int local) { return local ? S.local : S.remote; }

// ---- Lookups by name ----

gdat* group_find_full_title(const char* title, int, int others) {
    return find_by(S.title_tab, &gindex::next_title, &gindex::title, title, others);
}

// Matches only the part after the news name, which is how creation_refusal finds a title already
// taken.
gdat* group_find_just_title(const char* title, int, int others) {
    return find_by(S.just_tab, &gindex::next_just_title, &gindex::just_title, title, others);
}

gdat* group_find_nntp_title(const char* name, int, int others) {
    return find_by(S.nntp_tab, &gindex::next_nntp_title, &gindex::nntp_title, name, others);
}

int group_get_local_gid(const char* title) {
    const gdat* g = group_find_full_title(title, 1, 0);
    return g ? g->gid : -1;
}

// The text belongs to the index and is gone after the group's next update, so a caller that keeps
// it must copy it. An unknown group gives an empty text, not null.
const char* group_title(int hid, int gid) {
    gindex* e = gindex_get_by_id(hid, gid);
    return e ? e->title : "";
}

const char* group_title_local(int gid) { return group_title(host_id(), gid); }

const char* group_just_title(int hid, int gid) {
    gindex* e = gindex_get_by_id(hid, gid);
    return e ? e->just_title : "";
}

const char* group_nntp_name(int hid, int gid) {
    gindex* e = gindex_get_by_id(hid, gid);
    return e ? e->nntp_title : "";
}

// ---- Walks over this server's groups ----

int group_for_each_local_set_user(int hid, int uid, int discussions_only) {
    S.walk_hid = hid;
    S.walk_uid = uid;
    S.walk_discussions_only = discussions_only;
    return 1;
}

namespace {
// Membership is asked for private groups only; the others are open to the walk's user.
bool walk_skips(const gindex* e) {
    return group_isprivate(e->g) && !member_can_read(e->gid, S.walk_hid, S.walk_uid);
}
} // namespace

// The link to the next group is read after fn returns, so fn must not remove the group it was
// given. A group added by fn goes to the front of the list and is not visited.
void group_for_each_local_accessable(void (*fn)(int group, const char* name)) {
    for (gindex* e = S.local; e; e = e->next_local) {
        if ((S.walk_discussions_only && group_ischat(e->g)) || walk_skips(e)) continue;
        fn(e->gid, e->title);
    }
}

// Covers only groups flagged as news groups, leaving out chat rooms whatever the discussions
// setting, and returns how often fn was called.
int gindex_for_each_local_nntp_accessable(void (*fn)(gindex* e)) {
    int n = 0;
    for (gindex* e = S.local; e; e = e->next_local) {
        if (group_ischat(e->g) || !group_isnntp(e->g) || walk_skips(e)) continue;
        fn(e);
        n++;
    }
    return n;
}

// ---- Counts ----

int group_num_local_groups(int chats, int discussions) {
    int64_t now = time_now();
    if (!S.counted || now - S.counted_at >= 5) {
        S.num_chats = S.num_discussions = 0;
        for (gindex* e = S.local; e; e = e->next_local) (group_ischat(e->g) ? S.num_chats : S.num_discussions)++;
        S.counted = 1;
        S.counted_at = now;
    }
    return (chats ? S.num_chats : 0) + (discussions ? S.num_discussions : 0);
}

int group_num_discussions() { return group_num_local_groups(0, 1); }

int group_num_chatrooms() { return group_num_local_groups(1, 0); }

int group_num_local_items() {
    int n = 0;
    for (gindex* e = S.local; e; e = e->next_local)
        if (!group_ischat(e->g)) n += group_get_num_items_int(e->g);
    return n;
}

int group_num_discussion_items() { return group_num_local_items(); }

// A total below zero counts as none, so one bad record cannot lower the sum over all groups.
int group_get_num_items_int(const gdat* g) { return g && g->tot > 0 ? g->tot : 0; }

// The distance in numbers can exceed the items that still exist. With max 50, upto 40 and a total
// of 8, the difference of 10 is cut to 8; with upto 60 it is 0.
int group_get_num_new_int(const gdat* g, int upto) {
    if (!g) return 0;
    int n = g->max - upto;
    if (n > g->tot) n = g->tot;
    return n > 0 ? n : 0;
}

// A question mark marks a number that may be old: "12" for an up-to-date record, "12?" otherwise.
// A null record counts as not up to date.
const char* group_val(const gdat* g, int n) {
    if (n < 0) n = 0;
    return stringf(group_isuptodate(g) ? "%d" : "%d?", n);
}

const char* group_get_num_users(const gdat* g) { return group_val(g, g ? g->users : 0); }

// ---- Creation and numbering ----

int group_next_gid() {
    // Saved before the number is returned, so a restart does not hand it out twice. If the group
    // is then not stored, the number stays unused.
    vars[VAR_LAST_GID]++;
    vars_save();
    return vars[VAR_LAST_GID];
}

int group_last_gid() { return vars[VAR_LAST_GID]; }

// Changes the text in place, one character for one, so "a=b|c" becomes "a:b!c". A line break
// becomes a tab and remains one, since the loop has already moved on.
char* group_info_clean(char* s) {
    for (char* p = s; *p; p++) {
        switch (*p) {
        case '=': *p = ':'; break;
        case '|': *p = '!'; break;
        case '\t': *p = ' '; break;
        case '\r':
        case '\n': *p = '\t'; break;
        default: break;
        }
    }
    // An empty text grows to six characters and a terminator, so the buffer must hold at least
    // seven bytes.
    if (!*s) unsafe_strcpy(s, "(none)");
    return s;
}

// The length is counted in characters, not bytes, so a title in any script may have up to 80.
int group_title_valid(const char* title) {
    const size_t n = utf8_chars(title);
    return n >= 2 && n <= 80 && !strpbrk(title, "\\\"'<>;");
}

namespace {
// Why a group with this title and news name cannot be created or changed; null when it can.
const char* creation_refusal(const pair* form, int gid, const char* title, const char* nntp) {
    // The limit on global groups concerns only a new group on a slave server; gid is negative
    // until a number is given.
    if (gid < 0 && pair_find(form, "isworld")[0] && mivra_isslave()) {
        int used = get_groups_used_by(host_id()), most = get_max_groups_for(host_id());
        if (!slave_isloggedin()) return lang_oget("Can't create global group - can't contact master server");
        if (used >= most) return stringf("Too many locally hosted global groups (%d used of %d maximum)", used, most);
    }
    // The refusal names the rule the title broke, so the person can mend it.
    if (!group_title_valid(title)) {
        const size_t n = utf8_chars(title);
        if (n < 2 || n > 80) return lang_get("Invalid group title: a title has 2 to 80 characters");
        return stringf(lang_getf("Invalid group title: a title may not hold the characters %s"), "\\ \" ' < > ;");
    }
    const gdat* same = group_find_just_title(title, 1, 0);
    // Finding the group itself is no clash, otherwise a form that keeps the title could not be
    // saved.
    if (same && same->gid != gid) return lang_get("Sorry, that group name already exists");
    if (nntp[0] && pair_find(form, "isnntp")[0] && (same = group_find_nntp_title(nntp, 1, 0)) && same->gid != gid)
        return lang_get("Sorry, that NNTP news group name already exists");
    if (nntp[0] && uinfo_find_name(host_id(), nntp, 0))
        return lang_get("Sorry, that NNTP news group name is the name of an existing user");
    // This is the text group_info_clean puts in place of an empty title. At six characters it
    // passes the length test, so it needs a check of its own.
    if (strcmp(title, "(none)") == 0) return lang_get("Missing data, title required");
    // A period the expiry cannot use (negative, or beyond what atoi reads) is refused, not stored.
    const long long days = strtoll(pair_find(form, "days"), nullptr, 10);
    // "-3" is refused here, while an empty field reads as 0, passes, and is later turned into 10
    // by gdat_fromlist.
    if (days < 0 || days > GROUP_MOST_DAYS)
        return stringf("Invalid number of days (%.20s). It must be from 0 to %s", pair_find(form, "days"),
                       lib_comma(GROUP_MOST_DAYS));
    return nullptr;
}
} // namespace

// Creates a group when gid is negative and changes an existing one otherwise. Returns the group's
// id, or -1 with the reason in err, which must have room for 5000 bytes.
int group_add(const pair* form, int gid, char* err) {
    constexpr int ERR_SIZE = 5000;
    const bool is_new = gid < 0;
    gdat g{};
    // Starting from the old record keeps what the form does not carry, such as the counters and
    // the creation time.
    if (const gdat* old = local_rec(gid)) g = *old;
    // The title is measured in characters, so its buffer holds more than 80 of any script.
    char nntp[101], title[4 * 100 + 1];
    ncpy_utf8(nntp, pair_find(form, "usenet"), 100);
    ncpy_utf8(title, pair_find(form, "title"), 4 * 100);
    group_info_clean(title);
    const char* refusal = creation_refusal(form, gid, title, nntp);
    if (refusal) {
        ncpy(err, refusal, ERR_SIZE - 1);
        return -1;
    }
    // Taken only after the checks, so a refused form uses up no number.
    if (is_new) gid = group_next_gid();
    gdat_fromlist(&g, form);
    // The title is stored below as news name, blank and title, even when the name is empty; this
    // flag makes gdat_just_title split it again.
    bmp_set(g.flags, GF_NNTPNAME);
    if (is_new) g.created = static_cast<int32_t>(time_now());
    g.hid = host_id();
    g.gid = gid;
    bmp_set(g.flags, GF_UPTODATE);
    if (is_new) g.min = g.max = g.tot = g.fmin = g.fmax = 0;
    // The record holds bytes: a long title is cut there, never inside a character.
    ncpy_utf8(g.title, (std::string(nntp) + " " + title).c_str(), 98);
    // A change of a group this server does not hold writes nothing and keeps the id.
    if (!is_new && !gindex_get_by_id(g.hid, gid)) return gid;
    if (!(is_new ? group_addrec(&g) : group_setrec(&g))) {
        ncpy(err, lang_get("The group could not be stored"), ERR_SIZE - 1);
        return -1;
    }
    return gid;
}

int group_additem(int gid) { return group_additem2(gid, 1); }

// Reserves the next item number by storing the raised counters, and returns that number or -1.
int group_additem2(int gid, int tell) {
    gdat* g = local_rec(gid);
    if (!g) return -1;
    // A group without items starts here: min becomes 1 and max 0, so the first number handed out
    // is 1.
    if (g->min == 0) g->min = 1, g->max = 0;
    // Numbers below min are not given out again. With min 11 and max 5, max moves to 10 and the
    // new item gets 11.
    if (g->max + 1 < g->min) g->max = g->min - 1;
    g->max++;
    g->tot++;
    g->last_post = static_cast<int32_t>(time_now());
    // Kept apart because g is the shared buffer, which a group_getrec made during the rewrite
    // would refill.
    const int num = g->max;
    // A chat line is not synced itself, so its number need not be either.
    S.behind = group_ischat(g);
    const int ok = rewrite(g, tell);
    // The flag is shared by all record writes, so it is cleared at once; left set, the next
    // group's update would not be waited for.
    S.behind = false;
    // A number the record does not hold would be handed out again.
    return ok ? num : -1;
}

int group_unadditem(int gid) { return group_unadditem2(gid, 1); }

// Undoes group_additem2 and lowers max without looking, so it fits only when the last number
// handed out is the one to give back.
int group_unadditem2(int gid, int tell) {
    gdat* g = local_rec(gid);
    if (!g) return 0;
    g->max--;
    if (--g->tot < 0) g->tot = 0;
    S.behind = group_ischat(g);
    const int ok = rewrite(g, tell);
    S.behind = false;
    return ok;
}

int group_takeback_item(int gid, int num) {
    gdat* g = local_rec(gid);
    if (!g) return 0;
    // Only the newest number can be reused. With max 12, taking back 12 lowers max to 11, while
    // taking back 10 lowers just the total and leaves a gap.
    if (g->max == num) g->max--;
    if (--g->tot < 0) g->tot = 0;
    return rewrite(g, 1);
}

// Tells the number group_additem2 would give without reserving it, so it must follow the same
// rule: min 11 and max 5 give 11.
int group_get_next_id(int gid) {
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (!g) return -1;
    return g->max + 1 < g->min ? g->min : g->max + 1;
}

// Files have a number range of their own, fmin to fmax, independent of the items. Returns the new
// file number, or -1 if it could not be recorded.
int group_fadditem(int gid) {
    gdat* g = local_rec(gid);
    if (!g) return -1;
    if (g->fmin == 0) g->fmin = 1, g->fmax = 0;
    g->fmax++;
    const int fid = g->fmax;
    // Unrecorded, the number would be handed out again over the stored file.
    return rewrite(g, 1) ? fid : -1;
}

int group_setmin(int, int gid, int min) {
    gdat* g = local_rec(gid);
    // The lower end only moves up; a smaller min than the stored one is refused.
    if (!g || g->min > min) return 0;
    // With max 20, a request for 30 is cut to 21. The range is then empty, and the next item still
    // gets 21.
    if (min > g->max + 1) min = g->max + 1;
    g->min = min;
    if (g->max < g->min) g->max = g->min - 1;
    rewrite(g, 1);
    return 1;
}

// For an unknown group it returns 0 and leaves the caller's variables as they were.
int group_getrange(int hid, int gid, int* min, int* max, int* tot) {
    const gdat* g = group_getrec_fast(hid, gid);
    if (!g) return 0;
    *min = g->min, *max = g->max, *tot = g->tot;
    return 1;
}

int group_getfrange(int hid, int gid, int* fmin, int* fmax) {
    const gdat* g = group_getrec_fast(hid, gid);
    if (!g) return 0;
    *fmin = g->fmin, *fmax = g->fmax;
    return 1;
}

int group_getdays(int hid, int gid) {
    const gdat* g = group_getrec_fast(hid, gid);
    return g ? g->days : 0;
}

int group_get_upto(int hid, int gid) {
    const gdat* g = group_getrec_fast(hid, gid);
    return g ? g->max : 0;
}

int group_first_not_accepted(int hid, int gid) {
    const gdat* g = group_getrec_fast(hid, gid);
    if (!g) return 0;
    int first = g->first_not_accepted;
    // Zero means there is nothing to look up, and a group of another host is answered from its
    // record without a check against the items.
    if (first == 0 || !is_local(hid)) return first;
    const idx* r = idx_cache_get_item(gid, first);
    // The recorded number is trusted only while its item exists and has a size; otherwise
    // item_fix_first_accepted supplies another.
    if (r && r->size > 0) return first;
    int fixed = item_fix_first_accepted(gid, first);
    wmsg("Correcting first not accepted article for group %d from %d to %d\n", gid, first, fixed);
    return fixed;
}

int group_set_thread_upto(int hid, int gid, int n) {
    if (gdat* g = group_getrec(hid, gid)) {
        g->thread_upto = n;
        // Stored without telling other servers, as are the two marks set below.
        group_setrec2(g, 0);
    }
    return 1;
}

int group_setupto(int hid, int gid, int n) {
    gdat* g = group_getrec(hid, gid);
    if (!g) return 0;
    imsg("group setupto %d was %d\n", n, g->pull_upto);
    g->pull_upto = n;
    return group_setrec2(g, 0);
}

int group_set_nntp_offset(int hid, int gid, int upstream) {
    gdat* g = group_getrec(hid, gid);
    // The offset is stored only when upstream is ahead, so it is positive: upstream 5000 with max
    // 120 gives 4880.
    if (!g || upstream <= g->max) return 0;
    g->nntp_offset = upstream - g->max;
    return group_setrec2(g, 0);
}

int group_get_thread_upto(int hid, int gid) {
    const gdat* g = group_getrec_fast(hid, gid);
    return g ? g->thread_upto : 0;
}

int group_send_to_other_servers(int hid, int gid, int counters_only) {
    const gdat* g = group_getrec_fast(hid, gid);
    if (!g) return 0;
    if (counters_only) send_group_update(g);
    else send_group(g);
    return 1;
}

void group_set_users(int gid, int n) {
    if (gdat* g = local_rec(gid)) {
        g->users = n;
        // A count of users need not hold up an answer, so this write takes the path that does not
        // wait for the sync.
        S.behind = true;
        group_setrec(g);
        S.behind = false;
    }
}

// ---- Expiry walks ----

void group_expire_items(int level) {
    dmsg("group_expire_items(%d)", level);
    // The next link is read after item_expire returns, so the group's entry must still exist then.
    for (gindex* e = S.local; e; e = e->next_local) item_expire(e->hid, e->gid, level);
}

void group_expire_files(int level) {
    for (gindex* e = S.local; e; e = e->next_local) ifile_expire(e->hid, e->gid, level);
}

// ---- Introductions, categories, links and chat history ----

int group_set_intro(int gid, const char* text) {
    // A null text is stored as an empty introduction.
    const char* t = text ? text : "";
    imsg("group_set_intro(%d,%s)\n", gid, t);
    char path[5000];
    ncpy(path, file_group(gid, "intro.dat"), sizeof path - 1);
    lib_mkdir(path);
    return lib_file_write(path, t, static_cast<int64_t>(strlen(t)));
}

// Returns a static buffer, overwritten by the next call and empty if there is no file. A longer
// text is cut at GROUP_INTRO_MAX bytes.
const char* group_get_intro(int gid) {
    static char bf[GROUP_INTRO_MAX + 1];
    bf[0] = 0;
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(file_group(gid, "intro.dat"), &data, &len) || !data) return bf;
    ncpy(bf, data, static_cast<int>(len < GROUP_INTRO_MAX ? len : GROUP_INTRO_MAX));
    d_free(data);
    imsg("group_get_intro(%d)=(%s)\n", gid, bf);
    return bf;
}

namespace {
constexpr int CATEGORIES = 6;
constexpr int FIRST_CATEGORY = GF_SPORTS;
const char* const default_names[CATEGORIES] = {"Sports", "Music", "Computers", "Science", "Film/TV", "Social"};

// num is the flag bit of the category in a group's record, and name is a heap copy, null until it
// is set.
struct category {
    int num;
    char* name;
};
category categories[CATEGORIES] = {{6, nullptr}, {7, nullptr}, {8, nullptr}, {9, nullptr}, {10, nullptr}, {11, nullptr}};

// Frees the earlier name, so if the file names a category twice the later line wins.
void category_set(int pos, const char* name) {
    if (categories[pos].name) d_free(categories[pos].name);
    categories[pos].name = d_strdup(name);
}

// The next word of a line from *p, ended by one of the stops; null when none.
char* next_word(char** p, const char* stops) {
    char* s = *p;
    while (*s == ' ' || *s == '\t') s++;
    if (!*s || strchr("\r\n", *s)) return nullptr;
    char* e = s + strcspn(s, stops);
    // Ends the word inside the line itself and steps past the stop, so the next call goes on
    // behind it. At the end of the line there is nothing to step over.
    if (*e) *e++ = 0;
    *p = e;
    return s;
}
} // namespace

void group_categories_read() {
    if (MFILE* h = mem_fopen(file_root("group_categories.dat"), "r")) {
        char line[5000];
        while (mem_fgets(line, sizeof line, h)) {
            if (line[0] == '#') continue;
            char* p = line;
            const char* pos = next_word(&p, " \t\r\n");
            // A blank ends the name, while a tab inside it is kept. The line "3 Computing" names
            // the third category, which has bit 8.
            const char* name = pos ? next_word(&p, " \r\n") : nullptr;
            if (!name) continue;
            const int n = atoi(pos);
            if (n < 1 || n > CATEGORIES) continue;
            category_set(n - 1, name);
        }
        mem_fclose(&h);
    }
    // Categories the file does not name, or all of them when there is no file, get the built-in
    // names.
    for (int i = 0; i < CATEGORIES; i++)
        if (!categories[i].name) category_set(i, default_names[i]);
}

void group_categories_free() {
    for (category& c : categories) {
        if (c.name) d_free(c.name);
        c.name = nullptr;
    }
}

// The list ends in null and is rebuilt in the same static array by each call. Its texts belong to
// the categories and are gone once group_categories_free has run.
const char* const* group_category_list() {
    static const char* list[CATEGORIES + 1];
    for (int i = 0; i < CATEGORIES; i++) list[i] = categories[i].name ? categories[i].name : default_names[i];
    list[CATEGORIES] = nullptr;
    return list;
}

const char* group_category_text(int bit) {
    // Found by bit, not by position: bit 8 is the third entry. A bit that is no category gives an
    // empty text.
    for (const category& c : categories)
        if (c.num == bit) return lang_get(c.name ? c.name : default_names[c.num - FIRST_CATEGORY]);
    return "";
}

const char* nntp_base_ref() {
    const int port = static_cast<int>(ini_get_int(INI_nntp_port));
    // 119 is the standard port for news, so the link can leave it out.
    if (port == 119) return stringf("news://%s", mivra_domain());
    return stringf("news://%s:%d", mivra_domain(), port);
}

// Returns null when no link can be given: not a news group, no domain or news name, or this server
// not listening for news. The static buffer is overwritten by the next call.
const char* group_nntp_ref(const gdat* g) {
    static char bf[5000];
    if (!g || !group_isnntp(g)) return nullptr;
    const char* domain = hosts_domain(g->hid);
    if (!domain || !*domain) return nullptr;
    const char* name = group_nntp_name(g->hid, g->gid);
    if (!*name) return nullptr;
    // The port of another host is not known here, so the standard one is taken; only this server's
    // own comes from the settings.
    int port = 119;
    if (is_local(g->hid)) {
        if (!ini_true(INI_nntp_listen)) return nullptr;
        port = static_cast<int>(ini_get_int(INI_nntp_port));
    }
    if (port == 119) nsprintf(bf, sizeof bf - 1, "news://%s/%s", domain, name);
    else nsprintf(bf, sizeof bf - 1, "news://%s:%d/%s", domain, port, name);
    return bf;
}

// A group without a news name is given by its number, and an unknown one gives null. The size
// includes the terminator.
char* group_nntp_name_or_num(int gid, char* bf, int size) {
    if (!bf || size < 1 || !gindex_get_by_id(host_id(), gid)) return nullptr;
    const char* name = group_nntp_name(host_id(), gid);
    ncpy(bf, *name ? name : int_to_str(gid), size - 1);
    return bf;
}

const char* group_email_address(int gid) {
    static char bf[5000];
    char local[5000];
    const char* name = group_nntp_name(host_id(), gid);
    // Without a news name the address is built from the ids, so host 3 and group 12 give "3_12"
    // before the domain.
    if (*name) ncpy(local, name, sizeof local - 1);
    else nsprintf(local, sizeof local - 1, "%d_%d", host_id(), gid);
    nsprintf(bf, sizeof bf - 1, "%s%s@%s", ini_get(INI_smtp_user_base), local, ini_get(INI_domain));
    return bf;
}

// A setting of 0 turns ratings off and 1 turns them on for every discussion group; any other value
// leaves it to the group's own flag. Chat rooms have none.
int group_show_ratings(int gid) {
    const int use = static_cast<int>(ini_get_int(INI_use_group_ratings));
    if (use == 0) return 0;
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (!g || group_ischat(g)) return 0;
    if (use == 1) return 1;
    return gdat_flag(g, GF_RATINGS);
}

// Collects the lines from first to last that the given user may see, as a heap block the caller
// must free. Returns null when the group is unknown or no line remains. len may be null and does
// not count the terminator.
char* chat_history(int gid, int hid, int uid, int first, int last, int* len) {
    if (len) *len = 0;
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (!g) return nullptr;
    const int moderator = member_can_moderate(gid, hid, uid);
    // Cutting the request to the stored range keeps a wide one from looking up numbers that cannot
    // exist.
    if (first < g->min) first = g->min;
    if (last > g->max) last = g->max;
    dbuf* b = dbuf_new();
    // The size is checked before each line is added, so the text can pass CHAT_HISTORY_MAX by the
    // last line.
    for (int n = first; n <= last && b->used <= CHAT_HISTORY_MAX; n++) {
        const idx* r = idx_read_item(gid, n);
        if (!r) continue;
        const bool own = r->from_hid == hid && r->from_uid == uid;
        if (cmd_is_ignoring_user(gid, hid, uid, r->from_hid, r->from_uid)) continue;
        // A line addressed to one person is shown to its writer and its receiver only, not even to
        // a moderator.
        if (r->to_uid > 0 && !own && !(r->to_hid == hid && r->to_uid == uid)) continue;
        // A line not yet accepted is visible to its writer and to moderators.
        if (!item_is_accepted(r) && !own && !moderator) continue;
        char from[5000], text[5000];
        item_split_fromsub(r->fromsubj, from, text);
        dbuf_addf(b, "%s: %s\n", from, text);
    }
    if (b->used == 0) {
        dbuf_free(b);
        return nullptr;
    }
    if (len) *len = b->used;
    char* out = static_cast<char*>(d_malloc(b->used + 1));
    // The extra byte carries the terminator along.
    if (out) memcpy(out, dbuf_bf(b), static_cast<size_t>(b->used) + 1);
    else if (len) *len = 0;
    dbuf_free(b);
    return out;
}
