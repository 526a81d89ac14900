#include "user.h"

#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "install.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "notice.h"
#include "sub.h"
#include "timer.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "user_list.h"
#include "user_login.h"
#include "user_restrict.h"
#include "umsg.h"
#include "vars.h"
#include "zmalloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void uinfo_clear() {}

const char* loggedin_override(const char* field) {
    const loggedin* r = loggedin_user_find(cmd_cur_hid(), cmd_cur_uid());
    if (!r || !field) return "";
    const loggedin_frame& f = loggedin_frame_of(r);
    if (!strcmp(field, "override_dot_top")) return f.override_dot_top;
    if (!strcmp(field, "override_main_name")) return f.override_main_name;
    if (!strcmp(field, "override_check_main_window")) return f.override_check_main_window;
    return "";
}

// ---- User hashes, loading and the store ----

namespace {

struct HashEntry {
    uinfo* inf;
    HashEntry* next;
};

constexpr int MAX_HOSTS = 10001;
constexpr int MAX_NAME_KEYS = 20;
constexpr int APPEND_PAD = 10;
constexpr int MAX_PADDED_LINE = 33395;

struct {
    int hash_num = 0;
    uinfo** htable = nullptr;
    HashEntry** htable_names = nullptr;
    int total_users = 0;
    int total_local_users = 0;
    int first_local_uid = -1;
    int host_max_uid[MAX_HOSTS] = {};
    int strings_tracked = 0;
    FILE* users = nullptr;
    FILE* users_tmp = nullptr;
    int user_clean_done = 1;
    int cleaning_mode = 0;
    int clean_hash_pos = 0;
    bool save_behind = false; // the save in hand is synced behind (uinfo_save2_behind)
    // Counts the closes of users.dat: a line voided once its successor is
    // synced is voided only in the file it was appended to.
    long store_gen = 0;
} U;

const char* users_path(int tmp) { return file_root(tmp ? "users.tmp" : "users.dat"); }

int is_local(const uinfo* u) { return u && u->hid == host_id(); }

void name_keys(const uinfo* u, int* buckets, int* n) {
    auto add = [&](int b) {
        for (int i = 0; i < *n; i++)
            if (buckets[i] == b) return;
        if (*n < MAX_NAME_KEYS) buckets[(*n)++] = b;
    };
    *n = 0;
    add(user_hash_name(uinfo_gets(u, field_user)));
    uinfo_hash_name_split_add(uinfo_gets(u, field_display), buckets, n);
    uinfo_hash_name_split_add(uinfo_gets(u, field_name), buckets, n);
}

int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a users.tmp left from an earlier run holds whole lines after its version line.
int tmp_file_complete(const char* path) {
    FILE* f = my_fopen(path, "rb");
    if (!f) return 0;
    char first[32] = {};
    int ok = fgets(first, sizeof first, f) && first[0] >= '0' && first[0] <= '9' && strchr(first, '\n');
    if (ok && fseek(f, -1, SEEK_END) == 0) ok = fgetc(f) == '\n';
    my_fclose(&f);
    return ok;
}

// The version line of a store file; 0 when there is none.
int read_version_line(FILE* f, char** line, size_t* cap) {
    ssize_t got = getline(line, cap, f);
    return got > 0 ? atoi(*line) : 0;
}

// Calls fn(line, length, position) for each further line, taken whole
// whatever its length, until the end or a read failure.
template <class F> void each_store_line(FILE* f, char** line, size_t* cap, F fn) {
    for (;;) {
        long pos = ftell(f);
        ssize_t got = getline(line, cap, f);
        if (got <= 0) return;
        fn(*line, static_cast<int>(got), pos);
    }
}

// After a failed append: part of a line left at the end would run into the
// next line appended, so the unwritten rest is dropped and the file cut back.
void cut_back(FILE* f, long pos, const char* name) {
    __fpurge(f);
    clearerr(f);
    if (my_ftruncate(f, pos) != 0 || fseek(f, pos, SEEK_SET) != 0)
        emsg2("Cannot cut %s back to %ld bytes - %s\n", name, pos, strerror(errno));
}

FILE* open_store(int tmp) {
    FILE*& h = tmp ? U.users_tmp : U.users;
    if (h) return h;
    const char* path = users_path(tmp);
    if (!uinfo_create_users_if_not_there(path)) return nullptr;
    h = my_fopen(path, "r+b");
    // Left wider by an older run: the file holds password hashes.
    if (h) fchmod(fileno(h), 0600);
    return h;
}

} // namespace

int user_hash_num() {
    if (!U.hash_num) {
        int64_t n = ini_get_int(INI_user_hash_num);
        if (n < 10000) n = 10000;
        if (n > 1000000000) n = 1000000000;
        U.hash_num = static_cast<int>(n);
    }
    return U.hash_num;
}

void user_hash_init() {
    int n = user_hash_num();
    U.htable = static_cast<uinfo**>(d_malloc(static_cast<int64_t>(n) * sizeof(uinfo*)));
    U.htable_names = static_cast<HashEntry**>(d_malloc(static_cast<int64_t>(n) * sizeof(HashEntry*)));
}

int user_hash(int hid, int uid) {
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(hid) * 124377u + static_cast<uint32_t>(uid));
    return std::abs(v % user_hash_num());
}

int user_hash_name(const char* text) { return str_hash_old(text ? text : "", user_hash_num()); }

uinfo* uinfo_hash_bucket(int bucket) {
    return (U.htable && bucket >= 0 && bucket < user_hash_num()) ? U.htable[bucket] : nullptr;
}

int uinfo_hash_name_bucket_each(int bucket, int (*fn)(uinfo* u, void* arg), void* arg) {
    if (!U.htable_names || bucket < 0 || bucket >= user_hash_num()) return 0;
    for (HashEntry* e = U.htable_names[bucket]; e; e = e->next)
        if (int r = fn(e->inf, arg)) return r;
    return 0;
}

void uinfo_hash_name_split_add(const char* text, int* buckets, int* n) {
    char word[UINFO_LINE_SIZE];
    for (const char* p = text ? text : ""; *p;) {
        while (*p && is_blank(*p)) p++;
        int len = 0;
        while (p[len] && !is_blank(p[len])) len++;
        if (!len) break;
        ncpy(word, p, len < static_cast<int>(sizeof word) - 1 ? len : static_cast<int>(sizeof word) - 1);
        p += len;
        int b = user_hash_name(word);
        int seen = 0;
        for (int i = 0; i < *n; i++) seen |= buckets[i] == b;
        if (!seen && *n < MAX_NAME_KEYS) buckets[(*n)++] = b;
    }
}

void uinfo_hash_name_add_entry(uinfo* u, int bucket) {
    HashEntry* e = static_cast<HashEntry*>(zmalloc_aligned2(sizeof(HashEntry)));
    e->inf = u;
    e->next = U.htable_names[bucket];
    U.htable_names[bucket] = e;
}

void uinfo_hash_name_add(uinfo* u) {
    int buckets[MAX_NAME_KEYS];
    int n = 0;
    name_keys(u, buckets, &n);
    for (int i = 0; i < n; i++) uinfo_hash_name_add_entry(u, buckets[i]);
}

void uinfo_hash_name_del_entry(const uinfo* u, int bucket) {
    for (HashEntry** pp = &U.htable_names[bucket]; *pp;) {
        HashEntry* e = *pp;
        if (e->inf->hid == u->hid && e->inf->uid == u->uid) {
            *pp = e->next;
            zfree(sizeof(HashEntry));
        } else {
            pp = &e->next;
        }
    }
}

void uinfo_hash_name_del(const uinfo* u) {
    int buckets[MAX_NAME_KEYS];
    int n = 0;
    name_keys(u, buckets, &n);
    for (int i = 0; i < n; i++) uinfo_hash_name_del_entry(u, buckets[i]);
}

int uinfo_hash_names_dif(const uinfo* a, const uinfo* b) {
    for (int f : {field_display, field_user, field_name})
        if (strcmp(uinfo_gets(a, f), uinfo_gets(b, f))) return 1;
    return 0;
}

void uinfo_hash_free_one(uinfo* u) {
    for (int i = 0; i < UINFO_NSTRS; i++) {
        if (!(u->own_strs & (1u << i))) continue;
        if (U.strings_tracked) d_free(u->strs[i]);
        else free(u->strs[i]);
        u->strs[i] = nullptr;
    }
    u->own_strs = 0;
}

void uinfo_hash_add(uinfo* u) {
    if (u->hid >= 0 && u->hid < MAX_HOSTS && u->uid > U.host_max_uid[u->hid]) U.host_max_uid[u->hid] = u->uid;
    int b = user_hash(u->hid, u->uid);
    u->next = U.htable[b];
    U.htable[b] = u;
    uinfo_hash_name_add(u);
    if (!uinfo_deleted(u)) {
        U.total_users++;
        if (is_local(u)) U.total_local_users++;
    }
}

void uinfo_hash_del(int hid, int uid) {
    if (!U.htable) return;
    for (uinfo** pp = &U.htable[user_hash(hid, uid)]; *pp;) {
        uinfo* u = *pp;
        if (u->hid == hid && u->uid == uid) {
            *pp = u->next;
            uinfo_hash_name_del(u);
            uinfo_hash_free_one(u);
        } else {
            pp = &u->next;
        }
    }
}

int uinfo_hash_set(uinfo* u, int copy) {
    if (!u || !U.htable) return 0;
    if (uinfo_deleted(u) && uinfo_getf(u, f_master_ok)) {
        struct stat st {};
        int keep = is_local(u) && stat(file_sub(u->uid), &st) == 0 && st.st_size > 0;
        if (!keep) {
            uinfo_hash_del(u->hid, u->uid);
            return 0;
        }
    }
    uinfo* h = uinfo_find(u->hid, u->uid, 1);
    if (!h) {
        dmsg2("adding(%d) %d=%d\n", copy, u->uid, u->line_size);
        uinfo_hash_add(copy ? uinfo_zdup(u) : u);
        return 1;
    }
    int names = uinfo_hash_names_dif(h, u);
    if (names) uinfo_hash_name_del(h);
    uinfo_zdup_changed(h, u, U.strings_tracked);
    h->line_pos = u->line_pos;
    h->line_size = u->line_size;
    if (names) uinfo_hash_name_add(h);
    return 0;
}

uinfo* uinfo_find(int hid, int uid, int include_deleted) {
    if (!U.htable) return nullptr;
    for (uinfo* u = U.htable[user_hash(hid, uid)]; u; u = u->next)
        if (u->hid == hid && u->uid == uid) return (!include_deleted && uinfo_deleted(u)) ? nullptr : u;
    return nullptr;
}

uinfo* uinfo_find_name(int hid, const char* name, int include_deleted) {
    if (!U.htable_names || !name) return nullptr;
    char low[UINFO_LINE_SIZE];
    ncpy(low, name, sizeof low - 1);
    strlwr(low);
    for (HashEntry* e = U.htable_names[user_hash_name(low)]; e; e = e->next) {
        uinfo* u = e->inf;
        if (u->hid == hid && !strcmp(uinfo_gets(u, field_user), low))
            return (!include_deleted && uinfo_deleted(u)) ? nullptr : u;
    }
    return nullptr;
}

uinfo* uinfo_find_dup(int hid, int uid, int include_deleted) { return uinfo_dup(uinfo_find(hid, uid, include_deleted)); }

uinfo* uinfo_find_name_dup(int hid, const char* name, int include_deleted) {
    return uinfo_dup(uinfo_find_name(hid, name, include_deleted));
}

int users_total() { return U.total_users; }
int users_num_total() { return U.total_users; }
int users_num_total_local() { return U.total_local_users; }
int user_first_local_uid() { return U.first_local_uid; }

int get_max_host_uid(int hid) { return (hid < 0 || hid >= MAX_HOSTS) ? 0 : U.host_max_uid[hid]; }

void uinfo_hash_free() {
    // A running compaction walks this table and ends with it; the next one
    // starts afresh (its users.tmp is never built upon).
    if (!U.user_clean_done) {
        users_clean_file_close();
        U.user_clean_done = 1;
        U.cleaning_mode = 0;
        U.clean_hash_pos = 0;
    }
    if (!U.htable) return;
    dmsg2("uinfo_hash_free()\n");
    int n = user_hash_num();
    for (int i = 0; i < n; i++) {
        // Strings replaced after loading are blocks of their own, whatever the allocator.
        for (uinfo* u = U.htable[i]; u; u = u->next) uinfo_hash_free_one(u);
        U.htable[i] = nullptr;
        U.htable_names[i] = nullptr;
    }
    dmsg2("uinfo_hash_free1.5()\n");
    memset(U.host_max_uid, 0, sizeof U.host_max_uid);
    dmsg2("uinfo_hash_free2()\n");
    zfreeall();
    dmsg2("uinfo_hash_free3()\n");
    d_free(U.htable);
    d_free(U.htable_names);
    U.htable = nullptr;
    U.htable_names = nullptr;
    U.total_users = U.total_local_users = 0;
    U.first_local_uid = -1;
    dmsg2("uinfo_hash_free4()\n");
}

int uinfo_create_users_if_not_there(const char* path) { return lib_version_text_add_if_not_there(path, 100); }

void user_make_first_admin(const uinfo* u) {
    U.first_local_uid = u->uid;
    // Slot 45 is written once: a later first user never moves the mark.
    if (ini_true(INI_first_user_admin) && vars[VAR_FIRST_ADMIN_UID] == 0) {
        wmsg2("Giving first user-id (%d) admin rights\n", u->uid);
        vars[VAR_FIRST_ADMIN_UID] = u->uid;
        vars_save();
    }
}

void user_refind_first_user() {
    U.first_local_uid = -1;
    if (!U.total_users) return;
    tmsg2("user_refind_first_user(%d)", 1);
    for (int uid = 1; uid <= vars[VAR_LAST_UID]; uid++) {
        uinfo* u = uinfo_find(host_id(), uid, 0);
        if (!u) continue;
        tmsg2("user_refind_first_user=%d", uid);
        user_make_first_admin(u);
        return;
    }
}

void show_hash_tables_size(printf_fn pr) {
    if (!U.htable) return;
    constexpr int MAXLEN = 10999;
    int n = user_hash_num();
    int* counts = static_cast<int*>(d_malloc((MAXLEN + 1) * sizeof(int)));
    char* text = static_cast<char*>(d_malloc(100000));
    for (int t = 0; t < 2; t++) {
        memset(counts, 0, (MAXLEN + 1) * sizeof(int));
        for (int i = 0; i < n; i++) {
            int len = 0;
            if (t == 0)
                for (uinfo* u = U.htable[i]; u; u = u->next) len++;
            else
                for (HashEntry* e = U.htable_names[i]; e; e = e->next) len++;
            counts[len > MAXLEN ? MAXLEN : len]++;
        }
        text[0] = 0;
        for (int l = 0; l <= MAXLEN; l++) {
            if (!counts[l]) continue;
            char item[40];
            nsprintf(item, sizeof item - 1, "Size %d:%d; ", l, counts[l]);
            nstrcat(text, item, 100000 - 1);
        }
        pr(t == 0 ? "Primay user hash table sizes: %s\n" : "Secondary user hash table sizes: %s\n", text);
    }
    d_free(counts);
    d_free(text);
}

int uinfo_hash_load() {
    int64_t started = time_now();
    imsg2("uinfo_hash_load()\n");
    imsg2("sizeof Uinf=%d\n", static_cast<int>(sizeof(uinfo)));
    imsg2("sizeof HashEntry=%d\n", static_cast<int>(sizeof(HashEntry)));
    imsg2("nu_info=%d %d %d\n", UINFO_NSTRS, UINFO_NINTS, UINFO_NFLAGS);
    U.strings_tracked = 0;
    uinfo_hash_free();
    U.strings_tracked = ini_true(INI_debug);
    user_hash_init();
    users_file_close();
    char path[5000];
    ncpy(path, users_path(0), sizeof path - 1);
    FILE* f = my_fopen(path, "rb");
    if (!f) {
        int missing = errno == ENOENT;
        imsg2("Cannot read [%s](%s)\n", path, strerror(errno));
        imsg2("Failed to load users\n");
        // A compaction stopped between its last two steps leaves only users.tmp;
        // any other failure keeps both files as they are.
        char tmp[5000];
        ncpy(tmp, users_path(1), sizeof tmp - 1);
        if (!missing || !tmp_file_complete(tmp) || my_rename(tmp, path) != 0) return 0;
        f = my_fopen(path, "rb");
        if (!f) return 0;
    }
    char* line = nullptr;
    size_t cap = 0;
    read_version_line(f, &line, &cap); // its value is not used
    U.total_users = U.total_local_users = 0;
    U.first_local_uid = -1;
    imsg2("Loading and hashing users...\n");
    int entries = 0;
    int first = -1;
    FILE* discard = nullptr;
    int discard_failed = 0;
    int hid = host_id();
    int master = mivra_ismaster();
    long cut_at = -1;
    each_store_line(f, &line, &cap, [&](char* text, int got, long pos) {
        // Left by a power cut mid-append: a line without its end, or with
        // the zeros of a write that never reached the disk. Its save was
        // never answered, and read as a record it would stand for the user.
        if (text[got - 1] != '\n' || static_cast<int>(strlen(text)) != got) {
            wmsg2("Skipped %d bytes of a user line cut short at %ld in %s\n", got, pos, path);
            if (text[got - 1] != '\n') cut_at = pos;
            return;
        }
        if (text[0] == '#') return;
        if (++entries % 10000 == 0) pmsg2("Loaded %d users\n", entries);
        if (text[0] == '~') return;
        dmsg2("Read line [%s]\n", "...");
        uinfo* u = uinfo_parse_fn(text, 1, 1);
        if (!u) {
            imsg2("inf==NULL - continuing\n");
            return;
        }
        dmsg2("parsed ok\n");
        u->line_pos = static_cast<int>(pos);
        u->line_size = got;
        if (u->hid != hid && !master) {
            if (!discard && !discard_failed) {
                discard = my_fopen(file_root("users.discard"), "ab");
                discard_failed = !discard;
            }
            if (discard) {
                if (my_fwrite(text, 1, got, discard) != static_cast<size_t>(got))
                    emsg2("Cannot write to (%s) - %s\n", file_root("users.discard"), strerror(errno));
                return;
            }
        }
        if (u->state != 1) {
            if (u->state != 3) u->strs[field_status_message] = nullptr;
            u->state = 1;
        }
        if (u->hid == hid) {
            if (u->uid > vars[VAR_LAST_UID]) vars[VAR_LAST_UID] = u->uid;
            if (!uinfo_deleted(u) && (first < 0 || u->uid < first)) {
                first = u->uid;
                dmsg2("first used is %d\n", first);
            }
        }
        if (u->ints[field_update_num] < 1) uinfo_hash_add(u);
        else uinfo_hash_set(u, 0);
    });
    free(line);
    if (discard) my_fclose(&discard);
    my_fclose(&f);
    // The next line appended must not run on from the cut one.
    if (cut_at >= 0) {
        FILE* w = open_store(0);
        if (!w || my_ftruncate(w, cut_at) != 0) emsg2("Cannot cut %s back to %ld bytes - %s\n", path, cut_at, strerror(errno));
    }
    vars_save();
    imsg2("Change hash at %d\n", user_change_hash_at());
    pmsg2("Read %d entries from %s with %d valid user entires. %d local users\n", entries, path, U.total_users,
          U.total_local_users);
    if (log_debug()) show_hash_tables_size(tmsg2);
    if (U.total_users > 1000) pmsg2("User Loading took %s micro-seconds\n", lib_comma((time_now() - started) * 1000000));
    if (first < 0) return 1;
    uinfo* u = uinfo_find(hid, first, 1);
    if (u) {
        tmsg2("found first inf (%d,%d)\n", hid, first);
        user_make_first_admin(u);
    } else {
        imsg2("Failed to find first user info. (%d,%d)", hid, first);
        user_refind_first_user();
    }
    return 1;
}

// ---- Store ----

namespace {

// Calls into subsystems still to come; each keeps the least its caller needs.

// A deleted user's sessions and user-group memberships; his discussion-group
// subscriptions wait for the subscription store.
void user_leave_everything(int uid) {
    user_logout2(host_id(), uid);
    ugroup_del_all_ugroups_of_user(uid);
}

// The friends of a deleted user hear of it (remove_deleted_friends).
void tell_friends_deleted(int hid, int uid) { loggedin_tell_friend_deleted(hid, uid); }

int is_friend(int owner, int hid, int uid, const char* name) { return user_is_friend(owner, hid, uid, name); }

int may_communicate(int uid, int other) { return user_can_communicate_with(uid, other); }

// The files of a user that name host ids: the contact lists and his list of
// user groups, his subscriptions and his messages.
void user_files_change_hid(int uid, int old_hid, int new_hid) {
    user_list_change_hid(file_user_file(uid, "friends.dat"), old_hid, new_hid);
    user_list_change_hid(file_user_file(uid, "ignore.dat"), old_hid, new_hid);
    user_ugroups_change_hid(uid, old_hid, new_hid);
    sub_change_hid(uid, old_hid, new_hid);
    umsg_change_hid(uid, old_hid, new_hid);
}

void forget_line_positions() {
    if (!U.htable) return;
    int n = user_hash_num();
    for (int i = 0; i < n; i++)
        for (uinfo* u = U.htable[i]; u; u = u->next) u->line_pos = u->line_size = 0;
}

// Ends a compaction that cannot finish. users.dat holds every save; records
// the pass had written point into users.tmp, so all positions are forgotten
// and each record's next save appends to users.dat.
void clean_abandon() {
    emsg2("Write to disk failed - maybe out of disk space?\n");
    users_clean_file_close();
    my_remove(users_path(1));
    forget_line_positions();
    U.user_clean_done = 1;
    U.cleaning_mode = 0;
}

// An empty users.tmp holding only the version line; 0 when it cannot be made.
int clean_file_fresh() {
    users_clean_file_close();
    const char* path = users_path(1);
    if (lib_exists(path) && my_remove(path) != 0) {
        emsg2("Cannot remove (%s) - %s\n", path, strerror(errno));
        return 0;
    }
    if (!users_file_read_write(1)) {
        imsg2("Cannot write to (%s)\n", path);
        return 0;
    }
    return 1;
}

} // namespace

FILE* users_file_read_write(int tmp) { return open_store(tmp); }

FILE* users_file_append(int tmp) {
    FILE* f = open_store(tmp);
    if (f && fseek(f, 0, SEEK_END) != 0) return nullptr;
    return f;
}

void users_file_close() {
    U.store_gen++;
    if (U.users) my_fclose(&U.users);
}

void users_clean_file_close() {
    if (U.users_tmp) my_fclose(&U.users_tmp);
}

namespace {

// Voids the line at pos with '#', flushed; a failure leaves two lines of the
// user, of which the loader takes the later.
void void_line(FILE* f, long pos, const char* name, int uid) {
    dmsg2("voiding old user details entry\n");
    if (fseek(f, pos, SEEK_SET) != 0 || fputc('#', f) == EOF || fflush(f) != 0)
        emsg2("Failed to save user details for user %d to %s - %s\n", uid, name, strerror(errno));
}

// The old line of a save appended to users.dat, voided once the new line is
// synced: before that a power cut can lose the new line, and the old one is
// then the user's only one. ctx: the line's position and the store's
// generation when it was appended.
void void_when_synced(long ctx, int ok) {
    const long pos = ctx & 0xffffffffL, gen = ctx >> 32;
    if (!ok || gen != (U.store_gen & 0x7fffffffL)) return;
    if (FILE* f = users_file_read_write(0)) void_line(f, pos, "users.dat", 0);
}

// Writes u's line in place or appends it and voids the old one, flushed
// but not synced; 1 when every write went in. In users.dat a line is never
// overwritten, as a power cut mid-write would leave neither version whole:
// the new line is appended and the old one's position left in *void_at (-1
// for none) to void once the new line is synced.
int write_line(uinfo* u, int tmp, int append_only, long* void_at) {
    const char* line = uinfo_to_file(u, 0);
    int n = static_cast<int>(strlen(line));
    tmsg2("save time user %d. size=%d ree=[%s]\n", u->uid, u->line_size, uinfo_gets(u, field_communicate_with));
    const char* name = tmp ? "users.tmp" : "users.dat";
    int ok = 1;
    *void_at = -1;
    if (tmp && !append_only && u->line_size && n + 1 <= u->line_size) {
        dmsg2("overwriting user details\n");
        FILE* f = users_file_read_write(tmp);
        if (!f) {
            imsg2("Cannot write to (%s)\n", users_path(tmp));
            return 0;
        }
        int pad = u->line_size - n - 1;
        if (fseek(f, u->line_pos, SEEK_SET) != 0 || my_fwrite(line, 1, n, f) != static_cast<size_t>(n) ||
            fprintf(f, "%*s\n", pad, "") != pad + 1 || fflush(f) != 0) {
            emsg2("Failed to save user details for user %d to %s - %s\n", u->uid, name, strerror(errno));
            ok = 0;
        }
    } else {
        dmsg2("appending user details\n");
        // The new line goes in first and the old one is voided afterwards, so a
        // stop in between leaves two lines of the user, never none.
        int old_pos = u->line_pos, old_size = append_only ? 0 : u->line_size;
        int pad = n + APPEND_PAD > MAX_PADDED_LINE ? 0 : APPEND_PAD;
        FILE* f = users_file_append(tmp);
        if (!f) {
            imsg2("Cannot append to (%s)\n", users_path(tmp));
            return 0;
        }
        long pos = ftell(f);
        if (pos < 0 || my_fwrite(line, 1, n, f) != static_cast<size_t>(n) || fprintf(f, "%*s\n", pad, "") != pad + 1 ||
            fflush(f) != 0) {
            emsg2("Failed to save user details for user %d to %s - %s\n", u->uid, name, strerror(errno));
            if (pos >= 0) cut_back(f, pos, name);
            return 0;
        }
        if (!append_only) {
            u->line_pos = static_cast<int>(pos);
            u->line_size = n + pad + 1;
        }
        if (old_size >= 1 && !tmp) {
            *void_at = old_pos;
        } else if (old_size >= 1) {
            // users.tmp is synced whole before it takes users.dat's place.
            dmsg2("voiding old user details entry\n");
            if (fseek(f, old_pos, SEEK_SET) != 0 || fputc('#', f) == EOF || fflush(f) != 0) {
                emsg2("Failed to save user details for user %d to %s - %s\n", u->uid, name, strerror(errno));
                ok = 0;
            }
        }
    }
    dmsg2("after save time. size=%d\n", u->line_size);
    return ok;
}

} // namespace

int uinfo_write_to_disk2(uinfo* u, int tmp, int append_only) {
    long void_at = -1;
    if (!write_line(u, tmp, append_only, &void_at)) return 0;
    // Durable before the save's answer goes out: with the loop's turn, else now.
    char path[5000];
    ncpy(path, users_path(tmp), sizeof path - 1);
    FILE* f = tmp ? U.users_tmp : U.users;
    umsg_write_hooks hooks;
    hooks.told = void_when_synced;
    hooks.ctx = (void_at & 0xffffffffL) | ((U.store_gen & 0x7fffffffL) << 32);
    const umsg_write_hooks* h = void_at >= 0 ? &hooks : nullptr;
    const int r = U.save_behind ? umsg_sync_file_behind(f, path, h) : umsg_sync_file_in_batch(f, path, h);
    if (r == 1 && h) void_line(f, void_at, "users.dat", u->uid); // synced now
    return r != 0;
}

int uinfo_write_to_disk(uinfo* u) {
    if (U.user_clean_done) return uinfo_write_to_disk2(u, 0, 0);
    tmsg2("uinfo_write(%d) while in cleaning mode\n", u->uid);
    // users.dat stays a complete store until the compacted file replaces it.
    if (!uinfo_write_to_disk2(u, 0, 1)) return 0;
    if (U.cleaning_mode != 2 || user_hash(u->hid, u->uid) >= U.clean_hash_pos) return 1;
    dmsg2("already cleaned, so update to cleaning file\n");
    if (uinfo_write_to_disk2(u, 1, 0)) return 1;
    // The save is in users.dat; only the compaction is lost.
    clean_abandon();
    u->line_pos = u->line_size = 0;
    return 1;
}

int uinfo_save2(uinfo* u) {
    if (!u) return 0;
    u->ints[field_update_num]++;
    return uinfo_write_to_disk(u);
}

int uinfo_save2_behind(uinfo* u) {
    U.save_behind = true;
    const int ok = uinfo_save2(u);
    U.save_behind = false;
    return ok;
}

int uinfo_save(uinfo* c, int full) { return uinfo_save_hashed(c, full, nullptr); }

int uinfo_save_hashed(uinfo* c, int full, const char* hash) {
    if (!c) return 0;
    dmsg2(" **** uinfo_save(%d,%d,%d)\n", c->hid, c->uid, full);
    int local = is_local(c);
    uinfo* s = local ? uinfo_find(c->hid, c->uid, 1) : nullptr;
    int was_root = local ? uinfo_getf(user_get_pgroup(s), f_root) : 0;
    // The first account is an administrator only when made from an administrator's place.
    if (local && U.total_users == 0 && user_create_trusted()) uinfo_setf(c, f_root, 1);
    if (full) {
        c->ints[field_update_num]++;
        uinfo_setf(c, f_master_ok, mivra_isslave() ? 0 : 1);
        // A user of another host keeps no line position: his new line is appended.
    } else {
        if (!s) s = uinfo_find(c->hid, c->uid, 1);
        if (s && s->ints[field_update_num] == c->ints[field_update_num] &&
            uinfo_getf(s, f_master_ok) == uinfo_getf(c, f_master_ok)) {
            tmsg2("Ignoring uinfo_save() on identical version number\n");
            return 1;
        }
    }
    const uinfo* prev = s ? s : full ? uinfo_find(c->hid, c->uid, 1) : nullptr;
    const int typed = c->pass_changed;
    uinfo_save_to_external_process(prev, c);
    // A password typed into the form went to the processes in the clear; only its hash is stored.
    const char* pass = uinfo_get_num(c, field_pass);
    if (typed && *pass && !uinfo_password_is_hash(c) && strcasecmp(pass, UINFO_OUTSIDE_PASS)) {
        char clear[5000];
        ncpy(clear, pass, 4999);
        int hashed = hash ? uinfo_set_password_hash(c, hash) : uinfo_set_password(c, clear);
        explicit_bzero(clear, sizeof clear);
        if (!hashed) return 0;
    }
    c->pass_changed = 0;
    dmsg2("uinfo_save(%d)\n", c->uid);
    if (s) {
        c->line_pos = s->line_pos;
        c->line_size = s->line_size;
    }
    if (!uinfo_write_to_disk(c)) return 0;
    uinfo_hash_set(c, 1);
    if (full) user_register(c);
    if (local && uinfo_getf(user_get_pgroup(c), f_root) != was_root) user_admin_changed(c);
    return 1;
}

int uinfo_del(int hid, int uid) {
    uinfo* held = uinfo_find(hid, uid, 1);
    if (!held) return 0;
    int was_first = hid == host_id() && (uid == U.first_local_uid || uid == vars[VAR_FIRST_ADMIN_UID]);
    uinfo* c = uinfo_dup(held);
    if (!uinfo_deleted(c)) {
        U.total_users--;
        if (is_local(c)) U.total_local_users--;
    }
    uinfo_setf(c, f_deleted, 1);
    uinfo_save(c, 1);
    uinfo_free(c);
    if (was_first) user_refind_first_user();
    return 1;
}

int user_del(int hid, int uid) {
    if (hid != host_id()) return 0;
    uinfo* u = uinfo_find(hid, uid, 1);
    gmsg2(LOG_USERS, "Deleting user %d (%s)\n", uid, u ? uinfo_display(u) : "");
    user_leave_everything(uid);
    sub_del_all(uid); // reads sub.dat, so before the folder goes
    char dir[5000];
    file_user_dir(uid, dir);
    if (lib_is_dir(dir)) {
        pmsg2("Deleting directory [%s]\n", dir);
        delete_tree(dir);
    }
    if (!uinfo_del(hid, uid)) return 0;
    tell_friends_deleted(hid, uid);
    return 1;
}

int user_set_done_setup(int hid, int uid, int on) {
    if (hid != host_id()) return 0;
    uinfo* c = uinfo_find_dup(hid, uid, 1);
    if (!c) return 0;
    dmsg2("set %d:%d to %d\n", hid, uid, on);
    uinfo_setf(c, f_done_setup, on ? 1 : 0);
    int ok = uinfo_save(c, 1);
    uinfo_free(c);
    return ok;
}

void uinfo_inc_int_by(uinfo* u, int n, int amount) { uinfo_seti(u, n, uinfo_geti(u, n) + amount); }

void uinfo_inc_int(uinfo* u, int n) { uinfo_inc_int_by(u, n, 1); }

int uinfo_inc_int_and_save(int uid, int n) {
    uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!u) return 0;
    uinfo_inc_int(u, n);
    return uinfo_save2(u);
}

int uinfo_ad_clicked(int uid) {
    uinfo* u = uinfo_find(host_id(), uid, 1);
    if (!u) return 0;
    uinfo_inc_int(u, field_ads_clicked);
    uinfo_seti(u, field_last_ad_clicked_at, static_cast<int>(time_now()));
    return uinfo_save2(u);
}

int uinfo_ad_clicked_recently(const uinfo* u) {
    return is_local(u) && uinfo_geti(u, field_last_ad_clicked_at) > time_now() - ini_get_time(INI_ad_click_recent_interval);
}

int user_ad_clicked_recently(int uid) { return uinfo_ad_clicked_recently(uinfo_find(host_id(), uid, 1)); }

int user_for_each_local(int (*fn)(uinfo* u), int include_deleted, int first_uid, int max_calls) {
    dmsg2("user_for_each_local(%p,%d,%d,%d)\n", reinterpret_cast<void*>(fn), include_deleted, first_uid, max_calls);
    int hid = host_id();
    int made = 0;
    for (int uid = first_uid < 0 ? 0 : first_uid; uid <= vars[VAR_LAST_UID]; uid++) {
        uinfo* u = uinfo_find(hid, uid, include_deleted);
        if (!u || !fn(u)) continue;
        if (max_calls >= 0 && ++made >= max_calls) {
            dmsg2("user_for_each_local(%p) made %d calls - next call will start from %d\n",
                  reinterpret_cast<void*>(fn), made, uid + 1);
            return uid + 1;
        }
        if (max_calls < 0) made++;
    }
    return max_calls < 0 ? made : 0;
}

int users_register(int then_register) {
    user_for_each_local(
        [](uinfo* u) {
            u->ints[field_update_num]++;
            uinfo_setf(u, f_master_ok, mivra_isslave() ? 0 : 1);
            uinfo_write_to_disk(u);
            return 1;
        },
        1, 0, -1);
    if (then_register) user_register_all_begin();
    return 1;
}

// ---- Compaction ----

void users_clean_begin() {
    if (!U.user_clean_done) return;
    U.user_clean_done = 0;
    U.cleaning_mode = 1;
    U.clean_hash_pos = 0;
}

int users_clean_stage() { return U.user_clean_done ? 0 : U.cleaning_mode; }

int users_clean_pos() { return U.clean_hash_pos; }

int users_clean_continue() {
    if (U.user_clean_done) return 0;
    imsg2("users_clean_continue\n");
    constexpr int budget = 100 * 100;
    int used = 0;
    int n = user_hash_num();
    if (U.cleaning_mode == 1) {
        tmsg2("clean continue from %d\n", U.clean_hash_pos);
        for (; used < budget && U.clean_hash_pos < n; U.clean_hash_pos++, used++)
            for (uinfo* u = U.htable ? U.htable[U.clean_hash_pos] : nullptr; u; u = u->next, used++)
                u->line_pos = u->line_size = 0;
        if (U.clean_hash_pos >= n) {
            // The pass writes into a users.tmp of its own, never into one left behind.
            if (!clean_file_fresh()) {
                clean_abandon();
                return 1;
            }
            U.cleaning_mode = 2;
            U.clean_hash_pos = 0;
        }
        return 1;
    }
    tmsg2("clean continue 2 from %d\n", U.clean_hash_pos);
    for (; used < budget && U.clean_hash_pos < n; U.clean_hash_pos++, used++) {
        for (uinfo* u = U.htable ? U.htable[U.clean_hash_pos] : nullptr; u; u = u->next, used += 100) {
            // Not synced line by line: the file is synced whole before it replaces users.dat.
            long void_at = -1;
            if (!write_line(u, 1, 0, &void_at)) {
                clean_abandon();
                return 1;
            }
        }
    }
    if (U.clean_hash_pos < n) return 1;
    // The new file must be on disk before it takes the old one's name; the
    // rename replaces users.dat in one step, so a stop leaves one whole store.
    int synced = U.users_tmp && my_fsync(U.users_tmp) == 0;
    users_file_close();
    users_clean_file_close();
    char from[5000], to[5000];
    ncpy(from, users_path(1), sizeof from - 1);
    ncpy(to, users_path(0), sizeof to - 1);
    if (!synced || my_rename(from, to) != 0) {
        emsg2("rename(%s,%s) failed - %s\n", from, to, strerror(errno));
        clean_abandon();
        return 1;
    }
    U.cleaning_mode = 0;
    U.user_clean_done = 1;
    tmsg2("clean complete\n");
    return 1;
}

int uinfo_hid(const uinfo* u) { return u ? u->hid : 0; }
int uinfo_uid(const uinfo* u) { return u ? u->uid : 0; }

// ---- Host-id change, counts and visibility ----

int user_change_hid(int old_hid, int new_hid) {
    int last = vars[VAR_LAST_UID] > 0 ? vars[VAR_LAST_UID] : 0;
    pmsg2("Updating user data files to use host=%d\n", new_hid);
    char path[5000];
    ncpy(path, users_path(0), sizeof path - 1);
    lib_file_new out(path);
    if (!out.handle()) {
        imsg2("Cannot create new users file {%s}\n", path);
        return 0;
    }
    users_file_close();
    FILE* f = my_fopen(path, "rb");
    if (!f) {
        imsg2("Cannot read [%s](%s)\n", path, strerror(errno));
        imsg2("Failed to load users\n");
        return 0;
    }
    std::vector<char> done(static_cast<size_t>(last) + 1, 0);
    char* line = nullptr;
    size_t cap = 0;
    lib_version_text_write(out.handle(), read_version_line(f, &line, &cap));
    int updated = 0;
    int ok = 1;
    each_store_line(f, &line, &cap, [&](char* text, int, long) {
        if (text[0] == '~' || text[0] == '#') return;
        uinfo* u = uinfo_parse(text);
        if (!u) {
            imsg2("inf==NULL - continuing\n");
            return;
        }
        if ((u->hid == old_hid || u->hid == new_hid) && u->uid > 0 && u->uid <= last && !done[u->uid]) {
            if (++updated % 1000 == 0) pmsg2("Updated %d users\n", updated);
            imsg2("Updating user %d\n", u->uid);
            done[u->uid] = 1;
            u->hid = new_hid;
            user_files_change_hid(u->uid, old_hid, new_hid);
        }
        if (u->hid == old_hid) u->hid = new_hid;
        const char* l = uinfo_to_file(u, 0);
        size_t n = strlen(l);
        if (mem_fwrite(l, 1, n, out.handle()) != n || mem_fwrite("\n", 1, 1, out.handle()) != 1) ok = 0;
        uinfo_free(u);
    });
    free(line);
    my_fclose(&f);
    pmsg2("Read %d entries from %s with %d valid user entires\n", updated, path, U.total_users);
    // The old store stays whole until the new one is complete on disk.
    if (!ok || !out.commit()) {
        emsg2("Cannot replace (%s) - the users keep host id %d\n", path, old_hid);
        return 0;
    }
    umsg_broadcast_init();
    umsg_change_hid(UMSG_BROADCAST_UID, old_hid, new_hid);
    pmsg2("Completed updating user data files to use host=%d\n", new_hid);
    return 1;
}

int user_delete_with_hid(int hid) {
    if (hid < 0 || hid >= MAX_HOSTS) return 0;
    imsg2("user_delete_with_hid(%d)\n", hid);
    int deleted = 0;
    for (int uid = 0, last = get_max_host_uid(hid); uid <= last; uid++) deleted += uinfo_del(hid, uid);
    imsg2("Deleting %d users from host %d\n", deleted, hid);
    return 1;
}

int users_num_online() { return users_num_logged_in(); }

int user_num_local() { return U.total_local_users; }

void user_status_log(printf_fn pr) {
    pr("%s users online. User database contains %d entries (%d %s) %s\n", lib_comma(users_num_online()),
       U.total_users, U.total_local_users, mivra_local_name(), "");
}

int uinfo_is_global(const uinfo* u) { return u && !uinfo_getf(u, f_local_visible); }

int user_match(int option, int target_uid, int viewer_hid, int viewer_uid, const char* viewer_name, int viewer_local) {
    if (viewer_local && viewer_uid == target_uid) return 1;
    if (viewer_local && user_isroot(host_id(), viewer_uid)) return 1;
    switch (option) {
    case 4: return 0;
    case 0: return 1;
    case 3: return viewer_local ? 1 : 0;
    case 1:
        if (viewer_local) return 1;
        break;
    default: break;
    }
    return is_friend(target_uid, viewer_hid, viewer_uid, viewer_name) ? 1 : 0;
}

int user_is_not_accepting(int target_uid, int hid, int uid, const char* name, int local) {
    uinfo* t = uinfo_find(host_id(), target_uid, 0);
    if (!t) return 1;
    return !user_match(uinfo_geti(t, field_messages_from), target_uid, hid, uid, name, local);
}

int uinfo_can_view_details(const uinfo* target, int viewer_hid, int viewer_uid) {
    if (!target) return 0;
    int local = viewer_hid == host_id();
    if (local && is_local(target) && !may_communicate(viewer_uid, target->uid)) return 0;
    if (!user_can_use_instant_messages(uinfo_find(viewer_hid, viewer_uid, 0))) return 0;
    return user_match(uinfo_geti(target, field_details_visible), target->uid, viewer_hid, viewer_uid, "", local);
}
