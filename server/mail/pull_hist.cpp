// The puller's message-id history of the group being fetched (a bit mask,
// confirmed by a scan of the group on a hit) and the threading pass that
// links fetched articles by their References once the group is done.
#include "pull.h"

#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "hash_table.h"
#include "item.h"
#include "lib.h"
#include "safe.h"
#include "timer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int HIST_BITS = 100000;
constexpr int BUCKETS = 1001;
constexpr int REF_MAX = 4999;

gmask* gm = nullptr;

int bit_of(const gmask* m, int value) {
    int r = value % m->size;
    return r < 0 ? -r : r;
}

// The group's range with its lowest number at least 1; false when unknown.
bool range_of(int hid, int gid, int* lowest, int* highest) {
    int total = 0;
    if (!group_getrange(hid, gid, lowest, highest, &total)) return false;
    if (*lowest < 1) *lowest = 1;
    return true;
}

// The stored records of lowest..highest as the cache holds them; the count
// it holds (it may end early), 0 when none.
int cached_records(int gid, int lowest, int highest, idx** out) {
    *out = nullptr;
    if (highest < lowest) return 0;
    cache_index* c = idx_cache_get_group(gid, lowest);
    if (!c || lowest < c->from || lowest > c->to) return 0;
    *out = &c->items[lowest - c->from];
    return (highest < c->to ? highest : c->to) - lowest + 1;
}

// The message id of a record in use; false for an empty slot or a packed
// text that does not split.
bool record_mid(const idx* r, char* mid) {
    char from[ITEM_FROMSUBJ], subject[ITEM_FROMSUBJ];
    mid[0] = 0;
    return r->size > 0 && item_split_fromsubmid(r->fromsubj, from, subject, mid);
}

intptr_t as_num(void* data) { return reinterpret_cast<intptr_t>(data); }
void* as_data(int num) { return reinterpret_cast<void*>(static_cast<intptr_t>(num)); }
int tid_bucket(int tid) { return ((tid % BUCKETS) + BUCKETS) % BUCKETS; }

// What the threading pass keeps of the group: each article's message id and
// thread id by number, and both hashed to article numbers.
struct thread_tables {
    int lowest = 0, highest = 0;
    char** mids = nullptr;
    int* tids = nullptr;
    hash_table* by_mid = nullptr;
    hash_table* by_tid = nullptr;
    bool in_range(int num) const { return num >= lowest && num <= highest; }
};

int pull_find_ref_fast(const thread_tables& t, const char* mid) {
    for (linked_list_entry* e = hash_table_list_start(t.by_mid, str_hash(mid, BUCKETS)); e; e = e->next) {
        const int num = static_cast<int>(as_num(e->data));
        if (t.in_range(num) && t.mids[num - t.lowest] && !strcasecmp(t.mids[num - t.lowest], mid)) return num;
    }
    return -1;
}

int pull_find_thread_id_fast(const thread_tables& t, int tid, int below) {
    int best = -1;
    for (linked_list_entry* e = hash_table_list_start(t.by_tid, tid_bucket(tid)); e; e = e->next) {
        const int num = static_cast<int>(as_num(e->data));
        if (t.in_range(num) && num < below && num > best && t.tids[num - t.lowest] == tid) best = num;
    }
    return best;
}

void tables_free(thread_tables& t) {
    if (t.mids) {
        for (int i = 0; i < t.highest - t.lowest + 1; i++)
            if (t.mids[i]) d_free(t.mids[i]);
        d_free(t.mids);
    }
    if (t.tids) d_free(t.tids);
    if (t.by_mid) hash_table_free(t.by_mid);
    if (t.by_tid) hash_table_free(t.by_tid);
    t = thread_tables{};
}

// Threads article i by its References header.
void thread_one(int gid, thread_tables& t, int i) {
    dmsg("Now thread [%d]\n", i);
    char refs[REF_MAX + 1];
    if (!item_get_header(gid, i, "references", refs, sizeof refs) || !refs[0]) return;
    dmsg("Ref[%d] = %s\n", i, refs);
    int root = -1, parent = -1;
    for (char* save = nullptr, *m = strtok_r(refs, " \t,", &save); m; m = strtok_r(nullptr, " \t,", &save)) {
        const int found = pull_find_ref_fast(t, m);
        if (found < 0) continue;
        if (root < 0) root = found;
        parent = found;
    }
    idx r{};
    if (!idx_read_item2(gid, i, &r)) {
        wmsg("in pull_thread_group, item should never be null\n");
        return;
    }
    r.reply = parent;
    r.orig = root;
    r.thread_id = root > 0 ? root : i;
    if (t.tids[i - t.lowest] != r.thread_id) {
        t.tids[i - t.lowest] = r.thread_id;
        hash_table_add_entry(t.by_tid, tid_bucket(r.thread_id), as_data(i));
    }
    const int prev = pull_find_thread_id_fast(t, r.thread_id, i);
    dmsg("id2=%d\n", prev);
    r.prev_in_thread = prev;
    if (prev > 0) {
        idx r2{};
        if (!idx_read_item2(gid, prev, &r2)) {
            wmsg("in pull_thread_group, item2 should never be null\n");
        } else {
            r2.next_in_thread = i;
            if (!idx_write_item(gid, &r2)) emsg("pull_thread_group cannot write item %d:%d\n", gid, prev);
        }
    }
    r.next_in_thread = -1;
    if (!idx_write_item(gid, &r)) emsg("pull_thread_group cannot write item %d:%d\n", gid, i);
}

} // namespace

gmask* gmask_new(int size) {
    if (size < 1) return nullptr;
    auto* m = static_cast<gmask*>(d_malloc(sizeof(gmask)));
    if (!m) return nullptr;
    m->bits = static_cast<unsigned char*>(d_malloc((size + 8) / 8));
    if (!m->bits) {
        d_free(m);
        return nullptr;
    }
    m->size = size;
    return m;
}

void gmask_free(gmask* m) {
    if (!m) return;
    d_free(m->bits);
    d_free(m);
}

void gmask_set(gmask* m, int value) { bmp_set(m->bits, bit_of(m, value)); }

int gmask_isset(const gmask* m, int value) { return bmp_isset(m->bits, bit_of(m, value)); }

int pull_addhist(gmask* m, const char* mid) {
    const int bit = lib_hash(mid, m->size);
    const int was = gmask_isset(m, bit);
    if (was) dmsg("Hit while adding to hist item %d %s\n", bit, mid);
    gmask_set(m, bit);
    return was;
}

void pull_hist_free() {
    gmask_free(gm);
    gm = nullptr;
}

void pull_makehist(int gid) {
    pull_hist_free();
    tmsg("pull_makehist(%d)\n", gid);
    gm = gmask_new(HIST_BITS);
    if (!gm) return;
    stopwatch w;
    lib_timer_start(&w);
    int lowest = 0, highest = 0;
    if (!range_of(host_id(), gid, &lowest, &highest)) return;
    idx* recs = nullptr;
    const int n = cached_records(gid, lowest, highest, &recs);
    char mid[ITEM_FROMSUBJ];
    for (int i = 0; i < n; i++) {
        if (!record_mid(&recs[i], mid)) continue;
        if (!mid[0]) dmsg("No mid for item %d\n", lowest + i);
        pull_addhist(gm, mid);
    }
    const int64_t us = lib_timer_end(&w);
    tmsg("pull_makehist - 2 (%d,%d,%d) took %s micro-seconds\n", gid, lowest, highest, std::to_string(us).c_str());
}

int pull_havegotmid(int gid, const char* mid) {
    int lowest = 0, highest = 0;
    if (!range_of(host_id(), gid, &lowest, &highest)) return 1;
    idx* recs = nullptr;
    const int n = cached_records(gid, lowest, highest, &recs);
    char stored[ITEM_FROMSUBJ];
    for (int i = 0; i < n; i++) {
        if (record_mid(&recs[i], stored) && !strcmp(stored, mid)) {
            dmsg("havegotone: Found it !!! %s\n", mid);
            return 1;
        }
    }
    dmsg("Not Found it %s\n", mid);
    dmsg("havegotone: We don't really have that one %s\n", mid);
    return 0;
}

int pull_got_mid(const char* path) {
    const int gid = pull_current_gid();
    if (!group_getrec_fast(host_id(), gid)) return 1;
    static char from[5000], subject[5000], mid[5000], date[5000];
    from[0] = subject[0] = mid[0] = date[0] = 0;
    get_headers(path, from, subject, mid, date);
    if (!gm) return 0;
    if (!pull_addhist(gm, mid)) {
        dmsg("Mask said it was ok %s\n", mid);
        dmsg("Adding item [%s]\n", mid);
        return 0;
    }
    dmsg("Mask hit, better check %s\n", mid);
    return pull_havegotmid(gid, mid);
}

void pull_thread_group(int hid, int gid) {
    tmsg("pull_thread_group %d:%d\n", hid, gid);
    int lowest = 0, highest = 0;
    if (gid <= 0 || !range_of(hid, gid, &lowest, &highest)) return;
    const int upto = group_get_thread_upto(hid, gid);
    if (upto >= highest) {
        imsg("not threading %d since no new items\n", gid);
        return;
    }
    imsg("Range %d-%d\n", lowest, highest);
    const int n = highest - lowest + 1;
    if (n <= 1) return;
    thread_tables t;
    t.lowest = lowest;
    t.highest = highest;
    t.mids = static_cast<char**>(d_malloc(static_cast<int64_t>(sizeof(char*)) * n));
    t.tids = static_cast<int*>(d_malloc(static_cast<int64_t>(sizeof(int)) * n));
    t.by_mid = hash_table_new(BUCKETS);
    t.by_tid = hash_table_new(BUCKETS);
    if (!t.mids || !t.tids || !t.by_mid || !t.by_tid) {
        emsg("pull_thread_group(%d,%d) out of memory\n", hid, gid);
        tables_free(t);
        return;
    }
    {
        idx* recs = nullptr;
        const int held = cached_records(gid, lowest, highest, &recs);
        char mid[ITEM_FROMSUBJ];
        for (int i = 0; i < held; i++) {
            const int num = lowest + i;
            if (!record_mid(&recs[i], mid)) continue;
            if (!mid[0]) ncpy(mid, item_make_mid(hid, gid, num), 99);
            t.mids[i] = d_strdup(mid);
            hash_table_add_entry(t.by_mid, str_hash(mid, BUCKETS), as_data(num));
            t.tids[i] = recs[i].thread_id;
            hash_table_add_entry(t.by_tid, tid_bucket(recs[i].thread_id), as_data(num));
            dmsg("mid [%d] = %s\n", num, mid);
        }
    }
    const int from = upto - 100 > lowest ? upto - 100 : lowest;
    tmsg("pull_thread_group from %d to %d\n", from, highest);
    for (int i = from; i <= highest; i++) thread_one(gid, t, i);
    group_set_thread_upto(hid, gid, highest);
    imsg("pull_thread_group(%d,%d) 3\n", hid, gid);
    tables_free(t);
    group_send_to_other_servers(hid, gid, 0);
    tmsg("pull_thread_group(%d,%d) done\n", hid, gid);
}
