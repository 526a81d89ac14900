// Status changes of stored messages: the slots of one bucket rewritten in
// place (never the record lines), with the summary's counters and first ids
// kept right; removal with its attachment files; the wrappers.
#include "umsg.h"

#include "common.h"
#include "emsg.h"
#include "lib.h"
#include "mfile.h"
#include "notice.h"
#include "reminder.h"
#include "safe.h"
#include "timer.h"

#include <cstdlib>
#include <cstring>

namespace {

int now() { return static_cast<int>(time_now()); }

// Notes that the first id of one kind has to be searched again from mid + 1, the message itself
// having just left that kind. 0 means no search, and of several requests the lowest stays: 13
// after 41 gives 13, 41 after 13 changes nothing.
void start_at(int* starts, int which, int mid) {
    if (!starts[which] || starts[which] > mid + 1) starts[which] = mid + 1;
}

bool put(FILE* f, long at, const char* data, size_t n) {
    return fseek(f, at, SEEK_SET) == 0 && my_fwrite(data, 1, n, f) == n;
}

// A message leaves (removed or trashed) or re-enters (restored) the live counters.
void live_counters(umsg_summary* s, int uid, int mid, int sign, int folder_id, int read, int marked, int slot_time,
                   int t, int* starts) {
    // A message that leaves can't name its successor, so its first id stays as it is and only a
    // start is noted. The later umsg_rescan finds the next one or sets 0.
    if (sign < 0) {
        if (s->first_sent_id == mid) start_at(starts, UMSG_START_SENT, mid);
        if (s->first_read_id == mid) start_at(starts, UMSG_START_READ, mid);
        if (s->first_unread_id == mid) start_at(starts, UMSG_START_UNREAD, mid);
        if (s->first_other_id == mid) start_at(starts, UMSG_START_OTHER, mid);
    } else {
        // A message that comes back can only lower a first id, so no rescan is needed: 0 (none) or
        // a higher id gives way to mid. The time beside it is set only when the id moved, so the
        // two keep describing the same message.
        auto lower = [mid](int* first) {
            bool set = !*first || *first > mid;
            if (set) *first = mid;
            return set;
        };
        if (folder_id == 1 && lower(&s->first_sent_id)) s->first_sent_time = t;
        if (!read) lower(&s->first_unread_id);
        if (folder_id == 0 && read && lower(&s->first_read_id)) s->first_read_time = t;
        if (is_other_folder_id(folder_id)) lower(&s->first_other_id);
    }
    if (!read) {
        // The online counter covers only ids from num_unread_online_from on; a change to an older
        // message must leave it alone.
        s->num_unread += sign;
        if (mid >= s->num_unread_online_from) s->num_unread_online += sign;
    }
    if (folder_id == 4) {
        s->num_reminders += sign;
        if (sign < 0) reminder_del(uid, mid, slot_time);
        else reminder_add(uid, mid, slot_time);
    }
    if (folder_id == 3) s->num_drafts += sign;
    if (marked) s->num_marked += sign;
}

bool has_limits(const umsg_change* c) { return c->del_sent_before || c->del_read_before || c->del_trash_before; }

} // namespace

// Applies one change to the slots of ids, which must all lie in the bucket of ids[0], since only
// that file is opened. First ids that were lost come back in starts, and the caller has to pass
// them to umsg_rescan and then save the summary. Returns 0 on a failed open, read or write.
// Otherwise a change with limits gives 1 when it met a message to keep and 0 when it did not,
// setting read gives the last message's time, and the rest give 1.
int umsg_modify_list(loggedin*, umsg_summary* s, int uid, const int* ids, int n, const umsg_change* c, int* starts) {
    // Cleared before the first return, because umsg_modify_one hands starts to the rescan even
    // after a failure.
    for (int i = 0; i < UMSG_STARTS; i++) starts[i] = 0;
    if (n <= 0) return 1;
    umsg_write_fclose(); // a kept bucket is neither rewritten nor removed behind it
    char path[5000];
    file_msg_dat(uid, ids[0], path);
    FILE* f = umsg_open_bucket(path, "r+b");
    if (!f) return 0;
    char head[UMSG_HEAD_SIZE + 1] = {0};
    if (fread(head, 1, UMSG_HEAD_SIZE, f) != UMSG_HEAD_SIZE || atoi(head) < 1) {
        my_fclose(&f);
        return 0;
    }
    int count = atoi(head + 4);
    // The slot has two digits for the folder, so the number is held within 0 to 99.
    int folder = c->folder < 0 ? 0 : c->folder > 99 ? 99 : c->folder;
    bool limits = has_limits(c);
    bool auto_removal = limits && c->remove;
    int result = 1;
    int last_t = 0;
    bool written = false, removed = false, ended = false, failed = false;
    char name[5000];
    umsg_log_user_short(name, uid);
    int sel = LOG_MESSAGES * 100 + LOG_ACTIONS;
    for (int k = 0; k < n && !ended && !failed; k++) {
        int mid = ids[k];
        long at = UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * static_cast<long>(mid % UMSG_PER_BUCKET);
        char slot[UMSG_SLOT_SIZE + 1] = {0};
        if (fseek(f, at, SEEK_SET) != 0 || fread(slot, 1, UMSG_SLOT_SIZE, f) != UMSG_SLOT_SIZE) {
            my_fclose(&f);
            return 0;
        }
        // A slot not in use is passed over. As each slot is read afresh from the file, an id
        // listed twice for deletion is also counted only once.
        if (slot[0] != '1') continue;
        int natt = slot[1] - '0';
        int read = slot[2] == '1', marked = slot[3] == '1', trash = slot[4] == '1', replied = slot[5] == '1';
        // Two separate values: folder_num (two digits) is what set_folder rewrites, while
        // folder_id (one digit) is never written here and decides which counters and first ids the
        // message belongs to.
        int folder_num = (slot[7] - '0') * 10 + (slot[8] - '0');
        int folder_id = slot[9] - '0';
        int slot_time = atoi(slot + 11);
        bool moving_trash = c->set_trash && (c->trash ? 1 : 0) != trash;
        // The time that goes into the slot. It is the present, except that folder 4 keeps its own
        // time, which live_counters needs to add the reminder again on a restore, and a live sent
        // message keeps its time unless it moves to the trash. A time in the request overrides all
        // of these.
        int t = now();
        if (folder_id == 4) t = slot_time;
        if (folder_id == 1 && !trash && !moving_trash) t = slot_time;
        if (c->time > 0) t = c->time;

        // Only the first limit set counts, in the order sent, read, trash, and messages of another
        // kind are skipped. The first message to keep ends the run, so ids should come oldest
        // first. With a limit of 1000 and slot times 900, 950 and 1000, the first two are taken
        // and the third ends it. A marked message is kept too, but not in the trash.
        if (limits) {
            bool keep;
            if (c->del_sent_before) {
                if (folder_id != 1 || trash) continue;
                keep = slot_time >= c->del_sent_before || marked;
            } else if (c->del_read_before) {
                if (folder_id != 0 || !read || trash) continue;
                keep = slot_time >= c->del_read_before || marked;
            } else {
                if (!trash) continue;
                keep = slot_time >= c->del_trash_before;
            }
            if (keep) {
                ended = true;
                break;
            }
            if (c->taken) (*c->taken)++;
        }

        // Removal wins over a trash change, and the other two are true only when the trash state
        // really changes; trashing a trashed message moves no counter.
        bool remove = c->remove != 0;
        bool to_trash = !remove && c->set_trash && c->trash && !trash;
        bool restore = !remove && c->set_trash && !c->trash && trash;
        // A trashed message has already left the live counters, so removing it from there may only
        // lower num_trash.
        if (!trash && (remove || to_trash))
            live_counters(s, uid, mid, -1, folder_id, read, marked, slot_time, t, starts);
        if (to_trash) {
            s->num_trash++;
            if (!s->first_trash_id || s->first_trash_id > mid) {
                s->first_trash_id = mid;
                s->first_trash_time = t;
            }
        }
        if (trash && (remove || restore)) {
            s->num_trash--;
            if (s->first_trash_id == mid) start_at(starts, UMSG_START_TRASH, mid);
        }
        if (restore) live_counters(s, uid, mid, 1, folder_id, read, marked, slot_time, t, starts);
        int new_read = read, new_marked = marked;
        // The counters for unread and marked hold live messages only, so they move here just for
        // one that stays live. In the trash the flags alone change, and live_counters reads them
        // on a restore.
        if (!remove && !trash && !c->set_trash) {
            if (c->set_read && read && !c->read) {
                new_read = 0;
                s->num_unread++;
                if (mid >= s->num_unread_online_from) s->num_unread_online++;
                // An unread message has no read time: its slot gets 0, while a sent one keeps its
                // time.
                t = folder_id == 1 ? slot_time : 0;
                if (c->time > 0) t = c->time;
                if (!s->first_unread_id || s->first_unread_id > mid) s->first_unread_id = mid;
                if (s->first_read_id == mid) start_at(starts, UMSG_START_READ, mid);
            } else if (c->set_read && !read && c->read) {
                new_read = 1;
                s->num_unread--;
                if (mid >= s->num_unread_online_from) s->num_unread_online--;
                if (folder_id == 0 && (!s->first_read_id || s->first_read_id > mid)) {
                    s->first_read_id = mid;
                    s->first_read_time = t;
                }
                if (s->first_unread_id == mid) start_at(starts, UMSG_START_UNREAD, mid);
            }
            if (c->set_marked && c->marked && !marked) {
                new_marked = 1;
                s->num_marked++;
            } else if (c->set_marked && !c->marked && marked) {
                new_marked = 0;
                s->num_marked--;
            }
        } else {
            if (c->set_read) new_read = c->read ? 1 : 0;
            if (c->set_marked) new_marked = c->marked ? 1 : 0;
        }
        last_t = t;

        if (remove) {
            gmsg(sel, "Instant Message. User %s - %s message #%d\n", name, trash ? "empty from trash" : "delete", mid);
            // The size is taken before the file goes, and the quota is lowered only when the
            // removal succeeded.
            for (int i = 0; i < natt; i++) {
                char att[5000];
                file_user_attachment_name_with_bf(uid, mid, i, att);
                int64_t size = lib_file_size(att);
                if (my_remove(att) == 0) s->quota_used -= static_cast<int>(size);
            }
            if (s->quota_used < 0) s->quota_used = 0;
            // Clearing this one character removes the message. Its record stays in the file and
            // stays charged until the whole bucket is deleted.
            slot[0] = '0';
            count--;
            s->num_tot--;
            removed = true;
        } else {
            int new_trash = c->set_trash ? (c->trash ? 1 : 0) : trash;
            int new_replied = c->set_replied ? (c->replied ? 1 : 0) : replied;
            int new_folder = c->set_folder ? folder : folder_num;
            // Nothing differs and no time was given: the slot is not written, so its old time
            // survives. A time above 0 forces the write, which umsg_set_read_time relies on.
            if (new_read == read && new_marked == marked && new_trash == trash && new_replied == replied &&
                new_folder == folder_num && c->time <= 0)
                continue;
            if (new_read != read)
                gmsg(sel, "Instant Message. User %s - set message #%d as %s\n", name, mid, new_read ? "read" : "unread");
            if (new_trash != trash)
                gmsg(sel, "Instant Message. User %s - %s%s message #%d\n", name, auto_removal ? "auto-" : "",
                     new_trash ? "trash" : "restore from trash", mid);
            if (new_folder != folder_num)
                gmsg(sel, "Instant Message. User %s - moved message #%d to folder %d\n", name, mid, new_folder);
            slot[2] = new_read ? '1' : '0';
            slot[3] = new_marked ? '1' : '0';
            slot[4] = new_trash ? '1' : '0';
            slot[5] = new_replied ? '1' : '0';
            slot[7] = static_cast<char>('0' + new_folder / 10);
            slot[8] = static_cast<char>('0' + new_folder % 10);
            // Ten digits with leading zeros keep the slot's width: 950 becomes 0000000950. Only
            // the digits are copied, not the closing zero byte.
            char tm[12];
            nsprintf(tm, 11, "%010d", t < 0 ? 0 : t);
            memcpy(slot + 11, tm, 10);
        }
        if (!put(f, at, slot, UMSG_SLOT_SIZE)) {
            failed = true;
            break;
        }
        written = true;
    }
    // Done before the failure return, since earlier slots of the list may already be on disk.
    if (written) {
        s->changed = 1;
        int index = ids[0] / UMSG_PER_BUCKET;
        if (index < s->num_buckets && s->mod_times) s->mod_times[index] = now();
        s->last_modified = now();
    }
    if (failed) {
        my_fclose(&f);
        return 0;
    }
    if (count > 0) {
        if (removed) {
            char line[8];
            // Five bytes over the old count in the head, so 7 is written as 007 and the line end.
            nsprintf(line, 7, "%03d\r\n", count);
            put(f, 4, line, 5);
        }
        my_fclose(&f);
    } else {
        my_fclose(&f);
        // An empty bucket is deleted whole; its size must be read while the file still exists. A
        // rescan skips a missing bucket.
        s->quota_used -= static_cast<int>(lib_file_size(path));
        if (s->quota_used < 0) s->quota_used = 0;
        umsg_release_bucket(path);
        my_remove(path);
    }
    if (limits) return ended ? 1 : 0;
    if (c->set_read && c->read == 1) return last_t;
    return result;
}

// Splits ids into runs of neighbours in the same bucket, one umsg_modify_list for each. With P for
// UMSG_PER_BUCKET, the ids P, P + 1 and 2P make two runs. Unsorted ids work too, but open a bucket
// again for each run.
int umsg_modify_list2(loggedin* r, int uid, const int* ids, int n, const umsg_change* c) {
    // Until logged-in records hold their own summary every user works on the shared one.
    umsg_summary* s = umsg_get_summary(uid);
    int all[UMSG_STARTS] = {0};
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && ids[j] / UMSG_PER_BUCKET == ids[i] / UMSG_PER_BUCKET) j++;
        int starts[UMSG_STARTS];
        umsg_modify_list(r, s, uid, ids + i, j - i, c, starts);
        // The lowest start other than 0 wins for each kind: 12 and 40 give 12, 0 and 40 give 40.
        for (int k = 0; k < UMSG_STARTS; k++)
            if (starts[k] && (!all[k] || starts[k] < all[k])) all[k] = starts[k];
        i = j;
    }
    // One rescan after all runs, when the slots are final. It takes the starts as unread, read,
    // sent, trash, other, so the UMSG_START_ indexes must keep that order. With all at 0 it ends
    // at once.
    umsg_rescan(uid, s, all[0], all[1], all[2], all[3], all[4], 0);
    umsg_save_summary(uid, s);
    return 1;
}

int umsg_modify_one(int uid, int mid, const umsg_change* c) {
    umsg_summary* s = umsg_get_summary(uid);
    int starts[UMSG_STARTS];
    int result = umsg_modify_list(nullptr, s, uid, &mid, 1, c, starts);
    umsg_rescan(uid, s, starts[0], starts[1], starts[2], starts[3], starts[4], 0);
    umsg_save_summary(uid, s);
    return result;
}

int umsg_delete_list(loggedin* r, int uid, const int* ids, int n) {
    umsg_change c{};
    c.remove = 1;
    return umsg_modify_list2(r, uid, ids, n, &c);
}

int umsg_trash_list(loggedin* r, int uid, const int* ids, int n) {
    umsg_change c{};
    c.set_trash = c.trash = 1;
    return umsg_modify_list2(r, uid, ids, n, &c);
}

namespace {
// One slot flag switched on or off: its switch and value in the request.
int update_flag(int uid, int mid, int value, int umsg_change::*set, int umsg_change::*flag) {
    umsg_change c{};
    c.*set = 1;
    c.*flag = value ? 1 : 0;
    return umsg_modify_one(uid, mid, &c);
}
} // namespace

// Setting read returns the time from umsg_modify_list, not a plain 1.
int umsg_set_read(int uid, int mid, int value) {
    return update_flag(uid, mid, value, &umsg_change::set_read, &umsg_change::read);
}

// The trash value stays 0, which together with set_trash means taking the message out of the
// trash.
int umsg_restore(int uid, int mid) {
    umsg_change c{};
    c.set_trash = 1;
    return umsg_modify_one(uid, mid, &c);
}


int umsg_update_marked(int uid, int mid, int value) {
    tmsg("umsg_update_marked(%d,%d,%d)\n", uid, mid, value);
    return update_flag(uid, mid, value, &umsg_change::set_marked, &umsg_change::marked);
}

int umsg_set_marked(int uid, int mid) { return umsg_update_marked(uid, mid, 1); }

int umsg_set_not_marked(int uid, int mid) { return umsg_update_marked(uid, mid, 0); }

// The summary has no counter for replied, so only the slot changes.
int umsg_update_replied(int uid, int mid, int value) {
    tmsg("umsg_update_replied(%d,%d,%d)\n", uid, mid, value);
    return update_flag(uid, mid, value, &umsg_change::set_replied, &umsg_change::replied);
}

int umsg_set_replied(int uid, int mid) { return umsg_update_replied(uid, mid, 1); }

int umsg_set_not_replied(int uid, int mid) { return umsg_update_replied(uid, mid, 0); }

// No switch is set, so the flags and counters stay and only the slot time changes; a t of 0 or
// less changes nothing.
int umsg_set_read_time(int uid, int mid, int t) {
    umsg_change c{};
    c.time = t;
    return umsg_modify_one(uid, mid, &c);
}

namespace {
int one_and_tell(int uid, int mid, int tell, bool remove) {
    int ids[1] = {mid};
    int r = remove ? umsg_delete_list(nullptr, uid, ids, 1) : umsg_trash_list(nullptr, uid, ids, 1);
    if (tell) {
        char id[20];
        user_xmsg_add(host_id(), uid, remove ? "del_msg" : "trash_msg", bf_int_to_str(id, mid));
    }
    return r;
}
} // namespace

int umsg_delete2(int uid, int mid, int tell) { return one_and_tell(uid, mid, tell, true); }

int umsg_trash2(int uid, int mid, int tell) { return one_and_tell(uid, mid, tell, false); }

int umsg_delete(int uid, int mid) { return umsg_delete2(uid, mid, 0); }

int umsg_trash(int uid, int mid) { return umsg_trash2(uid, mid, 0); }
