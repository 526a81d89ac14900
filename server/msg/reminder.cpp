/*
 * Keeps pending reminders in one array whose entries are linked by index in due order, and writes
 * the whole list to disk after each add or delete. reminder_init must run first: it sets the path,
 * reads the file, and rebuilds the links or the whole list when what it read does not hold
 * together. From then on reminder_process takes the head of the list while it is due, has
 * reminder_now deliver it, deletes the entry and adds it again at its next time if it repeats. The
 * state is shared by every function here, so an index or entry pointer is good only until the next
 * add or delete.
 */
#include "reminder.h"
#include "cmd_remind.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Slots 0 to count - 1 are in use without gaps, and alloc is how many the array can hold. Slot
// numbers say nothing about due order; that comes from first and the links.
struct reminder_state {
    reminder* a = nullptr;
    int alloc = 0;
    int count = 0;
    int first = -1;
    char path[5000] = {0};
};
reminder_state R;

reminder* at(int i) { return i >= 0 && i < R.count ? &R.a[i] : nullptr; }

// Five leading integers of a line up to its NUL; false when fewer are there.
bool parse_line(const char* line, int32_t* v, int want) {
    const char* p = line;
    for (int i = 0; i < want; i++) {
        char* end;
        // strtol reports an out-of-range number only through errno and does not clear it on
        // success, so an older error would otherwise reject a good line.
        errno = 0;
        long x = strtol(p, &end, 10);
        if (end == p || errno || x < INT32_MIN || x > INT32_MAX) return false;
        v[i] = static_cast<int32_t>(x);
        p = end;
    }
    return true;
}

// The links as read must form one list over every entry, ascending by due time.
bool links_sound() {
    if (R.count == 0) return R.first == -1;
    std::vector<char> seen(static_cast<size_t>(R.count), 0);
    int prev = -1, n = 0;
    // The range test comes before the slot is used, and seen stops a link that leads back into the
    // list from looping forever. Entries the walk never reaches show up as n being less than
    // count.
    for (int i = R.first; i != -1; i = R.a[i].next) {
        if (i < 0 || i >= R.count || seen[static_cast<size_t>(i)] || R.a[i].prev != prev) return false;
        if (prev != -1 && R.a[prev].due > R.a[i].due) return false;
        seen[static_cast<size_t>(i)] = 1;
        prev = i;
        n++;
    }
    return n == R.count;
}

// Links the entries afresh in due-time order; equal times keep their slot order.
void relink() {
    std::vector<int> order(static_cast<size_t>(R.count));
    for (int i = 0; i < R.count; i++) order[static_cast<size_t>(i)] = i;
    // Only the indices are sorted; the entries stay in their slots. Due times 30, 10, 20 give the
    // order 1, 2, 0, so first is 1 and the next links run 1 to 2 to 0 to -1.
    std::stable_sort(order.begin(), order.end(), [](int x, int y) { return R.a[x].due < R.a[y].due; });
    R.first = R.count ? order[0] : -1;
    for (int k = 0; k < R.count; k++) {
        reminder* e = &R.a[order[static_cast<size_t>(k)]];
        e->prev = k ? order[static_cast<size_t>(k - 1)] : -1;
        e->next = k + 1 < R.count ? order[static_cast<size_t>(k + 1)] : -1;
    }
}

// The whole file from the list, through a temporary file synced and renamed
// over the old one, its folder synced: a line changed in place could be cut
// by a power cut mid-write, and an unsynced change lost after its answer.
// A line of zeros follows the entries, as a removed last one leaves.
int rewrite_file() {
    lib_file_new out(R.path, 0600);
    MFILE* h = out.handle();
    int ok = h != nullptr;
    // Starts at -1 for the header and runs one past the last entry for the line of zeros, so two
    // entries make four lines, 200 bytes.
    for (int i = -1; ok && i <= R.count; i++)
        if (mem_fwrite(reminder_encode(i), REMINDER_LINE, 1, h) != 1) ok = 0;
    if (ok && !out.commit()) ok = 0;
    if (!ok) emsg("Can't rewrite %s %s\n", R.path, strerror(errno));
    return ok;
}

// An index of -1 means there is no entry before, so the head of the list is what changes.
void set_next(int i, int next) {
    if (i == -1) R.first = next;
    else R.a[i].next = next;
}

// No tail index is kept, so nothing needs changing when there is no entry after.
void set_prev(int i, int prev) {
    if (i != -1) R.a[i].prev = prev;
}

// Adds an entry at the end of the array, unlinked; false when it cannot grow.
bool append(int uid, int mid, int due) {
    if (R.count >= REMINDER_MAX || (R.count >= R.alloc && !reminder_expand())) return false;
    R.a[R.count++] = reminder{uid, mid, due, -1, -1};
    return true;
}

// The folder-4 messages of every local user with reminders, for a list file
// that is gone or holds nothing usable: the stores are what the list mirrors.
void scan_folders() {
    user_for_each_local(
        [](uinfo* u) {
            // Users whose summary counts no reminders are passed over without going through their
            // messages.
            if (umsg_get_summary(u->uid)->num_reminders <= 0) return 0;
            int uid = u->uid;
            umsg_for_each(
                uid,
                [](umsg* m, void* arg) {
                    if (m->folder_id == 4 && !m->is_trash) append(*static_cast<int*>(arg), m->mid, m->status_time);
                },
                &uid);
            return 1;
        },
        0, 0, -1);
}

void free_list() {
    if (R.a) d_free(R.a);
    R.a = nullptr;
    R.alloc = R.count = 0;
    R.first = -1;
}

} // namespace

const reminder* reminder_get(int index) { return at(index); }

int reminder_first() { return R.first; }

int reminder_count() { return R.count; }

// The text keeps its closing NUL, where parse_line stops, and spaces pad the rest up to the
// newline in the last byte. A header "0 3" thus has its NUL at byte 3 and the newline at byte 49.
// An index outside the list gives the line of zeros.
const char* reminder_encode(int index) {
    static char line[REMINDER_LINE];
    char text[REMINDER_LINE];
    const reminder* e = at(index);
    if (index == -1) nsprintf(text, REMINDER_LINE - 2, "%d %d", R.first, R.count);
    else if (e) nsprintf(text, REMINDER_LINE - 2, "%d %d %d %d %d", e->uid, e->mid, e->due, e->prev, e->next);
    else nsprintf(text, REMINDER_LINE - 2, "0 0 0 0 0");
    memset(line, ' ', REMINDER_LINE);
    size_t n = strlen(text);
    memcpy(line, text, n + 1);
    line[REMINDER_LINE - 1] = '\n';
    return line;
}

// The file holds the whole list after each change: the line and the
// header are written with the rest.
int reminder_save(int, int) { return rewrite_file(); }

int reminder_flush() { return reminder_save(-1, 1); }

// The entries move to a new array, so pointers taken from reminder_get before the call are no
// longer valid.
int reminder_expand() {
    int n = R.alloc + 2;
    auto* a = static_cast<reminder*>(d_malloc(static_cast<int64_t>(sizeof(reminder)) * n));
    if (!a) return 0;
    if (R.a) {
        memcpy(a, R.a, sizeof(reminder) * static_cast<size_t>(R.count));
        d_free(R.a);
    }
    R.a = a;
    R.alloc = n;
    return 1;
}

void reminder_debug() {
    dmsg("reminder list: (%d,%d,%d)\n", R.first, R.count, R.alloc);
    int n = 0;
    // The count bounds the walk as well, so links that form a loop still end the listing.
    for (int i = R.first; i >= 0 && i < R.count && n <= R.count; i = R.a[i].next, n++)
        dmsg("%d - %d,%d,%d (%d,%d)\n", i, R.a[i].uid, R.a[i].mid, R.a[i].due, R.a[i].prev, R.a[i].next);
}

int reminder_add(int uid, int mid, int t) {
    dmsg("reminder_add(%d,%d,%d)\n", uid, mid, t);
    if (!append(uid, mid, t)) return 0;
    int n = R.count - 1;
    int touched = -1, touched2 = -1;
    if (R.first == -1) {
        dmsg("adding as first reminder\n");
        R.first = n;
    } else {
        int i = R.first, last = -1;
        // Passing over equal times puts a new entry behind those already due at t, the same order
        // relink gives.
        while (i != -1 && R.a[i].due <= t) {
            last = i;
            i = R.a[i].next;
        }
        if (i != -1) {
            dmsg("inserting at index %d\n", i);
            R.a[n].next = i;
            R.a[n].prev = R.a[i].prev;
            // The old predecessor is read from entry i here, so entry i's prev may be pointed at
            // the new entry only afterwards. If that predecessor is -1, the new entry becomes the
            // head.
            set_next(R.a[i].prev, n);
            touched = R.a[i].prev;
            R.a[i].prev = n;
            touched2 = i;
        } else {
            dmsg("adding to end after %d\n", last);
            R.a[last].next = n;
            R.a[n].prev = last;
            touched = last;
        }
    }
    dmsg("reminder lines changed: %d %d %d\n", touched, touched2, n);
    rewrite_file();
    return 1;
}

int reminder_del(int uid, int mid, int t) {
    dmsg("reminder_del(%d,%d,%d)\n", uid, mid, t);
    int i = R.first;
    while (i != -1 && !(R.a[i].uid == uid && R.a[i].mid == mid)) i = R.a[i].next;
    if (i == -1) return 0;
    dmsg("reminder_del at %d\n", i);
    int p = R.a[i].prev, nx = R.a[i].next;
    // The entry is unlinked before any slot is moved, because the last slot may be one of its
    // neighbours and must be copied with its links already corrected.
    set_next(p, nx);
    set_prev(nx, p);
    int last = R.count - 1;
    int moved_prev = -1, moved_next = -1, freed = -1;
    if (i != last) {
        dmsg("reminder_del shuffling\n");
        // The last entry fills the hole to keep the array packed, and its neighbours are pointed
        // at the new slot. With the order 0, 1, 2, deleting 1 links 0 to 2, then moves slot 2 into
        // 1 and links 0 to 1.
        R.a[i] = R.a[last];
        set_next(R.a[i].prev, i);
        set_prev(R.a[i].next, i);
        moved_prev = R.a[i].prev;
        moved_next = R.a[i].next;
        freed = i;
    }
    R.count--;
    dmsg("reminder lines changed: %d %d %d %d %d\n", p, nx, moved_prev, moved_next, freed);
    rewrite_file();
    return 1;
}

int64_t reminder_increment(int64_t t, int interval, int uid, int mid) {
    int64_t next = t + interval;
    // Only whole days are held to a clock time; an interval of 3600 is just added.
    if (interval % 86400 != 0) return next;
    const uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!u) return next;
    int diff = uinfo_geti(u, field_time_diff);
    if (diff < -1200 || diff > 1200) return next;
    struct tm a = *lib_localtime(&t);
    struct tm b = *lib_localtime(&next);
    int d = (b.tm_hour - a.tm_hour) * 60 + (b.tm_min - a.tm_min);
    // Clock times on either side of midnight differ by almost a day, so a day is added or taken
    // off. From 23:30 to 00:30 the raw difference is -1380 minutes and becomes 60, and next then
    // goes back one hour to 23:30.
    if (b.tm_hour < 6 && a.tm_hour > 18) d += 1440;
    else if (a.tm_hour < 6 && b.tm_hour > 18) d -= 1440;
    if (d != 0) {
        imsg("Daylight savings adjustment for repeating reminder message (mid=%d) from user %d of %d minutes\n", mid,
             uid, d);
        gmsg(LOG_MESSAGES * 100 + LOG_ACTIONS,
             "Instant Message. Daylight savings adjustment for repeating reminder message (mid=%d) from user %d of %d "
             "minutes\n",
             mid, uid, d);
        next -= static_cast<int64_t>(d) * 60;
    }
    return next;
}

int reminder_now(int uid, int mid) {
    dmsg("reminder_now(%d,%d)\n", uid, mid);
    umsg* m = umsg_read(uid, mid);
    if (!m) {
        dmsg("failed to read reminder message - ignoring \n");
        return 0;
    }
    // Both values are taken before the message is freed, as they are needed after the delivery.
    int r = m->repeat_in;
    int next_status = m->status_time + r;
    if (!cmd_msg_send_reminder_now(uid, m)) {
        umsg_free(m);
        return -1;
    }
    umsg_free(m);
    if (r < 1) {
        dmsg("deleting reminder %d:%d\n", uid, mid);
        umsg_delete2(uid, mid, 1);
    } else {
        dmsg("repeating reminder %d:%d in %d seconds\n", uid, mid, r);
        umsg_set_read_time(uid, mid, next_status);
    }
    return r;
}

void reminder_process() {
    int64_t now = time_now();
    while (R.first != -1 && R.a[R.first].due <= now) {
        // A copy is needed: deleting the entry below can put another one in its slot, and uid and
        // mid are used again after that.
        reminder e = R.a[R.first];
        imsg("processing reminder message now (user=%d mid=%d)\n", e.uid, e.mid);
        int r = reminder_now(e.uid, e.mid);
        // The entry stays at the head with its due time unchanged, so the next call tries it
        // again.
        if (r == -1) {
            imsg("To overloaded to process pending reminders now\n");
            return;
        }
        int64_t next = 0;
        // Times already missed are skipped, so a late reminder is delivered once and not once per
        // missed interval. With due 1000, interval 600 and now 2500, next goes 1600, 2200, 2800,
        // and 2800 is added.
        if (r > 0) {
            imsg("reminder repeat=%d seconds\n", r);
            next = reminder_increment(e.due, r, e.uid, e.mid);
            while (next <= now) next = reminder_increment(next, r, e.uid, e.mid);
        }
        reminder_del(e.uid, e.mid, e.due);
        // A next of 0 means no repeat, and a time beyond 32 bits does not fit the due field;
        // either way the entry stays deleted. An added time lies after now, so this loop does not
        // pick it up again.
        if (next > 0 && next <= INT32_MAX) reminder_add(e.uid, e.mid, static_cast<int>(next));
    }
}

void reminder_init() {
    // Drops any list from an earlier call, so that loading starts from an empty array.
    reminder_exit();
    file_work2(R.path, "reminders.dat");
    FILE* f = my_fopen(R.path, "rb");
    const bool there = f != nullptr;
    char line[REMINDER_LINE + 1];
    line[REMINDER_LINE] = 0;
    int32_t head[2] = {-1, -1};
    bool damaged = true;
    int read = 0, want = -1;
    if (there && fread(line, 1, REMINDER_LINE, f) == REMINDER_LINE) {
        damaged = !parse_line(line, head, 2);
        want = damaged || head[1] < 0 ? -1 : head[1]; // -1: as many lines as the file holds
        if (want > REMINDER_MAX) want = REMINDER_MAX;
        R.first = damaged ? -1 : head[0];
        while (want < 0 ? read < REMINDER_MAX : read < want) {
            if (fread(line, 1, REMINDER_LINE, f) != REMINDER_LINE) break;
            int32_t v[5];
            if (!parse_line(line, v, 5)) break;
            if (want < 0 && v[0] == 0 && v[1] == 0) break; // the zeros left behind the count
            if (!append(v[0], v[1], v[2])) break;
            // append leaves the entry unlinked, so the links are taken from the line as they
            // stand. They may point at slots not read yet and are checked only once reading is
            // over.
            R.a[R.count - 1].prev = v[3];
            R.a[R.count - 1].next = v[4];
            read++;
        }
    }
    if (there) my_fclose(&f);
    // A readable header with a count of 0 does not come here: that is a valid empty list, and the
    // stores are not searched for it.
    if (read == 0 && (damaged || want > 0)) {
        // Gone, empty or nothing readable: the list is taken from the stores.
        if (there) wmsg("on loading reminders, %s holds no usable list: rebuilt from the reminder folders\n", R.path);
        free_list();
        scan_folders();
        relink();
        rewrite_file();
    } else if (damaged || read != want || !links_sound()) {
        // What the lines hold is kept: ordered by due time and written afresh.
        wmsg("on loading reminders, read=%d != %d or broken links: rebuilt from the lines read\n", read,
             damaged ? -1 : head[1]);
        relink();
        rewrite_file();
    }
    reminder_debug();
}

void reminder_exit() { free_list(); }
