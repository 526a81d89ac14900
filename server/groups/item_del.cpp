// Deleting articles one by one, by thread or by sender, expiring whole
// buckets, and the host-id rewrite of article records.
#include "item.h"

#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ifile.h"
#include "lang.h"
#include "lib.h"
#include "mfile.h"
#include "uinfo.h"
#include "user.h"

#include <cstring>

namespace {

// Size 0 marks a deleted record, and a null pointer counts as not live, so the result of a failed
// read can be passed straight in.
bool live(const idx* r) { return r && r->size > 0; }

// Lowers a counter of the user record by n, never below 0.
void lower_field(uinfo* u, int field, int n) {
    // Adding -v when v is below n stops the counter at 0: with v = 3 and n = 5 the step is -3, not
    // -5.
    int v = uinfo_geti(u, field);
    uinfo_inc_int_by(u, field, v < n ? -v : -n);
}

// Takes n deleted articles off the group's count.
void lower_count(int gid, int n) {
    // The change is made on a copy of the group record, and group_setrec stores it. The total
    // stops at 0 even when n is larger than it.
    gdat* gp = group_getrec(host_id(), gid);
    if (!gp || n <= 0) return;
    gdat g = *gp;
    g.tot = g.tot < n ? 0 : g.tot - n;
    group_setrec(&g);
}

// Appends " %d" (or "%d" at the start) to a number list, as long as it fits.
void list_add(char* list, int num) {
    size_t used = strlen(list);
    char piece[16];
    int n = nsprintf(piece, sizeof piece - 1, used ? " %d" : "%d", num);
    // A number goes in whole or not at all, so the list never ends in a cut number. With 4995
    // characters used, " 123" still fits, while " 1234" is dropped. Copying one byte more than n
    // brings the NUL along.
    if (used + static_cast<size_t>(n) <= ITEM_DEL_LIST) memcpy(list + used, piece, static_cast<size_t>(n) + 1);
}

// The sender part of a record's fromsubj.
void sender_of(const idx* r, char* from) {
    // The subject is split off only to be thrown away; from needs room for ITEM_FROMSUBJ bytes.
    char subject[ITEM_FROMSUBJ];
    item_split_fromsub(r->fromsubj, from, subject);
}

// Bookkeeping, files and record of one thread member on the walk; *r is written.
void thread_drop(int gid, idx* r) {
    char who[5000];
    // The attached files are looked up through the live record, so they must go before the record
    // with size 0 is written. The group's count is left alone here; item_del_thread_for lowers it
    // once for the whole thread.
    item_deleted(gid, r->item, r, cmd_cur_user(who));
    item_del_attachments(gid, r->item);
    r->size = 0;
    r->next_in_thread = r->prev_in_thread = 0;
    idx_write_item(gid, r);
}

// Walks from the neighbour start of a along next (forward) or prev links,
// deleting until *done reaches most. Returns the neighbour a keeps: the first
// one left when most was reached, else where the walk ended (0 or less).
int thread_walk(int gid, int a, int start, bool forward, char* list, int most, int* done) {
    int p = start;
    idx r;
    while (p > 0 && *done < most) {
        // A missing or already deleted neighbour ends the walk like the end of the thread, and a
        // gets 0 as its link.
        if (!idx_read_item2(gid, p, &r) || !live(&r)) return 0;
        // The onward link has to be saved first, because thread_drop clears both links in r.
        int further = forward ? r.next_in_thread : r.prev_in_thread;
        thread_drop(gid, &r);
        list_add(list, p);
        ++*done;
        p = further;
    }
    if (p <= 0) return p;
    // Here the limit stopped the walk, so the survivor p must point back at a. In the thread 10,
    // 11, 12, 13 with a = 10 and most = 2, articles 11 and 12 go, 13 gets 10 as its previous
    // article, and 13 is returned.
    if (!idx_read_item2(gid, p, &r) || !live(&r)) return 0;
    (forward ? r.prev_in_thread : r.next_in_thread) = a;
    idx_write_item(gid, &r);
    return p;
}

// Points neighbour num's link (next or prev) that names from at to instead.
void relink(int gid, int num, bool next, int from, int to) {
    idx r;
    if (num <= 0 || !idx_read_item2(gid, num, &r)) return;
    int32_t& link = next ? r.next_in_thread : r.prev_in_thread;
    // A neighbour that no longer names the removed article is left as it is.
    if (link != from) return;
    link = to;
    idx_write_item(gid, &r);
    if (next) imsg("Updated previous thread item %d to point the next item to %d\n", num, to);
    else imsg("Updated next thread item %d to point the previous item to %d\n", num, to);
}

} // namespace

int item_del(int gid, int num) { return idx_del_item(gid, num); }

int item_del_with_files(int gid, int num) {
    // The files go first, since their ids are found only while the article is live.
    item_del_attachments(gid, num);
    return item_del(gid, num);
}

int item_del_attachments(int gid, int num) {
    idx* r = idx_read_item(gid, num);
    if (!r) return 0;
    // The ids are copied out before any file is deleted, so the loop does not depend on the ring
    // record staying valid.
    int fids[ITEM_MAX_FIDS];
    int n = item_get_fids(r, fids);
    for (int i = 0; i < n; i++) ifile_delete(gid, fids[i]);
    return n;
}

int idx_del_item(int gid, int num) { return idx_del_item2(gid, num, idx_read_item(gid, num)); }

int idx_del_item2(int gid, int num, const idx* rec) {
    imsg("idx_del_item(%d,%d)\n", gid, num);
    if (!live(rec)) return 0;
    // rec may point into the ring or the cache, which the reads in relink can reuse, so the work
    // goes on with a copy.
    idx r = *rec;
    // The neighbours are joined around the article: deleting 7 from 5, 7, 9 makes 5 point forward
    // to 9 and 9 back to 5.
    relink(gid, r.prev_in_thread, true, num, r.next_in_thread);
    relink(gid, r.next_in_thread, false, num, r.prev_in_thread);
    char who[5000];
    item_deleted(gid, num, &r, cmd_cur_user(who));
    r.size = 0;
    idx_write_item(gid, &r);
    lower_count(gid, 1);
    return 1;
}

void item_deleted(int gid, int num, const idx* r, const char* who) {
    // Counters are kept only for posters of this host; for others u stays null and only the steps
    // after the block run.
    uinfo* u = r->from_hid == host_id() ? uinfo_find(r->from_hid, r->from_uid, 0) : nullptr;
    if (u) {
        lower_field(u, field_total_posts, 1);
        int count = 0, value = 0;
        for (int k = 1; k <= 5; k++) {
            // ratings[k - 1] holds the number of votes of value k. Ratings {0, 1, 0, 0, 2} give
            // count 3 and value 2 + 10 = 12, the amounts to take back from the poster.
            count += r->ratings[k - 1];
            value += k * r->ratings[k - 1];
        }
        if (count > 0) {
            lower_field(u, field_total_posts_rated, 1);
            lower_field(u, field_total_rating_count, count);
            lower_field(u, field_total_rating_value, value);
        }
        uinfo_save2(u);
    }
    gmsg(LOG_ACTIONS, "Article %d:%d. Deleted by %s\n", gid, num, who);
    expire_log(gid, num);
    item_fix_first_accepted(gid, num);
}

int item_del_all_from(int gid, int hid, int uid, const char* sender, char* list, int most) {
    list[0] = 0;
    int min = 0, max = 0, tot = 0;
    if (!group_getrange(host_id(), gid, &min, &max, &tot)) return 0;
    imsg("del all in %d from %d:%d [%s]\n", gid, hid, uid, sender);
    // With both ids positive, articles are matched by account; otherwise by the sender text.
    const bool account = hid > 0 && uid > 0;
    int done = 0;
    idx r;
    char from[ITEM_FROMSUBJ];
    for (int n = min < 1 ? 1 : min; n <= max && done < most; n++) {
        if (!idx_read_item2(gid, n, &r)) continue;
        bool match;
        if (account) {
            match = r.from_hid == hid && r.from_uid == uid;
        } else {
            sender_of(&r, from);
            // Articles posted from an account never match by text, even if their sender looks the
            // same. The comparison is exact, including case.
            match = r.from_hid < 1 && r.from_uid < 1 && from[0] && strcmp(from, sender) == 0;
        }
        if (!match) continue;
        item_del_attachments(gid, n);
        // idx_read_item2 also returns deleted records, and these can match; idx_del_item gives 0
        // for them, which keeps them out of the list and the count.
        if (!idx_del_item(gid, n)) continue;
        list_add(list, n);
        done++;
    }
    return done;
}

int item_del_user_for(int gid, int num, char* msg, char* list, int most) {
    list[0] = 0;
    idx r;
    // The article may itself be deleted already: its record still tells whose articles to remove.
    if (!idx_read_item2(gid, num, &r)) {
        ncpy(msg, lang_get("No such article"), 4999);
        return -1;
    }
    if (r.from_hid > 0 && r.from_uid > 0) return item_del_all_from(gid, r.from_hid, r.from_uid, "", list, most);
    char from[ITEM_FROMSUBJ];
    sender_of(&r, from);
    if (from[0]) {
        imsg("del_all_from [%s]\n", from);
        return item_del_all_from(gid, 0, 0, from, list, most);
    }
    ncpy(msg, lang_get("Invalid sender"), 4999);
    return 0;
}

int item_del_thread_for(int gid, int num, char* list, int most) {
    list[0] = 0;
    // The start goes in first, so that it can be taken off the front again if it has to stay.
    list_add(list, num);
    idx a;
    if (!idx_read_item2(gid, num, &a) || !live(&a)) return 0;
    int done = 0;
    // Both walks share done, so earlier articles use up the limit before later ones are touched.
    int prev = thread_walk(gid, num, a.prev_in_thread, false, list, most, &done);
    int next = thread_walk(gid, num, a.next_in_thread, true, list, most, &done);
    // The walks may have rewritten a's neighbours, never a itself.
    idx_read_item2(gid, num, &a);
    // When the limit is already reached, the start is kept as the link between the survivors on
    // both sides. If it is deleted, both walks ran to their ends, so prev and next are 0 or less.
    if (live(&a) && done < most) {
        char who[5000];
        item_deleted(gid, num, &a, cmd_cur_user(who));
        item_del_attachments(gid, num);
        idx_read_item2(gid, num, &a);
        a.size = 0;
        done++;
    } else {
        // The start stays: the list names only what went.
        if (const char* rest = strchr(list, ' ')) memmove(list, rest + 1, strlen(rest + 1) + 1);
        else list[0] = 0;
    }
    a.next_in_thread = next;
    a.prev_in_thread = prev;
    idx_write_item(gid, &a);
    lower_count(gid, done);
    return done;
}

int item_expire(int hid, int gid, int percent) {
    imsg("Before expire:\n");
    imsg("item_expire(%d,%d,%d)\n", hid, gid, percent);
    const int64_t limit = expire_get_expire_time(group_getdays(hid, gid), percent);
    int min = 0, max = 0, tot = 0;
    bool any = false;
    // Without a range, max = -1 lies below min = 0 and the loop is skipped.
    if (!group_getrange(hid, gid, &min, &max, &tot)) max = -1;
    for (int n = min; n <= max;) {
        int bucket, slot;
        to_rel(n < 0 ? 0 : n, &bucket, &slot);
        // Buckets are taken from the lowest number up, and the first one that is recent enough
        // ends the run. One whose index file cannot be opened counts as dated now.
        if (idx_get_bucket_date(gid, bucket) >= limit) break;
        imsg("bucket (%d,%d) too old - deleting\n", gid, bucket);
        item_delete_bucket(hid, gid, bucket);
        // After the last bucket the lowest number comes down to one past the highest.
        n = rel_to_val(bucket + 1);
        group_setmin(hid, gid, n);
        any = true;
    }
    // The range is read again because group_setmin has moved its lower end, which the cache must
    // follow.
    if (any && group_getrange(hid, gid, &min, &max, &tot)) idx_cache_update_from(gid, min);
    imsg("After expire:\n");
    return 1;
}

int item_delete_bucket(int hid, int gid, int bucket) {
    // The count comes from the bucket's header, so it is read before the index file is removed.
    const int count = idx_get_items_in_bucket(gid, bucket);
    const int first = rel_to_val(bucket);
    // Article numbers start at 1, so the first bucket covers 1 to 99 and the later ones a full
    // hundred.
    for (int n = first < 1 ? 1 : first; n < first + ITEM_BUCKET; n++) {
        idx* r = idx_read_item_no_cache(gid, n, 1);
        if (!r) continue;
        // The bookkeeping can read other records, so it gets a copy that does not depend on the
        // ring.
        idx rec = *r;
        item_deleted(gid, n, &rec, "expire old items");
    }
    imsg("item_delete_bucket(%d,%d,%d (%d))\n", hid, gid, bucket, count);
    item_close();
    idx_close();
    char itm[5000], ix[5000];
    ncpy(itm, file_item_itm(gid, bucket), sizeof itm - 1);
    ncpy(ix, file_item_idx(gid, bucket), sizeof ix - 1);
    // The sizes must be taken while the files still exist; the negative sum lowers the byte total.
    expire_addbytes(-(lib_file_size(itm) + lib_file_size(ix)));
    mem_remove(ix);
    mem_remove(itm);
    imsg("Was %d items in bucket\n", count);
    lower_count(gid, count);
    return 1;
}

int item_expire_testing() { return 0; }

int item_change_hid(int gid, int first, int last, int old_hid, int new_hid) {
    imsg("item_change_hid(%d,%d,%d)\n", gid, old_hid, new_hid);
    for (int n = first < 1 ? 1 : first; n <= last; n++) {
        idx* live_rec = idx_read_item_no_cache(gid, n, 1);
        if (!live_rec) continue;
        idx r = *live_rec;
        bool changed = false;
        if (r.from_hid == old_hid) {
            r.from_hid = new_hid;
            changed = true;
        } else {
            imsg("item %d has hid=%d\n", n, r.from_hid);
        }
        // Sender and addressee are checked separately, so a private line within the old host gets
        // both ids changed in one write.
        if (r.to_hid == old_hid) {
            r.to_hid = new_hid;
            changed = true;
        }
        if (changed && idx_write_item(gid, &r)) imsg("Updated item %d,%d\n", gid, n);
    }
    return 1;
}
