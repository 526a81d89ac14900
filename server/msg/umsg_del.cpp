// Automatic removal of old messages (at login and in an hourly run over the
// logged-in users, one user per background step), emptying the trash, and
// rewriting a store's bucket files for a new host id or to drop the lines of
// removed messages.
#include "umsg.h"

#include "common.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "notice.h"
#include "safe.h"
#include "timer.h"
#include "user_login.h"
#include "user_prefs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SLOTS_SIZE = UMSG_SLOT_SIZE * UMSG_PER_BUCKET;

// The hourly run: the users logged in when it began and how far it got.
struct del_run {
    std::vector<int> uids;
    size_t next = 0;
    bool done = true;
};
del_run R;

void (*rewrite_hook)(int step) = nullptr;

int now() { return static_cast<int>(time_now()); }

int bucket_of(int mid) { return (mid / UMSG_PER_BUCKET) * UMSG_PER_BUCKET; }

// now - days x unit when the switch preference is on, else 0.
int limit_of(int uid, const char* on, const char* days) {
    if (!user_value_true(uid, on)) return 0;
    const char* v = user_value_get(uid, days);
    int64_t t = now() - static_cast<int64_t>(v ? atoi(v) : 0) * user_auto_del_units();
    return t > 0 ? static_cast<int>(t) : 0;
}

void step(int n) {
    if (rewrite_hook) rewrite_hook(n);
}

// Writes data as path, checked and synced; false (and nothing left) on failure.
bool write_synced(const char* path, const std::string& data) {
    FILE* f = my_fopen(path, "wb");
    if (!f) return false;
    bool ok = my_fwrite(data.data(), 1, data.size(), f) == data.size() && my_fsync(f) == 0;
    ok = my_fclose(&f) == 0 && ok;
    if (!ok) my_remove(path);
    return ok;
}

struct rewrite_totals {
    int done = 0;
    int64_t size_diff = 0;
};

// Rewrites bucket b of the store. Every message whose slot is in use is kept
// with its slot as it was; a bucket with a slot whose record cannot be read
// is left as it is, so that no message is lost to a damaged line.
void rewrite_bucket(int uid, int b, int old_hid, int new_hid, rewrite_totals* t) {
    umsg_write_fclose(); // appends must not go on into the file that is replaced
    char path[5000], tmp[5000], fresh[5000];
    file_msg_dat(uid, b, path);
    file_msg_dat_tmp(uid, b, tmp);
    nsprintf(fresh, 4999, "%.*s.new", static_cast<int>(strlen(path)) - 4, path);
    // One without a record has nothing to rewrite.
    FILE* f = umsg_bucket_unwritten(path) ? nullptr : umsg_open_bucket(path, "rb");
    if (!f) return;
    dmsg("rewrite bucket %d of user %d\n", b, uid);
    std::string head(UMSG_HEAD_SIZE, '\0'), slots(SLOTS_SIZE, '\0');
    bool readable = fread(head.data(), 1, head.size(), f) == head.size() && atoi(head.c_str()) >= 1 &&
                    fread(slots.data(), 1, slots.size(), f) == slots.size();
    std::string records;
    int kept = 0;
    for (int i = 0; readable && i < UMSG_PER_BUCKET; i++) {
        char* slot = slots.data() + UMSG_SLOT_SIZE * i;
        if (slot[0] != '1') continue;
        umsg* m = umsg_read_from(f, atol(slot + 22), b + i);
        if (!m) {
            readable = false;
            break;
        }
        if (m->from_hid == old_hid) m->from_hid = new_hid;
        char offset[12];
        nsprintf(offset, 11, "%010d", static_cast<int>(UMSG_RECORDS_AT + records.size()));
        memcpy(slot + 22, offset, 10);
        int len = 0;
        const char* line = umsg_encode(m, &len);
        records.append(line, static_cast<size_t>(len));
        records += "\r\n";
        umsg_free(m);
        kept++;
    }
    my_fclose(&f);
    if (!readable) {
        emsg("Bucket %s cannot be read: left as it is\n", path);
        return;
    }
    int64_t old_size = lib_file_size(path);
    if (kept == 0) {
        // Nothing left in it: the file goes aside and its size leaves the quota.
        my_remove(tmp);
        if (my_rename(path, tmp) == 0) t->size_diff -= old_size;
        return;
    }
    char count[8];
    nsprintf(count, 7, "%03d\r\n", kept);
    head.replace(4, 5, count, 5);
    std::string image = head + slots + records;
    if (!write_synced(fresh, image)) {
        emsg("Cannot write %s: bucket %s left as it is\n", fresh, path);
        return;
    }
    step(1);
    // The old file stays as m<b>.tmp; m<b>.dat is whole, old or new, at every moment.
    my_remove(tmp);
    if (link(path, tmp) != 0 && !lib_file_copy(path, tmp)) {
        emsg("Cannot keep %s as %s (%s): bucket left as it is\n", path, tmp, strerror(errno));
        my_remove(fresh);
        return;
    }
    step(2);
    if (my_rename(fresh, path) != 0) {
        emsg("Cannot rename %s to %s: bucket left as it is\n", fresh, path);
        my_remove(fresh);
        return;
    }
    step(3);
    t->done += kept;
    t->size_diff += static_cast<int64_t>(image.size()) - old_size;
}

} // namespace

int user_auto_del_units() { return user_auto_del_testing() ? 10 : 86400; }
int user_auto_del_testing() { return 0; }
int umsg_testing() { return 0; }

void umsg_rewrite_set_hook(void (*fn)(int step)) { rewrite_hook = fn; }

void umsg_del_old_now(loggedin* r, int uid, int tell) {
    dmsg("auto_del_old_now(%d)(%d)\n", uid, now());
    int read = limit_of(uid, "auto_del_read", "auto_del_read_time");
    int sent = limit_of(uid, "auto_del_sent", "auto_del_sent_time");
    int trash = limit_of(uid, "auto_del_trash", "auto_del_trash_time");
    if (umsg_del_old(r, uid, sent, read, trash) <= 0 || !tell) return;
    const struct {
        const char* kind;
        int limit;
    } events[] = {{"del_read", read}, {"del_sent", sent}, {"del_trash", trash}};
    for (const auto& e : events) {
        if (!e.limit) continue;
        char bf[20];
        user_xmsg_add(host_id(), uid, e.kind, bf_int_to_str(bf, e.limit));
    }
}

int umsg_del_old(loggedin* r, int uid, int sent_before, int read_before, int trash_before) {
    // Until logged-in records hold their own summary every user works on the shared one.
    umsg_summary* s = umsg_get_summary(uid);
    int count = 0;
    bool ran = false;
    auto old_enough = [](int limit, int first_id, int first_time) {
        return limit > 0 && first_id > 0 && first_time > 0 && first_time < limit;
    };
    if (old_enough(sent_before, s->first_sent_id, s->first_sent_time)) {
        umsg_del_one_type(r, uid, s->first_sent_id, s, &count, sent_before, 0, 0, 0, 1, "sent");
        ran = true;
    }
    if (old_enough(read_before, s->first_read_id, s->first_read_time)) {
        umsg_del_one_type(r, uid, s->first_read_id, s, &count, 0, read_before, 0, 0, 1, "read");
        ran = true;
    }
    if (old_enough(trash_before, s->first_trash_id, s->first_trash_time)) {
        tmsg("doing trash\n");
        const int from = s->first_trash_id, before = count;
        umsg_del_one_type(r, uid, from, s, &count, 0, 0, trash_before, 1, 0, "trash");
        ran = true;
        // The removed lines leave the buckets they were in, and their bytes the quota.
        if (count > before) {
            const int to = s->first_trash_id > 0 ? s->first_trash_id : s->last_mid;
            rewrite_totals t;
            for (int b = bucket_of(from); b <= bucket_of(to) && b >= 0; b += UMSG_PER_BUCKET) rewrite_bucket(uid, b, 1, 1, &t);
            const int64_t quota = s->quota_used + t.size_diff;
            s->quota_used = quota < 0 ? 0 : static_cast<int>(quota);
            s->changed = 1;
        }
    }
    if (ran) umsg_save_summary(uid, s);
    return count;
}

int umsg_del_one_type(loggedin* r, int uid, int first_id, umsg_summary* s, int* counter, int sent_before,
                      int read_before, int trash_before, int remove, int to_trash, const char* category) {
    int all[UMSG_STARTS] = {0};
    dmsg("del %s before %d,%d,%d\n", category, sent_before, read_before, trash_before);
    umsg_change c{};
    c.remove = remove;
    c.set_trash = c.trash = to_trash ? 1 : 0;
    c.del_sent_before = sent_before;
    c.del_read_before = read_before;
    c.del_trash_before = trash_before;
    c.taken = counter;
    std::vector<int> ids;
    for (int id = first_id > 0 ? first_id : 1; id > 0 && id <= s->last_mid; id = bucket_of(id) + UMSG_PER_BUCKET) {
        dmsg("del check bucket %d\n", bucket_of(id));
        int end = bucket_of(id) + UMSG_PER_BUCKET - 1;
        if (end > s->last_mid) end = s->last_mid;
        ids.clear();
        for (int k = id; k <= end; k++) ids.push_back(k);
        int starts[UMSG_STARTS];
        int ended = umsg_modify_list(r, s, uid, ids.data(), static_cast<int>(ids.size()), &c, starts);
        for (int k = 0; k < UMSG_STARTS; k++)
            if (starts[k] && (!all[k] || starts[k] < all[k])) all[k] = starts[k];
        if (ended == 1) {
            dmsg("del %s before %d,%d,%d done %d\n", category, sent_before, read_before, trash_before, *counter);
            break;
        }
    }
    umsg_rescan(uid, s, all[0], all[1], all[2], all[3], all[4], 0);
    dmsg("del %s before %d,%d,%d done2 %d\n", category, sent_before, read_before, trash_before, *counter);
    return *counter;
}

int umsg_empty_trash(loggedin* r, int uid, int t) {
    umsg_summary* s = umsg_get_summary(uid);
    int count = 0;
    if (s->first_trash_id > 0) umsg_del_one_type(r, uid, s->first_trash_id, s, &count, 0, 0, t, 1, 0, "trash");
    umsg_save_summary(uid, s);
    return count;
}

void user_loggedin_del_old_messages_begin() {
    if (!R.done) return;
    R.uids.clear();
    R.next = 0;
    for (loggedin* r = user_loggedin(); r; r = r->next)
        if (r->hid == host_id()) R.uids.push_back(r->uid);
    R.done = R.uids.empty();
}

int user_loggedin_del_old_messages_continue() {
    if (R.done) return 0;
    if (R.next >= R.uids.size()) {
        R.done = true;
        R.uids.clear();
        return 0;
    }
    int uid = R.uids[R.next++];
    // One who logged out since the run began is skipped: logged-out users are never expired.
    if (loggedin* r = loggedin_user_find(host_id(), uid)) {
        dmsg("del_old(%d)\n", uid);
        umsg_del_old_now(r, uid, 1);
    }
    return 1;
}

int umsg_change_hid(int uid, int old_hid, int new_hid) {
    const umsg_summary* s = umsg_get_summary(uid);
    int num_tot = s->num_tot;
    int first = umsg_summary_first_mid(s);
    int top = bucket_of(s->last_mid + UMSG_PER_BUCKET - 1);
    stopwatch w;
    lib_timer_start(&w);
    rewrite_totals t;
    for (int b = bucket_of(first); b <= top && b >= 0; b += UMSG_PER_BUCKET) rewrite_bucket(uid, b, old_hid, new_hid, &t);
    // The counters stay as they were: only the bytes the lines took change.
    umsg_summary* after = umsg_get_summary(uid);
    int64_t quota = after->quota_used + t.size_diff;
    after->quota_used = quota < 0 ? 0 : static_cast<int>(quota);
    umsg_save_summary(uid, after);
    int diff = static_cast<int>(t.size_diff);
    printf("umsg_change_hid(%d) done %d/%d quota_mod=%d\n", uid, t.done, num_tot, diff);
    imsg("umsg_change_hid(%d) done %d/%d quota_mod=%d\n", uid, t.done, num_tot, diff);
    tmsg("took %s micro-seconds\n", std::to_string(lib_timer_end(&w)).c_str());
    return 1;
}

int umsg_clear_deleted(int uid) { return umsg_change_hid(uid, 1, 1); }
