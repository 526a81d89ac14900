/*
 * Removes groups with their stored files, resets the up-to-date marks of other hosts' groups, and
 * adds up the disk space of local ones. The deleting walks end in group_delete, which marks the
 * record, removes the files and then takes the group out of the index. Walks follow one of two
 * lists of index entries: gindex_get(1) with next_local, or gindex_get(0) with next_remote. A walk
 * that deletes must fetch the next entry before it acts on the current one.
 */
#include "group.h"

#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expire.h"
#include "item.h"
#include "lib.h"
#include "member.h"
#include "mfile.h"
#include "online.h"
#include "safe.h"
#include "slave.h"
#include "wild.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool is_local(int hid) { return hid == host_id(); }

// The bytes of the files matching pattern in folder, added to the total by add.
void scan_files(const char* folder, const char* pattern, void (*add)(int64_t)) {
    char path[5000];
    nsprintf(path, sizeof path - 1, "%s/%s", folder, pattern);
    constexpr int MAX_NAMES = 9000;
    auto** names = static_cast<char**>(d_malloc(sizeof(char*) * MAX_NAMES));
    if (!names) return;
    int64_t total = 0;
    // wild_find fills the names and the total together. Just the total is wanted, so the names are
    // released at once.
    const int n = wild_find(path, names, MAX_NAMES, &total);
    wild_free(names, n);
    d_free(names);
    add(total);
    dmsg("Scanned %s %d bytes\n", pattern, static_cast<int>(total));
}

} // namespace

int group_delete(int hid, int gid) {
    imsg("group_delete(%d,%d)\n", hid, gid);
    gdat* found = group_getrec(hid, gid);
    if (!found) return 0;
    // The mark is set on a copy, and group_delete_files works from that same copy, so neither step
    // depends on what happens to the record behind found.
    gdat r = *found;
    gdat_set_flag(&r, GF_DELETED, 1);
    group_setrec(&r); // the deleted mark travels as a counter update
    group_delete_files(&r);
    gindex_remove_one(hid, gid);
    return 1;
}

// A null record or another host's group returns 1 with nothing done.
int group_delete_files(const gdat* r) {
    if (!r || !is_local(r->hid)) return 1;
    // A group without articles may have max below min and then has no buckets to remove. Otherwise
    // both ends become bucket numbers: with B articles to a bucket, a range of 1 to B covers
    // buckets 100 and 101, because article B opens the second one.
    if (r->max >= r->min) {
        int first = 0, last = 0, slot = 0;
        to_rel(r->min < 0 ? 0 : r->min, &first, &slot);
        to_rel(r->max, &last, &slot);
        for (int b = first; b <= last; b++) {
            imsg("Delete bucket hid=%d gid=%d fn=%d\n", r->hid, r->gid, b);
            item_delete_bucket(r->hid, r->gid, b);
        }
    }
    if (cache_index* c = idx_cache_check_group(r->gid)) idx_cache_free_one(c);
    item_mid_forget(r->gid);
    member_del_all(r->gid);
    return 1;
}

void group_trim_empty() {
    imsg("group_trim_empty()\n");
    for (gindex* e = gindex_get(1), *next = nullptr; e; e = next) {
        next = e->next_local; // e may go
        if (!group_ischat(e->g) || group_ispersistent(e->g) || online_start(e->gid)) continue;
        imsg("Trimming empty chat room %d (%s)\n", e->gid, e->title);
        group_delete(e->hid, e->gid);
    }
}

void host_clear_up_to_date(int hid) {
    imsg("host_clear_up_to_date(%d)\n", hid);
    for (gindex* e = gindex_get(0); e; e = e->next_remote) {
        if (e->hid != hid) continue;
        // The change goes through group_setrec on a copy rather than into the index entry
        // directly.
        gdat r = *e->g;
        group_set_uptodate(&r, 0);
        group_setrec(&r);
    }
}

void group_remote_clear_up_to_date() {
    imsg("group_remote_clear_up_to_date()\n");
    char path[5000];
    file_root2(path, "groups.dat");
    FILE* f = my_fopen(path, "r+b");
    if (!f) return;
    unsigned char bf[GDAT_SIZE];
    // The records start behind a four-byte word. The walk ends at the first short read, so a
    // partial record at the end is left untouched.
    for (long pos = 4;; pos += GDAT_SIZE) {
        if (fseek(f, pos, SEEK_SET) != 0 || fread(bf, 1, GDAT_SIZE, f) != GDAT_SIZE) break;
        gdat g;
        gdat_unpack(bf, &g);
        imsg("Read group %d:%d\n", g.hid, g.gid);
        const int local = is_local(g.hid);
        if (!local) imsg("clearing up-to-date for group %d:%d:%s\n", g.hid, g.gid, g.title);
        // Local groups get the mark set and the others get it cleared, so one pass puts every
        // record read into a known state.
        group_set_uptodate(&g, local);
        gdat_pack(&g, bf);
        // The read has moved the stream on by one record, so it must go back to pos. C also asks
        // for a reposition between reading and writing on the same stream.
        if (fseek(f, pos, SEEK_SET) != 0 || my_fwrite(bf, 1, GDAT_SIZE, f) != GDAT_SIZE) {
            emsg("Can't modify %s %s\n", path, strerror(errno));
            break;
        }
        // The index holds its own copy; a deleted record has no entry.
        if (gindex* e = gindex_get_by_id(g.hid, g.gid); e && e->pos == pos) group_set_uptodate(e->g, local);
    }
    my_fclose(&f);
}

int group_delete_last_groups_of_host(int hid, int count) {
    imsg("group_delete_last_groups_of_host(%d,%d)\n", hid, count);
    int done = 0;
    for (gindex* e = gindex_get(0), *next = nullptr; e && count >= 1; e = next) {
        next = e->next_remote;
        if (e->hid != hid) continue;
        // count limits how many groups are tried, while done adds up what group_delete reports.
        // With a count of 2 and one failed deletion the result is 1.
        count--;
        // The host is told before the deletion, while the entry still holds the group's number.
        master_tellslave(hid, "group_rejected", int_to_str(e->gid));
        done += group_delete(e->hid, e->gid);
    }
    return done;
}

int group_delete_with_hid(int hid) {
    pmsg("group_delete_with_hid(%d)\n", hid);
    return group_delete_all_groups_of_host(hid);
}

int group_delete_all_groups_of_host(int hid) {
    imsg("group_delete_all_groups_of_host(%d)\n", hid);
    for (gindex* e = gindex_get(0), *next = nullptr; e; e = next) {
        next = e->next_remote;
        if (e->hid == hid) group_delete(e->hid, e->gid);
    }
    return 1;
}

void group_scanone(const gdat*, int, int gid) {
    char folder[5000];
    ncpy(folder, file_item_dir(gid), sizeof folder - 1);
    scan_files(folder, "i_*.*", expire_addbytes);
    ncpy(folder, file_ifile_dir(gid), sizeof folder - 1);
    scan_files(folder, "f_*.*", expire_faddbytes);
}

void group_scandisk(int compare) {
    // group_scanone only adds to the totals, so they must start from zero or a second scan would
    // count everything twice.
    expire_clearbytes();
    // The live local groups: a deleted one has no files left to count.
    for (gindex* e = gindex_get(1); e; e = e->next_local) group_scanone(e->g, e->hid, e->gid);
    imsg("Scandisk completed\n");
    if (compare) expire_compare_old_values();
    expire_showuse(imsg2);
}

void group_debug_scan(int gid, int (*pr)(const char* fmt, ...)) {
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (!g || !pr) return;
    pr("group %d from %d to %d tot %d\n", gid, g->min, g->max, g->tot);
    // The bounds are copied first, so the loop does not read the group record again while items
    // are being loaded.
    const int min = g->min, max = g->max;
    for (int n = min; n <= max; n++) {
        if (const idx* r = idx_read_item(gid, n))
            pr("item %d has thread_id=%d orig=%d reply=%d prev_in_thread=%d next_in_thread=%d\n", n,
               r->thread_id, r->orig, r->reply, r->prev_in_thread, r->next_in_thread);
        else
            pr("item %d is not there\n", n);
    }
}
