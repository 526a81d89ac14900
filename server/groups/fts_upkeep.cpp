// Full-text index upkeep: the background step of both modes, reloading on a
// switch, and the expiry rewrite that drops deleted articles and too common
// words and swaps in new versions of the files.
#include "ftslib.h"

#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

int64_t lasttick, lastwrite;

constexpr int DEL_BUCKETS = 10000;
// One article named by the expiry list. hit stays 0 until fts_is_del matches the mark against a
// point of the index.
struct fts_del_mark {
    int group;
    int num;
    int hit;
    fts_del_mark* next;
};
// Chains of marks by hashdel bucket. They are filled by fts_mark_del and emptied by fts_free_del
// at the end of the same expiry.
fts_del_mark* xdel[DEL_BUCKETS];

const char* const SWITCH_EXPIRE = "Time to switch to new versions of fts files due to expire\n";

// A file that is not there counts as removed, so callers need not test for it first.
void remove_warn(const char* name) {
    const char* path = fts_dir(name);
    if (my_remove(path) != 0 && errno != ENOENT) dmsg("Warning only, Unable to remove {%s} \n", path);
}

} // namespace

void fts_background_reset() {
    lasttick = 0;
    lastwrite = 0;
}

// lastwrite is kept, so the 120 second pause between requested index writes still holds.
void fts_background_due() { lasttick = 0; }

void fts_background() {
    if (!fts.active) return; // full-text search is off
    int64_t now = time_now();
    // After a round at second 100, a call at 104 returns here and one at 105 runs.
    if (lasttick + 5 > now) return;
    lasttick = now;
    if (fts.isread) {
        fts_doswitch();
        return;
    }
    // Queued articles are taken in first, so a flush or expiry asked for below covers them too.
    fts_add_queue_process();
    fts_add_check_flush(0, 0);
    if (fts_file_exists("flush.do")) {
        if (my_remove(fts_dir("flush.do")) != 0) dmsg("Could not remove (%s) %s\n", fts_dir("flush.do"), strerror(errno));
        // The marker is already gone here, so a request that comes too early is used up without a
        // write. With a write at second 1000, a request seen at 1120 is dropped and one seen at
        // 1121 is served.
        if (now - lastwrite > 120) {
            dmsg("Found %s so flushing index\n", fts_dir("flush.do"));
            fts_index_write();
            lastwrite = now;
            fts_write_text("switch.fts", SWITCH_EXPIRE);
        } else {
            dmsg("Not flusing as did it %d seconds ago\n", static_cast<int>(now - lastwrite));
        }
    }
    // expire.do alone also starts the job: it is the list of an expiry that did not reach its end.
    if (fts_file_exists("expire.del") || fts_file_exists("expire.do")) {
        dmsg("Starting FTS expire job\n");
        fts_expire(0);
        dmsg("Expire completed\n");
        fts_index_write();
        dmsg("Written new index file\n");
    }
    if (fts_cache_points() > 0) fts_cache_write();
    fts_append_total();
    fts_flush_files();
    // The server finds a word only through the hash index: a word first met in
    // this round goes in now, not at the full write-out minutes away. After the
    // files are closed, so that its record on disk already holds its chain.
    if (fts_unhashed_words()) fts_index_write();
}

// The folder, mode and callbacks stay in fts across the close, so fts_doinit can open the same
// index again.
static void reload() {
    fts_close();
    fts_doinit();
}

int fts_doswitch() {
    if (!fts_file_exists("switch.fts")) return 0;
    dmsg("FTS: Time to switch to the new .fts files\n");
    reload();
    remove_warn("switch.fts");
    return 1;
}

// Reloads without waiting for the marker, and removes one that is there so that the next round
// does not reload a second time.
int fts_reload() {
    dmsg("Switching to latest fts database\n");
    reload();
    remove_warn("switch.fts");
    return 1;
}

// Points still in the add cache are written out first, because the rewrite reads the chains from
// disk. With force the rewrite runs even without a list, and then drops only too common words and
// points out of range.
void fts_expire(int force) {
    dmsg("FTS: Expire starts\n");
    fts_cache_write();
    fts_flush_files();
    fts_index_write();
    // Also sets fts.wtotal, which fts_expire_point passes on as the most points to read for a
    // word.
    fts_open();
    fts_word_open();
    char del[600], todo[600];
    // fts_dir returns one static buffer, so both paths are copied before they are used together.
    ncpy(del, fts_dir("expire.del"), sizeof del - 1);
    ncpy(todo, fts_dir("expire.do"), sizeof todo - 1);
    // The list gets a name of its own, so a new expire.del can be started meanwhile. When there is
    // no expire.del the rename fails, and an expire.do left from before is still read below.
    if (rename(del, todo) != 0) dmsg("Rename failed %s %s\n", del, todo);
    FILE* f = my_fopen(todo, "r");
    if (!f && !force) {
        dmsg("FTS: Expire nothing to process\n");
        dmsg("No file to expire at the moment {%s}\n", todo);
        return;
    }
    if (f) {
        char line[590];
        while (fgets(line, sizeof line, f)) {
            // A line holds group and article number: "12 345" marks article 345 of group 12. Lines
            // with fewer than two fields are skipped, and so is a group outside 1 to max_groups -
            // 1.
            char* p = strtok(line, " \n\t");
            char* q = p ? strtok(nullptr, " \n\t") : nullptr;
            if (!p || !q) continue;
            int group = atoi(p);
            if (group >= 1 && group < fts.max_groups) fts_mark_del(group, atoi(q));
        }
        my_fclose(&f);
    }
    dmsg("Expire point file\n");
    fts_expire_point();
    dmsg("Expire free del\n");
    // Has to come after the rewrite, which sets the hits, and before fts_free_del, which drops
    // them.
    fts.total_items -= fts_del_count();
    if (fts.total_items < 0) fts.total_items = 0;
    fts_free_del();
    fts_append_total();
    dmsg("FTS: Expire remove \n");
    // Removed last, so that an expiry cut short before this point is started again by
    // fts_background.
    if (my_remove(todo) != 0 && errno != ENOENT) emsg("Couldn't remove file {%s} \n", todo);
}

void fts_expire_point() {
    // Option 2 is a percentage of the articles: 30 with 5000 articles gives a limit of 1500
    // points. With 200 articles it gives 60, which the floor raises to 100, so a small index does
    // not lose ordinary words.
    int limit = atoi(fts_ini(2)) * fts.total_items / 100;
    if (limit < 100) limit = 100;
    // Withdraws a switch not yet taken up; fts_rename_both announces the new files once they are
    // in place.
    remove_warn("switch.fts");
    fts_del_old();
    if (!fts_open_new()) return;
    int nwords = 0;
    fts_word_entry* const* words = fts_word_all(&nwords);
    for (int w = 0; w < nwords; w++) {
        fts_word_entry* e = words[w];
        fts_hit* hits = fts_read_do(e, fts.wtotal);
        int n = 0;
        for (fts_hit* h = hits; h; h = h->next) n++;
        if (n > fts.total_items) fts.total_items = n;
        fts_hit* kept = nullptr;
        fts_hit** last = &kept;
        if (n > limit) {
            dmsg("Forgetting word {%.12s} used %d/%d times %d%% max=%d\n", e->word, n, fts.total_items,
                 fts.total_items ? n * 100 / fts.total_items : 0, limit);
        } else {
            // p is the link that leads to the current hit. Deleted hits stay in hits and the
            // others move to the end of kept: from A, B, C with B deleted, kept becomes A, C and
            // hits keeps B. Each hit is then in exactly one list, and the two frees below release
            // it once.
            for (fts_hit** p = &hits; *p;) {
                fts_hit* h = *p;
                if (fts_is_del(h->group, h->num)) {
                    p = &h->next;
                    continue;
                }
                *p = h->next; // moved to the kept list, in order
                h->next = nullptr;
                *last = h;
                last = &h->next;
            }
        }
        // The old offsets belong to the old point file, so the chain starts afresh in the new one.
        // No words file is passed, because fts_write_words writes the whole table afterwards.
        e->head = e->tail = -1;
        if (kept) fts_cache_write_one(fts.fpoint_new, nullptr, e, kept);
        fts_read_free(kept);
        fts_read_free(hits);
    }
    my_fclose(&fts.fpoint_new);
    dmsg("Write words\n");
    // Must follow the loop, which gives the entries their places in the new point file.
    int ok = fts_write_words();
    if (ok) {
        dmsg("write groups \n");
        ok = fts_write_group();
    }
    if (!ok) {
        // The table now points into files that were not swapped in: take it from disk again.
        fts_flush_files();
        fts_free_words();
        fts_doinit();
        return;
    }
    dmsg("rename both\n");
    fts_flush_files();
    if (!fts_rename_both()) {
        emsg("Rename failed, you must rename the file by hand then restart kfts\n");
        _exit(3);
    }
}

// Bucket of an article: group 12 with number 29995 gives 30007 % 10000 = 7. Different articles can
// share a bucket, as 12/345 and 13/344 do, so a lookup must compare both fields. A negative sum is
// logged and goes to bucket 0.
int hashdel(int group, int num) {
    int b = (group + num) % DEL_BUCKETS;
    if (b < 0) {
        emsg("Fatal error, hasdel g=%d num=%d = %d \n", group, num, b);
        return 0;
    }
    return b;
}

void fts_mark_del(int group, int num) {
    if (group < 0 || num < 0) dmsg("fts_mark_del: %d %d\n", group, num);
    dmsg("fts_del(%d,%d)\n", group, num);
    auto* m = static_cast<fts_del_mark*>(r_malloc(sizeof(fts_del_mark)));
    m->group = group;
    m->num = num;
    int b = hashdel(group, num);
    m->next = xdel[b];
    xdel[b] = m;
}

// Besides looking up the marks, this reports points with impossible numbers as deleted, so the
// rewrite drops them. They set no hit and so do not lower the article total.
int fts_is_del(int group, int num) {
    if ((group > fts.max_groups && group < 65500) || group < 0 || num < -2) {
        dmsg("fts_is_del: %d %d\n", group, num);
        return 1;
    }
    for (fts_del_mark* m = xdel[hashdel(group, num)]; m; m = m->next) {
        if (m->group == group && m->num == num) {
            m->hit = 1;
            return 1;
        }
    }
    return 0;
}

// Counts matched marks, not lines of the list. fts_is_del stops at the first match, so an article
// listed twice counts once, and one never met in the index counts nothing.
int fts_del_count() {
    int n = 0;
    for (auto* m : xdel)
        for (; m; m = m->next) n += m->hit;
    return n;
}

// The buckets are walked by reference and end up null, ready for the next expiry.
void fts_free_del() {
    for (auto& b : xdel) {
        while (b) {
            fts_del_mark* next = b->next;
            fts_mem_add(-static_cast<int64_t>(sizeof *b));
            d_free(b);
            b = next;
        }
    }
}

// Tries up to 100 times with a second's sleep after each failure, so a rename that keeps failing
// holds up the caller for at least 100 seconds.
int myrename(const char* old_name, const char* new_name) {
    int r = -1;
    for (int i = 0; i < 100; i++) {
        if (i) dmsg("Attempting rename again %s -> %s \n", old_name, new_name);
        r = my_rename(old_name, new_name);
        if (r == 0) return 0;
        dmsg("Rename failed\n");
        sleep(1);
    }
    return r;
}

// Swaps the three files one after another, not as one step. On 0 the earlier ones may already be
// swapped and no switch is announced, which is why fts_expire_point ends the process.
int fts_rename_both() {
    if (fts.fpoint_new) my_fclose(&fts.fpoint_new);
    fts_flush_files();
    // Current name, new version, old version. The new point file is point_n.fts whether the
    // current one is point.fts or pointx.fts.
    const char* const sets[3][3] = {{"words.fts", "words_n.fts", "words_o.fts"},
                                    {"groups.fts", "groups_n.fts", "groups_o.fts"},
                                    {fts.file_point, "point_n.fts", "point_o.fts"}};
    for (const auto& s : sets) {
        char cur[600], nw[600], old[600];
        ncpy(cur, fts_dir(s[0]), sizeof cur - 1);
        ncpy(nw, fts_dir(s[1]), sizeof nw - 1);
        ncpy(old, fts_dir(s[2]), sizeof old - 1);
        remove_warn(s[2]);
        // A file that was never written has no old version to keep.
        if (fts_file_exists(s[0]) && myrename(cur, old) != 0) {
            emsg("Unable to rename {%s} {%s} \n", cur, old);
            return 0;
        }
        if (myrename(nw, cur) != 0) {
            emsg("Fatal: Unable to rename {%s} {%s} \n", nw, cur);
            return 0;
        }
    }
    // Written only after all three files are in place, since a reader reloads as soon as it sees
    // it.
    fts_write_text("switch.fts", SWITCH_EXPIRE);
    dmsg("FTS Switch scheduled\n");
    return 1;
}

int fts_del_old() {
    remove_warn("words_o.fts");
    remove_warn("groups_o.fts");
    remove_warn("point_o.fts");
    return 1;
}
