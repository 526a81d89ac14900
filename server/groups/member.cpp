/*
 * Keeps the members of one group at a time in memory, backed by that group's members file, and
 * answers from them who may read, post, moderate or delete. The group last asked for stays loaded
 * in M, and record i of the cache is record i of the file, so a change is written to the file
 * first and then copied into the cache. Read, watch, ignore and rating marks are bitmaps inside
 * the record that slide upward with the article numbers. Requests for a group on another host are
 * passed on through hosts_must_tell. Loading another group frees the cache, and with it the record
 * pointers handed out before.
 */
#include "member.h"

#include "cgilib.h"
#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "host_queue.h"
#include "item.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "sub.h"
#include "timer.h"
#include "ugroup.h"
#include "uinfo.h"
#include "user.h"
#include "user_limits.h"
#include "user_rights.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The state shared by the functions below. A gid of 0 means that nothing is loaded; file may be
// null with a gid set, when the members file could not be opened, and size is then 0. Deleted
// records stay in the array, because the index of a record is also its place in the file.
struct member_state {
    member* cache = nullptr;
    int size = 0;
    int alloc = 0;
    int gid = 0;
    FILE* file = nullptr;
    // The one cursor behind member_start and member_next_get. Two walks cannot be nested, and
    // loading another group during a walk sets it back to 0.
    int next_i = 0;
    // The record the article lists ask about, one user at a time.
    member cur{};
    // With cur_gid at -1 no user is held. With cur_ok at 0 and a valid cur_gid, the user in cur
    // was looked up and has no record, which is an answer worth keeping too.
    int cur_gid = -1;
    int cur_ok = 0;
};
member_state M;

const char* sys_err() { return strerror(errno); }

// A failed fstat gives 0, which the callers treat like a file without records.
int64_t stream_size(FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? st.st_size : 0;
}

bool put_at(FILE* f, int64_t pos, const void* data, size_t n) {
    return my_pwrite(f, data, n, pos) == static_cast<int64_t>(n);
}

// Reads at a position without moving the stream, going on after short reads. A result below n
// means that the file ended or a read failed; the callers compare it with the size they need.
size_t get_at(FILE* f, int64_t pos, void* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(fileno(f), static_cast<char*>(data) + done, n - done, pos + done);
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

// A file too short to hold the version word gives 0, a value member_open refuses.
int32_t read_word(FILE* f) {
    int32_t v = 0;
    return get_at(f, 0, &v, 4) == 4 ? v : 0;
}

// Records follow the 4-byte version word without gaps, so record 2 starts at 4 + 2 * MEMBER_SIZE.
// The widening to 64 bits comes before the multiplication, which could overflow an int.
bool write_record(FILE* f, int i, const member* m) {
    unsigned char bf[MEMBER_SIZE];
    member_pack(m, bf);
    return put_at(f, 4 + static_cast<int64_t>(i) * MEMBER_SIZE, bf, MEMBER_SIZE);
}

// M.cur is a copy, and member_add does not refresh it. Whoever changes a record outside store_mark
// calls this, or the article lists go on answering from the old one.
void cur_invalidate() { M.cur_gid = -1; }

bool is_local_user(int hid) { return hid == host_id(); }
int is_root(int hid, int uid) { return is_local_user(hid) && user_isroot(hid, uid); }

const gdat* local_group(int gid) { return group_getrec_fast(host_id(), gid); }

bool has_ugroup(const gdat* g) { return g && g->ugroup > 0; }

// A temporary reader's record is no membership: it never opens a private
// group, nor lets its holder post there.
bool record_counts(const gdat* g, const member* m) {
    // A null record does not count, so the callers fall through to the rules for users without
    // one. A record with temp set and added clear counts in an open group, but not in a private
    // group without a ugroup. Where there is a ugroup, both callers have checked it before they
    // come here.
    if (!m) return false;
    if (m->added || !m->temp) return true;
    return !(gdat_flag(g, GF_PRIVATE) && !has_ugroup(g));
}

// Grows by doubling from 16, so asking for 17 records makes room for 32. The array may move, which
// leaves earlier pointers into it dangling; cache and alloc change only after the allocation
// succeeded.
bool cache_room(int n) {
    if (n <= M.alloc) return true;
    int want = M.alloc ? M.alloc * 2 : 16;
    while (want < n) want *= 2;
    const int64_t bytes = static_cast<int64_t>(want) * MEMBER_SIZE;
    auto* p = static_cast<member*>(M.cache ? d_realloc(M.cache, bytes) : d_malloc(bytes));
    if (!p) return false;
    M.cache = p;
    M.alloc = want;
    return true;
}

// The file with only its version word, and the folders above it.
bool make_empty_file(const char* path) {
    lib_mkdir(path);
    return lib_version_bin_add_if_not_there(path, MEMBER_SIZE) == 1;
}

void set_text(char* to, const char* from, int max) { ncpy(to, from ? from : "", max); }

} // namespace

// The record on disk is the memory image of the struct. Reordering or resizing its fields
// therefore changes the file format, and a new size has to go through member_resize.
void member_pack(const member* m, unsigned char* out) { memcpy(out, m, MEMBER_SIZE); }

// Text from disk may lack its final zero, and comparisons such as stricmp would then run past the
// field, so both strings are closed here.
void member_unpack(const unsigned char* in, member* m) {
    memcpy(m, in, MEMBER_SIZE);
    m->display[sizeof m->display - 1] = 0;
    m->email[sizeof m->email - 1] = 0;
}

// ---- members.dat ----

FILE* member_open(const char* path, const char* mode) {
    // Opens a members file with its version word checked and the stream placed on the first
    // record, or returns null. A file that does not open is created with only its version word and
    // tried again; one with another record size is converted first. The mode has to allow reading,
    // since the version word is read back.
    char p[5000];
    ncpy(p, path, 4999);
    FILE* f = my_fopen(p, mode);
    if (!f) {
        make_empty_file(p);
        f = my_fopen(p, mode);
        if (!f) return nullptr;
    }
    int32_t v = read_word(f);
    if (v <= 99) {
        emsg("Invalid member file (%s)\n", p);
        my_fclose(&f);
        return nullptr;
    }
    if (v == MEMBER_SIZE) {
        fseek(f, 4, SEEK_SET); // readers go on with the records
        return f;
    }
    my_fclose(&f);
    // The version word is normally the record size itself. The two old version constants are the
    // exception and stand for records of 332 and 200 bytes.
    const int old = v == MEMBER_OLD_VERSION2 ? 332 : v == MEMBER_OLD_VERSION ? 200 : v;
    // Success is not taken from the return value but from the file: it is opened again and has to
    // carry the new version word.
    member_resize(p, MEMBER_SIZE, old, MEMBER_SIZE);
    f = my_fopen(p, mode);
    if (!f) return nullptr;
    if (read_word(f) != MEMBER_SIZE) {
        emsg("member_resize failed to change file version (%s)\n", p);
        my_fclose(&f);
        return nullptr;
    }
    fseek(f, 4, SEEK_SET);
    return f;
}

// Copies the records one by one into a new file, each cut or filled up with zeros to new_size, so
// that added fields at the end start as 0. Returns 1 only after the commit succeeded.
int member_resize(const char* path, int new_version, int old_size, int new_size) {
    if (old_size <= 0 || new_size <= 0) return 0;
    FILE* in = my_fopen(path, "rb");
    if (!in) return 0;
    lib_file_new out(path);
    MFILE* h = out.handle();
    if (!h) {
        my_fclose(&in);
        return 0;
    }
    // The buffer has to hold the larger of the two sizes: a growing record is written beyond what
    // was read, a shrinking one is read beyond what is written.
    const int room = old_size > new_size ? old_size : new_size;
    auto* bf = static_cast<char*>(d_malloc(room));
    int32_t word = new_version;
    bool ok = bf && mem_fwrite(&word, 4, 1, h) == 1;
    const int64_t total = stream_size(in);
    // Only whole records are taken. With 200-byte records, a file of 650 bytes gives those at 4,
    // 204 and 404; the 46 bytes from 604 on are dropped, since 604 + 200 is above 650.
    for (int64_t pos = 4; ok && pos + old_size <= total; pos += old_size) {
        memset(bf, 0, room);
        if (get_at(in, pos, bf, old_size) != static_cast<size_t>(old_size)) {
            ok = false;
            break;
        }
        ok = mem_fwrite(bf, new_size, 1, h) == 1;
    }
    d_free(bf);
    my_fclose(&in);
    if (!ok || !out.commit()) {
        emsg("Could not convert %s to %d-byte records\n", path, new_size);
        return 0;
    }
    dmsg("resize ok\n");
    return 1;
}

// ---- The member cache ----

int member_cache_get(int gid) {
    // Makes gid the loaded group. Asking again for the same group costs nothing and does not look
    // at the file, so changes made there by others show only after member_cache_free or a switch
    // of groups. The result is 1 even if the file could not be opened or read; callers that write
    // test M.file, the others simply find no record.
    if (gid == M.gid) return 1;
    member_cache_free();
    M.gid = gid;
    M.size = 0;
    cache_room(1);
    const char* path = file_members(gid);
    M.file = member_open(path, "rb+");
    if (!M.file) {
        dmsg("did not find members file (%d)\n", gid);
        return 1;
    }
    const int64_t fsize = stream_size(M.file);
    // The version word does not disturb the division, as it is much smaller than a record: 4 + 3 *
    // MEMBER_SIZE bytes give 3.
    const int want = static_cast<int>(fsize / MEMBER_SIZE);
    if (want == 0) {
        dmsg("no members in members file (%d)\n", gid);
        return 1;
    }
    if (!cache_room(want)) return 1;
    unsigned char bf[MEMBER_SIZE];
    int got = 0;
    for (; got < want; got++) {
        if (get_at(M.file, 4 + static_cast<int64_t>(got) * MEMBER_SIZE, bf, MEMBER_SIZE) != MEMBER_SIZE) break;
        member_unpack(bf, &M.cache[got]);
    }
    if (got < want)
        emsg("Failed to read entire member file (%d,%d/%d,%d,%d)\n", gid, got, want, static_cast<int>(fsize),
             MEMBER_SIZE);
    // Counts the records really read, so the searches do not run into unfilled entries.
    M.size = got;
    return 1;
}

// Searches the loaded group only; member_find loads the right one first. Deleted records are
// passed over, so a user who left and comes back gets a new record appended and the old one stays
// where it is.
member* member_cache_find(int hid, int uid) {
    for (int i = 0; i < M.size; i++)
        if (M.cache[i].hid == hid && M.cache[i].uid == uid && !M.cache[i].deleted) return &M.cache[i];
    return nullptr;
}

// The pointer leads into the cache. It holds until another group is loaded, the cache is freed or
// member_add has to enlarge the array; use member_find_copy to keep a record longer.
member* member_find(int gid, int hid, int uid) {
    member_cache_get(gid);
    return member_cache_find(hid, uid);
}

// Null on either side gives null, so the result of a search can be passed in directly and the test
// made on the copy.
member* member_copy(member* to, const member* from) {
    if (!from || !to) return nullptr;
    memcpy(to, from, sizeof *to);
    return to;
}

member* member_find_copy(int gid, int hid, int uid, member* bf) { return member_copy(bf, member_find(gid, hid, uid)); }

// Several records may share an address. The first one with sendmail set wins; if there is none,
// the last match is returned. With sendmail at 0, 1, 0 that is the second record, with 0, 0, 0 the
// third.
member* member_find_email(int gid, const char* address) {
    member_cache_get(gid);
    member* last = nullptr;
    for (int i = 0; address && i < M.size; i++) {
        if (stricmp(M.cache[i].email, address)) continue;
        if (M.cache[i].sendmail) return &M.cache[i];
        last = &M.cache[i];
    }
    return last;
}

// Looks up the address that stands between angle brackets after lib_fix_email. A missing closing
// bracket is tolerated, the address then ends at the first blank or at the end of the text;
// without an opening bracket or with nothing inside the result is null.
member* member_find_email_fix(int gid, const char* text) {
    char bf[5000];
    ncpy(bf, lib_fix_email(text ? text : ""), 4999);
    char* open = strchr(bf, '<');
    if (!open) return nullptr;
    char* close = strchr(open + 1, '>');
    if (close) *close = 0;
    char* addr = open + 1;
    addr[strcspn(addr, " \t")] = 0;
    if (!*addr) return nullptr;
    return member_find_email(gid, addr);
}

// Changes the user's record in place or appends a new one. Returns 1 when a record was written; 0
// stands for a failure as well as for a record that is unchanged. With touch, used for marks,
// last_active is renewed and a new record becomes temporary; without it, the stored read marks are
// kept.
int member_add(int gid, const member* m, int touch) {
    member rec;
    // Copied before the group is loaded, since m may point into the cache that member_cache_get is
    // about to free.
    memcpy(&rec, m, sizeof rec);
    member_cache_get(gid);
    member* found = member_cache_find(rec.hid, rec.uid);
    const char* path = file_members(gid);
    if (!M.file) {
        emsg("Can't add member - failed to open or create member file (%d)\n", gid);
        return 0;
    }
    if (found) {
        if (touch) rec.last_active = static_cast<int32_t>(time_now());
        else {
            // A change of membership brings a record whose read marks may be blank or out of date,
            // so read_top and read_map are taken together from the stored one. The map has no
            // meaning without its top.
            rec.read_top = found->read_top;
            memcpy(rec.read_map, found->read_map, sizeof rec.read_map);
        }
        if (!memcmp(&rec, found, sizeof rec)) {
            dmsg("not changed - not saving\n");
            return 0;
        }
        // The position in the array gives the position in the file.
        const int i = static_cast<int>(found - M.cache);
        // The file keeps its old record; the cache must say what the file says.
        if (!write_record(M.file, i, &rec)) {
            dmsg("Cannot write to members file %s\n", path);
            emsg("Could not write member (%d,%d) of group %d: %s\n", rec.hid, rec.uid, gid, sys_err());
            return 0;
        }
        memcpy(found, &rec, sizeof rec);
        return 1;
    }
    if (touch) {
        rec.temp = 1;
        rec.last_active = static_cast<int32_t>(time_now());
    }
    // Room is made before the file is touched. If memory runs out, file and cache still agree.
    if (!cache_room(M.size + 1)) return 0;
    // Appended at the record boundary, so a torn tail from an earlier failure is overwritten.
    const int i = M.size;
    if (!write_record(M.file, i, &rec) || my_fsync(M.file) != 0) {
        imsg("Could not write to %s %s\n", path, sys_err());
        // Cuts off whatever part of the new record reached the file, so that it again ends after
        // the M.size records the cache knows.
        if (my_ftruncate(M.file, 4 + static_cast<int64_t>(i) * MEMBER_SIZE) != 0)
            emsg("Could not cut %s back (%s)\n", path, sys_err());
        return 0;
    }
    memcpy(&M.cache[i], &rec, sizeof rec);
    M.size++;
    return 1;
}

// Writes back the whole loaded group, for changes made directly through pointers into the cache.
// It stops at the first record that fails, and the records before it are then already written.
int member_cache_save() {
    if (!M.file) return 0;
    int written = 0;
    for (; written < M.size; written++)
        if (!write_record(M.file, written, &M.cache[written])) break;
    if (written < M.size) emsg("failed to write to members file %d/%d %s\n", written, M.size, sys_err());
    // Ids of -1 make the next member_set_cur search again, because the saved records may differ
    // from the copy in M.cur.
    M.cur.hid = -1;
    M.cur.uid = -1;
    return written == M.size ? 1 : 0;
}

// Also run by member_cache_get on a change of group. Setting gid to 0 is what makes the next
// request read the file again.
void member_cache_free() {
    d_free(M.cache);
    M.cache = nullptr;
    M.size = M.alloc = 0;
    if (M.file) my_fclose(&M.file);
    M.gid = 0;
    M.next_i = 0;
    cur_invalidate();
}

// Starts a walk over the group's records, to be followed by member_next_get or member_next until
// they give null or 0.
int member_start(int gid) {
    member_cache_get(gid);
    M.next_i = 0;
    return 1;
}

// Hands out records in file order, deleted and banned ones included, so the caller has to test
// those flags.
member* member_next_get() { return M.next_i < M.size ? &M.cache[M.next_i++] : nullptr; }

int member_next(member* bf) { return member_copy(bf, member_next_get()) ? 1 : 0; }

int member_end() { return 1; }

// ---- Rights ----

int member_can_read2(const gdat* g, int hid, int uid) {
    // The order of the tests decides. Root comes first, then the ugroup, which shuts out
    // non-members whatever their record says, then the ban. After that a record that counts opens
    // the group, as does belonging to its ugroup; everybody else gets in unless the group is
    // private. A temporary reader of a private group without a ugroup thus reaches the last line
    // and gets 0.
    if (!g) return 0;
    if (is_root(hid, uid)) return 1;
    if (has_ugroup(g) && !ugroup_is_member(g->ugroup, hid, uid, 1)) return 0;
    const member* m = member_find(g->gid, hid, uid);
    if (m && m->banned) return 0;
    if (record_counts(g, m)) return 1;
    if (has_ugroup(g)) return 1;
    return !gdat_flag(g, GF_PRIVATE);
}

int member_can_read(int gid, int hid, int uid) { return member_can_read2(local_group(gid), hid, uid); }

int member2_can_post(int gid, const member* m) {
    // Where a record counts, its can_post overrides the group's default in both directions: 0 bars
    // its holder even in a group with GF_DEFAULTPOST. The default is for users without such a
    // record, and in a private group without a ugroup these may not post. A group with a ugroup
    // needs a record, as the ids to check come from it.
    if (m && m->banned) return 0;
    const gdat* g = local_group(gid);
    if (!g) return 0;
    if (has_ugroup(g) && (!m || !ugroup_is_member(g->ugroup, m->hid, m->uid, 1))) return 0;
    if (record_counts(g, m)) return m->can_post;
    if (gdat_flag(g, GF_PRIVATE) && !has_ugroup(g)) return 0;
    return gdat_flag(g, GF_DEFAULTPOST);
}

int member_can_post(int gid, int hid, int uid) {
    // Tested ahead of root, so a local user barred from posting stays barred even as an
    // administrator.
    if (is_local_user(hid) && user_prevent_posting2(hid, uid)) return 0;
    if (is_root(hid, uid)) return 1;
    return member2_can_post(gid, member_find(gid, hid, uid));
}

int member_email_can_post(int gid, const char* text) {
    const member* m = member_find_email_fix(gid, text);
    if (!m) return 0;
    const int r = member2_can_post(gid, m);
    dmsg("member_email_can_post(%d,%s)= [%d]\n", gid, text ? text : "", r);
    return r;
}

int member2_can_moderate(int, const member* m) { return m && !m->banned && (m->can_mod || m->moderator); }

// A server-wide right to delete articles is enough here without a look at the record; otherwise
// can_mod or moderator decides, and a ban cancels both.
int member_can_moderate(int gid, int hid, int uid) {
    if (is_root(hid, uid)) return 1;
    if (is_local_user(hid) && user_can_delete_articles2(hid, uid)) return 1;
    if (!local_group(gid)) return 0;
    return member2_can_moderate(gid, member_find(gid, hid, uid));
}

int member_can_del_item(int gid, int num, int hid, int uid, int count) {
    if (is_root(hid, uid)) return 1;
    const member* m = local_group(gid) ? member_find(gid, hid, uid) : nullptr;
    // The ban comes before authorship and the server-wide right, so a banned user cannot delete
    // even his own articles. Only root is let through earlier.
    if (m && m->banned) return 0;
    if (m && (m->can_mod || m->moderator)) return 1;
    int from_hid = 0, from_uid = 0;
    // An article without a known author has no positive from_uid and belongs to nobody.
    if (item_get_from(gid, num, &from_hid, &from_uid) && from_uid > 0 && from_hid == hid && from_uid == uid) return 1;
    if (is_local_user(hid) && user_can_delete_articles2(hid, uid) && user_can_del_articles(hid, uid, count ? 1 : 0) > 0)
        return 1;
    return 0;
}

namespace {
// Adding members and changing the group: administrator, then the server-wide
// permission, then the record's own switch.
int record_right(int gid, int hid, int uid, int (*everywhere)(int, int), char member::*which) {
    // The two callers differ only in the server-wide function and the field they pass. A remote
    // user is not asked about the server-wide right, since the user functions know local users.
    if (is_root(hid, uid)) return 1;
    if (is_local_user(hid) && everywhere(hid, uid)) return 1;
    if (!local_group(gid)) return 0;
    const member* m = member_find(gid, hid, uid);
    if (!m || m->banned) return 0;
    return m->*which ? 1 : 0;
}

// A switch of the record; 0 without one, and with unbanned set 0 for a banned user.
int record_switch(int gid, int hid, int uid, char member::*which, bool unbanned) {
    // Root gets no special treatment here: these are settings of a user, not rights.
    if (!local_group(gid)) return 0;
    const member* m = member_find(gid, hid, uid);
    if (!m || (unbanned && m->banned)) return 0;
    return m->*which ? 1 : 0;
}
} // namespace

int member_can_add(int gid, int hid, int uid) {
    return record_right(gid, hid, uid, user_can_modify_every_group_users2, &member::can_add);
}

int member_can_mod(int gid, int hid, int uid) {
    return record_right(gid, hid, uid, user_can_modify_every_group2, &member::can_mod);
}

int member_is_banned(int gid, int hid, int uid) {
    if (is_root(hid, uid)) return 0;
    // Passing true for unbanned would turn the answer for a banned user into 0, so the ban itself
    // has to be asked for with false.
    return record_switch(gid, hid, uid, &member::banned, false);
}

int member_get_min_rating(int gid, int hid, int uid) {
    const member* m = local_group(gid) ? member_find(gid, hid, uid) : nullptr;
    return m ? m->min_rating : 0;
}

int member_is_auto_open(int gid, int hid, int uid) { return record_switch(gid, hid, uid, &member::auto_open, false); }
int member_issub(int gid, int hid, int uid) { return record_switch(gid, hid, uid, &member::subscribed, true); }
int member_sendmail(int gid, int hid, int uid) { return record_switch(gid, hid, uid, &member::sendmail, true); }
int member_send_im(int gid, int hid, int uid) { return record_switch(gid, hid, uid, &member::send_im, true); }
int member_auto_open(int gid, int hid, int uid) { return record_switch(gid, hid, uid, &member::auto_open, true); }

int member_set_min_rating(int gid, int hid, int uid, int rating) {
    tmsg("set min_rating (%d,%d,%d,%d)\n", gid, hid, uid, rating);
    member rec;
    if (!member_copy(&rec, member_find_or_create_temp(gid, hid, uid))) return 0;
    // One signed byte is stored: -1 becomes 255 and reads back as -1, while 200 reads back as -56.
    rec.min_rating = static_cast<signed char>(rating & 0xff);
    return member_add(gid, &rec, 0);
}

void member_set_defaults(member*) {}

// ---- Writing memberships ----

namespace {
// The record to change: a copy of the user's, or a new subscribed one.
void start_from(int gid, int hid, int uid, member* rec) {
    // The whole record is cleared, not just the fields set later, because member_add compares and
    // stores it byte by byte.
    if (!member_find_copy(gid, hid, uid, rec)) {
        memset(rec, 0, sizeof *rec);
        rec->subscribed = 1;
    }
    rec->hid = hid;
    rec->uid = uid;
}
} // namespace

int member_local(int gid, int hid, int uid, const char* display, const char* email, int sendmail, int send_im,
                 int auto_open, int delete_it, int can_post, int can_add, int can_mod, int banned, int moderator) {
    member rec;
    start_from(gid, hid, uid, &rec);
    set_text(rec.display, display, 59);
    set_text(rec.email, email, 99);
    rec.sendmail = static_cast<char>(sendmail);
    rec.send_im = static_cast<char>(send_im);
    rec.auto_open = static_cast<char>(auto_open);
    rec.deleted = static_cast<char>(delete_it);
    rec.can_post = static_cast<char>(can_post);
    rec.can_add = static_cast<char>(can_add);
    rec.can_mod = static_cast<char>(can_mod);
    rec.banned = static_cast<char>(banned);
    rec.moderator = static_cast<char>(moderator);
    // With added set the record counts as a membership even if it began as a temporary one, which
    // opens a private group to its holder.
    rec.added = 1;
    cur_invalidate();
    return member_add(gid, &rec, 0);
}

// Bans a user whether or not he has a record; without one, a new record is made just to carry the
// ban. The other switches of an existing record are kept.
int member_local_ban(int gid, int hid, int uid, const char* display) {
    member rec;
    start_from(gid, hid, uid, &rec);
    set_text(rec.display, display, 59);
    rec.deleted = 0;
    rec.banned = 1;
    rec.added = 1;
    cur_invalidate();
    return member_add(gid, &rec, 0);
}

namespace {
// The default membership; 1 when a record was written.
int local_default(int gid, int hid, int uid, const char* display, const char* email, int sendmail, int send_im,
                  int auto_open, int delete_it, int force) {
    imsg("member_local_default(%d,%d,%d,%s,%s,%d,%d,%d)\n", gid, hid, uid, display ? display : "",
         email ? email : "", sendmail, delete_it, force);
    cur_invalidate();
    const gdat* g = local_group(gid);
    if (!g) {
        imsg("No default membership of (%d,%d): no group %d\n", hid, uid, gid);
        return 0;
    }
    const member* old = member_find(gid, hid, uid);
    // Giving up needs no right, but there must be something to give up;
    // anything else is written only for a user who may read the group.
    if (delete_it ? !old : !member_can_read2(g, hid, uid)) {
        imsg("No default membership of (%d,%d) in group %d: %s\n", hid, uid, gid,
             delete_it ? "no record" : "may not read");
        return 0;
    }
    // Searched again after the test of the right, as a pointer into the cache should not be relied
    // on across other lookups.
    old = member_find(gid, hid, uid);
    const bool default_post = g && gdat_flag(g, GF_DEFAULTPOST);
    member rec;
    memset(&rec, 0, sizeof rec);
    rec.hid = hid;
    rec.uid = uid;
    rec.deleted = static_cast<char>(delete_it);
    rec.subscribed = 1;
    rec.sendmail = static_cast<char>(sendmail);
    rec.send_im = static_cast<char>(send_im);
    rec.auto_open = static_cast<char>(auto_open);
    // A new member posts as the group's default says. Someone with a record keeps the rights and
    // the ban in it, so joining again neither raises nor lowers them. As temp is left at 0,
    // joining also turns a temporary record into a real one.
    rec.can_post = default_post ? 1 : 0;
    if (old) {
        rec.can_post = old->can_post;
        rec.can_add = old->can_add;
        rec.can_mod = old->can_mod;
        rec.moderator = old->moderator;
        rec.banned = old->banned;
        rec.subscribed = old->subscribed;
    }
    // A restricted user who leaves keeps the restriction; only the subscription ends.
    if (!force && delete_it && old && (old->banned || (!old->can_post && default_post))) {
        // Were a banned user's record deleted, member_cache_find would pass over it, and joining
        // again would start with a clean record. Kept with subscribed at 0, it still holds the
        // ban. The same goes for can_post at 0 in a group where posting is the default.
        rec.deleted = 0;
        rec.subscribed = 0;
    }
    set_text(rec.display, display, 59);
    set_text(rec.email, email, 99);
    return member_add(gid, &rec, 0);
}
} // namespace

void member_local_default(int gid, int hid, int uid, const char* display, const char* email, int sendmail,
                          int send_im, int auto_open, int delete_it, int force) {
    local_default(gid, hid, uid, display, email, sendmail, send_im, auto_open, delete_it, force);
}

// The host that holds the group does the writing. The force flag is not sent to a remote host,
// which applies the request with 0.
void member_do_default(int ghid, int gid, int hid, int uid, const char* display, const char* email, int sendmail,
                       int send_im, int auto_open, int delete_it, int force) {
    if (ghid == host_id())
        member_local_default(gid, hid, uid, display, email, sendmail, send_im, auto_open, delete_it, force);
    else member_remote_default(ghid, gid, hid, uid, display, email, sendmail, send_im, auto_open, delete_it);
}

int member_remote_default(int ghid, int gid, int hid, int uid, const char* display, const char* email, int sendmail,
                          int send_im, int auto_open, int delete_it) {
    imsg("member_remote_default(%d,%d,%d,%d,%s,%s,%d,%d)\n", ghid, gid, hid, uid, display ? display : "",
         email ? email : "", sendmail, delete_it);
    // The message carries only the uid, and the receiving host takes the user's host from the
    // sender. A remote user's request sent from here would be booked to the wrong host.
    if (hid != host_id()) {
        emsg("member_remote_default() should be for a local user\n");
        return 0;
    }
    do_member_remote_default(ghid, gid, uid, display, email, sendmail, send_im, auto_open, delete_it);
    return 1;
}

void do_member_remote_default(int ghid, int gid, int uid, const char* display, const char* email, int sendmail,
                              int send_im, int auto_open, int delete_it) {
    char d[5000], e[5000];
    // Encoded so that an ampersand or equals sign in a name or address does not break up the form
    // text.
    ncpy(d, lib_encode(display ? display : ""), 4999);
    ncpy(e, lib_encode(email ? email : ""), 4999);
    const char* text = stringf("uid=%d&gid=%d&display=%s&email=%s&sendmail=%d&send_im=%d&auto_open=%d&delete_it=%d",
                               uid, gid, d, e, sendmail, send_im, auto_open, delete_it);
    hosts_must_tell(ghid, "remote_member_default2", text, 1);
}

void cmd_remote_member_default(int direct) {
    // The user's host is the caller that the host check verified, whatever
    // else the form says.
    const int hid = form_find_int("host_id");
    const int gid = form_find_int("gid");
    const int uid = form_find_int("uid");
    const char* display = form_find("display");
    const char* email = form_find("email");
    imsg("cmd_remote_member_default(%d,%d,%d,%d,%d,%s,%s)\n", gid, hid, uid, form_find_int("sendmail"),
         form_find_int("delete_it"), display, email);
    // Another host may change records of its own users only; a request that claims this host's id
    // changes nothing.
    if (uid > 0 && hid != host_id())
        member_local_default(gid, hid, uid, display, email, form_find_int("sendmail"), form_find_int("send_im"),
                             form_find_int("auto_open"), form_find_int("delete_it"), 0);
    // Confirms that the request arrived, not that a record was written. A direct call is answered
    // at once, otherwise the confirmation goes back through the queue.
    if (direct) hprint("1 OK\r\n");
    else hosts_must_tell(hid, "remote_member_default_ok", stringf("gid=%d&uid=%d", gid, uid), 1);
}

void cmd_remote_member_default_ok() {
    imsg("cmd_remote_member_default_ok(%d,%d)\n", form_find_int("gid"), form_find_int("uid"));
}

// ---- Marks ----

int member_set_cur(int gid, int hid, int uid) {
    // Lets a list that asks about the same user for article after article search the members once.
    // Returns 1 when the user has a record, which is then in M.cur.
    if (uid == 0) return 0;
    if (gid == M.cur_gid && hid == M.cur.hid && uid == M.cur.uid) return M.cur_ok;
    const member* m = member_find(gid, hid, uid);
    // Set after member_find, because loading another group runs cur_invalidate and would wipe it
    // out.
    M.cur_gid = gid;
    if (m) {
        memcpy(&M.cur, m, sizeof M.cur);
        M.cur_ok = 1;
        return 1;
    }
    // The ids are remembered for a user without a record too, so the next question is answered
    // with 0 without a search.
    M.cur_ok = 0;
    M.cur.hid = hid;
    M.cur.uid = uid;
    return 0;
}

const member* member_cur() { return M.cur_ok ? &M.cur : nullptr; }

int member_struct_set_read_generic(member*, int pos, int value, int32_t* top, unsigned char* map) {
    // The map is a window of MEMBER_MAP_BYTES * 8 positions ending at top: position pos is bit d =
    // top - pos, kept in byte d / 8 as bit d % 8. A position above top moves the window up, one
    // below the window cannot be marked and gives 0. Near the largest int, rounding up to the next
    // top would overflow.
    if (pos > INT32_MAX - 7) return 0; // no top above it
    if (pos > *top) {
        // Top is rounded up to a multiple of 8, so the window moves by whole bytes. With top 16
        // and pos 21 the new top is 24 and the shift one byte; 21 is then bit 3 of byte 0, and 13,
        // which was bit 3 of byte 0, is bit 3 of byte 1.
        const int32_t new_top = (pos + 7) / 8 * 8;
        int64_t shift = (static_cast<int64_t>(new_top) - *top) / 8;
        // After a jump beyond the whole window no old mark survives. The limit keeps both loops
        // inside the map, and the second one clears it.
        if (shift > MEMBER_MAP_BYTES) shift = MEMBER_MAP_BYTES;
        const int s = static_cast<int>(shift);
        // Runs from the far end down, as going up would overwrite bytes before they were moved.
        for (int i = MEMBER_MAP_BYTES - 1; i >= s; i--) map[i] = map[i - s];
        for (int i = s - 1; i >= 0; i--) map[i] = 0;
        *top = new_top;
    }
    const int64_t d = static_cast<int64_t>(*top) - pos;
    if (d < 0 || d / 8 > MEMBER_MAP_BYTES - 1) return 0;
    const unsigned char bit = static_cast<unsigned char>(1 << (d % 8));
    if (value) map[d / 8] |= bit;
    else map[d / 8] &= static_cast<unsigned char>(~bit);
    return 1;
}

int member_struct_get_generic(int pos, int32_t top, const unsigned char* map) {
    const int64_t d = static_cast<int64_t>(top) - pos;
    // Outside the window nothing is known and the answer is 0; member_get_read treats positions
    // below it on its own.
    if (d < 0 || d >= MEMBER_MAP_BYTES * 8) return 0;
    return (map[d / 8] >> (d % 8)) & 1;
}

int member_struct_set_read(member* m, int pos, int value) {
    return member_struct_set_read_generic(m, pos, value, &m->read_top, m->read_map);
}
int member_struct_set_watching(member* m, int pos, int value) {
    return member_struct_set_read_generic(m, pos, value, &m->watch_top, m->watch_map);
}
int member_struct_set_ignoring(member* m, int pos, int value) {
    return member_struct_set_read_generic(m, pos, value, &m->ignore_top, m->ignore_map);
}
int member_struct_get_ignoring(const member* m, int thread) {
    return member_struct_get_generic(thread, m->ignore_top, m->ignore_map);
}

int member_struct_set_rating(member* m, int num, int rating) {
    // A rating from 0 to 7 takes three neighbouring positions, highest bit first. Rating 5 for
    // article 10 sets position 30 to 1, 31 to 0 and 32 to 1. One map therefore reaches back over a
    // third as many articles as a read map of the same size.
    const int r = rating % 8;
    const int64_t p = static_cast<int64_t>(num) * 3;
    if (p < 0 || p + 2 > INT32_MAX) return 0;
    const int base = static_cast<int>(p);
    int ok = member_struct_set_read_generic(m, base, r / 4, &m->rated_top, m->rated_map);
    ok &= member_struct_set_read_generic(m, base + 1, (r % 4) / 2, &m->rated_top, m->rated_map);
    ok &= member_struct_set_read_generic(m, base + 2, r % 2, &m->rated_top, m->rated_map);
    // If one of the three bits could not be set the result is 0, and member_set_rating then drops
    // its copy without storing the half-set rating.
    return ok;
}

namespace {
// The user's record to mark, made as a temporary one when missing; only for
// a user who may read the group.
bool record_to_mark(int gid, int hid, int uid, member* rec) {
    if (uid <= 0) return false;
    if (member_find_copy(gid, hid, uid, rec)) return true;
    // Writes an ordinary record, and only after checking that the user may read the group. The
    // steps below turn it into a temporary one.
    if (!local_default(gid, hid, uid, "", "", 0, 0, 0, 0, 0)) return false;
    if (!member_find_copy(gid, hid, uid, rec)) return false;
    // Has to be set here: the record exists by now, and member_add sets temp itself only when it
    // appends.
    rec->temp = 1;
    member_add(gid, rec, 1);
    return member_find_copy(gid, hid, uid, rec) != nullptr;
}

int store_mark(int gid, const member* rec) {
    memcpy(&M.cur, rec, sizeof M.cur);
    M.cur_gid = gid;
    M.cur_ok = 1;
    member_add(gid, rec, 1);
    // Reads back what the cache really holds. If the write failed, that is the old record, and the
    // lists go on showing what the file says.
    const member* stored = member_find(gid, rec->hid, rec->uid);
    if (stored) memcpy(&M.cur, stored, sizeof M.cur);
    return 1;
}
} // namespace

int member_set_read2(int gid, int hid, int uid, int num, int value, int all) {
    member rec;
    // Keeps the rounding of num below from overflowing.
    if (all && (num < 0 || num > INT32_MAX - 7)) return 0;
    if (!record_to_mark(gid, hid, uid, &rec)) return 0;
    if (all) {
        rec.read_older = value ? 1 : 0;
        rec.read_top = (num + 7) / 8 * 8;
        memset(rec.read_map, value ? 0xff : 0x00, sizeof rec.read_map);
        // Articles above num but within the rounded top stay unread. For num 21 the top is 24, so
        // bits 0 to 2 (24, 23 and 22) are cleared and byte 0 becomes 0xf8. There are at most 7 of
        // them, which is why byte 0 is enough.
        const int above = rec.read_top - num;
        for (int b = 0; b < above; b++) rec.read_map[0] &= static_cast<unsigned char>(~(1 << b));
    } else if (!member_struct_set_read(&rec, num, value)) return 0;
    return store_mark(gid, &rec);
}

int member_set_read(int gid, int hid, int uid, int num, int value) {
    return member_set_read2(gid, hid, uid, num, value, 0);
}

int member_set_read_all(int gid, int hid, int uid, int num, int value) {
    return member_set_read2(gid, hid, uid, num, value, 1);
}

int member_get_read(int gid, int hid, int uid, int num) {
    if (!member_set_cur(gid, hid, uid)) return 0;
    // Articles above the top are unread, those inside the window have their own bit, and older
    // ones share read_older, which is set when a whole group is marked.
    const int64_t d = static_cast<int64_t>(M.cur.read_top) - num;
    if (d < 0) return 0;
    if (d < MEMBER_MAP_BYTES * 8) return member_struct_get_generic(num, M.cur.read_top, M.cur.read_map);
    return M.cur.read_older ? 1 : 0;
}

member* member_find_or_create_temp(int gid, int hid, int uid) {
    if (member* m = member_find(gid, hid, uid)) return m;
    const gdat* g = local_group(gid);
    if (!g) return nullptr;
    // Marking everything up to the newest article as unread serves to create the record. It fails
    // for a user who may not read the group, and the search below then gives null.
    member_set_read2(gid, hid, uid, g->max, 0, 1);
    return member_find(gid, hid, uid);
}

int member_set_rating(int gid, int hid, int uid, int num, int rating) {
    member rec;
    if (!record_to_mark(gid, hid, uid, &rec)) return 0;
    if (!member_struct_set_rating(&rec, num, rating)) return 0;
    return store_mark(gid, &rec);
}

int member_get_rating_bit(int gid, int hid, int uid, int pos) {
    if (!member_set_cur(gid, hid, uid)) return 0;
    return member_struct_get_generic(pos, M.cur.rated_top, M.cur.rated_map);
}

int member_get_rating(int gid, int hid, int uid, int num) {
    // The limit keeps the last of the three positions, num * 3 + 2, within an int.
    if (num < 0 || num > (INT32_MAX - 2) / 3) return 0;
    const int p = num * 3;
    return 4 * member_get_rating_bit(gid, hid, uid, p) + 2 * member_get_rating_bit(gid, hid, uid, p + 1) +
           member_get_rating_bit(gid, hid, uid, p + 2);
}

// Threads use the same sliding window as articles, with the thread id as position; which is 0 for
// watching and 1 for ignoring. A thread too far below the newest one marked cannot be set.
int member_set_generic(int gid, int hid, int uid, int thread, int value, int which) {
    if (which != 0 && which != 1) return 0;
    member rec;
    if (!record_to_mark(gid, hid, uid, &rec)) return 0;
    const int ok = which == 0 ? member_struct_set_watching(&rec, thread, value)
                              : member_struct_set_ignoring(&rec, thread, value);
    if (!ok) return 0;
    return store_mark(gid, &rec);
}

int member_set_watching(int gid, int hid, int uid, int thread, int value) {
    return member_set_generic(gid, hid, uid, thread, value, 0);
}

int member_set_ignoring(int gid, int hid, int uid, int thread, int value) {
    return member_set_generic(gid, hid, uid, thread, value, 1);
}

int member_get_generic(int gid, int hid, int uid, int thread, int which) {
    if (which != 0 && which != 1) return 0;
    if (!member_set_cur(gid, hid, uid)) return 0;
    return which == 0 ? member_struct_get_generic(thread, M.cur.watch_top, M.cur.watch_map)
                      : member_struct_get_generic(thread, M.cur.ignore_top, M.cur.ignore_map);
}

int member_get_watching(int gid, int hid, int uid, int thread) { return member_get_generic(gid, hid, uid, thread, 0); }

int member_get_ignoring(int gid, int hid, int uid, int thread) { return member_get_generic(gid, hid, uid, thread, 1); }

int member_set_watch_thread(int gid, int hid, int uid, const idx* r, int value) {
    // The mark belongs to the thread, so marking one article covers the others with the same
    // thread id.
    return r ? member_set_watching(gid, hid, uid, item_thread_id(r), value) : 0;
}

int member_get_watch_thread(int gid, int hid, int uid, const idx* r) {
    return r ? member_get_watching(gid, hid, uid, item_thread_id(r)) : 0;
}

// ---- Upkeep and joining ----

void groups_join_list(const uinfo* u, const char* text) {
    if (!u) return;
    tmsg("groups_join_list(%s)", text ? text : "");
    char bf[5000];
    ncpy(bf, text ? text : "", 4999);
    const int hid = host_id(), uid = uinfo_uid(u);
    char display[5000], email[5000];
    ncpy(display, uinfo_display(u), 4999);
    ncpy(email, uinfo_email(u), 4999);
    int taken = 0;
    char* save = nullptr;
    for (char* item = strtok_r(bf, ",", &save); item && taken < 1000; item = strtok_r(nullptr, ",", &save)) {
        const char* dash = strchr(item, '-');
        // The group number follows the first dash, if there is one: both "3-12" and "12" mean
        // group 12. Entries without a positive number are skipped and do not count towards the
        // limit of 1000.
        const int gid = atoi(dash ? dash + 1 : item);
        if (gid <= 0) continue;
        taken++;
        tmsg("doing group [%d]", gid);
        // Read before the membership is written, since member_local_default replaces these
        // switches with what it is given; a member who joins again keeps his settings. A user
        // without a record starts with 0 for the three.
        const int sendmail = member_sendmail(gid, hid, uid), send_im = member_send_im(gid, hid, uid);
        const int auto_open = member_auto_open(gid, hid, uid);
        // A join list may name any group; the user joins only those he may read.
        if (!member_can_read(gid, hid, uid)) {
            imsg("groups_join_list: user %d may not read group %d\n", uid, gid);
            continue;
        }
        member_local_default(gid, hid, uid, display, email, sendmail, send_im, auto_open, 0, 1);
        sub_do(hid, uid, host_id(), gid, sendmail, send_im, auto_open, 0, -1);
    }
}

