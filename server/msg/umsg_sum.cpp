// The message summary msg.sum: counters, first ids and bucket times of a store.
#include "umsg.h"

#include "cmd.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

umsg_summary* broadcast = nullptr;
umsg_summary shared_sum;
int shared_table[UMSG_SHARED_BUCKETS];

int now() { return static_cast<int>(time_now()); }

// The 26 stored fields in record order, for the change copy.
void fields_of(const umsg_summary* s, int* v) {
    const int f[26] = {s->num_tot, s->num_unread, s->first_sent_id, s->first_read_id, s->first_unread_id,
                       s->last_mid, s->quota_used, s->first_read_time, s->first_sent_time, s->num_unread_online,
                       s->num_unread_online_from, s->num_unread_seen_yet, s->last_bid, s->first_trash_id,
                       s->first_other_id, s->first_trash_time, s->num_trash, s->num_marked, s->num_reminders,
                       s->num_drafts, s->last_login_id, s->changed, 0, s->num_buckets, s->last_modified,
                       s->account_creation_time};
    memcpy(v, f, sizeof f);
    v[21] = 0; // the changed flag is cleared in the copy
}

void take_copy(umsg_summary* s) { fields_of(s, s->copy); }

// The named fields in file order.
struct named {
    const char* name;
    int umsg_summary::*field;
};
const named named_fields[] = {
    {"num_tot", &umsg_summary::num_tot},
    {"num_unread", &umsg_summary::num_unread},
    {"first_sent_id", &umsg_summary::first_sent_id},
    {"first_read_id", &umsg_summary::first_read_id},
    {"first_unread_id", &umsg_summary::first_unread_id},
    {"last_mid", &umsg_summary::last_mid},
    {"quota_used", &umsg_summary::quota_used},
    {"first_sent_time", &umsg_summary::first_sent_time},
    {"first_read_time", &umsg_summary::first_read_time},
    {"num_unread_online", &umsg_summary::num_unread_online},
    {"num_unread_online_from", &umsg_summary::num_unread_online_from},
    {"last_bid", &umsg_summary::last_bid},
    {"num_unread_seen_yet", &umsg_summary::num_unread_seen_yet},
    {"first_trash_id", &umsg_summary::first_trash_id},
    {"first_other_id", &umsg_summary::first_other_id},
    {"first_trash_time", &umsg_summary::first_trash_time},
    {"num_trash", &umsg_summary::num_trash},
    {"num_marked", &umsg_summary::num_marked},
    {"num_reminders", &umsg_summary::num_reminders},
    {"num_drafts", &umsg_summary::num_drafts},
    {"last_login_id", &umsg_summary::last_login_id},
};

std::string named_lines(const umsg_summary* s, const char* creation) {
    std::string o;
    char bf[200];
    for (const named& n : named_fields) {
        nsprintf(bf, 199, "# %s %d\n", n.name, s->*(n.field));
        o += bf;
    }
    nsprintf(bf, 199, "# %s %d\n", creation, s->account_creation_time);
    o += bf;
    return o;
}

void clear_summary(umsg_summary* s, bool shared_table_too) {
    int* table = s->mod_times;
    int cap = s->mod_times_cap;
    int shared = s->shared;
    memset(s, 0, sizeof *s);
    if (shared_table_too) {
        s->mod_times = shared_table;
        s->mod_times_cap = UMSG_SHARED_BUCKETS;
        s->shared = 1;
    } else {
        s->mod_times = table;
        s->mod_times_cap = cap;
        s->shared = shared;
    }
}

// Any bucket folder: the store has messages even when its summary is gone.
bool has_buckets(int uid) {
    char dir[5000];
    for (int d = 0; d < 100; d++) {
        char path[5000];
        file_user_dir(uid, dir);
        nsprintf(path, 4999, "%s/m%d", dir, d);
        if (lib_is_dir(path)) return true;
    }
    return false;
}

// Reads msg.sum into s (whose table is already set); false when there is none.
bool read_file(int uid, umsg_summary* s) {
    char path[5000], tmp[5000];
    file_user_dir_file(uid, "msg.sum", path);
    file_user_dir_file(uid, "msg.sum.tmp", tmp);
    MFILE* f = mem_fopen(path, "rb");
    if (!f && lib_exists(tmp) && mem_rename(tmp, path, 0) == 0) f = mem_fopen(path, "rb");
    if (!f && umsg_convert_format(uid)) f = mem_fopen(path, "rb");
    if (!f) return false;
    char line[5000];
    mem_fgets(line, sizeof line, f);
    int times = 0;
    char bline[5000];
    while (times < UMSG_SHARED_BUCKETS && mem_fgets(bline, sizeof bline, f) && bline[0] == 'b' && bline[1] == ' ') {
        for (char* p = bline + 1; *p == ' ' && times < s->mod_times_cap;) {
            char* end;
            long v = strtol(p + 1, &end, 10);
            if (end == p + 1) break;
            if (v) s->mod_times[times++] = static_cast<int>(v);
            p = end;
        }
    }
    mem_fclose(&f);
    int n[100];
    int count = 0;
    for (char* t = strtok_alt(line, "|\r\n"); t && count < 100; t = strtok_alt(nullptr, "|\r\n")) n[count++] = atoi(t);
    if (count < 13) return true; // too short: stays empty
    int* order[] = {&s->num_tot, &s->num_unread, &s->first_sent_id, &s->first_read_id, &s->first_unread_id,
                    &s->last_mid, &s->quota_used, &s->first_sent_time, &s->first_read_time, &s->num_unread_online,
                    &s->num_unread_online_from, &s->last_bid, &s->num_unread_seen_yet, &s->first_trash_id,
                    &s->first_other_id, &s->first_trash_time, &s->num_trash, &s->num_marked, &s->num_reminders,
                    &s->num_drafts, &s->last_login_id, &s->account_creation_time};
    int take = count - 1 >= 22 ? 22 : count - 1 >= 21 ? 21 : count - 1 >= 13 ? 13 : 12;
    for (int i = 0; i < take; i++) *order[i] = n[i + 1];
    int buckets = s->last_mid / UMSG_PER_BUCKET + 1;
    if (buckets > s->mod_times_cap) {
        if (s->shared) buckets = UMSG_SHARED_BUCKETS;
        else {
            int* table = static_cast<int*>(d_malloc(static_cast<int64_t>(buckets) * sizeof(int)));
            memcpy(table, s->mod_times, sizeof(int) * times);
            if (s->mod_times) d_free(s->mod_times);
            s->mod_times = table;
            s->mod_times_cap = buckets;
        }
    }
    int t = now();
    for (int i = times; i < buckets; i++) s->mod_times[i] = t;
    s->num_buckets = buckets;
    s->last_modified = 0;
    for (int i = 0; i < buckets; i++)
        if (s->mod_times[i] > s->last_modified) s->last_modified = s->mod_times[i];
    return true;
}

} // namespace

umsg_summary* umsg_read_summary(int uid, umsg_summary* dst) {
    clear_summary(dst, dst == &shared_sum || !dst->mod_times);
    dst->account_creation_time = now();
    if (!read_file(uid, dst) && has_buckets(uid)) {
        // Without a summary the next ids would reuse slots in use: rebuild it first.
        umsg_rescan(uid, dst, 1, 1, 1, 1, 1, 1);
        dst->changed = 1;
        imsg("Rebuilt the message summary of user %d from its buckets (last id %d)\n", uid, dst->last_mid);
        take_copy(dst);
        dst->changed = 1;
        return dst;
    }
    take_copy(dst);
    return dst;
}

umsg_summary* umsg_get_summary(int uid) {
    if (uid == UMSG_BROADCAST_UID) {
        if (!broadcast) {
            emsg("Broadcast summary=NULL\n");
            exit(1);
        }
        return broadcast;
    }
    // Until logged-in records hold their own summary every user reads the shared one.
    return umsg_read_summary(uid, &shared_sum);
}

umsg_summary* umsg_read_summary_dup(int uid) {
    umsg_summary* s = static_cast<umsg_summary*>(d_malloc(sizeof(umsg_summary)));
    umsg_read_summary(uid, &shared_sum);
    *s = shared_sum;
    int cap = shared_sum.num_buckets > 1 ? shared_sum.num_buckets : 1;
    s->mod_times = static_cast<int*>(d_malloc(static_cast<int64_t>(cap) * sizeof(int)));
    memcpy(s->mod_times, shared_sum.mod_times, sizeof(int) * shared_sum.num_buckets);
    s->mod_times_cap = cap;
    s->shared = 0;
    return s;
}

void umsg_summary_free(umsg_summary* s) {
    if (!s || s == &shared_sum) return;
    if (s->mod_times && !s->shared) d_free(s->mod_times);
    d_free(s);
}

int umsg_save_summary(int uid, umsg_summary* s) {
    int cur[26];
    fields_of(s, cur);
    if (!s->changed && memcmp(cur, s->copy, sizeof cur) == 0) {
        dmsg("no need to save summary for user %d\n", uid);
        return 1;
    }
    char bf[1000];
    nsprintf(bf, 999, "1|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|\r\n", s->num_tot,
             s->num_unread, s->first_sent_id, s->first_read_id, s->first_unread_id, s->last_mid, s->quota_used,
             s->first_sent_time, s->first_read_time, s->num_unread_online, s->num_unread_online_from, s->last_bid,
             s->num_unread_seen_yet, s->first_trash_id, s->first_other_id, s->first_trash_time, s->num_trash,
             s->num_marked, s->num_reminders, s->num_drafts, s->last_login_id, s->account_creation_time);
    std::string o = bf;
    for (int i = 0; i < s->num_buckets; i += 100) {
        o += 'b';
        for (int j = i; j < s->num_buckets && j < i + 100; j++) {
            o += ' ';
            o += std::to_string(s->mod_times[j]);
        }
        o += '\n';
    }
    o += named_lines(s, "account_creation_time");
    char path[5000];
    file_user_dir_file(uid, "msg.sum", path);
    lib_mkdir(path);
    // Replaced through a synced temporary file: the old summary stays until the new one is whole.
    if (!lib_file_write(path, o.data(), static_cast<int64_t>(o.size()))) {
        emsg("Failed to save the message summary of user %d\n", uid);
        return 0;
    }
    s->changed = 0;
    take_copy(s);
    return 1;
}

void umsg_broadcast_init() {
    if (broadcast) return;
    broadcast = static_cast<umsg_summary*>(d_malloc(sizeof(umsg_summary)));
    broadcast->mod_times = static_cast<int*>(d_malloc(sizeof(int)));
    broadcast->mod_times_cap = 1;
    umsg_read_summary(UMSG_BROADCAST_UID, broadcast);
}

int umsg_broadcast_last_mid() { return broadcast ? broadcast->last_mid : 0; }

void umsg_broadcast_free() {
    if (!broadcast) return;
    umsg_summary_free(broadcast);
    broadcast = nullptr;
}

namespace {

bool read_bucket(int uid, int mid, std::string& slots, bool* missing) {
    char path[5000];
    file_msg_dat(uid, mid, path);
    *missing = false;
    umsg_write_fclose(); // appends kept open must reach the file first
    FILE* f = my_fopen(path, "rb");
    if (!f) {
        *missing = true;
        return true;
    }
    char head[UMSG_HEAD_SIZE + 1] = {0};
    slots.assign(UMSG_SLOT_SIZE * UMSG_PER_BUCKET, '0');
    bool ok = fread(head, 1, UMSG_HEAD_SIZE, f) == UMSG_HEAD_SIZE && atoi(head) >= 1 &&
              fread(slots.data(), 1, slots.size(), f) == slots.size();
    my_fclose(&f);
    return ok;
}

} // namespace

int umsg_rescan(int uid, umsg_summary* s, int unread, int read, int sent, int trash, int other, int full) {
    int starts[5] = {unread, read, sent, trash, other};
    bool want[5];
    int start = s->last_mid + 1;
    for (int i = 0; i < 5; i++) {
        want[i] = starts[i] > 0;
        if (want[i] && starts[i] < start) start = starts[i];
    }
    if (start < 1) start = 1;
    int n_tot = 0, n_unread = 0, n_trash = 0, n_marked = 0, n_rem = 0, n_drafts = 0, highest = 0;
    std::string slots;
    int loaded = -1;
    bool missing = false;
    int id = start;
    for (;; id++) {
        if (!full && (id > s->last_mid || !(want[0] || want[1] || want[2] || want[3] || want[4]))) break;
        if (id <= 0) break; // wrapped past the highest id
        int b = id / UMSG_PER_BUCKET;
        if (b != loaded) {
            if (!read_bucket(uid, id, slots, &missing)) break;
            loaded = b;
            if (missing) {
                if (full && id > s->last_mid) {
                    id = b * UMSG_PER_BUCKET;
                    break;
                }
                id = (b + 1) * UMSG_PER_BUCKET - 1;
                continue;
            }
        }
        const char* slot = slots.data() + UMSG_SLOT_SIZE * (id % UMSG_PER_BUCKET);
        if (slot[0] != '1') continue;
        umsg m{};
        umsg_fix_head(&m, slot);
        n_tot++;
        highest = id;
        if (m.is_trash) {
            n_trash++;
            if (want[3]) {
                want[3] = false;
                s->first_trash_id = id;
                s->first_trash_time = m.slot_time;
            }
            continue;
        }
        if (!m.is_read) {
            n_unread++;
            if (want[0]) {
                want[0] = false;
                s->first_unread_id = id;
            }
        } else if (m.folder_id == 0 && want[1]) {
            want[1] = false;
            s->first_read_id = id;
            s->first_read_time = m.slot_time;
        }
        if (m.folder_id == 1 && want[2]) {
            want[2] = false;
            s->first_sent_id = id;
            s->first_sent_time = m.slot_time;
        }
        if (is_other_folder_id(m.folder_id) && want[4]) {
            want[4] = false;
            s->first_other_id = id;
        }
        if (m.folder_id == 4) n_rem++;
        if (m.folder_id == 3) n_drafts++;
        if (m.is_marked) n_marked++;
    }
    if (want[0]) s->first_unread_id = 0;
    if (want[1]) s->first_read_id = s->first_read_time = 0;
    if (want[2]) s->first_sent_id = s->first_sent_time = 0;
    if (want[3]) s->first_trash_id = s->first_trash_time = 0;
    if (want[4]) s->first_other_id = 0;
    if (full) {
        s->num_tot = n_tot;
        s->num_unread = n_unread;
        s->num_trash = n_trash;
        s->num_marked = n_marked;
        s->num_reminders = n_rem;
        s->num_drafts = n_drafts;
        // A stop right after the bucket that follows the last id spares that bucket's ids.
        if (id > s->last_mid && id != s->last_mid + UMSG_PER_BUCKET) s->last_mid = id;
        // Never below an id in use: later appends would overwrite its slot.
        if (highest > s->last_mid) s->last_mid = highest;
    }
    return 1;
}

int umsg_summary_first_mid(const umsg_summary* s) {
    int low = s->last_mid + 1;
    int ids[] = {s->first_read_id, s->first_unread_id, s->first_sent_id, s->first_trash_id, s->first_other_id};
    for (int v : ids)
        if (v > 0 && v < low) low = v;
    return low;
}

int umsg_last_valid_at_time(int uid) { return umsg_get_summary(uid)->last_modified; }

void umsg_show_summary(const umsg_summary* s, printf_fn pr) {
    pr("%s", named_lines(s, "account creation time").c_str());
}

int umsg_repair(int uid) {
    umsg_summary* s = umsg_get_summary(uid);
    umsg_summary old = *s;
    umsg_rescan(uid, s, 1, 1, 1, 1, 1, 1);
    umsg_save_summary(uid, s);
    int a[26], b[26];
    fields_of(&old, a);
    fields_of(s, b);
    if (memcmp(a, b, sizeof a) != 0) {
        hprint("*** Summary has changed. Old Summary:\n");
        umsg_show_summary(&old, hprintf);
        hprint("*** New Summary:\n");
        umsg_show_summary(s, hprintf);
    }
    return 1;
}
