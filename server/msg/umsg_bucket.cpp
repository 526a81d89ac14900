// Bucket files and record lines of the message store.
#include "umsg.h"

#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "timer.h"
#include "mfile.h"
#include "safe.h"
#include "user_prefs.h"
#include "zmalloc.h"
#include "chan.h"
#include "cmd.h"
#include "tcplib.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

char empty_text[1] = {0};


std::string encode_buf;
umsg static_rec;
std::vector<char> static_line;
std::vector<char> static_line2;

int now() { return static_cast<int>(time_now()); }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void put_text(std::string& out, const char* text) {
    if (!text) text = "";
    size_t n = strlen(text);
    std::vector<char> esc(2 * n + 2);
    lib_line_encode(text, static_cast<int>(n), esc.data(), static_cast<int>(esc.size()));
    out += esc.data();
}

void put_int(std::string& out, int v) { out += std::to_string(v); }

const char* next_field() { return strtok_alt2(nullptr, '|'); }

// Field readers: false when the field is missing.
bool get_int(int* v) {
    const char* t = next_field();
    if (!t) return false;
    *v = atoi(t);
    return true;
}

bool get_byte(signed char* v) {
    int n;
    if (!get_int(&n)) return false;
    *v = static_cast<signed char>(n);
    return true;
}

bool get_text(char** v) {
    char* t = strtok_alt2(nullptr, '|');
    if (!t) return false;
    lib_line_decode(t, static_cast<int>(strlen(t)));
    *v = t;
    return true;
}

// Fills the fields of m from the split line; false when it does not decode or fails the filter.
bool decode_fields(umsg* m, char* copy, int want, int greater, const int* list, int list_len) {
    auto pass = [&]() {
        if (want > 0 && (greater ? m->mid < want : m->mid != want)) return false;
        if (list_len > 0) {
            if (m->mid == 0) return false;
            for (int i = 0; i < list_len; i++)
                if (list[i] == m->mid) return true;
            return false;
        }
        return true;
    };
    const char* first = strtok_alt2(copy, '|');
    if (!first) return false;
    int v = m->version = atoi(first);
    if (v < 1 || v > UMSG_VERSION) return false;
    if (v >= 7 && (!get_int(&m->mid) || !pass())) return false;
    if (v >= 4 && !get_int(&m->folder_id)) return false;
    if (v >= 21 && !get_int(&m->folder_num)) return false;
    if (v >= 5 && !get_int(&m->status_time)) return false;
    if (!get_int(&m->to_uid) || !get_int(&m->from_hid) || !get_int(&m->from_uid) || !get_text(&m->from_display))
        return false;
    if (v <= 6 && (!get_int(&m->mid) || !pass())) return false;
    if (v >= 17 && !get_text(&m->from_username)) return false;
    if (v >= 6 && (!get_text(&m->real_to_hid) || !get_text(&m->real_to_uid) || !get_text(&m->real_to_group)))
        return false;
    if (v >= 20 && !get_text(&m->subject)) return false;
    if (v >= 3 && !get_text(&m->to_display)) return false;
    if (v >= 9 && !get_int(&m->priority)) return false;
    if (v >= 18 && !get_int(&m->to_filter)) return false;
    if (!get_int(&m->is_read)) return false;
    if (v >= 3 && !get_int(&m->is_replied)) return false;
    if (!get_int(&m->send_time)) return false;
    if (v >= 14 && !get_int(&m->reminder_time)) return false;
    if (v >= 12 && !get_int(&m->repeat_in)) return false;
    if (v >= 13 && (!get_byte(&m->reminder_flag) || !get_byte(&m->is_sent_reminder))) return false;
    if (v >= 16 && !get_byte(&m->is_reminder_created)) return false;
    if (v >= 19 && !get_int(&m->option_value)) return false;
    if (v >= 17 && !get_byte(&m->is_encrypted)) return false;
    if (!get_int(&m->bid)) return false;
    if (v >= 11 && !get_int(&m->flags)) return false;
    if (v >= 22 && !get_byte(&m->msg_mode)) return false;
    if (v >= 23 && !get_byte(&m->sender_not_in_recipients)) return false;
    if (v <= 9 && m->bid > 0) return true; // the text comes from the broadcast store
    if (!get_text(&m->message)) return true;
    if (v >= 17 && !get_text(&m->signature)) return true;
    if (v >= 15) {
        int n;
        if (!get_int(&n)) return true;
        n = clamp(n, 0, UMSG_MAX_ATT);
        for (int i = 0; i < n; i++) {
            if (!get_text(&m->att_name[i]) || !get_text(&m->att_type[i]) || !get_int(&m->att_size[i])) return false;
        }
        m->num_attachments = n;
    } else if (get_text(&m->att_name[0])) {
        m->num_attachments = 1;
        get_text(&m->att_type[0]);
        m->att_size[0] = static_cast<int>(lib_file_size(file_user_attachment_name(m->to_uid, m->mid, 0)));
    }
    return true;
}

void blank_texts(umsg* m) {
    char** texts[] = {&m->from_display, &m->from_username, &m->message, &m->to_display, &m->real_to_uid,
                      &m->real_to_hid, &m->real_to_group, &m->signature, &m->subject};
    for (char** t : texts)
        if (!*t) *t = empty_text;
    for (int i = 0; i < UMSG_MAX_ATT; i++) {
        if (!m->att_name[i]) m->att_name[i] = empty_text;
        if (!m->att_type[i]) m->att_type[i] = empty_text;
    }
}

char* new_block(int n, qmalloc_pool* pool, int is_static, std::vector<char>& stat) {
    if (is_static) {
        stat.assign(static_cast<size_t>(n), 0);
        return stat.data();
    }
    if (pool) return static_cast<char*>(qmalloc(pool, n));
    return static_cast<char*>(d_malloc(n));
}

// An old broadcast copy: its text and first attachment come from the broadcast
// store, joined with the record's own texts into one new block.
void take_broadcast(umsg* m, qmalloc_pool* pool, int is_static) {
    umsg* b = umsg_read(UMSG_BROADCAST_UID, m->bid);
    const char* text = b ? b->message : lang_get("This used to be a broadcast message, but it has been deleted");
    m->num_attachments = b ? (b->num_attachments > 0 ? 1 : 0) : 0;
    char** own[] = {&m->from_display, &m->to_display, &m->real_to_uid, &m->real_to_hid, &m->real_to_group};
    const char* src[8];
    int n = 0;
    for (char** t : own) src[n++] = *t ? *t : "";
    src[n++] = text;
    src[n++] = b && m->num_attachments ? b->att_name[0] : "";
    src[n++] = b && m->num_attachments ? b->att_type[0] : "";
    size_t total = 100;
    for (int i = 0; i < n; i++) total += strlen(src[i]) + 1;
    char* block = new_block(static_cast<int>(total), pool, is_static, static_line2);
    char** dst[8] = {own[0], own[1], own[2], own[3], own[4], &m->message, &m->att_name[0], &m->att_type[0]};
    char* p = block;
    for (int i = 0; i < n; i++) {
        size_t len = strlen(src[i]);
        memcpy(p, src[i], len + 1);
        *dst[i] = p;
        p += len + 1;
    }
    if (b && m->num_attachments) m->att_size[0] = b->att_size[0];
    umsg_free(b);
    if (!pool && !is_static) d_free(m->line);
    m->line = block;
}

} // namespace

// ---- Records ----

const char* umsg_encode(const umsg* m, int* len) {
    std::string& o = encode_buf;
    o.clear();
    int head[] = {UMSG_VERSION, m->mid, m->folder_id, m->folder_num, m->status_time, m->to_uid, m->from_hid, m->from_uid};
    for (int v : head) {
        put_int(o, v);
        o += '|';
    }
    const char* texts[] = {m->from_display, m->from_username, m->real_to_hid, m->real_to_uid, m->real_to_group,
                           m->subject, m->to_display};
    for (const char* t : texts) {
        put_text(o, t);
        o += '|';
    }
    int nums[] = {m->priority, m->to_filter, m->is_read, m->is_replied, m->send_time, m->reminder_time, m->repeat_in,
                  m->reminder_flag ? 1 : 0, m->is_sent_reminder ? 1 : 0, m->is_reminder_created ? 1 : 0,
                  m->option_value, m->is_encrypted ? 1 : 0, m->bid, m->flags, m->msg_mode,
                  m->sender_not_in_recipients};
    for (int v : nums) {
        put_int(o, v);
        o += '|';
    }
    put_text(o, m->message);
    o += '|';
    put_text(o, m->signature);
    o += '|';
    int n = clamp(m->num_attachments, 0, UMSG_MAX_ATT);
    put_int(o, n);
    o += '|';
    for (int i = 0; i < n; i++) {
        put_text(o, m->att_name[i]);
        o += '|';
        put_text(o, m->att_type[i]);
        o += '|';
        put_int(o, m->att_size[i]);
        o += '|';
    }
    if (len) *len = static_cast<int>(o.size());
    return o.c_str();
}

umsg* umsg_decode_general(const char* line, int want, int greater, const int* list, int list_len, int is_static,
                          qmalloc_pool* pool) {
    if (!line) return nullptr;
    size_t cut = strcspn(line, "\r\n");
    int size = static_cast<int>(cut) + (line[cut] ? 1 : 0) + 1;
    umsg* m;
    if (is_static) m = &static_rec;
    else if (pool) m = static_cast<umsg*>(qmalloc_aligned2(pool, sizeof(umsg))); // holds pointers
    else m = static_cast<umsg*>(d_malloc(sizeof(umsg)));
    memset(m, 0, sizeof *m);
    m->in_pool = is_static ? 2 : pool ? 1 : 0;
    m->line = new_block(static_cast<int>(cut) + 1, pool, is_static, static_line);
    memcpy(m->line, line, cut);
    m->line[cut] = 0;
    m->msg_size = size;
    if (!decode_fields(m, m->line, want, greater, list, list_len)) {
        tmsg("fail decode %d\n", m->mid);
        umsg_free(m);
        return nullptr;
    }
    if (m->version <= 9 && m->bid > 0) take_broadcast(m, pool, is_static);
    blank_texts(m);
    return m;
}

umsg* umsg_decode(const char* line) { return umsg_decode_general(line, 0, 0, nullptr, 0, 0, nullptr); }
umsg* umsg_decode_want(const char* line, int want) { return umsg_decode_general(line, want, 0, nullptr, 0, 0, nullptr); }
umsg* umsg_decode_want_greater(const char* line, int want) {
    return umsg_decode_general(line, want, 1, nullptr, 0, 0, nullptr);
}
umsg* umsg_decode_want_list(const char* line, const int* list, int list_len) {
    return umsg_decode_general(line, 0, 0, list, list_len, 0, nullptr);
}
umsg* umsg_decode_static(const char* line) { return umsg_decode_general(line, 0, 0, nullptr, 0, 1, nullptr); }
umsg* umsg_decode_q(const char* line, qmalloc_pool* pool) {
    return umsg_decode_general(line, 0, 0, nullptr, 0, 0, pool);
}

void umsg_free(umsg* m) {
    if (!m || m->in_pool) return;
    if (m->line) d_free(m->line);
    d_free(m);
}

void umsg_free_old(umsg* m) {
    if (!m) return;
    char* texts[] = {m->from_display, m->from_username, m->message, m->to_display, m->real_to_uid,
                     m->real_to_hid, m->real_to_group, m->signature, m->subject};
    for (char* t : texts)
        if (t && t != empty_text) d_free(t);
    for (int i = 0; i < UMSG_MAX_ATT; i++) {
        if (m->att_name[i] && m->att_name[i] != empty_text) d_free(m->att_name[i]);
        if (m->att_type[i] && m->att_type[i] != empty_text) d_free(m->att_type[i]);
    }
    if (m->line) d_free(m->line);
    d_free(m);
}

int umsg_get_flag(const umsg* m, int bit) { return (m->flags >> bit) & 1; }
void umsg_set_flag(umsg* m, int bit, int value) {
    if (value) m->flags |= 1 << bit;
    else m->flags &= ~(1 << bit);
}
int umsg_get_request_moderate(const umsg* m) { return umsg_get_flag(m, 0); }
void umsg_set_request_moderate(umsg* m, int value) { umsg_set_flag(m, 0, value); }
int umsg_flag_get_marked(const umsg* m) { return m->is_marked; }
void umsg_flag_set_marked(umsg* m, int value) { m->is_marked = value ? 1 : 0; }
bool is_other_folder_id(int folder_id) { return folder_id == 3 || folder_id == 4; }

int umsg_get_att(const umsg* m, int i, char* name, char* type) {
    if (i < 0 || i >= m->num_attachments) return 0;
    ncpy(name, m->att_name[i], 4999);
    ncpy(type, m->att_type[i], 4999);
    return 1;
}

int umsg_att_size(const umsg* m, int i) { return i < 0 || i >= m->num_attachments ? 0 : m->att_size[i]; }

// ---- Paths ----

namespace {
int bucket_dir_of(int mid) { return (mid % 5000000) / 50000; }
int bucket_of(int mid) { return (mid / UMSG_PER_BUCKET) * UMSG_PER_BUCKET; }
} // namespace

char* umsg_dir(int uid, int mid, char* bf) {
    char dir[5000];
    file_user_dir(uid, dir);
    nsprintf(bf, 4999, "%s/m%d", dir, bucket_dir_of(mid));
    return bf;
}

char* file_msg_dat(int uid, int mid, char* bf) {
    char dir[5000];
    umsg_dir(uid, mid, dir);
    nsprintf(bf, 4999, "%s/m%d.dat", dir, bucket_of(mid));
    return bf;
}

char* file_msg_dat_tmp(int uid, int mid, char* bf) {
    char dir[5000];
    umsg_dir(uid, mid, dir);
    nsprintf(bf, 4999, "%s/m%d.tmp", dir, bucket_of(mid));
    return bf;
}

char* file_user_attachment_name_with_bf(int uid, int mid, int i, char* bf) {
    char dir[5000];
    umsg_dir(uid, mid, dir);
    if (i > 0) nsprintf(bf, 4999, "%s/att%d/att%d-%d.dat", dir, bucket_of(mid), mid, i + 1);
    else nsprintf(bf, 4999, "%s/att%d/att%d.dat", dir, bucket_of(mid), mid);
    return bf;
}

const char* file_user_attachment_name(int uid, int mid, int i) {
    static char bf[5000];
    return file_user_attachment_name_with_bf(uid, mid, i, bf);
}

const char* file_user_attachment_name_old(int uid, int mid) {
    static char bf[5000];
    char dir[5000];
    file_user_dir(uid, dir);
    nsprintf(bf, 4999, "%s/msg%d.dat", dir, mid);
    return bf;
}

// ---- Buckets ----

namespace {
// Folders known to exist, so that a write makes its folders once.
std::unordered_set<std::string> made_folders;
} // namespace

int umsg_make_folder(const char* path) {
    std::string dir(path);
    size_t cut = dir.rfind('/');
    if (cut == std::string::npos || cut == 0) return 0;
    dir.resize(cut);
    if (made_folders.count(dir)) return 0;
    // The folder itself first: its parents are made only when missing too.
    int err = lib_mkdir_one(dir.c_str());
    if (err == ENOENT) {
        lib_mkdir(path);
        err = lib_is_dir(dir.c_str()) ? 0 : ENOENT;
    }
    bool made = err == 0;
    if (made_folders.size() > 100000) made_folders.clear();
    if (made || lib_is_dir(dir.c_str())) made_folders.insert(dir);
    return made ? 1 : 0;
}

namespace {
// The two header lines and 500 free slots, as a bucket file begins.
std::string bucket_head(const char* version, const char* count) {
    std::string head = std::string(version) + "\r\n" + count + "\r\n";
    for (int i = 0; i < UMSG_PER_BUCKET; i++) head += "0000000000|0000000000|0000000000\r\n";
    return head;
}

// The whole content of a bucket made ahead: a whole header whose version 0
// keeps it unread and uncharged until its first message sets version and
// count, so that message writes no more than any later one.
const std::string& made_ahead() {
    static const std::string head = bucket_head("00", "000");
    return head;
}
// What earlier versions made ahead: the version line alone.
constexpr char AHEAD_LINE[] = "00\r\n";

// The folder holding path, "" at the top.
std::string parent_of(const std::string& path) {
    size_t cut = path.rfind('/');
    return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
}
} // namespace

bool umsg_bucket_unwritten(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= UMSG_RECORDS_AT;
}

int umsg_make_first_bucket(int uid) {
    char path[5000];
    file_msg_dat(uid, 1, path);
    const std::string dir = parent_of(path);
    // The folders missing on the way, innermost first.
    std::vector<std::string> made;
    for (std::string d = dir; !d.empty() && !lib_is_dir(d.c_str()); d = parent_of(d)) made.push_back(d);
    bool ok = true;
    for (size_t i = made.size(); ok && i-- > 0;) ok = lib_mkdir_one(made[i].c_str()) == 0;
    // Made empty first: its content, which says it is on disk, is written
    // only once its entry and the folders' are; a stop before that leaves a
    // file whose first message syncs its folders as for a new one.
    FILE* f = nullptr;
    if (ok && !lib_exists(path)) ok = (f = my_fopen(path, "wb")) != nullptr;
    const bool own = f != nullptr;
    // Each folder's entry up to the users' folder: one made before this call
    // (the user's own) may not be synced.
    const std::string top = file_root("users");
    std::string last = made.empty() ? dir : parent_of(made.back());
    if (dir.rfind(top + "/", 0) == 0) last = top;
    ok = ok && my_sync_dir(dir.c_str()) == 0;
    for (std::string d = dir; ok && d != last && !d.empty();) {
        d = parent_of(d);
        ok = my_sync_dir(d.c_str()) == 0;
    }
    if (f) {
        const std::string& head = made_ahead();
        ok = ok && my_fwrite(head.data(), 1, head.size(), f) == head.size() && my_fsync(f) == 0;
        if (my_fclose(&f) != 0) ok = false;
    }
    if (!ok) {
        emsg("Could not make the first message bucket %s (%s): the first message makes it\n", path, strerror(errno));
        // A bucket made ahead is trusted as on disk: one that may not be must not stay so.
        if (own && my_remove(path) != 0 && truncate(path, 0) != 0)
            emsg("Could not remove %s (%s)\n", path, strerror(errno));
        return 0;
    }
    made_folders.insert(dir);
    // The empty store's summary too, written after the bucket so that it is
    // not older: the first message's summary write then finds its file.
    char sum[5000];
    if (!lib_exists(file_user_dir_file(uid, "msg.sum", sum))) {
        umsg_summary fresh{};
        fresh.account_creation_time = now();
        fresh.changed = 1;
        umsg_save_summary(uid, &fresh);
        if (fresh.mod_times) d_free(fresh.mod_times);
    }
    return 1;
}

int umsg_nextid(int uid) {
    umsg_summary* s = umsg_get_summary(uid);
    if (s->last_mid > UMSG_MAX_MID) s->last_mid = 1;
    return s->last_mid + 1;
}

namespace {

void note_bucket_time(umsg_summary* s, int index) {
    int t = now();
    if (s->shared && index >= UMSG_SHARED_BUCKETS) index = UMSG_SHARED_BUCKETS - 1;
    if (index >= s->mod_times_cap) {
        int cap = index + 1 > 2 * s->mod_times_cap ? index + 1 : 2 * s->mod_times_cap;
        int* table = static_cast<int*>(d_malloc(static_cast<int64_t>(cap) * sizeof(int)));
        if (s->mod_times) {
            memcpy(table, s->mod_times, sizeof(int) * s->num_buckets);
            d_free(s->mod_times);
        }
        s->mod_times = table;
        s->mod_times_cap = cap;
    }
    for (int i = s->num_buckets; i <= index; i++) s->mod_times[i] = t;
    if (index + 1 > s->num_buckets) s->num_buckets = index + 1;
    s->mod_times[index] = t;
    s->last_modified = t;
    s->changed = 1;
}

bool put_at(FILE* f, long offset, const void* data, size_t n) {
    return my_pwrite(f, data, n, offset) == static_cast<int64_t>(n);
}

// A new bucket's header and 500 empty slots, its count at one.
bool put_new_head(FILE* f) {
    static const std::string head = bucket_head("01", "001");
    return put_at(f, 0, head.data(), head.size());
}

// What an append changed, to put the bucket and the summary back as they were.
static_assert(offsetof(umsg_summary, last_login_id) - offsetof(umsg_summary, num_tot) == 20 * sizeof(int),
              "the counters of the summary lie side by side");
struct append_undo {
    bool fresh = false; // the append made the file
    // It wrote the header into a file holding no record (unwritten), whose
    // old content it keeps; a file that is not a bucket made ahead may be a
    // new one whose folder entry is not on disk yet. One made ahead whole
    // (ahead, not unwritten) only had its header lines set.
    bool unwritten = false, ahead = false;
    std::string old_head;
    long end = 0;       // the old end of the file, where the record went
    long slot_at = 0;
    char slot[UMSG_SLOT_SIZE] = {};
    char head[UMSG_HEAD_SIZE] = {}; // the version and count lines before it
    int uid = 0, mid = 0, charge = 0;
    int counters[21] = {}; // the summary's stored counters before it, num_tot .. last_login_id
    long seq = 0;     // the append's number, for the sends that wait on it
    int chan_id = -1; // the request that made it
    int pushed_to = -1; // the channel it was pushed on before its sync
};

// What the store's own last append left in a bucket: its header lines and
// its end, right after a whole record. Trusted only while the file's size is
// still that end and nothing else opened the file meanwhile, so that the
// next append need not read them again.
struct known_tail {
    bool valid = false;
    char head[UMSG_HEAD_SIZE] = {};
    long end = 0;
};

// A write whose file is synced with the turn's other files and that has
// nothing to take back: its number and the request that made it.
struct synced_write {
    long seq = 0;
    int chan_id = -1;
    umsg_write_hooks hooks{}; // the owner's, for writes it cuts back itself
};

// Outcomes of hooked writes, told once the batch's bookkeeping is done: a
// told owner may append again.
std::vector<std::pair<umsg_write_hooks, int>> told_later;

void tell_hooked() {
    while (!told_later.empty()) {
        std::vector<std::pair<umsg_write_hooks, int>> now;
        now.swap(told_later);
        for (const auto& t : now) t.first.told(t.first.ctx, t.second);
    }
}

// A bucket file appended to since its last sync. It stays open until the
// sync, which covers every append of the turn at once. A file written by
// its owner (an account line) is held here by a handle of its own, to sync
// only: its writes are in writes, not in undos.
struct pending_file {
    FILE* f = nullptr;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    bool dir_made = false; // its folder was made too
    bool fresh = false;    // a hooked write made the file
    // Answers wait for its sync: false while it holds only writes synced
    // behind (which nothing answered reports).
    bool holds = true;
    bool keep = true; // kept open after its sync for the next write
    known_tail known;
    std::vector<append_undo> undos;
    std::vector<synced_write> writes;
};
std::vector<pending_file> pending;
// Where each path is in pending, so that an append finds its file without a
// walk of all the turn's files (thousands of senders in one turn). Every
// erase or swap of pending drops it; it is built again at the next look.
std::unordered_map<std::string, size_t> pending_at;
bool pending_at_whole = true;

void pending_changed() {
    pending_at.clear();
    pending_at_whole = pending.empty();
}

void pending_added() {
    if (pending_at_whole) pending_at.emplace(pending.back().path, pending.size() - 1);
}

// The index of path's entry in pending (the first, as a walk finds it), or -1.
long pending_index(const std::string& path) {
    if (!pending_at_whole) {
        for (size_t i = 0; i < pending.size(); i++) pending_at.emplace(pending[i].path, i);
        pending_at_whole = true;
    }
    auto it = pending_at.find(path);
    return it == pending_at.end() ? -1 : static_cast<long>(it->second);
}
long append_seq = 0;
// Set once the wait loop ends its first turn: from then on appends wait for
// the turn's sync; before it (start-up, tools, tests) each append is synced.
bool group_commit = false;

struct sync_waiter {
    int chan_id, ctx;
    long from, to; // its appends: seq in [from, to)
    int code;
    std::string status;
    umsg_sync_done_fn done;
};
std::vector<sync_waiter> waiters;
// Files held open until the turn's end are bounded: past this many (or the
// kept files' share of the descriptors, when larger) the pending ones are
// synced at once, and what failed is told at the end.
constexpr size_t MOST_PENDING = 256;
std::vector<long> early_failed;
std::vector<int> early_drop;

// The batch on the sync threads while the next one gathers: the files of
// one loop turn, the sends parked on them and what failed before the sync.
struct sync_batch {
    long id = 0; // 0: none in flight
    int slot = 0;      // the sync threads' slot it is in
    bool holds = true; // what is queued meanwhile waits for it
    std::vector<pending_file> files;
    std::vector<sync_waiter> waiters;
    std::vector<long> failed;
    std::vector<int> drop;
    // The folders of new files, synced by the threads beside them: their
    // descriptors, the file each is for, and per file whether all are there.
    std::vector<int> folder_fds;
    std::vector<size_t> folder_of_file;
    std::vector<char> folders_beside;
};
// The batches in flight, oldest first, one per slot of the sync threads: a
// turn's batch starts while those before it are still being synced, when it
// shares no file with them, so that one slow sync (a device flush) holds the
// later batches' answers but not their syncs. They land in their order, the
// answers of each only after those of the ones before.
std::deque<sync_batch> flying;
long open_batch = 1; // the number of the batch that gathers
bool hand_next_turn = false; // the open batch goes at the next turn's end

// Bucket files synced and kept open for the next append while the loop
// runs, so that an active store is not opened again for every batch. They
// are the stores used in the last KEPT_IDLE_SECONDS, as many as the
// descriptors allow (most_kept), the least recently used closed first, and
// all at shutdown; a kept one is used only while it is still the file at
// its path.
struct kept_file {
    FILE* f = nullptr;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t used = 0;
    std::list<const std::string*>::iterator at; // its place in kept_order
    known_tail known;
};
std::unordered_map<std::string, kept_file> kept;
// The keys of kept, least recently used first.
std::list<const std::string*> kept_order;
constexpr size_t FEWEST_KEPT = 64;
constexpr int64_t KEPT_IDLE_SECONDS = 10;
int64_t kept_swept = 0;

size_t files_in_flight() {
    size_t n = 0;
    for (const sync_batch& b : flying) n += b.files.size();
    return n;
}

// A quarter of the descriptors the connections leave free now, so that the
// connections still have room to grow; at least FEWEST_KEPT.
size_t most_kept() {
    const long free_now = static_cast<long>(tcp_fd_limit()) - tcp_place_first() - chan_get_num_chans() -
                          static_cast<long>(pending.size() + files_in_flight());
    const size_t quarter = free_now > 0 ? static_cast<size_t>(free_now / 4) : 0;
    return quarter > FEWEST_KEPT ? quarter : FEWEST_KEPT;
}

void close_kept(kept_file& k, const std::string& path) {
    if (my_fclose(&k.f) != 0)
        wmsg("Closing %s failed after its messages were synced (%s)\n", path.c_str(), strerror(errno));
}

// Takes the entry out of kept; its file stays open, in k.
kept_file unkeep(std::unordered_map<std::string, kept_file>::iterator it) {
    kept_file k = it->second;
    kept_order.erase(k.at);
    kept.erase(it);
    return k;
}

// All, or those idle for a while (looked at once a second, oldest first).
void close_kept_files(bool all) {
    int64_t t = time_now_turn();
    if (!all && t - kept_swept < 1) return;
    kept_swept = t;
    while (!kept_order.empty()) {
        auto it = kept.find(*kept_order.front());
        if (!all && t - it->second.used < KEPT_IDLE_SECONDS) break;
        const std::string path = it->first;
        kept_file k = unkeep(it);
        close_kept(k, path);
    }
}

void keep_open(FILE** f, const std::string& path, dev_t dev, ino_t ino, const known_tail& known) {
    auto had = kept.find(path);
    if (had != kept.end()) {
        kept_file k = unkeep(had);
        close_kept(k, path);
    }
    for (const size_t most = most_kept(); kept.size() >= most && !kept_order.empty();) {
        auto it = kept.find(*kept_order.front());
        const std::string oldest = it->first;
        kept_file k = unkeep(it);
        close_kept(k, oldest);
    }
    auto it = kept.emplace(path, kept_file{*f, dev, ino, time_now(), {}, known}).first;
    it->second.at = kept_order.insert(kept_order.end(), &it->first);
    *f = nullptr;
}

// The kept file of path, when it is still the one there (st its state, known
// what the last append left in it); else null.
FILE* take_kept(const char* path, struct stat* st, known_tail* known = nullptr) {
    auto it = kept.find(path);
    if (it == kept.end()) return nullptr;
    kept_file k = unkeep(it);
    // Replaced (a rewrite) or removed behind it: the file at path is opened
    // instead. Either leaves the kept file without a name, which its own
    // descriptor tells without a walk of the path.
    if (fstat(fileno(k.f), st) == 0 && st->st_nlink > 0 && st->st_dev == k.dev && st->st_ino == k.ino) {
        if (known) *known = k.known;
        return k.f;
    }
    close_kept(k, path);
    return nullptr;
}

// Cuts a last record without its line end (left by a stop in the middle of
// an append) off the end of the bucket; *end is the end after it. A record
// line is at most 45,000 bytes, so its start lies in the last 50,000.
bool drop_cut_record(FILE* f, const char* path, long* end) {
    char last = '\n';
    if (*end <= UMSG_RECORDS_AT || pread(fileno(f), &last, 1, *end - 1) != 1 || last == '\n') return true;
    long from = *end - 50000 < UMSG_RECORDS_AT ? UMSG_RECORDS_AT : *end - 50000;
    std::vector<char> tail(static_cast<size_t>(*end - from));
    if (pread(fileno(f), tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size())) return false;
    long keep = from;
    for (long i = static_cast<long>(tail.size()) - 1; i >= 0; i--)
        if (tail[static_cast<size_t>(i)] == '\n') {
            keep = from + i + 1;
            break;
        }
    if (my_ftruncate(f, keep) != 0) return false;
    wmsg("Dropped %ld bytes of a record cut short at the end of %s\n", *end - keep, path);
    *end = keep;
    return true;
}

// Puts the bucket back as it was before the appends us (oldest first): a
// file they made goes; an old one gets its slots and count back and loses
// what was appended. f stays open.
bool put_back(FILE* f, const char* path, const std::vector<append_undo>& us) {
    if (us.empty()) return true;
    const append_undo& first = us.front();
    if (first.fresh) return my_remove(path) == 0;
    bool ok = true;
    if (first.unwritten) {
        ok = my_ftruncate(f, 0) == 0 &&
             (first.old_head.empty() || put_at(f, 0, first.old_head.data(), first.old_head.size())) &&
             my_fsync(f) == 0;
        if (!ok) emsg("Could not put bucket %s back as it was after a failed append (%s)\n", path, strerror(errno));
        return ok;
    }
    for (size_t i = us.size(); i-- > 0;) ok = put_at(f, us[i].slot_at, us[i].slot, UMSG_SLOT_SIZE) && ok;
    ok = ok && put_at(f, 0, first.head, UMSG_HEAD_SIZE) && my_ftruncate(f, first.end) == 0 && my_fsync(f) == 0;
    if (!ok) emsg("Could not put bucket %s back as it was after a failed append (%s)\n", path, strerror(errno));
    return ok;
}

void count_in_summary(umsg_summary* s, const umsg* m, int charge) {
    s->last_mid = m->mid;
    s->num_tot++;
    s->quota_used += charge;
    if (m->is_trash) {
        if (!s->first_trash_id) {
            s->first_trash_id = m->mid;
            s->first_trash_time = m->status_time;
        }
        return;
    }
    if (!m->is_read) {
        s->num_unread++;
        s->num_unread_online++;
        if (!s->first_unread_id) s->first_unread_id = m->mid;
    } else if (m->folder_id == 0 && !s->first_read_id) {
        s->first_read_id = m->mid;
        s->first_read_time = m->status_time;
    }
    if (m->folder_id == 1 && !s->first_sent_id) {
        s->first_sent_id = m->mid;
        s->first_sent_time = m->send_time;
    }
    if (is_other_folder_id(m->folder_id) && !s->first_other_id) s->first_other_id = m->mid;
    if (m->folder_id == 4) s->num_reminders++;
    if (m->folder_id == 3) s->num_drafts++;
    if (m->is_marked) s->num_marked++;
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The file's folder entry may not be on disk yet: the append made the file,
// or found one that no account creation made and synced.
bool entry_unsure(const pending_file& p) {
    if (p.fresh) return true;
    if (p.undos.empty()) return false;
    const append_undo& u = p.undos.front();
    return u.fresh || (u.unwritten && !u.ahead);
}

// Takes back the appends of p: their numbers go to failed, the channels
// that queued answers or pushes for them to drop.
void take_back(pending_file& p, std::vector<long>& failed, std::vector<int>& drop) {
    // Newest first: a later write of the file is cut before the one it follows.
    for (size_t i = p.writes.size(); i-- > 0;) {
        const synced_write& w = p.writes[i];
        failed.push_back(w.seq);
        drop.push_back(w.chan_id);
        // Cut back now, before anything else is appended behind it.
        if (w.hooks.cut) w.hooks.cut(w.hooks.ctx);
        if (w.hooks.told) told_later.emplace_back(w.hooks, 0);
    }
    if (p.undos.empty()) return;
    put_back(p.f, p.path.c_str(), p.undos);
    for (const append_undo& u : p.undos) {
        failed.push_back(u.seq);
        drop.push_back(u.chan_id);
        if (u.pushed_to >= 0) drop.push_back(u.pushed_to);
    }
    // The summary as it was before the first of them.
    umsg_summary_taken_back(p.undos.front().uid, p.undos.front().counters);
}

// Syncs one pending file and closes it; on failure its appends are taken
// back and their numbers added to failed. True when synced.
// folders_synced: a new file's folders were synced beside it.
bool sync_done(pending_file& p, bool ok, std::vector<long>& failed, std::vector<int>& drop,
               bool folders_synced = false) {
    // A new file is only found after a crash when its folder entry is on disk too.
    if (ok && entry_unsure(p) && !folders_synced) {
        std::string dir = folder_of(p.path);
        ok = my_sync_dir(dir.c_str()) == 0 && (!p.dir_made || my_sync_dir(folder_of(dir).c_str()) == 0);
    }
    if (!ok && !p.writes.empty()) {
        emsg("Could not sync %s (%s): its %d writes are not answered as done\n", p.path.c_str(), strerror(errno),
             static_cast<int>(p.writes.size()));
        take_back(p, failed, drop);
    } else if (!ok) {
        emsg("Could not sync bucket %s (%s): its %d new messages are taken back\n", p.path.c_str(), strerror(errno),
             static_cast<int>(p.undos.size()));
        take_back(p, failed, drop);
    }
    if (ok)
        for (const synced_write& w : p.writes)
            if (w.hooks.told) told_later.emplace_back(w.hooks, 1);
    if (ok && group_commit && p.keep) {
        keep_open(&p.f, p.path, p.dev, p.ino, p.known);
    } else if (my_fclose(&p.f) != 0 && ok) {
        wmsg("Closing %s failed after its messages were synced (%s)\n", p.path.c_str(), strerror(errno));
    }
    return ok;
}

bool sync_one(pending_file& p, std::vector<long>& failed, std::vector<int>& drop) {
    return sync_done(p, my_fdatasync(p.f) == 0, failed, drop);
}

// Every file of the turn at once: one journal commit takes them together.
void sync_files(std::vector<pending_file>& files, std::vector<long>& failed, std::vector<int>& drop) {
    std::vector<FILE*> fs;
    for (const pending_file& p : files) fs.push_back(p.f);
    std::vector<int> results(files.size()), errs(files.size());
    my_fdatasync_all(fs.data(), static_cast<int>(fs.size()), results.data(), errs.data());
    for (size_t i = 0; i < files.size(); i++) {
        errno = errs[i];
        sync_done(files[i], results[i] == 0, failed, drop);
    }
}

// The appends read a bucket's slot back right after writing it, and each
// such read stamped the file's access time, a change of its inode. Nothing
// reads the access time of a bucket; a descriptor of a file the server does
// not own keeps it (the flag is refused).
void no_atime(FILE* f) {
    const int fl = fcntl(fileno(f), F_GETFL);
    if (fl >= 0 && !(fl & O_NOATIME)) fcntl(fileno(f), F_SETFL, fl | O_NOATIME);
}

bool has_failed(const std::vector<long>& failed, long from, long to) {
    for (long v : failed)
        if (v >= from && v < to) return true;
    return false;
}

bool open_has_work() { return !pending.empty() || !waiters.empty() || !early_drop.empty() || !early_failed.empty(); }

// Whether answers queued now must wait for the files: some holds a write an answer reports.
bool any_holds(const std::vector<pending_file>& files) {
    for (const pending_file& p : files)
        if (p.holds) return true;
    return false;
}

bool same_file(const pending_file& a, const pending_file& b) {
    return a.path == b.path && a.dev == b.dev && a.ino == b.ino;
}

bool follows_flying(const pending_file& q) {
    for (const sync_batch& b : flying)
        for (const pending_file& f : b.files)
            if (same_file(f, q)) return true;
    return false;
}

// Whether a file of the open batch is in flight: the batch then waits for
// it to land (a failed sync there takes the later appends back with it).
bool open_follows_flying() {
    std::unordered_set<uint64_t> in_flight;
    for (const sync_batch& b : flying)
        for (const pending_file& f : b.files)
            in_flight.insert(static_cast<uint64_t>(f.ino) ^ (static_cast<uint64_t>(f.dev) << 40));
    for (const pending_file& q : pending)
        if (in_flight.count(static_cast<uint64_t>(q.ino) ^ (static_cast<uint64_t>(q.dev) << 40))) return true;
    return false;
}

// What is queued from now on waits for: the open batch when its appends are
// reported, else the newest batch in flight that holds answers.
long hold_level() {
    if (any_holds(pending)) return open_batch;
    for (auto b = flying.rbegin(); b != flying.rend(); ++b)
        if (b->holds) return b->id;
    return 0;
}

// The open batch's appends to the file of f, made while f was in flight,
// are taken back before f's: f's sync failed, and put back it cuts them off.
void take_back_followers(const pending_file& f) {
    for (size_t i = 0; i < pending.size(); i++) {
        pending_file& q = pending[i];
        if (!same_file(q, f)) continue;
        take_back(q, early_failed, early_drop);
        my_fclose(&q.f);
        pending.erase(pending.begin() + static_cast<long>(i));
        pending_changed();
        return;
    }
}

// The oldest batch in flight is synced (results[i] 0) or failed: failures are taken
// back, its held answers let go and its parked sends told. A told send may
// append again (its sent copy), which goes into the open batch.
void land(const std::vector<int>& results, const std::vector<int>& errs) {
    sync_batch b = std::move(flying.front());
    flying.pop_front();
    const size_t n = b.files.size();
    std::vector<char> ok(n);
    std::vector<int> err(n);
    for (size_t i = 0; i < n; i++) {
        ok[i] = results[i] == 0;
        err[i] = errs[i];
    }
    for (size_t k = 0; k < b.folder_fds.size(); k++) {
        const size_t i = b.folder_of_file[k];
        if (ok[i] && results[n + k] != 0) {
            ok[i] = 0;
            err[i] = errs[n + k];
        }
        close(b.folder_fds[k]);
    }
    for (size_t i = 0; i < n; i++) {
        if (!ok[i]) take_back_followers(b.files[i]);
        errno = err[i];
        sync_done(b.files[i], ok[i], b.failed, b.drop, b.folders_beside[i]);
    }
    tell_hooked();
    // A request whose answer is already queued cannot be told otherwise: its
    // connection ends without the answer, which never says "Sent" for what was taken back.
    for (int id : b.drop) {
        bool parked = false;
        for (const sync_waiter& w : b.waiters) parked |= w.chan_id == id;
        chan* c = parked || id < 0 ? nullptr : chan_find(id);
        if (!c) continue;
        c->outat = c->outlen;
        chan_do_close(c);
    }
    chan_hold_for(hold_level());
    chan_release_to(b.id);
    for (const sync_waiter& w : b.waiters)
        w.done(w.chan_id, w.ctx, !has_failed(b.failed, w.from, w.to), w.code, w.status.c_str());
}

bool land_when_done(bool block) {
    if (flying.empty()) return true;
    const size_t all = flying.front().files.size() + flying.front().folder_fds.size();
    std::vector<int> results(all), errs(all);
    if (my_fdatasync_collect_in(flying.front().slot, results.data(), errs.data(), block ? 1 : 0) != 1) return false;
    land(results, errs);
    return true;
}

// The folders of the batch's new files, opened for the sync threads: the
// folder, and its parent when the folder is new too. A file whose folders
// cannot all be opened has them synced on the loop, as before.
void folders_beside(sync_batch& b) {
    b.folder_fds.clear();
    b.folder_of_file.clear();
    b.folders_beside.assign(b.files.size(), 0);
    for (size_t i = 0; i < b.files.size(); i++) {
        const pending_file& p = b.files[i];
        if (!entry_unsure(p)) continue;
        const std::string dir = folder_of(p.path);
        std::vector<std::string> dirs{dir};
        if (p.dir_made) dirs.push_back(folder_of(dir));
        std::vector<int> fds;
        for (const std::string& d : dirs) {
            int fd = my_open_dir(d.c_str());
            if (fd >= 0) fds.push_back(fd);
        }
        if (fds.size() != dirs.size()) {
            for (int fd : fds) close(fd);
            continue;
        }
        for (int fd : fds) {
            b.folder_fds.push_back(fd);
            b.folder_of_file.push_back(i);
        }
        b.folders_beside[i] = 1;
    }
}

// The open batch goes to the sync threads; the loop goes on serving, and
// what is queued from now on waits for it too.
void hand_off() {
    if (flying.size() >= MY_FDATASYNC_SLOTS || !open_has_work() || (!flying.empty() && open_follows_flying())) return;
    std::vector<char> used(MY_FDATASYNC_SLOTS);
    for (const sync_batch& f : flying) used[static_cast<size_t>(f.slot)] = 1;
    int slot = 0;
    while (used[static_cast<size_t>(slot)]) slot++;
    const bool after = !flying.empty();
    sync_batch& b = flying.emplace_back();
    b.id = open_batch++;
    b.slot = slot;
    b.files.swap(pending);
    pending_changed();
    b.waiters.swap(waiters);
    b.failed.swap(early_failed);
    b.drop.swap(early_drop);
    // A batch of writes synced behind or reported by parked answers alone,
    // and nothing else, holds no answer back: a parked send's appends hold.
    b.holds = any_holds(b.files) || !b.failed.empty() || !b.drop.empty();
    chan_hold_for(hold_level());
    std::vector<FILE*> fs;
    for (const pending_file& p : b.files) fs.push_back(p.f);
    folders_beside(b);
    if (my_fdatasync_start_in(b.slot, fs.data(), static_cast<int>(fs.size()), b.folder_fds.data(),
                              static_cast<int>(b.folder_fds.size())) == 0)
        return;
    // No threads to take them: synced here, the folders too, and landed
    // after the one before it.
    for (int fd : b.folder_fds) close(fd);
    b.folder_fds.clear();
    b.folder_of_file.clear();
    b.folders_beside.assign(fs.size(), 0);
    std::vector<int> results(fs.size()), errs(fs.size());
    my_fdatasync_all(fs.data(), static_cast<int>(fs.size()), results.data(), errs.data());
    if (after)
        while (flying.size() > 1) land_when_done(true);
    land(results, errs);
}

// Until nothing is left to sync: each round a batch, as a told send may append.
void sync_all() {
    while (!flying.empty()) land_when_done(true);
    for (int round = 0; round < 8 && open_has_work(); round++) {
        hand_off();
        while (!flying.empty()) land_when_done(true);
    }
    if (hand_next_turn) {
        hand_next_turn = false;
        my_fdatasync_unpoke();
    }
    tell_hooked();
}

// The pending entry of path, reused when it is still the file at path.
pending_file* pending_of(const char* path) {
    const long at = pending_index(path);
    if (at < 0) return nullptr;
    const size_t i = static_cast<size_t>(at);
    struct stat st;
    if (stat(path, &st) == 0 && st.st_dev == pending[i].dev && st.st_ino == pending[i].ino) return &pending[i];
    // Replaced or removed behind it (a rewrite): what it holds is synced now.
    std::vector<pending_file> one{pending[i]};
    pending.erase(pending.begin() + at);
    pending_changed();
    sync_one(one[0], early_failed, early_drop); // what failed fails the open batch's answers
    return nullptr;
}

// Room for one more pending file: past the bound the pending ones are synced
// now, on the loop. The bound grows with the descriptors free, as the kept
// files do: with more senders in one turn than a fixed bound, every turn
// stopped the loop for a sync of its own.
void make_room() {
    if (pending.size() < MOST_PENDING || pending.size() < most_kept()) return;
    // Files that follow one in flight stay: a failure there takes them back too.
    std::vector<pending_file> files, follow;
    for (pending_file& q : pending) (follows_flying(q) ? follow : files).push_back(q);
    pending.swap(follow);
    pending_changed();
    sync_files(files, early_failed, early_drop);
}

} // namespace

namespace {
bool syncing_behind = false;
bool syncing_own = false; // only the request making the write reports it
} // namespace

int umsg_sync_file_in_batch(FILE* f, const char* path, const umsg_write_hooks* hooks) {
    syncing_own = true;
    const int r = umsg_sync_file_hooked(f, path, hooks);
    syncing_own = false;
    return hooks ? r : r != 0;
}

int umsg_sync_file_behind(FILE* f, const char* path, const umsg_write_hooks* hooks) {
    syncing_behind = true;
    const int r = umsg_sync_file_hooked(f, path, hooks);
    syncing_behind = false;
    return hooks ? r : r != 0;
}

int umsg_sync_file_hooked(FILE* f, const char* path, const umsg_write_hooks* hooks) {
    if (!f || fflush(f) != 0) return 0;
    const bool behind = syncing_behind;
    // Outside a web request (a scheduled save, another protocol's session)
    // every answer waits, as it may report it.
    chan* own = syncing_own && !behind ? cmd_request_chan() : nullptr;
    if (group_commit) {
        pending_file* p = pending_of(path);
        if (!p) {
            make_room();
            // A handle of the batch's own: the owner may close its stream
            // while the sync threads hold this one.
            struct stat st{};
            pending_file made;
            const char* version_of = hooks ? hooks->new_version_of : nullptr;
            if (!version_of) made.f = take_kept(path, &st);
            if (!made.f && (made.f = my_fdup(f, path)) && fstat(fileno(made.f), &st) != 0) my_fclose(&made.f);
            if (made.f && version_of) my_stream_name(made.f, version_of);
            if (made.f) {
                made.path = path;
                made.dev = st.st_dev;
                made.ino = st.st_ino;
                made.holds = !behind && !(hooks && hooks->parked_only) && !own;
                made.keep = !version_of;
                pending.push_back(made);
                pending_added();
                p = &pending.back();
            }
        }
        if (p && hooks && hooks->fresh) {
            p->fresh = true;
            p->dir_made = p->dir_made || hooks->dir_made;
        }
        if (p && behind) {
            // No answer depends on it: a failed sync fails no parked send
            // (no number of the sequence) and ends no connection.
            p->writes.push_back({-1, -1, hooks ? *hooks : umsg_write_hooks{}});
            return 2;
        }
        if (p) {
            p->writes.push_back({append_seq++, cur_chan ? cur_chan->id : -1, hooks ? *hooks : umsg_write_hooks{}});
            if (hooks && hooks->parked_only) return 2; // its own answer waits, parked
            if (own) {
                chan_hold_own(own, open_batch); // its own answer waits, queued
                return 2;
            }
            p->holds = true;
            chan_hold_for(open_batch); // what answers for this write waits for its sync
            return 2;
        }
    }
    // Outside the loop, or without a handle for the batch: synced now.
    if (my_fdatasync(f) == 0) return 1;
    emsg("Could not sync %s (%s)\n", path, strerror(errno));
    return 0;
}

FILE* umsg_open_bucket(const char* path, const char* mode) {
    struct stat st;
    if (stat(path, &st) != 0) return nullptr;
    auto same = [&](const std::string& p, dev_t dev, ino_t ino) {
        return p == path && dev == st.st_dev && ino == st.st_ino;
    };
    FILE* open = nullptr;
    // Whoever opens it may change what the last append left: read again next time.
    for (pending_file& p : pending)
        if (same(p.path, p.dev, p.ino)) {
            p.known.valid = false;
            if (!open) open = p.f;
        }
    for (sync_batch& b : flying)
        for (pending_file& p : b.files)
            if (same(p.path, p.dev, p.ino)) {
                p.known.valid = false;
                if (!open) open = p.f;
            }
    auto k = kept.find(path);
    if (k != kept.end()) k->second.known.valid = false;
    if (!open && k != kept.end() && k->second.f && k->second.dev == st.st_dev && k->second.ino == st.st_ino)
        open = k->second.f;
    if (!open) return my_fopen(path, mode);
    // The descriptor's offset is shared: the store writes at given offsets only.
    FILE* f = my_fdup_mode(open, path, mode);
    if (f) rewind(f);
    return f;
}

void umsg_release_bucket(const char* path) {
    auto it = kept.find(path);
    if (it == kept.end()) return;
    kept_file k = unkeep(it);
    close_kept(k, path);
}

int umsg_write_to_file(umsg* m, int uid, umsg_summary* s, int close) {
    if (m->mid <= 0) return 0;
    note_bucket_time(s, m->mid / UMSG_PER_BUCKET);
    char path[5000];
    file_msg_dat(uid, m->mid, path);
    pending_file* p = pending_of(path);
    if (!p) make_room();
    pending_file made;
    append_undo u;
    u.slot_at = UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * static_cast<long>(m->mid % UMSG_PER_BUCKET);
    int charge = 0;
    FILE* f = p ? p->f : nullptr;
    struct stat st{};
    bool have_st = false;
    known_tail known, left;
    if (p) {
        known = p->known;
        p->known.valid = false; // set again once this append is whole
    }
    if (!f) have_st = (f = take_kept(path, &st, &known)) != nullptr;
    // A bucket whose last batch is still being synced is shared, not opened again.
    if (!f && (f = umsg_open_bucket(path, "r+b"))) no_atime(f);
    if (!f && errno == ENOENT) {
        made.dir_made = umsg_make_folder(path);
        f = my_fopen(path, "w+b");
        if (!f && errno == ENOENT) {
            // A folder removed behind the cache (a store emptied): made again.
            made_folders.erase(folder_of(path));
            made.dir_made = umsg_make_folder(path);
            f = my_fopen(path, "w+b");
        }
        if (!f) return 0;
        no_atime(f);
        u.fresh = true;
        if (!put_new_head(f)) {
            my_fclose(&f);
            my_remove(path);
            return 0;
        }
        charge = UMSG_RECORDS_AT;
        u.end = UMSG_RECORDS_AT;
    } else if (!f || (!have_st && fstat(fileno(f), &st) != 0)) {
        if (f && !p) my_fclose(&f);
        return 0;
    } else {
        have_st = true;
        // A file holding no record: made ahead whole (the only one kept as
        // it is), made ahead by an earlier version (the version line alone),
        // or left by a stop before its header was whole.
        const bool none = st.st_size <= UMSG_RECORDS_AT;
        if (none) {
            u.old_head.resize(static_cast<size_t>(st.st_size));
            if (pread(fileno(f), u.old_head.data(), u.old_head.size(), 0) != static_cast<ssize_t>(u.old_head.size())) {
                if (!p) my_fclose(&f);
                return 0;
            }
        }
        if (none && u.old_head != made_ahead()) {
            // Becomes the new bucket in place, charged as a new one.
            u.unwritten = true;
            u.ahead = u.old_head == AHEAD_LINE;
            if (!u.ahead) (p ? p->dir_made : made.dir_made) = true; // its folder may be new too
            if (!put_new_head(f)) {
                put_back(f, path, {u});
                if (!p) my_fclose(&f);
                return 0;
            }
            charge = UMSG_RECORDS_AT;
            u.end = UMSG_RECORDS_AT;
        } else {
            // In use, or made ahead whole, where the first message also
            // charges the header and sets its version: one write of the
            // header lines either way.
            u.ahead = none;
            u.old_head.clear(); // put back by its header lines, as one in use
            if (u.ahead) charge = UMSG_RECORDS_AT;
            char head[UMSG_HEAD_SIZE + 1] = {0};
            const bool trusted = !none && known.valid && known.end == static_cast<long>(st.st_size);
            if (trusted) memcpy(head, known.head, UMSG_HEAD_SIZE);
            if ((!trusted && pread(fileno(f), head, UMSG_HEAD_SIZE, 0) != UMSG_HEAD_SIZE) ||
                (atoi(head) < 1 && !u.ahead) ||
                pread(fileno(f), u.slot, UMSG_SLOT_SIZE, u.slot_at) != UMSG_SLOT_SIZE) {
                if (!p) my_fclose(&f);
                return 0;
            }
            memcpy(u.head, head, UMSG_HEAD_SIZE);
            if (u.ahead) memcpy(head, "01", 2);
            u.end = static_cast<long>(st.st_size);
            // A record cut short by an earlier failure would swallow this one
            // (the store's own last append ended its record).
            if (!trusted && !drop_cut_record(f, path, &u.end)) {
                if (!p) my_fclose(&f);
                return 0;
            }
            int count = atoi(head + 4) + 1;
            char line[8];
            nsprintf(line, 7, "%03d\r\n", count > UMSG_PER_BUCKET ? UMSG_PER_BUCKET : count);
            memcpy(head + 4, line, 5);
            if (u.end < UMSG_RECORDS_AT || !put_at(f, 0, head, UMSG_HEAD_SIZE)) {
                put_back(f, path, {u});
                if (!p) my_fclose(&f);
                return 0;
            }
            left.valid = true;
            memcpy(left.head, head, UMSG_HEAD_SIZE);
        }
    }
    m->folder_id = clamp(m->folder_id, 0, 9);
    m->folder_num = clamp(m->folder_num, 0, UMSG_MOST_FOLDER_NUM);
    int slot_time;
    if (m->folder_id == 1) {
        if (!m->send_time) m->send_time = now();
        slot_time = m->send_time;
    } else {
        if (!m->status_time) m->status_time = now();
        slot_time = m->status_time;
    }
    m->slot_time = slot_time;
    // The slot's own CR LF takes the last two of its 34 bytes.
    char slot[UMSG_SLOT_SIZE + 2];
    auto bit = [](int v) { return v ? '1' : '0'; };
    nsprintf(slot, UMSG_SLOT_SIZE + 1, "1%c%c%c%c%c0%02d%01d|%010d|%010d\r\n",
             static_cast<char>('0' + clamp(m->num_attachments, 0, UMSG_MAX_ATT)), bit(m->is_read), bit(m->is_marked),
             bit(m->is_trash), bit(m->is_replied), m->folder_num, m->folder_id, slot_time, static_cast<int>(u.end));
    int len = 0;
    const char* line = umsg_encode(m, &len);
    std::string rec(line, static_cast<size_t>(len));
    rec += "\r\n";
    // The record before its slot: a slot never points past what is written.
    if (!put_at(f, u.end, rec.data(), rec.size()) || !put_at(f, u.slot_at, slot, UMSG_SLOT_SIZE)) {
        put_back(f, path, {u});
        if (!p) my_fclose(&f);
        return 0;
    }
    charge += static_cast<int>(rec.size());
    u.uid = uid;
    u.mid = m->mid;
    u.charge = charge;
    u.seq = append_seq++;
    u.chan_id = cur_chan ? cur_chan->id : -1;
    memcpy(u.counters, &s->num_tot, sizeof u.counters);
    if (!p) {
        if (!have_st || u.fresh) fstat(fileno(f), &st);
        made.f = f;
        made.path = path;
        made.dev = st.st_dev;
        made.ino = st.st_ino;
        pending.push_back(made);
        pending_added();
        p = &pending.back();
    }
    p->undos.push_back(u);
    p->holds = true;
    left.end = u.end + static_cast<long>(rec.size());
    p->known = left;
    count_in_summary(s, m, charge);
    chan_hold_for(open_batch); // what answers for this append waits for its sync
    // Without the loop's turns a single append is synced at once.
    if (!group_commit && close) {
        long at = p - pending.data();
        std::vector<pending_file> one{*p};
        pending.erase(pending.begin() + at);
        pending_changed();
        std::vector<long> failed;
        std::vector<int> drop;
        bool ok = sync_one(one[0], failed, drop);
        if (!ok) {
            memcpy(&s->num_tot, u.counters, sizeof u.counters);
            s->changed = 1;
        }
        if (!open_has_work()) {
            chan_hold_for(flying.empty() ? 0 : flying.front().id);
            chan_release_to(open_batch++);
        }
        return ok ? 1 : 0;
    }
    return 1;
}

int umsg_undo_append(int uid, int mid, umsg_summary* s) {
    char path[5000];
    file_msg_dat(uid, mid, path);
    for (pending_file& p : pending) {
        if (p.path != path || p.undos.empty() || p.undos.back().mid != mid || p.undos.back().uid != uid) continue;
        append_undo u = p.undos.back();
        p.undos.pop_back();
        p.known.valid = false;
        if (!put_back(p.f, path, {u})) return 0;
        if (s) {
            memcpy(&s->num_tot, u.counters, sizeof u.counters);
            s->changed = 1;
        }
        return 1;
    }
    return 0;
}

void umsg_pushed_to(int uid, int mid, int chan_id) {
    // An append's undo is in the entry of its message's bucket.
    char path[5000];
    const long at = pending_index(file_msg_dat(uid, mid, path));
    if (at < 0) return;
    for (append_undo& u : pending[static_cast<size_t>(at)].undos)
        if (u.uid == uid && u.mid == mid) u.pushed_to = chan_id;
}

long umsg_append_mark() { return append_seq; }

int umsg_in_loop() { return group_commit ? 1 : 0; }

int umsg_park_for_sync(int chan_id, int ctx, long mark, int code, const char* status, umsg_sync_done_fn done) {
    if (!group_commit || append_seq == mark || chan_id < 0) return 0;
    waiters.push_back({chan_id, ctx, mark, append_seq, code, status ? status : "", done});
    return 1;
}

void umsg_sync_turn_end() {
    tell_hooked(); // outcomes of early syncs (a bound reached, a file replaced)
    user_friends_write_contacted();
    if (!group_commit) tcp_watch_wake_fd(my_fdatasync_wake_fd());
    group_commit = true;
    bool landed = false;
    while (!flying.empty() && land_when_done(false)) landed = true;
    if (hand_next_turn) {
        hand_next_turn = false;
        my_fdatasync_unpoke();
        hand_off();
    } else if (!landed) {
        hand_off(); // beside a batch in flight when they share no file
    } else if (open_has_work()) {
        // A file synced by the batch that just landed is synced again a turn
        // later at the soonest: the next turn comes at once.
        hand_next_turn = true;
        my_fdatasync_poke();
    }
    close_kept_files(false);
    umsg_summary_write_behind(0);
}

size_t umsg_most_kept() { return most_kept(); }

int umsg_sync_waiting() { return !flying.empty() || open_has_work() ? 1 : 0; }

void umsg_sync_soon() {
    // A batch in flight wakes the loop when it lands, and the open one goes then.
    if (!group_commit || hand_next_turn || !flying.empty() || !open_has_work()) return;
    hand_next_turn = true;
    my_fdatasync_poke();
}

void umsg_sync_shutdown() {
    sync_all();
    group_commit = false;
    close_kept_files(true);
    umsg_summary_write_behind(1);
}

bool umsg_read_line(FILE* f, std::string& line) {
    line.clear();
    char bf[8192];
    while (fgets(bf, sizeof bf, f)) {
        line += bf;
        if (line.back() == '\n') return true;
    }
    return false;
}

int umsg_write_fclose() {
    // Appends of a batch (a conversion, a rewrite) are synced here; in the loop the turn's end does it.
    if (!group_commit) sync_all();
    return 1;
}

int umsg_fix_head(umsg* m, const char* slot) {
    if (slot[0] != '1') return 0;
    m->is_read = slot[2] == '1';
    m->is_marked = slot[3] == '1';
    m->is_trash = slot[4] == '1';
    m->is_replied = slot[5] == '1';
    m->folder_num = (slot[7] - '0') * 10 + (slot[8] - '0');
    m->folder_id = slot[9] - '0';
    m->slot_time = atoi(slot + 11);
    if (m->folder_id == 1) m->send_time = m->slot_time;
    else m->status_time = m->slot_time;
    return 1;
}

umsg* umsg_read_from(FILE* f, long offset, int mid) {
    std::string line;
    if (offset > 0) {
        if (fseek(f, offset, SEEK_SET) != 0) return nullptr;
    } else {
        rewind(f);
        if (!umsg_read_line(f, line)) return nullptr;
        if (strspn(line.c_str(), "0123456789") != strcspn(line.c_str(), "\r\n")) rewind(f); // no version line
    }
    while (umsg_read_line(f, line))
        if (umsg* m = umsg_decode_want(line.c_str(), mid)) return m;
    return nullptr;
}

umsg* umsg_read(int uid, int mid) {
    if (mid <= 0) return nullptr;
    char path[5000];
    file_msg_dat(uid, mid, path);
    FILE* f = umsg_open_bucket(path, "rb");
    if (!f) return nullptr;
    char head[3] = {0};
    char slot[UMSG_SLOT_SIZE + 1] = {0};
    umsg* m = nullptr;
    if (fread(head, 1, 2, f) == 2 && atoi(head) >= 1 &&
        fseek(f, UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * (mid % UMSG_PER_BUCKET), SEEK_SET) == 0 &&
        fread(slot, 1, UMSG_SLOT_SIZE, f) == UMSG_SLOT_SIZE && slot[0] == '1')
        m = umsg_read_from(f, atol(slot + 22), mid);
    my_fclose(&f);
    if (m) {
        int kept_read = m->is_read;
        umsg_fix_head(m, slot);
        if (uid == UMSG_BROADCAST_UID) m->is_read = kept_read;
    }
    return m;
}

int umsg_convert_format(int uid) {
    char path[5000];
    file_user_dir_file(uid, "msg.dat", path);
    FILE* f = my_fopen(path, "rb");
    if (!f) return 0;
    imsg("Converting to new instant message format for user %d\n", uid);
    std::string line;
    umsg_read_line(f, line); // the version line
    umsg_summary fresh{};
    umsg_summary* s = &fresh;
    s->account_creation_time = now();
    const char* v = user_value_get(uid, "last_msgid");
    s->last_mid = v ? atoi(v) : 0;
    v = user_value_get(uid, "last_bid");
    s->last_bid = v ? atoi(v) : 0;
    int done = 0;
    while (umsg_read_line(f, line)) {
        umsg* m = umsg_decode(line.c_str());
        if (!m) continue;
        done++;
        if (m->num_attachments > 0) {
            const char* old = file_user_attachment_name_old(uid, m->mid);
            char target[5000];
            file_user_attachment_name_with_bf(uid, m->mid, 0, target);
            lib_mkdir(target);
            int64_t size = lib_file_size(old);
            if (my_rename(old, target) == 0) {
                s->quota_used += static_cast<int>(size);
                // Decoded before the move: its size was read from the new path.
                if (m->version <= 14) m->att_size[0] = static_cast<int>(size);
            }
        }
        umsg_write_to_file(m, uid, s, 0);
        umsg_free(m);
    }
    umsg_write_fclose();
    my_fclose(&f);
    umsg_save_summary(uid, s);
    if (s->mod_times) d_free(s->mod_times);
    char old[5000];
    file_user_dir_file(uid, "msg.old", old);
    my_remove(old);
    my_rename(path, old);
    printf("Converted %d messages to new format\n", done);
    imsg("Converted %d messages to new format\n", done);
    return 1;
}

int umsg_create_file_if_not_there(int uid) {
    char path[5000];
    file_user_dir_file(uid, "msg.dat", path);
    lib_mkdir(path);
    return lib_version_text_add_if_not_there(path, 100);
}

int my_feof(MFILE* h) { return mem_feof(h); }
char* my_fgets(char* bf, int size, MFILE* h) { return mem_fgets(bf, size, h); }

int umsg_version_fix(FILE* f) {
    if (f) my_fclose(&f);
    return 0;
}
