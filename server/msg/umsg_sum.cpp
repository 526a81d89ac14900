// The message summary msg.sum: counters, first ids and bucket times of a
// store. It is derived from the buckets: kept in memory while in use,
// written behind in place (no temporary file, no sync of its own) with a
// check number against torn writes, and rebuilt from the buckets when it is
// missing, damaged or older than they are.
#include "umsg.h"

#include "cmd.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

umsg_summary* broadcast = nullptr;
umsg_summary shared_sum;
int shared_table[UMSG_SHARED_BUCKETS];

// A store's summary while in use; written at most once a second.
struct cached_sum {
    umsg_summary* s = nullptr;
    int uid = 0;
    int64_t written = 0; // when last written (server clock)
    int64_t used = 0;
    bool dirty = false;
    bool reload = false; // the file was written from another copy
    int64_t file_mtime = -1, file_size = -1; // msg.sum as last read or written here
    int64_t checked_turn = -1;               // the loop's turn in which that was last looked at
    // msg.sum kept open after a write in the loop for the next one, and when
    // it was last written through it.
    FILE* f = nullptr;
    int64_t f_used = 0;
};
// Keyed by the file's path, so that a store is known by where it lives.
// Never destroyed: a process that ends without the shutdown still reaches
// the summaries from it.
std::unordered_map<std::string, cached_sum>& cache = *new std::unordered_map<std::string, cached_sum>;
std::vector<std::string> dirty_paths;
// The soonest a dirty summary is due: the turns before it skip the list.
int64_t next_due = INT64_MAX;
int64_t last_sweep = 0;
int64_t turn_no = 0; // turns of the wait loop so far
// The keys of the summaries whose file is kept open.
std::vector<std::string> kept_keys;
constexpr int64_t KEPT_IDLE_SECONDS = 10;
int64_t kept_swept = 0;

// Bucket times held before the table grows: a store of one bucket is the
// usual case, and every online user's summary has a table.
constexpr int INITIAL_BUCKETS = 4;
constexpr int64_t IDLE_SECONDS = 300; // a clean summary unused this long leaves memory

int now() { return static_cast<int>(time_now()); }

void rescan(int uid, umsg_summary* s, int unread, int read, int sent, int trash, int other, int full,
            int* highest_used);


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

// Room for want bucket times in a table of the summary's own, the first
// keep kept; a shared table stays as it is. False when it has no room.
bool times_room(umsg_summary* s, int want, int keep) {
    if (want <= s->mod_times_cap) return true;
    if (s->shared) return false;
    int* table = static_cast<int*>(d_malloc(static_cast<int64_t>(want) * sizeof(int)));
    if (keep > 0) memcpy(table, s->mod_times, sizeof(int) * static_cast<size_t>(keep));
    if (s->mod_times) d_free(s->mod_times);
    s->mod_times = table;
    s->mod_times_cap = want;
    return true;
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

// Whether a bucket folder holds anything but buckets without a record (the
// first one of a new account, made ahead).
bool folder_in_use(const std::string& folder) {
    DIR* h = opendir(folder.c_str());
    if (!h) return false;
    bool used = false;
    while (!used) {
        const dirent* e = readdir(h);
        if (!e) break;
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        used = n.size() <= 5 || n[0] != 'm' || n.compare(n.size() - 4, 4, ".dat") != 0 ||
               !umsg_bucket_unwritten((folder + "/" + n).c_str());
    }
    closedir(h);
    return used;
}

// Any bucket folder: the store has messages even when its summary is gone.
// A bucket folder m0 .. m99 in the user's folder: one read of the folder,
// not a look-up of each of the hundred names.
bool has_buckets(int uid) {
    char dir[5000];
    file_user_dir(uid, dir);
    DIR* h = opendir(dir);
    if (!h) return false;
    bool found = false;
    while (!found) {
        const dirent* e = readdir(h);
        if (!e) break;
        const char* n = e->d_name;
        if (n[0] != 'm' || !isdigit(static_cast<unsigned char>(n[1]))) continue;
        char* end = nullptr;
        long d = strtol(n + 1, &end, 10);
        if (*end || d >= 100 || std::to_string(d) != n + 1) continue;
        const std::string folder = std::string(dir) + "/" + n;
        if (e->d_type == DT_DIR) found = true;
        else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) found = lib_is_dir(folder.c_str());
        found = found && folder_in_use(folder);
    }
    closedir(h);
    return found;
}

// The check number of a written summary: FNV-1a over line 1 up to it and the
// bucket lines, kept below 10^9 so that every reader takes it as a number.
unsigned check_of(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 16777619u;
    }
    return h % 1000000000u;
}

// Bytes charged to the store, counted on disk: bucket files and attachments.
int64_t quota_on_disk(int uid) {
    char dir[5000];
    file_user_dir(uid, dir);
    int64_t total = 0;
    for (int d = 0; d < 100; d++) {
        std::string folder = std::string(dir) + "/m" + std::to_string(d);
        DIR* h = opendir(folder.c_str());
        if (!h) continue;
        while (dirent* e = readdir(h)) {
            std::string name = e->d_name;
            std::string path = folder + "/" + name;
            if (name.rfind("att", 0) == 0) {
                DIR* a = opendir(path.c_str());
                if (!a) continue;
                while (dirent* f = readdir(a))
                    if (f->d_name[0] != '.') total += lib_file_size((path + "/" + f->d_name).c_str());
                closedir(a);
            } else if (name.size() > 5 && name[0] == 'm' && name.compare(name.size() - 4, 4, ".dat") == 0) {
                // One without a record is charged when its first message makes it a bucket.
                int64_t size = lib_file_size(path.c_str());
                if (size > UMSG_RECORDS_AT) total += size;
            }
        }
        closedir(h);
    }
    return total;
}

enum class sum_state { missing, good, damaged };

// Reads msg.sum into s (whose table is already set); *mtime_ns gets the file's time.
sum_state read_file(int uid, umsg_summary* s, int64_t* mtime_ns) {
    char path[5000], tmp[5000];
    file_user_dir_file(uid, "msg.sum", path);
    file_user_dir_file(uid, "msg.sum.tmp", tmp);
    MFILE* f = mem_fopen(path, "rb");
    if (!f && lib_exists(tmp) && mem_rename(tmp, path, 0) == 0) f = mem_fopen(path, "rb");
    if (!f && umsg_convert_format(uid)) f = mem_fopen(path, "rb");
    if (!f) return sum_state::missing;
    struct stat st;
    *mtime_ns = stat(path, &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    char line[5000];
    mem_fgets(line, sizeof line, f);
    std::string first = line;
    std::string blines;
    int times = 0;
    char bline[5000];
    while (times < UMSG_SHARED_BUCKETS && mem_fgets(bline, sizeof bline, f) && bline[0] == 'b' && bline[1] == ' ') {
        blines += bline;
        for (char* p = bline + 1; *p == ' ' && times < UMSG_SHARED_BUCKETS;) {
            char* end;
            long v = strtol(p + 1, &end, 10);
            if (end == p + 1) break;
            if (v) {
                if (times == s->mod_times_cap && !times_room(s, 2 * times, times)) break;
                s->mod_times[times++] = static_cast<int>(v);
            }
            p = end;
        }
    }
    mem_fclose(&f);
    int n[100];
    int count = 0;
    for (char* t = strtok_alt(line, "|\r\n"); t && count < 100; t = strtok_alt(nullptr, "|\r\n")) n[count++] = atoi(t);
    if (count < 13) return first.empty() ? sum_state::missing : sum_state::damaged;
    int* order[] = {&s->num_tot, &s->num_unread, &s->first_sent_id, &s->first_read_id, &s->first_unread_id,
                    &s->last_mid, &s->quota_used, &s->first_sent_time, &s->first_read_time, &s->num_unread_online,
                    &s->num_unread_online_from, &s->last_bid, &s->num_unread_seen_yet, &s->first_trash_id,
                    &s->first_other_id, &s->first_trash_time, &s->num_trash, &s->num_marked, &s->num_reminders,
                    &s->num_drafts, &s->last_login_id, &s->account_creation_time};
    int take = count - 1 >= 22 ? 22 : count - 1 >= 21 ? 21 : count - 1 >= 13 ? 13 : 12;
    for (int i = 0; i < take; i++) *order[i] = n[i + 1];
    // Written with a check (24 numbers): it must match; older files have none.
    bool damaged = false;
    if (count >= 24) {
        size_t len = first.size();
        damaged = len < 12 || first.compare(len - 3, 3, "|\r\n") != 0 ||
                  strtoul(first.c_str() + len - 12, nullptr, 10) != check_of(first.substr(0, len - 12) + blines);
    } else if (count != 23 && count != 22 && count != 14 && count != 13) {
        damaged = true;
    }
    int buckets = s->last_mid / UMSG_PER_BUCKET + 1;
    if (buckets < 1 || s->last_mid < 0) {
        buckets = 1;
        damaged = true;
    }
    if (!times_room(s, buckets, times)) buckets = UMSG_SHARED_BUCKETS;
    int t = now();
    for (int i = times; i < buckets; i++) s->mod_times[i] = t;
    s->num_buckets = buckets;
    s->last_modified = 0;
    for (int i = 0; i < buckets; i++)
        if (s->mod_times[i] > s->last_modified) s->last_modified = s->mod_times[i];
    return damaged ? sum_state::damaged : sum_state::good;
}

int64_t mtime_ns_of(const char* path, bool* exists) {
    struct stat st;
    *exists = stat(path, &st) == 0;
    return *exists ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
}

// Whether the buckets hold what the summary does not: a message past its last
// id, or a bucket changed after the summary was written.
bool older_than_buckets(int uid, const umsg_summary* s, int64_t sum_mtime) {
    char path[5000];
    int last = s->last_mid;
    file_msg_dat(uid, last, path);
    FILE* f = umsg_open_bucket(path, "rb");
    if (f) {
        std::string slots(static_cast<size_t>(UMSG_SLOT_SIZE) * UMSG_PER_BUCKET, '0');
        bool read = pread(fileno(f), slots.data(), slots.size(), UMSG_HEAD_SIZE) == static_cast<ssize_t>(slots.size());
        my_fclose(&f);
        for (int i = last % UMSG_PER_BUCKET + 1; read && i < UMSG_PER_BUCKET; i++)
            if (slots[static_cast<size_t>(UMSG_SLOT_SIZE * i)] == '1') return true;
    }
    if (last < UMSG_MAX_MID && lib_exists(file_msg_dat(uid, (last / UMSG_PER_BUCKET + 1) * UMSG_PER_BUCKET, path)) &&
        !umsg_bucket_unwritten(path))
        return true;
    for (int b = umsg_summary_first_mid(s) / UMSG_PER_BUCKET; b <= last / UMSG_PER_BUCKET; b++) {
        bool exists = false;
        if (mtime_ns_of(file_msg_dat(uid, b * UMSG_PER_BUCKET, path), &exists) > sum_mtime && exists) return true;
    }
    return false;
}

// Counters, first ids and the last id from the buckets, the charge from the disk.
void rebuild(int uid, umsg_summary* s, bool damaged) {
    int last = s->last_mid;
    s->num_tot = s->num_unread = s->num_trash = s->num_marked = s->num_reminders = s->num_drafts = 0;
    if (damaged) {
        s->last_mid = 0;
        if (s->last_bid < 0) s->last_bid = 0;
        s->num_unread_online = 0;
        s->num_unread_online_from = 0;
        if (s->account_creation_time <= 0 || s->account_creation_time > now()) s->account_creation_time = now();
    }
    int highest = 0;
    rescan(uid, s, 1, 1, 1, 1, 1, 1, &highest);
    // Right after the highest id in use; ids a stale summary gave out are not given again.
    s->last_mid = !damaged && last > highest ? last : highest;
    int64_t q = quota_on_disk(uid);
    s->quota_used = q > INT32_MAX ? INT32_MAX : static_cast<int>(q);
    s->changed = 1;
    imsg("Rebuilt the message summary of user %d from its buckets (%s, last id %d)\n", uid,
         damaged ? "damaged" : "older than the buckets", s->last_mid);
}

// Reads the store's summary into dst and rebuilds it when it cannot be trusted.
void load(int uid, umsg_summary* dst) {
    clear_summary(dst, dst == &shared_sum || !dst->mod_times);
    dst->account_creation_time = now();
    int64_t mtime = 0;
    sum_state st = read_file(uid, dst, &mtime);
    if (st == sum_state::missing) {
        if (!has_buckets(uid)) {
            take_copy(dst);
            return;
        }
        // Without a summary the next ids would reuse slots in use: rebuild it first.
        umsg_rescan(uid, dst, 1, 1, 1, 1, 1, 1);
        int64_t q = quota_on_disk(uid);
        dst->quota_used = q > INT32_MAX ? INT32_MAX : static_cast<int>(q);
        imsg("Rebuilt the message summary of user %d from its buckets (last id %d)\n", uid, dst->last_mid);
        take_copy(dst);
        dst->changed = 1;
        return;
    }
    if (st == sum_state::damaged) {
        wmsg("The message summary of user %d is damaged\n", uid);
        rebuild(uid, dst, true);
    } else if (older_than_buckets(uid, dst, mtime)) {
        rebuild(uid, dst, false);
    } else {
        take_copy(dst);
        return;
    }
    take_copy(dst);
    dst->changed = 1;
}

std::string fixed(int v) {
    char bf[20];
    nsprintf(bf, 19, "%011d", v);
    return bf;
}

// The whole file: line 1 of fixed-width numbers and the check, the bucket
// lines of fixed-width times, the named lines.
std::string file_text(const umsg_summary* s) {
    const int v[22] = {s->num_tot, s->num_unread, s->first_sent_id, s->first_read_id, s->first_unread_id,
                       s->last_mid, s->quota_used, s->first_sent_time, s->first_read_time, s->num_unread_online,
                       s->num_unread_online_from, s->last_bid, s->num_unread_seen_yet, s->first_trash_id,
                       s->first_other_id, s->first_trash_time, s->num_trash, s->num_marked, s->num_reminders,
                       s->num_drafts, s->last_login_id, s->account_creation_time};
    std::string head = "1|";
    for (int x : v) head += fixed(x) + "|";
    std::string blines;
    char bf[20];
    for (int i = 0; i < s->num_buckets; i += 100) {
        blines += 'b';
        for (int j = i; j < s->num_buckets && j < i + 100; j++) {
            nsprintf(bf, 19, " %010d", s->mod_times[j]);
            blines += bf;
        }
        blines += '\n';
    }
    nsprintf(bf, 19, "%09u|\r\n", check_of(head + blines));
    return head + bf + blines + named_lines(s, "account_creation_time");
}

// Rewrites msg.sum in place; made only when there is none. keep: a handle
// kept from the write before, used when still linked, and where the
// handle stays open after a good write (else null); mtime and size: the
// file's after the write.
bool write_file(int uid, const umsg_summary* s, FILE** keep = nullptr, int64_t* mtime = nullptr,
                int64_t* size = nullptr) {
    std::string o = file_text(s);
    char path[5000];
    file_user_dir_file(uid, "msg.sum", path);
    FILE* f = keep ? *keep : nullptr;
    if (keep) *keep = nullptr;
    struct stat st;
    for (int attempt = 0; attempt < 2; attempt++) {
        if (!f) f = my_fopen(path, "r+b");
        if (!f && errno == ENOENT) {
            umsg_make_folder(path);
            f = my_fopen(path, "w+b");
        }
        if (!f) {
            emsg("Cannot open the message summary of user %d (%s)\n", uid, strerror(errno));
            return false;
        }
        bool ok = my_pwrite(f, o.data(), o.size(), 0) == static_cast<int64_t>(o.size()) && fstat(fileno(f), &st) == 0;
        // A kept handle whose file was removed behind it: the file at the path is written instead.
        if (ok && st.st_nlink == 0 && attempt == 0) {
            my_fclose(&f);
            continue;
        }
        if (ok && st.st_size > static_cast<off_t>(o.size()))
            ok = my_ftruncate(f, static_cast<off_t>(o.size())) == 0 && fstat(fileno(f), &st) == 0;
        if (!ok) emsg("Failed to write the message summary of user %d (%s)\n", uid, strerror(errno));
        if (ok && mtime) *mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (ok && size) *size = static_cast<int64_t>(st.st_size);
        if (ok && keep) *keep = f;
        else my_fclose(&f);
        return ok;
    }
    return false;
}

std::string key_of(int uid) {
    char path[5000];
    return file_user_dir_file(uid, "msg.sum", path);
}

void file_stamp(int uid, int64_t* mtime, int64_t* size) {
    char path[5000];
    struct stat st;
    if (stat(file_user_dir_file(uid, "msg.sum", path), &st) != 0) {
        *mtime = *size = -1;
        return;
    }
    *mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    *size = static_cast<int64_t>(st.st_size);
}

cached_sum* cached_of(int uid) {
    auto it = cache.find(key_of(uid));
    return it == cache.end() ? nullptr : &it->second;
}

void close_kept(cached_sum& c) {
    if (c.f) my_fclose(&c.f);
}

void write_cached(cached_sum& c) {
    c.written = time_now();
    c.dirty = false;
    // In the loop the file stays open for the next write while there is room.
    const bool had = c.f != nullptr;
    const bool keep = umsg_in_loop() && (had || kept_keys.size() < umsg_most_kept());
    // Derived data: a failed write is rebuilt from the buckets at the next read.
    if (!write_file(c.uid, c.s, &c.f, &c.file_mtime, &c.file_size)) file_stamp(c.uid, &c.file_mtime, &c.file_size);
    if (c.f && !keep) close_kept(c);
    if (c.f) {
        c.f_used = c.written;
        if (!had) kept_keys.push_back(key_of(c.uid));
    }
}

// The kept summary files idle for a while, or all; looked at once a second.
void close_kept_files(bool all) {
    const int64_t t = time_now_turn();
    if (!all && t - kept_swept < 1) return;
    kept_swept = t;
    std::vector<std::string> still;
    for (std::string& key : kept_keys) {
        auto it = cache.find(key);
        if (it == cache.end() || !it->second.f) continue;
        if (all || t - it->second.f_used >= KEPT_IDLE_SECONDS) close_kept(it->second);
        else still.push_back(std::move(key));
    }
    kept_keys.swap(still);
}

} // namespace

umsg_summary* umsg_read_summary(int uid, umsg_summary* dst) {
    cached_sum* c = cached_of(uid);
    if (uid != UMSG_BROADCAST_UID && dst != (c ? c->s : nullptr) && dst != &shared_sum) {
        // A copy of the one in memory: the summary is read once while in use.
        const umsg_summary* s = umsg_get_summary(uid);
        clear_summary(dst, true);
        int* table = dst->mod_times;
        *dst = *s;
        dst->mod_times = table;
        dst->mod_times_cap = UMSG_SHARED_BUCKETS;
        dst->shared = 1;
        if (dst->num_buckets > UMSG_SHARED_BUCKETS) dst->num_buckets = UMSG_SHARED_BUCKETS;
        memcpy(table, s->mod_times, sizeof(int) * static_cast<size_t>(dst->num_buckets));
        return dst;
    }
    if (c && c->dirty) write_cached(*c);
    if (c) close_kept(*c);
    load(uid, dst);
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
    cached_sum* c = cached_of(uid);
    // Written by another process meanwhile (a tool, a test): read again, and
    // rebuilt from the buckets where it is behind them. Looked at once a turn:
    // another process writes between turns.
    if (c && !c->reload && (!umsg_in_loop() || c->checked_turn != turn_no)) {
        c->checked_turn = turn_no;
        int64_t mtime, size;
        // The file kept open tells it without a walk of the path: written in
        // place it shows the new time, replaced or removed it has no name left.
        struct stat st;
        if (c->f && fstat(fileno(c->f), &st) == 0 && st.st_nlink > 0) {
            mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            size = static_cast<int64_t>(st.st_size);
        } else {
            file_stamp(uid, &mtime, &size);
        }
        if (mtime != c->file_mtime || size != c->file_size) c->reload = true;
    }
    if (c && !c->reload) {
        c->used = time_now();
        return c->s;
    }
    if (!c) {
        cached_sum fresh;
        fresh.s = static_cast<umsg_summary*>(d_malloc(sizeof(umsg_summary)));
        fresh.s->mod_times = static_cast<int*>(d_malloc(INITIAL_BUCKETS * sizeof(int)));
        fresh.s->mod_times_cap = INITIAL_BUCKETS;
        fresh.uid = uid;
        c = &cache.emplace(key_of(uid), fresh).first->second;
    }
    c->reload = false;
    c->dirty = false;
    c->used = time_now();
    close_kept(*c); // the file may have been replaced: opened again at the next write
    load(uid, c->s);
    file_stamp(uid, &c->file_mtime, &c->file_size);
    return c->s;
}

umsg_summary* umsg_read_summary_dup(int uid) {
    const umsg_summary* from = umsg_get_summary(uid);
    umsg_summary* s = static_cast<umsg_summary*>(d_malloc(sizeof(umsg_summary)));
    *s = *from;
    int cap = from->num_buckets > 1 ? from->num_buckets : 1;
    s->mod_times = static_cast<int*>(d_malloc(static_cast<int64_t>(cap) * sizeof(int)));
    memcpy(s->mod_times, from->mod_times, sizeof(int) * from->num_buckets);
    s->mod_times_cap = cap;
    s->shared = 0;
    return s;
}

void umsg_summary_free(umsg_summary* s) {
    if (!s || s == &shared_sum) return;
    for (auto& [uid, c] : cache)
        if (c.s == s) return; // the one in memory stays until it is idle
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
    s->changed = 0;
    take_copy(s);
    cached_sum* c = uid == UMSG_BROADCAST_UID ? nullptr : cached_of(uid);
    if (!c || c->s != s) {
        // The broadcast store's (rare changes) or another copy (a conversion):
        // written now, and the one in memory is read again.
        if (c) {
            c->reload = true;
            close_kept(*c);
        }
        write_file(uid, s);
        return 1;
    }
    // Outside the wait loop (start-up, tools) nothing would write it later.
    if (!umsg_in_loop() || time_now() - c->written >= 1) {
        write_cached(*c);
    } else if (!c->dirty) {
        c->dirty = true;
        dirty_paths.push_back(key_of(uid));
        if (c->written + 1 < next_due) next_due = c->written + 1;
    }
    return 1;
}

void umsg_summary_write_behind(int all) {
    turn_no++;
    int64_t t = time_now_turn();
    close_kept_files(false);
    if (!all && t < next_due && t - last_sweep < 60) return;
    std::vector<std::string> later;
    next_due = INT64_MAX;
    for (std::string& key : dirty_paths) {
        auto it = cache.find(key);
        if (it == cache.end() || !it->second.dirty) continue;
        if (all || t - it->second.written >= 1) {
            write_cached(it->second);
        } else {
            if (it->second.written + 1 < next_due) next_due = it->second.written + 1;
            later.push_back(std::move(key));
        }
    }
    dirty_paths.swap(later);
    if (!all && t - last_sweep < 60) return;
    last_sweep = t;
    for (auto it = cache.begin(); it != cache.end();) {
        cached_sum& c = it->second;
        if (!all && (c.dirty || t - c.used < IDLE_SECONDS)) {
            ++it;
            continue;
        }
        if (c.dirty) write_cached(c);
        if (all) {
            close_kept(c);
            ++it;
            continue;
        }
        close_kept(c);
        if (c.s->mod_times) d_free(c.s->mod_times);
        d_free(c.s);
        it = cache.erase(it);
    }
    if (all) close_kept_files(true);
}

void umsg_summary_write_user(int uid) {
    cached_sum* c = cached_of(uid);
    if (c && c->dirty) write_cached(*c);
}

void umsg_summary_taken_back(int uid, const int* counters) {
    cached_sum* c = uid == UMSG_BROADCAST_UID ? nullptr : cached_of(uid);
    umsg_summary* s = uid == UMSG_BROADCAST_UID ? broadcast : c ? c->s : nullptr;
    if (!s) return;
    memcpy(&s->num_tot, counters, 21 * sizeof(int));
    s->changed = 1;
    umsg_save_summary(uid, s);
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
    // Shutdown (and a test's data root done with): what waits goes to disk, memory is let go.
    umsg_sync_shutdown();
    for (auto& [key, c] : cache) {
        if (c.s->mod_times) d_free(c.s->mod_times);
        d_free(c.s);
    }
    cache.clear();
    dirty_paths.clear();
    next_due = INT64_MAX;
    if (!broadcast) return;
    umsg_summary_free(broadcast);
    broadcast = nullptr;
}

namespace {

bool read_bucket(int uid, int mid, std::string& slots, bool* missing) {
    char path[5000];
    file_msg_dat(uid, mid, path);
    *missing = false;
    FILE* f = umsg_bucket_unwritten(path) ? nullptr : umsg_open_bucket(path, "rb");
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

namespace {

// The rescan; *highest_used gets the highest id whose slot is in use (0: none).
void rescan(int uid, umsg_summary* s, int unread, int read, int sent, int trash, int other, int full,
            int* highest_used) {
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
    if (highest_used) *highest_used = highest;
}

} // namespace

int umsg_rescan(int uid, umsg_summary* s, int unread, int read, int sent, int trash, int other, int full) {
    rescan(uid, s, unread, read, sent, trash, other, full, nullptr);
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
