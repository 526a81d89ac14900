/*
 * Keeps the articles of each group in numbered buckets: an item file holds the texts, framed by a
 * head and a tail, and an index file holds one fixed-size record per article. Reading goes from
 * the record, usually through a per-group memory cache, to the text at the offset it names.
 * Posting writes text, record and thread link in that order, then waits for the files to be synced
 * before anyone is told. Ratings and moderation change records through idx_write_item, which keeps
 * file, cache and live count in step. Open files, caches and result buffers are shared in S, so
 * many returned pointers last only until later calls.
 */
#include "item.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "mfile.h"
#include "parsedate.h"
#include "timer.h"
#include "cmd.h"
#include "ftslib.h"
#include "lib_file.h"
#include "member.h"
#include "mivra.h"
#include "nntp.h"
#include "tcplib.h"
#include "pull.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_rights.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ITEM_HEAD = 28;         // "#item %8d len %8d\n"
constexpr int IDX_MIN_OPEN = 10;
// Index files take at most this share of the descriptors; the rest is the clients'.
constexpr int IDX_FD_SHARE = 16;
// A record returned from a ring stays valid through the next four calls on that ring; the fifth
// reuses its slot.
constexpr int RING = 5;
constexpr int ARTICLE_BF = ITEM_READ_MAX; // what the commands read articles into
constexpr int CACHE_BELOW = 2000;     // window below the wanted article
constexpr int CACHE_SPARE = 100;      // room for the articles still to come

// An open stream with the group and bucket it serves, used for index files and item files alike.
struct open_idx {
    FILE* f;
    int gid, fn;
};

// All open files and buffers of the module. Functions that return a pointer into it hand out
// storage that a later call overwrites.
struct item_state {
    FILE* itm_f = nullptr;
    int itm_gid = 0, itm_fn = 0;
    char ierr[5000] = "";
    std::vector<open_idx> open; // newest first
    // Item files read or written lately beside itm_f, newest first: articles
    // read at random would open their bucket's file again on every request.
    std::vector<open_idx> itms;
    int num_hit = 0, num_miss = 0;
    // Cached and uncached reads have separate rings, so a run of one kind does not push out
    // results of the other.
    idx ring[RING] = {}, ring_nc[RING] = {};
    int ring_at = 0, ring_nc_at = 0;
    // Holds the record of an uncached read made without a copy, until the next uncached read from
    // a file.
    idx nc_buf = {};
    idx_header hdr = {};
    // Room for the records of one whole bucket, which idx_read_items fetches in a single piece.
    char bucket_raw[ITEM_BUCKET * IDX_RECORD_SIZE];
    // The cached groups as a linked list with the most recently used one first; cache_size counts
    // record slots, not bytes.
    cache_index* cache = nullptr;
    int cache_size = 0, cache_groups = 0;
    char mid_bf[5000] = "", mid2_bf[5000] = "", hex_bf[5000] = "";
    // Item and index files made whose names are not yet synced into their
    // folder: synced once, with the first article that relies on them.
    std::unordered_set<std::string> new_names;
};
item_state S;

std::string folder_of(const std::string& path) {
    const size_t cut = path.rfind('/');
    // Without a slash the file lies in the current folder. For data/5/x the result is data/5.
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// Outside the loop: the folders of a new file synced now. The group's own
// folder goes too: another file's save may have made it, and the first
// bucket's files are reached through it.
bool sync_folders(const std::string& path) {
    const std::string dir = folder_of(path);
    return my_sync_dir(dir.c_str()) == 0 && my_sync_dir(folder_of(dir).c_str()) == 0;
}

const char* sys_err() { return strerror(errno); }

// Unbuffered: every write reports its own failure and the byte counts are exact.
// A file the sync batches hold (waiting for its sync, or kept for the next) is
// shared, not opened again.
FILE* open_unbuffered(const char* path, const char* mode) {
    FILE* f = mode[0] == 'r' ? umsg_open_bucket(path, mode) : my_fopen(path, mode);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

int64_t stream_size(FILE* f) {
    struct stat st;
    // A failed fstat also gives 0, so callers cannot take 0 as proof of an empty file.
    return fstat(fileno(f), &st) == 0 ? st.st_size : 0;
}

// Bumped by every change to an index file (a record written, a file put in
// place, set aside, or closed before its removal): the records kept from the
// files before it are stale.
uint64_t idx_files_stamp = 1;
void idx_files_changed() { idx_files_stamp++; }

// Positioned writes and reads, one system call for a whole piece. The count
// of bytes written goes to *wrote, also when the write stopped part-way.
bool put_at(FILE* f, int64_t pos, const void* data, size_t n, int64_t* wrote = nullptr) {
    // The stamp moves before the write, so even a write that fails part-way makes the kept records
    // stale.
    idx_files_changed();
    int64_t done = my_pwrite(f, data, n, pos);
    if (wrote) *wrote = done;
    return done == static_cast<int64_t>(n);
}

// The bytes read; a short count with errno 0 is the end of the file.
int64_t read_at(FILE* f, int64_t pos, void* data, size_t n) {
    size_t done = 0;
    // errno is zeroed so that callers can tell a failed read from the end of the file when the
    // count comes back short.
    errno = 0;
    while (done < n) {
        // pread may deliver less than asked for, so the loop goes on from where the last piece
        // ended until it gets nothing more.
        ssize_t r = pread(fileno(f), static_cast<char*>(data) + done, n - done, pos + done);
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

bool get_at(FILE* f, int64_t pos, void* data, size_t n) { return read_at(f, pos, data, n) == static_cast<int64_t>(n); }

// Puts a finished temporary file in place of path: synced and closed first,
// the old file is replaced only by the rename. The temporary file is removed
// on failure.
int tmp_commit(FILE** tmp, const char* tmp_path, const char* path) {
    idx_files_changed();
    bool ok = my_fsync(*tmp) == 0;
    // The close stands before the test of ok, so the stream is closed even when the sync has
    // failed.
    ok = my_fclose(tmp) == 0 && ok;
    if (ok && mem_rename(tmp_path, path, 0) == 0) return 1;
    emsg("Could not put %s in place of %s (%s)\n", tmp_path, path, sys_err());
    mem_remove(tmp_path);
    return 0;
}

void tmp_drop(FILE** tmp, const char* tmp_path) {
    if (*tmp) my_fclose(tmp);
    mem_remove(tmp_path);
}

// Field writers of the fixed layout.
struct packer {
    char* p;
    void i32(int32_t v) {
        memcpy(p, &v, 4);
        p += 4;
    }
    void bytes(const void* v, size_t n) {
        memcpy(p, v, n);
        p += n;
    }
};

// Reads fields in the order in which packer wrote them. It checks no length, so the source must
// hold the whole record or header.
struct unpacker {
    const char* p;
    int32_t i32() {
        int32_t v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    void bytes(void* v, size_t n) {
        memcpy(v, p, n);
        p += n;
    }
};

// Writes the bucket header that follows the four-byte version word in the file. The field order
// must match unpack_header, and callers provide 32 bytes.
void pack_header(const idx_header* h, char* out) {
    packer w{out};
    w.i32(h->record_size);
    w.i32(h->items_in_bucket);
    w.i32(h->bucket_date);
    for (int v : h->reserved) w.i32(v);
}

void unpack_header(const char* in, idx_header* h) {
    unpacker r{in};
    h->record_size = r.i32();
    h->items_in_bucket = r.i32();
    h->bucket_date = r.i32();
    for (int32_t& v : h->reserved) v = r.i32();
}

// A slot of zeros, one of another version and one with a size below 1 all count as empty. The live
// count in the bucket header rests on this test.
bool is_live(const idx* r) { return r->version == IDX_REC_VERSION && r->size >= 1; }

// With five slots, the first call fills slot 0 and the sixth fills slot 0 again. Copying out also
// protects the caller from cache slots that move when the cache grows.
idx* ring_copy(idx* ring, int* at, const idx* r) {
    idx* out = &ring[*at];
    *at = (*at + 1) % RING;
    *out = *r;
    return out;
}

bool group_range(int gid, int* min, int* max) {
    int tot = 0;
    return group_getrange(host_id(), gid, min, max, &tot) != 0;
}


// The article into a new block of ARTICLE_BF bytes; null when it cannot be read.
char* read_article(int gid, int num) {
    char* bf = static_cast<char*>(d_malloc(ARTICLE_BF));
    if (!bf) return nullptr;
    // One byte is held back from the size given to item_get. The block belongs to the caller, who
    // must release it with d_free.
    if (item_get(gid, num, bf, ARTICLE_BF - 1) < 0) {
        d_free(bf);
        return nullptr;
    }
    return bf;
}

// Index files: the list of open files, newest first.
void idx_drop_open(size_t i) {
    if (S.open[i].f) my_fclose(&S.open[i].f);
    S.open.erase(S.open.begin() + static_cast<std::ptrdiff_t>(i));
}

// A page of search hits (and the one that tells of more) may each lie in a
// bucket of its own: they all stay open, so a repeated search opens none.
size_t idx_open_limit() {
    const int page = static_cast<int>(ini_get_int(INI_fts_page_size));
    // One more file than a page of hits, but at least 10, and held to a sixteenth of the
    // descriptors. If FTS_PAGE_MAX allows a page of 20 it wants 21 files; with a limit of 256
    // descriptors the share is 16, so 16 stay open.
    const int want = std::max(IDX_MIN_OPEN, std::min(page, FTS_PAGE_MAX) + 1);
    return static_cast<size_t>(std::min(want, std::max(IDX_MIN_OPEN, tcp_fd_limit() / IDX_FD_SHARE)));
}

// Item files kept open beside the current one: the index files' share of the descriptors.
// Under a descriptor limit raised to the hard limit (a million on some
// machines) that share could outgrow the file layer's list of open streams.
size_t itm_open_limit() {
    const int share = std::min(tcp_fd_limit() / IDX_FD_SHARE, mem_tracked_most() / 4);
    return static_cast<size_t>(std::max(IDX_MIN_OPEN, share));
}

// Moves an index file that cannot be used out of the way under "_old".
void idx_set_aside(const char* path) {
    // The name is about to hold something else or nothing, so records kept from this file must no
    // longer be used.
    idx_files_changed();
    const char* old = stringf("%s_old", path);
    if (mem_rename(path, old, 0) != 0) emsg("Could not rename %s to %s (%s)\n", path, old, sys_err());
}

// The three reasons decide what idx_open may do: a missing file can be created, an unusable one is
// first moved aside, and one that could not be opened is left alone.
enum idx_found { IDX_MISSING, IDX_UNUSABLE, IDX_UNREADABLE };

// Opens an existing index file, converting older layouts; null with the
// reason in *why (a file whose content cannot be used is IDX_UNUSABLE).
FILE* idx_open_existing(int gid, int bucket, const char* path, idx_found* why) {
    *why = IDX_UNUSABLE;
    // Each successful conversion goes round again to open and check the result. A file that needs
    // both a new header and wider records is ready on the third round; the bound ends the loop if
    // conversions never settle.
    for (int round = 0; round < 4; round++) {
        FILE* f = open_unbuffered(path, "r+b");
        if (!f) {
            *why = errno == ENOENT ? IDX_MISSING : IDX_UNREADABLE;
            return nullptr;
        }
        // The version word and the bucket header in one read: the stream is unbuffered.
        char start[4 + 32];
        const size_t got = fread(start, 1, sizeof start, f);
        int32_t version = 0;
        if (got >= 4) memcpy(&version, start, 4);
        // Another version word may mean the older header layout, which idx_header_resize converts.
        // If it refuses, the reason stays IDX_UNUSABLE.
        if (got < 4 || version != IDX_VERSION) {
            my_fclose(&f);
            if (idx_header_resize(gid, bucket)) continue;
            return nullptr;
        }
        idx_header h = {};
        if (got == sizeof start) unpack_header(start + 4, &h);
        if (h.record_size == IDX_RECORD_SIZE) return f;
        my_fclose(&f);
        // Records wider than this program knows cannot be cut down without losing fields. The file
        // is set aside and reported missing, so that a new one may be created.
        if (h.record_size > IDX_RECORD_SIZE) {
            emsg("Old idx file (item size was %d, but is now %d) - renaming to _old\n", h.record_size,
                 IDX_RECORD_SIZE);
            idx_set_aside(path);
            *why = IDX_MISSING;
            return nullptr;
        }
        imsg("Old idx file (item size was %d, but is now %d) - resizing\n", h.record_size, IDX_RECORD_SIZE);
        // The stream is already closed here; idx_resize puts a new file in place of the old, and
        // the next round opens that one.
        if (!idx_resize(gid, bucket)) return nullptr;
    }
    return nullptr;
}

// The version word and the bucket header at the start of a file.
bool idx_put_start(FILE* f, const idx_header* h) {
    idx_files_changed();
    char raw[IDX_HEADER_BYTES];
    int32_t version = IDX_VERSION;
    memcpy(raw, &version, 4);
    pack_header(h, raw + 4);
    return my_fwrite(raw, 1, sizeof raw, f) == sizeof raw;
}

FILE* idx_create(const char* path) {
    imsg("Creating directory\n");
    lib_mkdir(path);
    FILE* f = open_unbuffered(path, "w+b");
    if (!f) return nullptr;
    // The new name is remembered so that the first article relying on the file also has its folder
    // synced.
    S.new_names.insert(path);
    idx_header h = {};
    h.record_size = IDX_RECORD_SIZE;
    bool ok = idx_put_start(f, &h);
    // The error number is kept because measuring, closing and removing can change it before the
    // caller reads it.
    int err = errno;
    // The real size is counted, even if the header was written only in part. The same number is
    // taken off again if the file can be removed.
    int64_t wrote = stream_size(f);
    expire_addbytes(wrote);
    if (ok) return f;
    my_fclose(&f);
    if (mem_remove(path) == 0) expire_addbytes(-wrote);
    errno = err;
    return nullptr;
}

// ---- Index cache helpers ----

void cache_clean(idx* r) {
    // Readers of the cache look at the size alone, so a record of a foreign version must get size
    // 0 to pass as empty.
    if (r->version != IDX_REC_VERSION) r->size = 0;
    if (r->size < 0) r->size = 0;
}

// Cache blocks are indexed as idx but sized and copied by IDX_RECORD_SIZE, so the two sizes must
// be equal.
idx* new_slots(int n) { return static_cast<idx*>(d_malloc(static_cast<int64_t>(n) * IDX_RECORD_SIZE)); }

// Walking with a pointer to the link treats the head of the list like every other place. The entry
// is only taken out of the list here; its memory is not released.
void cache_unlink(cache_index* c) {
    for (cache_index** p = &S.cache; *p; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            return;
        }
}

} // namespace

// ---- Records ----

void idx_pack(const idx* r, char* out) {
    // The field order is the file format and must be the same in idx_unpack. Two single bytes and
    // two reserved ones fill the first four bytes, after which numbers and fixed-length texts
    // follow without gaps.
    packer w{out};
    w.bytes(&r->version, 1);
    w.bytes(&r->flags, 1);
    w.bytes(r->reserved1, 2);
    for (int32_t v : {r->item, r->reserved2, r->date, r->reply, r->orig, r->size, r->offset, r->fid, r->from_hid,
                      r->from_uid, r->to_hid, r->to_uid, r->inline_})
        w.i32(v);
    w.bytes(r->fromsubj, sizeof r->fromsubj);
    for (int32_t v : {r->thread_id, r->next_in_thread, r->prev_in_thread, r->lines, r->attach_bytes}) w.i32(v);
    for (int32_t v : r->ratings) w.i32(v);
    w.i32(r->num_fids);
    for (int32_t v : r->fids) w.i32(v);
    w.bytes(r->full_name, sizeof r->full_name);
    w.i32(r->is_encrypted);
    w.i32(r->is_signed);
}

void idx_unpack(const char* in, idx* r) {
    unpacker u{in};
    u.bytes(&r->version, 1);
    u.bytes(&r->flags, 1);
    u.bytes(r->reserved1, 2);
    for (int32_t* v : {&r->item, &r->reserved2, &r->date, &r->reply, &r->orig, &r->size, &r->offset, &r->fid,
                       &r->from_hid, &r->from_uid, &r->to_hid, &r->to_uid, &r->inline_})
        *v = u.i32();
    u.bytes(r->fromsubj, sizeof r->fromsubj);
    for (int32_t* v : {&r->thread_id, &r->next_in_thread, &r->prev_in_thread, &r->lines, &r->attach_bytes})
        *v = u.i32();
    for (int32_t& v : r->ratings) v = u.i32();
    r->num_fids = u.i32();
    for (int32_t& v : r->fids) v = u.i32();
    u.bytes(r->full_name, sizeof r->full_name);
    r->is_encrypted = u.i32();
    r->is_signed = u.i32();
}

// ---- Item files ----

const char* item_err() { return S.ierr; }

// The text stays until the next error replaces it. A success does not clear it, so it has meaning
// only right after a call that failed.
void item_set_err(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(S.ierr, sizeof S.ierr, fmt, ap);
    va_end(ap);
}

// The stream stays owned by the module and must not be closed by the caller. It may be closed by a
// later call that opens other buckets past the limit. Null means that no file could be opened,
// with the reason in item_err.
FILE* item_open(int gid, int bucket, int create) {
    if (S.itm_f && S.itm_gid == gid && S.itm_fn == bucket) return S.itm_f;
    // The current one joins the recently used, newest first; one of them may be the one wanted.
    if (S.itm_f) {
        S.itms.insert(S.itms.begin(), open_idx{S.itm_f, S.itm_gid, S.itm_fn});
        S.itm_f = nullptr;
    }
    for (size_t i = 0; i < S.itms.size(); i++)
        if (S.itms[i].gid == gid && S.itms[i].fn == bucket) {
            S.itm_f = S.itms[i].f;
            S.itms.erase(S.itms.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // Room is made before a new file is opened, and the list gives up its last stream, the one set
    // aside longest ago.
    for (const size_t limit = itm_open_limit(); S.itms.size() >= limit;) {
        my_fclose(&S.itms.back().f);
        S.itms.pop_back();
    }
    S.itm_gid = gid;
    S.itm_fn = bucket;
    if (S.itm_f) return S.itm_f;
    char path[5000];
    ncpy(path, file_item_itm(gid, bucket), sizeof path - 1);
    S.itm_f = open_unbuffered(path, "r+b");
    // Only a missing file may be created: the mode w+b would empty a file that merely failed to
    // open for another reason.
    if (!S.itm_f && create && errno == ENOENT) {
        lib_mkdir(path);
        S.itm_f = open_unbuffered(path, "w+b");
        if (S.itm_f) S.new_names.insert(path);
    }
    // The text reaches users' pages, so the path is shown without the data root.
    if (!S.itm_f) item_set_err("Can't open (%s) (%s) ", file_shown(path), sys_err());
    return S.itm_f;
}

void item_close() {
    if (S.itm_f) my_fclose(&S.itm_f);
    for (open_idx& o : S.itms) my_fclose(&o.f);
    S.itms.clear();
}

// Writes one framed entry: a 28-byte head, the text, and five bytes of tail. With append set the
// entry goes to the file's end and *offset receives its place; otherwise *offset says where to
// write over an old entry. The caller must have made sure that the old entry is long enough.
int item_write_data(int gid, int num, int bucket, const char* text, int len, int append, int* offset) {
    char head[64];
    // Number and length are padded to eight places, so article 42 with 5 bytes gives exactly 28
    // bytes. A number of nine digits gives 29 and is refused by the test that follows.
    int n = nsprintf(head, sizeof head - 1, "#item %8d len %8d\n", num, len);
    // A wider head would move the text and the entry could not be read back.
    if (n != ITEM_HEAD || len < 0) {
        item_set_err("%s %d:%d %s", lang_get("Can't write item"), gid, num, "bad number or length");
        return 0;
    }
    FILE* f = item_open(gid, bucket, 1);
    if (!f) return 0;
    int64_t at = append ? stream_size(f) : *offset;
    // The index record stores offsets as 32-bit numbers, so the whole entry must end within that
    // range. Subtracting from INT32_MAX avoids an overflow in the test itself.
    if (at < 0 || at > INT32_MAX - len - ITEM_ENTRY_EXTRA) {
        item_set_err("%s %d:%d %s", lang_get("Can't write item"), gid, num, "offset out of range");
        return 0;
    }
    // The entry goes out in one piece.
    int64_t size = static_cast<int64_t>(len) + ITEM_ENTRY_EXTRA, wrote = 0;
    char* entry = static_cast<char*>(d_malloc_nozero(size));
    if (!entry) {
        item_set_err("%s %d:%d %s", lang_get("Can't write item"), gid, num, "out of memory");
        return 0;
    }
    memcpy(entry, head, ITEM_HEAD);
    memcpy(entry + ITEM_HEAD, text, len);
    memcpy(entry + ITEM_HEAD + len, "#end\n", 5);
    bool ok = put_at(f, at, entry, size, &wrote);
    // Saved before d_free and the counting, since the error text below needs the reason the write
    // failed.
    int err = errno;
    d_free(entry);
    // Appended bytes count even when the entry failed part-way: they stay in the file.
    if (append) {
        expire_addbytes(wrote);
        *offset = static_cast<int>(at);
    }
    if (ok) return 1;
    errno = err;
    item_set_err("%s %d:%d %s", lang_get("Can't write item"), gid, num, sys_err());
    return 0;
}

// Reads the whole entry into bf, checks head and tail, then moves the text to the front. Returns
// the text's length, or -1 with bf in an undefined state for the caller.
int item_get_item(int gid, const idx* r, char* bf, int size) {
    if (r->size <= 0) {
        imsg("item_get_item blank message\n");
        return -1;
    }
    int bucket, slot;
    to_rel(r->item, &bucket, &slot);
    FILE* f = item_open(gid, bucket, 0);
    if (!f) {
        imsg("Cannot open item file gid=%d,fn=%d %s %s\n", gid, bucket, file_shown(file_item_itm(gid, bucket)),
             sys_err());
        return -1;
    }
    const char* cant = lang_get("Can't read item");
    // A plain chat line is stored with offset -1 because it has no text in the item file, so it
    // ends here.
    if (r->offset < 0) {
        errno = EINVAL;
        item_set_err("%s %d:%d %s", cant, gid, r->item, sys_err());
        return -1;
    }
    // The buffer must hold the entire entry and 100 bytes more, not just the text. An entry of 43
    // bytes therefore needs a size of at least 143.
    if (static_cast<int64_t>(r->size) + 100 > size) {
        item_set_err("%s %d:%d bfsz not big enough %d %d", cant, gid, r->item, size, r->size);
        return -1;
    }
    if (!get_at(f, r->offset, bf, r->size)) {
        item_set_err("%s %d:%d %s", cant, gid, r->item, errno ? sys_err() : "short read");
        return -1;
    }
    // The size is tested first, because an entry shorter than its frame could not hold both head
    // and tail.
    if (r->size < ITEM_ENTRY_EXTRA || strncmp(bf, "#item ", 6) != 0) {
        char shown[ITEM_HEAD + 1];
        ncpy(shown, bf, r->size < ITEM_HEAD ? r->size : ITEM_HEAD);
        item_set_err("%s - Head of item corrupt (%s)", cant, shown);
        return -1;
    }
    const char* tail = bf + r->size - 5;
    if (memcmp(tail, "#end\n", 5) != 0) {
        char shown[6];
        memcpy(shown, tail, 5);
        shown[5] = 0;
        item_set_err("%s - Tail of item corrupt (%s) (%s)", cant, shown, showhex(shown));
        return -1;
    }
    // The frame is 28 + 5 bytes, so an entry of 43 bytes holds a text of 10. Source and target
    // overlap, which is why the move uses memmove.
    int len = r->size - ITEM_ENTRY_EXTRA;
    memmove(bf, bf + ITEM_HEAD, len);
    bf[len] = 0;
    return len;
}

int item_get(int gid, int num, char* bf, int size) {
    idx* r = idx_read_item(gid, num);
    if (!r) {
        imsg("No index entry for %d:%d\n", gid, num);
        return -1;
    }
    return item_get_item(gid, r, bf, size);
}

// Drops every carriage return, ends the text with a line feed and counts the terminating zero in
// *len. The four bytes a, CR, LF, b become a, LF, b, LF and a zero, so *len is 5. A text without a
// final line feed may grow, so bf needs *len + 2 bytes on entry.
void item_to_lf(char* bf, int* len) {
    int n = *len < 0 ? 0 : *len;
    bf[n] = 0;
    int o = 0;
    for (int i = 0; i < n; i++)
        if (bf[i] != '\r') bf[o++] = bf[i];
    if (o > 0 && bf[o - 1] != '\n') bf[o++] = '\n';
    bf[o] = 0;
    *len = o + 1;
}

// Counts body lines: everything up to and including the first empty line is header. A header, an
// empty line and two lines of text give 2, and empty lines inside the body count too.
int item_num_lines(const char* text) {
    char line[5000];
    int at = 0, count = 0;
    bool body = false;
    while (get_line_lf(text, &at, line, sizeof line)) {
        if (body) count++;
        else if (!line[0]) body = true;
    }
    return count;
}

// Fills the date, the reply number and the joined sender, subject and message id of r from the
// header lines, stopping at the first empty line. A field without its header line keeps its value,
// except the date, which falls back to the present time. from and subject must have room for the
// lengths copied below.
void item_readhead(const char* text, idx* r, char* from, char* subject) {
    r->date = static_cast<int32_t>(time_now());
    char line[5000], mid[5000] = "";
    from[0] = subject[0] = 0;
    int at = 0;
    while (get_line_lf(text, &at, line, sizeof line) && line[0]) {
        if (strnicmp(line, "From: ", 6) == 0) ncpy(from, line + 6, 100);
        else if (strnicmp(line, "Subject: ", 9) == 0) ncpy(subject, line + 9, 220);
        else if (strnicmp(line, "Date: ", 6) == 0) {
            // parsedate gives 0 for a date it cannot use, and the present time then takes its
            // place.
            int64_t t = parsedate(line + 6);
            r->date = static_cast<int32_t>(t ? t : time_now());
        } else if (strnicmp(line, "Reply: ", 7) == 0) r->reply = atoi(line + 7);
        else if (strnicmp(line, "Message-ID: ", 12) == 0) ncpy(mid, line + 12, 100);
    }
    // The id comes last in the joined text, so an overlong text would lose it. The subject is
    // shortened instead: with an id of 30 and a sender of 40 characters it may keep 219 - 30 - 40
    // - 3 = 146.
    int room = 219 - static_cast<int>(strlen(mid)) - static_cast<int>(strlen(from)) - 3;
    if (room < 0) room = 0;
    if (static_cast<int>(strlen(subject)) > room) subject[room] = 0;
    ncpy(r->fromsubj, stringf("%s\t%s\t%s", from, subject, mid), ITEM_FROMSUBJ - 1);
}

// Compares the start of each header line with name, ignoring case, and takes the first match. For
// the name Subject the character after it is skipped as the colon, then the blanks. Returns 0 with
// an empty value when the article or the line is missing.
int item_get_header(int gid, int num, const char* name, char* value, int size) {
    value[0] = 0;
    char lname[5000];
    ncpy(lname, name, sizeof lname - 1);
    strlwr(lname);
    int n = static_cast<int>(strlen(lname));
    char* text = read_article(gid, num);
    if (!text) return 0;
    char line[4999];
    int at = 0, found = 0;
    while (!found && get_line_lf(text, &at, line, sizeof line) && line[0]) {
        if (strnicmp(line, lname, n) != 0) continue;
        const char* v = line + n;
        if (*v) v++;
        while (*v == ' ') v++;
        ncpy(value, v, size - 1);
        found = 1;
    }
    d_free(text);
    return found;
}

// Writes the article's header lines to out, giving those listed in names the matching value
// instead of their own. Names that do not occur in the article are not added. Returns 1 even when
// some lines had no room.
int item_get_headers_and_replace(int gid, int num, char* out, int size, const char* const* names,
                                 const char* const* values, int count) {
    out[0] = 0;
    char* text = read_article(gid, num);
    if (!text) return 0;
    char line[4999];
    int at = 0, used = 0;
    while (get_line_lf(text, &at, line, sizeof line) && line[0]) {
        char* colon = strchr(line, ':');
        // A line without a colon is no header line, and the copying ends there.
        if (!colon) break;
        *colon = 0;
        const char* v = colon + 1;
        while (*v == ' ') v++;
        for (int i = 0; i < count; i++)
            if (stricmp(line, names[i]) == 0) v = values[i];
        const char* piece = stringf("%s: %s\r\n", line, v);
        int n = static_cast<int>(strlen(piece));
        // A line that does not fit is left out whole, so out never ends in half a header. A
        // shorter line after it may still go in.
        if (n < size - 2 && used + n < size) {
            memcpy(out + used, piece, n + 1);
            used += n;
        }
    }
    d_free(text);
    return 1;
}

// Host 1, group 5 and article 77 give an id that starts with <1_5_77 and ends with the server's
// domain. item_parse_mid takes the same form apart again.
const char* item_make_mid(int hid, int gid, int num) {
    nsprintf(S.mid_bf, sizeof S.mid_bf - 1, "<%d_%d_%d@%s>", hid, gid, num, ini_get(INI_domain));
    return S.mid_bf;
}

namespace {
// A decimal number of its own (an optional '-', digits, nothing else).
bool whole_number(const char* s, const char* end, long* v) {
    // strtol would also accept leading blanks and a plus sign, so the first character is checked
    // as well. The number must reach exactly to end, which rules out trailing characters.
    if (s == end) return false;
    char* stop = nullptr;
    errno = 0;
    *v = strtol(s, &stop, 10);
    return stop == end && errno == 0 && (*s == '-' || (*s >= '0' && *s <= '9'));
}
} // namespace

// Accepts just the ids that item_make_mid makes on this host: the domain must match, there must be
// exactly two underscores, and group and article must be at least 1. *gid and *num are set only on
// success.
int item_parse_mid(const char* mid, int* gid, int* num) {
    size_t n = strlen(mid);
    if (n < 2 || mid[0] != '<' || mid[n - 1] != '>') return 0;
    char inner[5000];
    ncpy(inner, mid + 1, static_cast<int>(n < sizeof inner ? n - 2 : sizeof inner - 1));
    char* at = strchr(inner, '@');
    if (!at || strcmp(at + 1, ini_get(INI_domain)) != 0) return 0;
    *at = 0;
    char* u1 = strchr(inner, '_');
    char* u2 = u1 ? strchr(u1 + 1, '_') : nullptr;
    if (!u2 || strchr(u2 + 1, '_')) return 0;
    long h, g, a;
    if (!whole_number(inner, u1, &h) || !whole_number(u1 + 1, u2, &g) || !whole_number(u2 + 1, at, &a)) return 0;
    if (h != host_id() || g < 1 || a < 1 || g > INT32_MAX || a > INT32_MAX) return 0;
    *gid = static_cast<int>(g);
    *num = static_cast<int>(a);
    return 1;
}

const char* item_get_mid2(const idx* r, int gid, int num) {
    if (r) {
        // An id that came with the article goes first, so that replies from elsewhere still match.
        // One is made from the numbers only when the record has none.
        char from[5000], subject[5000], mid[5000];
        item_split_fromsubmid(r->fromsubj, from, subject, mid);
        if (mid[0]) {
            ncpy(S.mid2_bf, mid, sizeof S.mid2_bf - 1);
            return S.mid2_bf;
        }
    }
    ncpy(S.mid2_bf, item_make_mid(host_id(), gid, num), sizeof S.mid2_bf - 1);
    return S.mid2_bf;
}

const char* item_get_mid(int gid, int num) { return item_get_mid2(idx_read_item(gid, num), gid, num); }

// An id made by this server for this group is taken apart directly, and its number is returned
// without checking that the article exists. Other ids and subjects are looked up. An empty text or
// an unknown group gives -1.
int item_find_mid2(int gid, const char* text, int by_subject) {
    if (by_subject) text = item_skip_re(text);
    int min, max;
    if (!text[0] || !group_range(gid, &min, &max)) return -1;
    int g, a;
    if (!by_subject && item_parse_mid(text, &g, &a) && g == gid) return a;
    return by_subject ? item_subject_find(gid, text) : item_mid_find(gid, text);
}

int item_find_mid(int gid, const char* mid) { return item_find_mid2(gid, mid, 0); }

int item_find_subject(int gid, const char* subject) {
    int n = item_find_mid2(gid, subject, 1);
    tmsg("item_find_subject(%s)=%d\n", subject, n);
    return n;
}

// Shows each byte as a hexadecimal number with a blank after it, for error texts: A and a line
// feed become 41 and a. Output that would outgrow the buffer is cut at a whole byte.
const char* showhex(const char* text) {
    int used = 0;
    S.hex_bf[0] = 0;
    for (const char* p = text; *p; p++) {
        char piece[16];
        int n = nsprintf(piece, sizeof piece - 1, "%x ", static_cast<signed char>(*p));
        if (used + n > 4999) break;
        memcpy(S.hex_bf + used, piece, n + 1);
        used += n;
    }
    return S.hex_bf;
}

// ---- Index files ----

FILE* idx_open(int gid, int bucket, int create) {
    // A hit does not move the entry forward. The order is that of opening, so the limit below
    // closes the file that was opened longest ago, not the one least used.
    for (const open_idx& o : S.open)
        if (o.f && o.gid == gid && o.fn == bucket) {
            S.num_hit++;
            return o.f;
        }
    S.num_miss++;
    // Going from the back keeps the remaining positions right while entries are erased.
    for (size_t i = S.open.size(); i-- > 0;)
        if (!S.open[i].f) idx_drop_open(i);
    for (const size_t limit = idx_open_limit(); S.open.size() >= limit;) idx_drop_open(S.open.size() - 1);
    char path[5000];
    ncpy(path, file_item_idx(gid, bucket), sizeof path - 1);
    idx_found why;
    FILE* f = idx_open_existing(gid, bucket, path, &why);
    // A file that exists but could not be opened must not be replaced, since its articles may be
    // readable again later.
    if (!f && create && why != IDX_UNREADABLE) {
        // A file that cannot be used is kept aside, never emptied.
        if (why == IDX_UNUSABLE) idx_set_aside(path);
        // If setting aside has failed the file is still there. The test keeps idx_create, which
        // opens with w+b, from emptying it.
        if (!lib_exists(path)) f = idx_create(path);
    }
    if (!f) {
        item_set_err("Can't open (%s) (%s) ", file_shown(path), sys_err());
        return nullptr;
    }
    S.open.insert(S.open.begin(), open_idx{f, gid, bucket});
    return f;
}

void idx_close() {
    idx_files_changed();
    while (!S.open.empty()) idx_drop_open(S.open.size() - 1);
}

// The files are closed first. Otherwise the list would keep a stream to the removed file, and the
// next idx_open would return it as a hit.
int idx_delete(int gid, int bucket) {
    idx_close();
    return mem_remove(file_item_idx(gid, bucket)) == 0;
}

void idx_log() { tmsg("Got %d hits and %d misses\n", S.num_hit, S.num_miss); }

// The header comes back in a shared buffer that the next call fills anew. Null means that the file
// is missing or its header cannot be read.
const idx_header* idx_get_header(int gid, int bucket) {
    FILE* f = idx_open(gid, bucket, 0);
    char raw[32];
    if (!f || !get_at(f, 4, raw, sizeof raw)) return nullptr;
    unpack_header(raw, &S.hdr);
    return &S.hdr;
}

int idx_set_header(int gid, int bucket, const idx_header* h) {
    FILE* f = idx_open(gid, bucket, 1);
    if (!f) return 0;
    char raw[32];
    pack_header(h, raw);
    return put_at(f, 4, raw, sizeof raw);
}

int idx_get_items_in_bucket(int gid, int bucket) {
    const idx_header* h = idx_get_header(gid, bucket);
    return h ? h->items_in_bucket : 0;
}

int idx_set_items_in_bucket(int gid, int bucket, int count) {
    const idx_header* h = idx_get_header(gid, bucket);
    if (!h) return 0;
    // Changed in a copy, because h points into the shared header buffer.
    idx_header n = *h;
    n.items_in_bucket = count;
    return idx_set_header(gid, bucket, &n);
}

int64_t idx_get_bucket_date(int gid, int bucket) {
    const idx_header* h = idx_get_header(gid, bucket);
    // An unreadable header gives the present time, so such a bucket looks new rather than old.
    return h ? h->bucket_date : time_now();
}

int idx_set_bucket_date(int gid, int bucket, int64_t date) {
    const idx_header* h = idx_get_header(gid, bucket);
    if (!h) return 0;
    // The date only moves forward: an article with an older date leaves the bucket's date as it
    // is, and that counts as success.
    if (date <= h->bucket_date) return 1;
    idx_header n = *h;
    n.bucket_date = static_cast<int32_t>(date);
    imsg("setting bucket(%d,%d) date to %s\n", gid, bucket, lib_datetime_string_no_adjust(date));
    return idx_set_header(gid, bucket, &n);
}

// Reads through the group's cache, loading it when needed, and returns a ring copy that outlives
// changes to the cache. Empty and deleted articles give null.
idx* idx_read_item(int gid, int num) {
    if (num < 1) return nullptr;
    idx* r = idx_cache_get_item(gid, num);
    if (!r || r->size <= 0) return nullptr;
    return ring_copy(S.ring, &S.ring_at, r);
}

// Copies the slot as it is and does not look at its size, so a deleted article is returned as
// well. This lets item_find_last_in_thread follow links through deleted articles; other callers
// must test the size themselves.
idx* idx_read_item2(int gid, int num, idx* bf) {
    idx* r = idx_cache_get_item(gid, num);
    if (!r) return nullptr;
    *bf = *r;
    return bf;
}

// Uses the cache if it already holds the number, but does not load a group for the sake of one
// record. Without copy the result points into the cache or into a shared buffer and lasts only
// until the next read or change.
idx* idx_read_item_no_cache(int gid, int num, int copy) {
    if (num < 1) return nullptr;
    cache_index* c = idx_cache_check_group(gid);
    if (c && num >= c->from && num <= c->to) {
        idx* r = &c->items[num - c->from];
        if (r->size <= 0) return nullptr;
        return copy ? ring_copy(S.ring_nc, &S.ring_nc_at, r) : r;
    }
    int bucket, slot;
    to_rel(num, &bucket, &slot);
    FILE* f = idx_open(gid, bucket, 0);
    if (!f) return nullptr;
    char raw[IDX_RECORD_SIZE];
    // Records lie at fixed places: slot 3 begins three record sizes behind the file's header.
    if (!get_at(f, IDX_HEADER_BYTES + static_cast<int64_t>(slot) * IDX_RECORD_SIZE, raw, sizeof raw)) {
        item_set_err("IDX Read of %d:%d failed %s", gid, num, errno ? sys_err() : "short read");
        return nullptr;
    }
    idx_unpack(raw, &S.nc_buf);
    if (S.nc_buf.version != IDX_REC_VERSION) {
        imsg("Version mismatch in item file, ignoring item, seeked %d item %d %d!=%d\n", slot * IDX_RECORD_SIZE,
             slot, S.nc_buf.version, IDX_REC_VERSION);
        // Closing makes the next read open the file again and check its layout anew.
        idx_close();
        item_set_err("IDX Version mismatch %d!=%d", S.nc_buf.version, IDX_REC_VERSION);
        return nullptr;
    }
    if (S.nc_buf.size < 1) {
        item_set_err("IDX empty or deleted item %d\n", S.nc_buf.size);
        imsg("%s", S.ierr);
        return nullptr;
    }
    return copy ? ring_copy(S.ring_nc, &S.ring_nc_at, &S.nc_buf) : &S.nc_buf;
}

// The usual way to change a record: it writes the slot, brings the cache up to date, corrects the
// bucket's live count and passes old and new record to the message-id lookup. A deletion is a
// write with size 0 or less. Returns 0 with the cache untouched when the slot could not be
// written.
int idx_write_item(int gid, const idx* r) {
    if (r->version != IDX_REC_VERSION) emsg("idx_write_item with version=%d\n", r->version);
    // A number below 1 would land on or before the bucket header.
    if (r->item < 1) {
        item_set_err("IDX Write of %d:%d failed %s", gid, r->item, "bad article number");
        return 0;
    }
    int bucket, slot;
    to_rel(r->item, &bucket, &slot);
    FILE* f = idx_open(gid, bucket, 1);
    if (!f) return 0;
    int64_t before = stream_size(f);
    int64_t pos = IDX_HEADER_BYTES + static_cast<int64_t>(slot) * IDX_RECORD_SIZE, wrote = 0;
    char raw[IDX_RECORD_SIZE];
    // The old record is read before it is overwritten, because the live count and the id lookup
    // both depend on what was there.
    idx old = {};
    bool was_live = false;
    // A slot past the file's end holds nothing to read (a size of 0 may be an fstat that failed).
    if ((before == 0 || pos < before) && get_at(f, pos, raw, sizeof raw)) {
        idx_unpack(raw, &old);
        was_live = is_live(&old);
    }
    idx_pack(r, raw);
    bool ok = put_at(f, pos, raw, sizeof raw, &wrote);
    int err = errno;
    // Only growth is counted. Writing a slot behind the end also counts the gap before it, as the
    // file's length includes it.
    if (pos + wrote > before) expire_addbytes(pos + wrote - before);
    if (!ok) {
        errno = err;
        item_set_err("IDX Write of %d:%d failed %s", gid, r->item, sys_err());
        return 0;
    }
    // The cache follows only after the file has taken the record, so it does not show something
    // that failed to be stored.
    idx_cache_update_item(gid, r);
    // A live record becoming empty gives -1, an empty slot becoming live gives 1, and an edit of a
    // live article gives 0 and leaves the header alone.
    int change = was_live && r->size <= 0 ? -1 : !was_live && r->size > 0 ? 1 : 0;
    char hraw[32];
    if (change && get_at(f, 4, hraw, sizeof hraw)) {
        idx_header h;
        unpack_header(hraw, &h);
        h.items_in_bucket += change;
        pack_header(&h, hraw);
        put_at(f, 4, hraw, sizeof hraw);
    }
    item_mid_note(gid, was_live ? &old : nullptr, r);
    return 1;
}

namespace {
// A conversion writes the file's "_tmp" copy and puts it in place only when whole.
struct idx_conversion {
    char path[5000], tmp[5000];
    FILE* in = nullptr;
    FILE* out = nullptr;
    bool open_in(int gid, int bucket) {
        ncpy(path, file_item_idx(gid, bucket), sizeof path - 1);
        // The copy lies beside the original, so that putting it in place is a rename within one
        // folder.
        nsprintf(tmp, sizeof tmp - 1, "%s_tmp", path);
        in = my_fopen(path, "rb");
        return in != nullptr;
    }
    bool open_out() {
        out = my_fopen(tmp, "wb");
        // The input is closed here already, so a caller whose open_out fails has nothing left to
        // release.
        if (!out) my_fclose(&in);
        return out != nullptr;
    }
    int refuse() {
        my_fclose(&in);
        return 0;
    }
    int finish(bool ok) {
        // A read error ends the copy loop just like the end of the file. Without this test a
        // half-read file would replace the whole one.
        ok = ok && !ferror(in);
        my_fclose(&in);
        if (ok) return tmp_commit(&out, tmp, path);
        emsg("Could not convert %s (%s)\n", path, sys_err());
        tmp_drop(&out, tmp);
        return 0;
    }
};
} // namespace

// Converts a file whose start is three words, version, record size and count, to the present
// header. The records behind it are copied unchanged and keep their old size, so idx_resize may
// still have to follow. Returns 0 when the file is not of that older version.
int idx_header_resize(int gid, int bucket) {
    idx_conversion c;
    if (!c.open_in(gid, bucket)) return 0;
    int32_t old[3] = {0, 0, 0};
    size_t got = fread(old, 4, 3, c.in);
    if (got < 3 || old[0] != IDX_OLD_VERSION) {
        emsg("idx Old version=%d\n", got < 1 ? 0 : old[0]);
        return c.refuse();
    }
    if (!c.open_out()) return 0;
    idx_header h = {};
    h.record_size = old[1];
    h.items_in_bucket = old[2];
    // The older header has no date, so the bucket is dated with the time of the conversion.
    h.bucket_date = static_cast<int32_t>(time_now());
    bool ok = idx_put_start(c.out, &h);
    char block[4999];
    size_t n;
    while (ok && (n = fread(block, 1, sizeof block, c.in)) > 0) ok = my_fwrite(block, 1, n, c.out) == n;
    return c.finish(ok);
}

// Widens each record to the present size. Fields keep their places because the extra bytes go at
// the end, as zeros. Wider records than the present ones are refused.
int idx_resize(int gid, int bucket) {
    idx_conversion c;
    if (!c.open_in(gid, bucket)) return 0;
    char raw[IDX_HEADER_BYTES];
    idx_header h = {};
    bool ok = fread(raw, 1, sizeof raw, c.in) == sizeof raw;
    if (ok) unpack_header(raw + 4, &h);
    int old_size = h.record_size;
    if (!ok || old_size <= 0 || old_size > IDX_RECORD_SIZE) {
        emsg("idx_resize of %s: record size %d cannot be converted\n", c.path, old_size);
        return c.refuse();
    }
    // Only whole records are counted, so a piece of one at the file's end is not carried over.
    int64_t count = (stream_size(c.in) - IDX_HEADER_BYTES) / old_size;
    if (!c.open_out()) return 0;
    h.record_size = IDX_RECORD_SIZE;
    ok = idx_put_start(c.out, &h);
    char rec[IDX_RECORD_SIZE];
    for (int64_t i = 0; ok && i < count; i++) {
        // Cleared for each record, so that the bytes behind the old size do not keep data from an
        // earlier one.
        memset(rec, 0, sizeof rec);
        ok = fread(rec, 1, old_size, c.in) == static_cast<size_t>(old_size) &&
             my_fwrite(rec, 1, sizeof rec, c.out) == sizeof rec;
    }
    return c.finish(ok);
}

// Buckets are numbered from 100. With B articles to a bucket, numbers 0 to B - 1 lie in bucket
// 100, and number B is slot 0 of bucket 101.
void to_rel(int num, int* bucket, int* slot) {
    *bucket = num / ITEM_BUCKET + 100;
    *slot = num % ITEM_BUCKET;
}

// The lowest article number that to_rel puts into this bucket: bucket 100 gives 0 and bucket 101
// gives ITEM_BUCKET.
int rel_to_val(int bucket) { return (bucket - 100) * ITEM_BUCKET; }

int item_idx_size() { return ITEM_BUCKET; }

// Splits sender, subject and message id at the tabs that item_readhead put between them. Without a
// tab only the sender is filled and 0 is returned; with one tab the id stays empty. Each buffer
// must hold ITEM_FROMSUBJ bytes.
int item_split_fromsubmid(const char* fs, char* from, char* subject, char* mid) {
    subject[0] = mid[0] = 0;
    ncpy(from, fs, ITEM_FROMSUBJ - 1);
    char* t = strchr(from, '\t');
    if (!t) return 0;
    *t = 0;
    ncpy(subject, t + 1, ITEM_FROMSUBJ - 1);
    char* t2 = strchr(subject, '\t');
    if (t2) {
        *t2 = 0;
        ncpy(mid, t2 + 1, ITEM_FROMSUBJ - 1);
    }
    return 1;
}

int item_split_fromsub(const char* fs, char* from, char* subject) {
    char mid[ITEM_FROMSUBJ];
    return item_split_fromsubmid(fs, from, subject, mid);
}

// The list of file numbers goes first, and the single fid field is used when the list is empty. -1
// stands for no file.
int item_get_fid(const idx* r) {
    if (!r) return -1;
    if (r->num_fids > 0) return r->fids[0];
    return r->fid >= 1 ? r->fid : -1;
}

int item_get_fids(const idx* r, int* fids) {
    if (!r) return 0;
    // The count comes from a stored record, so it is held to the size of the array before it
    // bounds the loop. fids must have room for ITEM_MAX_FIDS numbers.
    int n = r->num_fids < 0 ? 0 : r->num_fids > ITEM_MAX_FIDS ? ITEM_MAX_FIDS : r->num_fids;
    for (int i = 0; i < n; i++) fids[i] = r->fids[i];
    if (n) return n;
    if (r->fid < 1) return 0;
    fids[0] = r->fid;
    return 1;
}

int item_get_from(int gid, int num, int* hid, int* uid) {
    idx* r = idx_read_item(gid, num);
    *hid = r ? r->from_hid : 0;
    *uid = r ? r->from_uid : 0;
    return r != nullptr;
}

int item_get_to(int gid, int num, int* hid, int* uid) {
    idx* r = idx_read_item(gid, num);
    *hid = r ? r->to_hid : 0;
    *uid = r ? r->to_uid : 0;
    return r != nullptr;
}

// The first article of the thread: the stored origin, or the article itself when it has none. A
// number below 1 or a missing article gives -1, which item_put_tof relies on for articles that
// answer nothing.
int item_original(int gid, int num) {
    if (num < 1) return -1;
    idx* r = idx_read_item(gid, num);
    if (!r) return -1;
    return r->orig > 0 ? r->orig : num;
}

int item_thread_id(const idx* r) { return r->orig > 0 ? r->orig : r->item; }

int item_is_valid(int gid, int num) { return gid >= 1 && num >= 1 && idx_read_item(gid, num) != nullptr; }

namespace {
// Records read from the files for the search, which reads the same hits on
// every page of the same words: kept until an index file changes.
struct kept_record {
    int gid = 0, num = 0;
    // The file stamp starts at 1 and grows, so a slot with stamp 0 has not been filled and does
    // not match.
    uint64_t stamp = 0;
    idx rec{};
};
constexpr unsigned KEPT_RECORDS = 1024; // a power of two
kept_record kept_records[KEPT_RECORDS];
} // namespace

const idx* idx_read_item_kept(int gid, int num) {
    if (num < 1) return nullptr;
    // The group's cache, when it holds the number, is newer than the file.
    if (cache_index* c = idx_cache_check_group(gid); c && num >= c->from && num <= c->to)
        return idx_read_item_no_cache(gid, num, 0);
    // Numbers that follow one another in a group fall into different slots, and the multiplier
    // spreads the groups. Two articles that share a slot simply replace each other. The mask works
    // because the table's size is a power of two.
    const unsigned slot = (static_cast<unsigned>(gid) * 2654435761u + static_cast<unsigned>(num)) & (KEPT_RECORDS - 1);
    kept_record& k = kept_records[slot];
    if (k.stamp == idx_files_stamp && k.gid == gid && k.num == num) return &k.rec;
    const idx* r = idx_read_item_no_cache(gid, num, 0);
    if (!r) return nullptr;
    k.gid = gid;
    k.num = num;
    // The stamp is taken after the read, because opening the file may convert it and move the
    // stamp. One taken earlier would make this record stale at once.
    k.stamp = idx_files_stamp;
    k.rec = *r;
    return &k.rec;
}

int item_is_valid_no_cache(int gid, int num) { return idx_read_item_no_cache(gid, num, 0) != nullptr; }

// Null also when the group's highest number belongs to a deleted article; no earlier one is looked
// for.
idx* item_get_last(int gid) {
    int min, max;
    if (!group_range(gid, &min, &max)) return nullptr;
    idx* r = idx_read_item(gid, max);
    if (!r) imsg("Missing last item %d %s\n", max, S.ierr);
    return r;
}

// Bit 0 set means that the article still waits for a moderator, so a record of zeros counts as
// accepted.
int item_is_accepted(const idx* r) { return r && !(r->flags & 1); }

int item_get_flag(const idx* r, int bit) {
    if (bit < 0 || bit > 6) return 0;
    return (r->flags >> bit) & 1;
}

int item_set_flag(idx* r, int bit, int value) {
    // Bits outside 0 to 6 are refused and leave the record unchanged.
    if (bit < 0 || bit > 6) return 0;
    if (value) r->flags = static_cast<uint8_t>(r->flags | (1 << bit));
    else r->flags = static_cast<uint8_t>(r->flags & ~(1 << bit));
    return 1;
}

// ---- Index cache ----

cache_index* idx_cache_get_group(int gid, int num) {
    // Returns the group's window of records, loading it on first use, stretching it downwards when
    // num lies below it, and moving it to the front of the list. The window need not contain num,
    // so callers must check its range.
    cache_index* c = idx_cache_check_group(gid);
    int min, max;
    if (!c) {
        if (!group_range(gid, &min, &max)) return nullptr;
        // The window begins 2000 below the wanted article and runs to the group's end. For a range
        // of 1 to 5000 and article 4500 it starts at 2500, and 2501 records plus 100 spare ones
        // make 2601 slots.
        int start = num - CACHE_BELOW;
        if (start < min) start = min;
        if (start > max) start = max;
        int alloc = max - start + 1 + CACHE_SPARE;
        idx* items = new_slots(alloc);
        c = static_cast<cache_index*>(d_malloc(sizeof(cache_index)));
        if (!items || !c) {
            d_free(items);
            d_free(c);
            return nullptr;
        }
        *c = {gid, start, max, alloc, items, S.cache};
        S.cache_groups++;
        S.cache_size += alloc;
        idx_read_items(items, gid, start, max);
        S.cache = c;
        idx_cache_check_size();
        return c;
    }
    bool grown = false;
    // Only numbers below the window lead to more loading. Those above it arrive one at a time
    // through idx_cache_update_item as they are written.
    if (c->from > num) {
        if (!group_range(gid, &min, &max)) return nullptr;
        int start = num - CACHE_BELOW;
        if (start < min) start = min;
        if (start < c->from) {
            int alloc = c->to - start + 1 + CACHE_SPARE;
            idx* items = new_slots(alloc);
            // Without memory the old window stays in use, and the caller finds num outside it.
            if (items) {
                // Only the missing lower part is read from the files; the records already held are
                // copied behind it.
                idx_read_items(items, gid, start, c->from - 1);
                memcpy(items + (c->from - start), c->items,
                       static_cast<size_t>(c->to - c->from + 1) * IDX_RECORD_SIZE);
                d_free(c->items);
                c->items = items;
                S.cache_size += alloc - c->alloc;
                c->alloc = alloc;
                c->from = start;
                grown = true;
            }
        } else {
            tmsg("on load into cache, item had expired\n");
        }
    }
    // The front of the list marks the latest use, and idx_cache_check_size frees from the other
    // end.
    if (S.cache != c) {
        cache_unlink(c);
        c->next = S.cache;
        S.cache = c;
    }
    // This must follow the move to the front. The size check spares the first entry, so c is still
    // valid when it is returned.
    if (grown) idx_cache_check_size();
    return c;
}

// The pointer leads straight into the cache and is good only until the cache changes. Empty slots
// are returned as well, with size 0.
idx* idx_cache_get_item(int gid, int num) {
    cache_index* c = idx_cache_get_group(gid, num);
    if (!c || num < c->from || num > c->to) return nullptr;
    return &c->items[num - c->from];
}

idx* idx_cache_get_items(int gid, int first, int last) {
    cache_index* c = idx_cache_get_group(gid, first);
    if (!c || first < c->from || first > c->to) return nullptr;
    // Records beyond c->to are not loaded here. The caller gets the start of the run and must not
    // rely on the part past the window's end.
    if (c->to < last) wmsg("idx_cache_get_items(%d,%d,%d) has to=%d\n", gid, first, last, c->to);
    return &c->items[first - c->from];
}

// Looks a group up without loading it or changing the order of use.
cache_index* idx_cache_check_group(int gid) {
    for (cache_index* c = S.cache; c; c = c->next)
        if (c->gid == gid) return c;
    return nullptr;
}

idx* idx_cache_check_item(int gid, int num) {
    cache_index* c = idx_cache_check_group(gid);
    if (!c || num < c->from || num > c->to) return nullptr;
    return &c->items[num - c->from];
}

int idx_cache_update_item(int gid, const idx* r) {
    cache_index* c = idx_cache_check_group(gid);
    int n = r->item;
    // A number below the window is left to the files; it is read from there if the window is
    // stretched later.
    if (!c || n < c->from) return 0;
    bool grown = false;
    // A window from 2500 with 2601 slots reaches up to 5100. Writing 5101 needs 2602 slots, so it
    // grows to 2702.
    if (n - c->from + 1 > c->alloc) {
        int alloc = n - c->from + 1 + CACHE_SPARE;
        idx* items = static_cast<idx*>(d_realloc(c->items, static_cast<int64_t>(alloc) * IDX_RECORD_SIZE));
        if (!items) return 0;
        // The added slots are zeroed, so numbers skipped between the old end and the new article
        // read as empty.
        memset(items + c->alloc, 0, static_cast<size_t>(alloc - c->alloc) * IDX_RECORD_SIZE);
        c->items = items;
        S.cache_size += alloc - c->alloc;
        c->alloc = alloc;
        grown = true;
    }
    if (n > c->to) c->to = n;
    c->items[n - c->from] = *r;
    // The size check may free this very entry when it is the last in the list, so nothing may use
    // c after it.
    if (grown) idx_cache_check_size();
    return 1;
}

// Drops the records below from, such as those of expired articles. If the whole window lies below
// it, the entry goes altogether.
void idx_cache_update_from(int gid, int from) {
    cache_index* c = idx_cache_check_group(gid);
    if (!c) return;
    if (from > c->to) {
        imsg("idx_cache_update_from removing entire entry from cache\n");
        cache_unlink(c);
        idx_cache_free_one(c);
        return;
    }
    if (from <= c->from) return;
    // A window moving from 2500 to 3000 loses 500 slots, so 2601 become 2101. The spare slots at
    // the end are carried along.
    int cut = from - c->from;
    int alloc = c->alloc - cut;
    idx* items = new_slots(alloc);
    // Without memory the larger window is kept as it was.
    if (!items) return;
    memcpy(items, c->items + cut, static_cast<size_t>(alloc) * IDX_RECORD_SIZE);
    imsg("Reducing idx_cache for %d from start %d to start %d\n", gid, c->from, from);
    d_free(c->items);
    c->items = items;
    c->alloc = alloc;
    S.cache_size -= cut;
    c->from = from;
}

void idx_cache_check_size() {
    int limit = idx_max_cache_items();
    while (S.cache_size > limit && S.cache) {
        cache_index* last = S.cache;
        while (last->next) last = last->next;
        // A single group larger than the limit stays in memory. Freeing it would force a new load
        // on the next read and would leave callers with a dead pointer.
        if (last == S.cache) {
            tmsg("not freeing only idx cache entry\n");
            return;
        }
        cache_unlink(last);
        idx_cache_free_one(last);
    }
}

void idx_cache_free_one(cache_index* c) {
    S.cache_size -= c->alloc;
    S.cache_groups--;
    d_free(c->items);
    d_free(c);
}

void idx_cache_free_all() {
    item_mid_free_all();
    imsg("idx_cache_free_all()\n");
    while (S.cache) {
        cache_index* c = S.cache;
        S.cache = c->next;
        idx_cache_free_one(c);
    }
    if (S.cache_size) emsg("idx_cache_free_all has final size of %d\n", S.cache_size);
    if (S.cache_groups) emsg("idx_cache_free_all has final num groups of %d\n", S.cache_groups);
    S.cache_size = S.cache_groups = 0;
}

void idx_cache_log(printf_fn pr) {
    pr("Group index cache: %d groups using %s memory for up to %s items\n", S.cache_groups,
       lib_bytes_string(static_cast<int64_t>(S.cache_size) * IDX_RECORD_SIZE), lib_comma(S.cache_size));
}

void idx_cache_log_stats(const cache_index* c) {
    tmsg("cache for %d from %d to %d. Alloc %d\n", c->gid, c->from, c->to, c->alloc);
}

// The setting is a number of bytes, while the cache counts in records.
int idx_max_cache_items() { return static_cast<int>(ini_get_bytes(INI_group_index_memory_cache) / IDX_RECORD_SIZE); }

int idx_cache_enabled() { return 1; }

int idx_cache_num_groups() { return S.cache_groups; }

int idx_cache_size() { return S.cache_size; }

// Reads a run of records bucket by bucket, one read per bucket. Given no buffer it allocates one,
// which the caller must free. Missing files and short reads leave their slots zeroed, which means
// empty, so the result does not tell a lost bucket from deleted articles.
idx* idx_read_items(idx* bf, int gid, int first, int last) {
    int n = last - first + 1;
    if (n < 1) n = 1;
    if (!bf) bf = new_slots(n);
    if (!bf) return nullptr;
    memset(bf, 0, static_cast<size_t>(n) * IDX_RECORD_SIZE);
    for (int num = first; num <= last;) {
        int bucket, slot;
        to_rel(num, &bucket, &slot);
        // The first bucket is read from the slot to its end, later ones from slot 0, and the last
        // only as far as needed.
        int count = ITEM_BUCKET - slot;
        if (count > last - num + 1) count = last - num + 1;
        FILE* f = idx_open(gid, bucket, 0);
        if (f) {
            int64_t got = read_at(f, IDX_HEADER_BYTES + static_cast<int64_t>(slot) * IDX_RECORD_SIZE, S.bucket_raw,
                                  static_cast<size_t>(count) * IDX_RECORD_SIZE) /
                          IDX_RECORD_SIZE;
            for (int64_t i = 0; i < got; i++) {
                idx* r = &bf[num - first + static_cast<int>(i)];
                idx_unpack(S.bucket_raw + i * IDX_RECORD_SIZE, r);
                cache_clean(r);
            }
        }
        num += count;
    }
    return bf;
}


// ---- Posting and editing ----
namespace {

constexpr int REJECT_MAX = 99;   // words of one list, and bytes of one word
constexpr int FOOTER_MAX = ITEM_FOOTER_MAX;
constexpr int NEWS_ATTACH_MAX = 2097152;
constexpr int TELL_MAX_AGE = 172800; // older mails and news tell nobody

// The words of one setting in fixed space. Until item_ini_loaded has run, both lists are empty and
// reject nothing.
struct reject_list {
    char words[REJECT_MAX][REJECT_MAX + 1];
    int count;
};
reject_list d_reject_words, c_reject_words;

void reject_read(reject_list* l, const char* setting) {
    l->count = 0;
    const char* s = setting;
    while (*s && l->count < REJECT_MAX) {
        // Words end at a blank, a comma or a line break. Two separators in a row give a length of
        // 0 and no word, which matters because an empty word would match every text.
        size_t n = strcspn(s, " ,\r\n");
        if (n > 0) {
            // A longer word is cut to its first 99 bytes, and texts are then searched for that
            // beginning.
            ncpy(l->words[l->count], s, static_cast<int>(n < REJECT_MAX ? n : REJECT_MAX));
            l->count++;
        }
        s += n;
        if (*s) s++;
    }
}

// Hands a stored article to the upstream news server through the puller's queue.
void news_tell(int gid, const idx* r, const char* text) {
    const char* path = lib_temp_file();
    MFILE* h = mem_fopen(path, "wm"); // in memory: it is read back at once and removed
    if (!h) {
        emsg("Can't make news file %s for %d:%d\n", path, gid, r->item);
        return;
    }
    // The article is printed through functions that write to this module-wide target. It is set
    // back before the file is closed, so that no later output goes to a closed file.
    lib_set_ffprint_file(h);
    nntp_add_mime_attachment(lib_ffprintf, lib_ffprint, gid, r, text, NEWS_ATTACH_MAX, 0, 1, 1, 0, 1);
    lib_set_ffprint_file(nullptr);
    const bool ok = mem_fclose(&h) == 0;
    if (ok) pull_file(path, r->from_hid, r->from_uid);
    else emsg("Can't write news file %s for %d:%d\n", path, gid, r->item);
    mem_remove(path);
}

// The footer placed into the text as add_footers asks; a new block, or null for the text as it is.
char* with_footer(int gid, const char* text, int* len) {
    int where = atoi(ini_get(INI_add_footers));
    // Zero or less adds no footer, 2 puts it between header and body, and every other positive
    // value puts it at the end.
    if (where <= 0) return nullptr;
    const char* footer = item_get_footer(gid);
    int flen = static_cast<int>(strlen(footer));
    // Room for the text, the footer, one line feed between them and the terminating zero. A text
    // of 100 bytes and a footer of 20 give a length of 121.
    char* out = static_cast<char*>(d_malloc(*len + flen + 2));
    if (!out) return nullptr;
    if (where == 2) {
        // The empty line after the header may be written with or without carriage returns. Both
        // forms are looked for, and the earlier one counts.
        const char* a = strstr(text, "\r\n\r\n");
        const char* b = strstr(text, "\n\n");
        const char* cut = nullptr;
        if (a && (!b || a < b)) cut = a + 4;
        else if (b) cut = b + 2;
        // Without an empty line within the text there is no place between header and body, and the
        // text stays as it is.
        if (!cut || cut > text + *len) {
            d_free(out);
            return nullptr;
        }
        int head = static_cast<int>(cut - text);
        memcpy(out, text, head);
        memcpy(out + head, footer, flen);
        out[head + flen] = '\n';
        memcpy(out + head + flen + 1, cut, *len - head);
    } else {
        memcpy(out, text, *len);
        out[*len] = '\n';
        memcpy(out + *len + 1, footer, flen);
    }
    *len += flen + 1;
    out[*len] = 0;
    return out;
}

} // namespace

void item_ini_loaded() {
    reject_read(&d_reject_words, ini_get(INI_discussion_reject_words));
    reject_read(&c_reject_words, ini_get(INI_chat_reject_words));
}

void item_parameters_clear(item_parameters* p) { memset(p, 0, sizeof *p); }

// A plain search for the word anywhere in the text, with case respected: spam also matches
// spammer, but not Spam.
int item_contains_reject_words(int is_discussion, const char* text) {
    const reject_list* l = is_discussion ? &d_reject_words : &c_reject_words;
    for (int i = 0; i < l->count; i++)
        if (strstr(text, l->words[i])) return 1;
    return 0;
}

// Checks in turn for general disk space, rejected words, length, and space for this article with
// extra bytes of attachments. *retry is set only when the disk is low in general and is otherwise
// left alone, so the caller must clear it first.
int item_is_ok(int is_discussion, const char* text, int len, int* retry, int64_t extra) {
    if (!mivra_disk_space_ok()) {
        item_set_err("%s", lang_get("Server free disk space is too low. Try again later."));
        *retry = 1;
        return 0;
    }
    if (item_contains_reject_words(is_discussion, text)) {
        item_set_err("%s", is_discussion ? lang_get("Article rejected - it contains offensive words")
                                         : lang_get("Message rejected - it contains offensive words"));
        return 0;
    }
    if (len > ITEM_MAX_LEN) {
        char have[64];
        ncpy(have, lib_comma(len), sizeof have - 1);
        item_set_err(lang_getf("Your article (%s bytes) is too large. Maximum allowed is %s bytes"), have,
                     lib_comma(ITEM_MAX_LEN));
        return 0;
    }
    if (!mivra_disk_space_ok_to_add(len + extra)) {
        item_set_err("%s", lang_get("Server free disk space is too low for this message. Try again later."));
        return 0;
    }
    return 1;
}

const char* item_get_footer(int gid) {
    static char footer[FOOTER_MAX + 1];
    char path[5000];
    footer[0] = 0;
    // The group's own footer goes before the common one, and the first file that can be read wins.
    // The result lies in a static buffer and is cut at FOOTER_MAX bytes.
    for (const char* p : {static_cast<const char*>(file_items(gid, "post.add", path)), file_root("items/post.add")}) {
        char* data = nullptr;
        int64_t n = 0;
        if (!lib_file_read(p, &data, &n) || !data) continue;
        ncpy(footer, data, static_cast<int>(n < FOOTER_MAX ? n : FOOTER_MAX));
        d_free(data);
        break;
    }
    return footer;
}

int item_find_last_in_thread(int gid, int num) {
    idx bf;
    // Deleted articles are followed too, because idx_read_item2 does not look at the size. -1 is
    // returned only when the starting record cannot be had.
    if (!idx_read_item2(gid, num, &bf)) return -1;
    int last = num;
    // Links point to newer articles only, so a damaged chain cannot loop.
    while (bf.next_in_thread > last) {
        int next = bf.next_in_thread;
        if (!idx_read_item2(gid, next, &bf)) break;
        last = next;
    }
    return last;
}

namespace {

// An article whose record is written but whose files are not yet on disk:
// what cutting it back and telling of it need. The members, the news feed,
// the logs, the poster's counters and the full-text queue hear of it only
// once it is on disk.
struct article_commit {
    int gid = 0, num = 0;
    int joined = 0;        // writes whose sync is still to be told
    bool failed = false, cut = false;
    bool caller_cleans = false; // answered failure at once: the caller gives back number and files
    int64_t itm_end = -1;  // the item file's end before the text; -1 when none was written
    int64_t idx_size = 0;  // the index file's size before the record
    idx old{};             // the slot before the record
    int prev = -1;         // the thread end linked to it, and its link before
    int32_t prev_next = -1;
    // Telling.
    idx r{};
    // A copy, because the posting's own buffers are released before the sync is told.
    std::string text;      // as stored
    std::vector<int32_t> fids;
    int waits = 0;
    item_parameters p{}; // the posting's, without its pointers
    std::vector<std::string> new_names; // synced into their folders with it
};
// The articles whose sync is pending, under the id that the hooks hand back. References to an
// entry stay good when others are added, which item_put_tof relies on.
std::unordered_map<long, article_commit> in_flight;
long next_commit = 1;

int64_t file_size_of(FILE* f) { return f ? stream_size(f) : -1; }

// Puts both files of the article's bucket back as they were before it.
void article_cut(article_commit& a) {
    // Both hooks and the posting itself may ask for this, but the files may be put back only once.
    if (a.cut) return;
    a.cut = true;
    emsg("Could not sync article %d:%d: it is taken back\n", a.gid, a.num);
    // Their folders are synced with the next article instead.
    for (const std::string& path : a.new_names) S.new_names.insert(path);
    if (a.prev > 0) {
        idx pr;
        // The link is put back only if it still points to this article; a later change by another
        // article is left alone.
        if (idx_read_item2(a.gid, a.prev, &pr) && pr.next_in_thread == a.num) {
            pr.next_in_thread = a.prev_next;
            idx_write_item(a.gid, &pr);
        }
    }
    int bucket, slot;
    to_rel(a.num, &bucket, &slot);
    if (FILE* f = idx_open(a.gid, bucket, 0)) {
        const int64_t pos = IDX_HEADER_BYTES + static_cast<int64_t>(slot) * IDX_RECORD_SIZE;
        char raw[IDX_RECORD_SIZE];
        idx now{};
        // The present record is unpacked only if it could be read. Otherwise the slot counts as
        // empty and the live count is not lowered.
        const bool was_live = get_at(f, pos, raw, sizeof raw) && (idx_unpack(raw, &now), is_live(&now));
        idx_pack(&a.old, raw);
        bool ok = put_at(f, pos, raw, sizeof raw);
        const int64_t size = stream_size(f);
        // The slot was the file's last one: the file is as long as it was.
        if (ok && size == pos + IDX_RECORD_SIZE && a.idx_size < size && my_ftruncate(f, a.idx_size) == 0)
            expire_addbytes(a.idx_size - size);
        // The reverse of the change made in idx_write_item: putting an empty slot back over a live
        // article lowers the count by one.
        const int change = was_live && !is_live(&a.old) ? -1 : !was_live && is_live(&a.old) ? 1 : 0;
        char hraw[32];
        if (ok && change && get_at(f, 4, hraw, sizeof hraw)) {
            idx_header h;
            unpack_header(hraw, &h);
            h.items_in_bucket += change;
            pack_header(&h, hraw);
            ok = put_at(f, 4, hraw, sizeof hraw);
        }
        if (!ok) emsg("Could not put back the record of article %d:%d (%s)\n", a.gid, a.num, sys_err());
    }
    // The slot was put back without idx_write_item, so the cache still holds the article and must
    // be corrected here.
    if (idx* c = idx_cache_check_item(a.gid, a.num)) {
        *c = a.old;
        cache_clean(c);
    }
    if (a.itm_end >= 0)
        if (FILE* f = item_open(a.gid, bucket, 0)) {
            const int64_t size = stream_size(f);
            if (size > a.itm_end && my_ftruncate(f, a.itm_end) == 0) expire_addbytes(a.itm_end - size);
        }
}

// The article is on disk: what a stored article sets going.
void article_tell(const article_commit& a) {
    // Runs once the article counts as stored: full-text queue, log, poster's counters, mail to
    // members and the news feed. A plain chat line comes here directly, without a sync.
    const int gid = a.gid, num = a.num;
    const idx& r = a.r;
    const char* t = a.text.c_str();
    const gdat* gp = group_getrec(host_id(), gid);
    // Chat lines, encrypted or signed ones too, are never indexed.
    if (gp && a.p.is_discussion && r.offset >= 0 && ini_true(INI_fts_enabled) && !item_fts_all_will_queue(gid)) {
        if (!fts_add_queue(gid, num, t)) dmsg("fts_add_queue(%d,%d) failed\n", gid, num);
        // The writer starts on it at once, so that a search soon finds it.
        else fts_add_queue_hand_over();
    }
    char from[ITEM_FROMSUBJ], subject[ITEM_FROMSUBJ], mid[ITEM_FROMSUBJ];
    item_split_fromsubmid(r.fromsubj, from, subject, mid);
    const std::string title = gp ? gdat_just_title(gp) : "";
    if (a.p.is_discussion) {
        if (a.p.log_post)
            gmsg(LOG_DISCUSSION * 100 + LOG_ACTIONS, "Posting article(%d) to %d:[%s]:[%s] from %d:%d:[%s]\n", num, gid,
                 title.c_str(), subject, a.p.from_hid, a.p.from_uid, from);
        gmsg(LOG_DISCUSSION, "%s\n.\n", t);
    } else {
        gmsg(LOG_CHAT, "[%d:%s]:[%d:%d:%s]:[%s]\n", gid, title.c_str(), a.p.from_hid, a.p.from_uid, from, subject);
    }
    // Counters are kept only for users of this host; for others no user is looked up.
    uinfo* poster = a.p.from_hid == host_id() ? uinfo_find(a.p.from_hid, a.p.from_uid, 0) : nullptr;
    if (poster) {
        // Counted once the article is on disk; the article's answer does not
        // wait for the count's own sync.
        uinfo_inc_int_by(poster, field_total_posts, 1);
        uinfo_save2_behind(poster);
        item_submit_user_average_rating(poster, gid, num);
    } else {
        dmsg("failed to find from_inf\n");
    }
    if (a.p.is_discussion) {
        int64_t age = time_now() - r.date;
        // 172800 seconds are two days, measured from the article's own date, so old articles
        // brought in later do not set off mails.
        if (age < TELL_MAX_AGE) {
            dmsg("Trying to send to members, msg is %d days old\n", static_cast<int>(age / 86400));
            member_email(host_id(), gid, num, a.waits, 0);
        } else {
            dmsg("Not emailing to members as message date is %d days old\n", static_cast<int>(age / 86400));
        }
    }
    // An article waiting for a moderator is not sent on here. item_set_accepted does that later
    // through item_email_and_pull_tell.
    if (a.p.is_discussion && a.p.tell_pull && !a.waits) news_tell(gid, &r, t);
}

// The number and the files of an article cut back after its answer was
// held: given back here, as a caller does for a refused posting.
void article_give_back(const article_commit& a) {
    // Number and attachments both go back, since the poster had already been answered and no
    // caller is left to do it.
    group_takeback_item(a.gid, a.num);
    for (int32_t fid : a.fids) ifile_delete(a.gid, fid);
}

void article_told(long id, int ok) {
    auto it = in_flight.find(id);
    if (it == in_flight.end()) return;
    article_commit& a = it->second;
    // Called once for each joined write. With three joined writes the first two calls only count
    // down, and the third tells of the article or gives it back. A failure takes the files back at
    // once, but the entry must stay until the last call has found it.
    a.joined--;
    if (!ok) a.failed = true;
    if (a.failed) article_cut(a);
    if (a.joined > 0) return;
    if (!a.failed) article_tell(a);
    else if (!a.caller_cleans) article_give_back(a);
    in_flight.erase(it);
}

void article_cut_hook(long id) {
    auto it = in_flight.find(id);
    if (it == in_flight.end()) return;
    // The entry is marked and kept; article_told removes it when the outstanding writes have
    // reported.
    it->second.failed = true;
    article_cut(it->second);
}

} // namespace

void item_set_sync_failed(int gid, int num) {
    item_set_err("%s %d:%d %s", lang_get("Can't write item"), gid, num, "sync failed");
}

int item_put_tof(int gid, int num, const char* text, int len, const item_parameters* p, int* retry) {
    *retry = 0;
    gdat* gp = group_getrec(host_id(), gid);
    gdat g{};
    if (gp) g = *gp;
    uinfo* poster = p->from_hid == host_id() ? uinfo_find(p->from_hid, p->from_uid, 0) : nullptr;
    // The text is checked before the footer is added, so the footer does not count towards the
    // length limit or the rejected words.
    if (!item_is_ok(p->is_discussion, text, len, retry, p->attach_bytes)) return 0;

    char* body = nullptr;
    if (p->is_discussion && p->add_footer && !(poster && user_is_exempt(poster)))
        body = with_footer(gid, text, &len);
    const char* t = body ? body : text;

    // The end of the thread that is answered. The new article is linked behind it, which need not
    // be the article named in reply.
    int prev = -1;
    if (p->reply > 0) {
        prev = item_find_last_in_thread(gid, p->reply);
        dmsg("Found prev_id=%d\n", prev);
    }
    if (!expire_can_add(len)) {
        item_set_err(lang_getf("Could not write item (%s bytes) - would use too much disk space. Suggest server "
                               "administrator increase the itemspace setting."),
                     lib_comma(len));
        *retry = 1;
        d_free(body);
        return 0;
    }

    article_commit a;
    a.gid = gid;
    a.num = num;
    int bucket, slot;
    to_rel(num, &bucket, &slot);
    idx r;
    memset(&r, 0, sizeof r);
    char* stored = nullptr;
    int size = len;
    // Articles and encrypted or signed chat lines have their text in the item file. A plain chat
    // line gets only an index record, with offset -1.
    if (p->is_discussion || p->is_encrypted || p->is_signed) {
        // item_to_lf may add a line feed and a zero, hence the two extra bytes.
        stored = static_cast<char*>(d_malloc(len + 2));
        if (!stored) {
            item_set_err("%s %d:%d %s", lang_get("Can't write item"), gid, num, "out of memory");
            d_free(body);
            return 0;
        }
        memcpy(stored, t, len);
        item_to_lf(stored, &size);
        a.itm_end = file_size_of(item_open(gid, bucket, 1));
        int offset = 0;
        if (!item_write_data(gid, num, bucket, stored, size, 1, &offset)) {
            d_free(stored);
            d_free(body);
            return 0;
        }
        r.offset = offset;
        // The entry was appended, so its offset is also the file's length before it, to which a
        // failed article is cut back.
        a.itm_end = offset;
        t = stored;
    } else {
        r.offset = -1;
    }

    r.item = num;
    // The frame is counted even for a chat line without stored text. The size is then above 0, and
    // the record passes as live.
    r.size = size + ITEM_ENTRY_EXTRA;
    r.version = static_cast<char>(IDX_REC_VERSION);
    r.num_fids = p->num_fids < 0 ? 0 : p->num_fids > ITEM_MAX_FIDS ? ITEM_MAX_FIDS : p->num_fids;
    for (int i = 0; i < r.num_fids; i++) r.fids[i] = p->fids ? p->fids[i] : 0;
    // A reply to article 12 whose origin is 5 gets origin 5, and so does a reply to 5 itself. An
    // article that answers nothing gets -1 and becomes a thread of its own number.
    r.orig = item_original(gid, p->reply);
    r.thread_id = r.orig > 0 ? r.orig : num;
    r.next_in_thread = -1;
    r.prev_in_thread = prev;
    r.reply = p->reply;
    r.from_hid = p->from_hid;
    r.from_uid = p->from_uid;
    r.to_hid = p->to_hid;
    r.to_uid = p->to_uid;
    r.inline_ = p->inline_;
    r.attach_bytes = p->attach_bytes;
    r.is_encrypted = p->is_encrypted;
    r.is_signed = p->is_signed;
    r.lines = item_num_lines(t);
    if (p->full_name) ncpy(r.full_name, p->full_name, ITEM_FULL_NAME - 1);
    dmsg("Posting message, original=%d reply = %d\n", r.orig, r.reply);

    int waits = 0;
    // An article waits if the group is moderated, the caller asks for moderation, it has no single
    // addressee, and the poster is not a moderator of the group.
    if (gp && gdat_is_moderated(&g) && p->moderate && p->to_hid <= 0 && p->to_uid <= 0 &&
        !(p->from_hid > 0 && p->from_uid > 0 && member_can_moderate(gid, p->from_hid, p->from_uid))) {
        waits = 1;
        item_set_flag(&r, 0, 1);
        // The group remembers only its first waiting article, so a later one does not replace it.
        if (g.first_not_accepted == 0) {
            g.first_not_accepted = num;
            group_setrec(&g);
        }
    }

    char from[5000], subject[5000];
    // This sets date and joined texts from the header. A Reply line in it also replaces the reply
    // number set above.
    item_readhead(t, &r, from, subject);
    // Slot and file size are noted before the write, as article_cut needs them to restore the
    // bucket.
    if (FILE* f = idx_open(gid, bucket, 1)) {
        a.idx_size = stream_size(f);
        const int64_t at = IDX_HEADER_BYTES + static_cast<int64_t>(slot) * IDX_RECORD_SIZE;
        char raw[IDX_RECORD_SIZE];
        if ((a.idx_size == 0 || at < a.idx_size) && get_at(f, at, raw, sizeof raw)) idx_unpack(raw, &a.old);
    }
    int written = idx_write_item(gid, &r);
    idx_set_bucket_date(gid, bucket, r.date);

    idx pr;
    // The older article is linked only after the new record exists, so the thread does not point
    // to a record that was never written. The old link is kept for taking it back.
    if (written && prev > 0 && idx_read_item2(gid, prev, &pr)) {
        a.prev = prev;
        a.prev_next = pr.next_in_thread;
        pr.next_in_thread = num;
        idx_write_item(gid, &pr);
    }
    a.r = r;
    // t may point into stored or body, so it must be copied before both are freed.
    if (t) a.text.assign(t);
    a.fids.assign(r.fids, r.fids + r.num_fids);
    a.waits = waits;
    a.p = *p;
    // These pointers belong to the caller and may be gone when the sync is told, so they are not
    // kept.
    a.p.fids = nullptr;
    a.p.full_name = nullptr;
    d_free(stored);
    d_free(body);
    if (!written) {
        // As before: the text stays as dead bytes; nobody hears of the article.
        if (poster) {
            uinfo_inc_int_by(poster, field_total_posts, 1);
            uinfo_save2(poster);
        }
        return 0;
    }
    // A discussion article is answered as stored only once both its files
    // are on disk: joined to the turn's sync in the loop, synced now outside.
    if (!p->is_discussion) {
        // Chat lines are not synced: their files' names are not either.
        S.new_names.erase(file_item_idx(gid, bucket));
        S.new_names.erase(file_item_itm(gid, bucket));
        article_tell(a);
        return 1;
    }
    const long id = next_commit++;
    // The data moves into the map because the hooks can run after this function has returned; they
    // find it by id.
    article_commit& in = in_flight.emplace(id, std::move(a)).first->second;
    umsg_write_hooks hooks;
    hooks.cut = article_cut_hook;
    hooks.told = article_told;
    hooks.ctx = id;
    // A result of 2 means the sync is still to come and will be told through the hooks, 0 means
    // failure, and 1 means that it is already done.
    auto joined = [&in](int rc) {
        if (rc == 2) in.joined++;
        else if (rc == 0) in.failed = true;
    };
    // A file the article made is found after a crash only once its folder is synced too.
    auto join = [&](FILE* f, const char* path) {
        umsg_write_hooks h = hooks;
        auto made = S.new_names.find(path);
        if (made != S.new_names.end()) {
            h.fresh = h.dir_made = true; // the group's folder too, as sync_folders says
            in.new_names.push_back(*made);
            S.new_names.erase(made);
        }
        // A file that cannot be opened counts as a failed sync.
        int rc = f ? umsg_sync_file_hooked(f, path, &h) : 0;
        if (rc == 1 && h.fresh && !sync_folders(path)) rc = 0;
        joined(rc);
    };
    char path[5000];
    if (in.itm_end >= 0) {
        FILE* f = item_open(gid, bucket, 0);
        ncpy(path, file_item_itm(gid, bucket), sizeof path - 1);
        join(f, path);
    }
    {
        FILE* f = idx_open(gid, bucket, 0);
        ncpy(path, file_item_idx(gid, bucket), sizeof path - 1);
        join(f, path);
    }
    // The record holding the article's number: synced with its files, or
    // after a crash the number would go to another article. Outside the loop
    // the record was synced as it was written.
    if (umsg_in_loop()) joined(group_record_sync(&hooks));
    if (in.failed) {
        article_cut(in);
        item_set_sync_failed(gid, num);
        *retry = 1; // the disk may take it later
        // Syncs still pending will report later and need the entry. The mark keeps article_told
        // from giving back the number and files a second time, as the caller does so on this
        // failure.
        if (in.joined > 0) in.caller_cleans = true;
        else in_flight.erase(id);
        return 0;
    }
    // Nothing is pending, so everything is on disk and the article can be told of now. Otherwise 1
    // is returned while article_told does the rest.
    if (in.joined == 0) {
        article_tell(in);
        in_flight.erase(id);
    }
    return 1;
}

// Replaces the text of an existing article under the same number. Thread links, sender and
// attachments stay, while date, subject and line count are taken from the new text.
int item_rewrite(int gid, int num, const char* text, int len) {
    gdat* gp = group_getrec(host_id(), gid);
    if (!gp) {
        item_set_err("%s", lang_get("No such group"));
        return 0;
    }
    int discussion = !group_ischat(gp);
    idx* live = idx_read_item(gid, num);
    if (!live) {
        item_set_err("%s", lang_get("Article already deleted"));
        return 0;
    }
    idx r = *live;
    int retry = 0;
    if (!item_is_ok(discussion, text, len, &retry, 0)) return 0;
    char* bf = static_cast<char*>(d_malloc(len + 2));
    if (!bf) return 0;
    memcpy(bf, text, len);
    int size = len;
    item_to_lf(bf, &size);
    int bucket, slot;
    to_rel(num, &bucket, &slot);
    int offset = r.offset;
    // The new entry goes over the old one when it fits: an old size of 100 takes a text of 60,
    // which needs 93. Otherwise it is appended, and the old entry stays in the file as unused
    // bytes.
    int append = size + ITEM_ENTRY_EXTRA > r.size || offset < 0;
    if (!item_write_data(gid, num, bucket, bf, size, append, &offset)) {
        d_free(bf);
        return 0;
    }
    r.offset = offset;
    r.size = size + ITEM_ENTRY_EXTRA;
    r.lines = item_num_lines(bf);
    char from[5000], subject[5000];
    item_readhead(bf, &r, from, subject);
    d_free(bf);
    // The record is written after the text, so it does not point to an entry that failed to be
    // written.
    if (!idx_write_item(gid, &r)) return 0;
    if (discussion) {
        char who[5000];
        gmsg(LOG_DISCUSSION * 100 + LOG_ACTIONS, "Updating article(%d) to %d:[%s]:[%s]. Updated by %s\n", num, gid,
             gdat_just_title(gp), subject, cmd_cur_user(who));
    }
    return 1;
}

// ---- Moderation and votes ----
namespace {

constexpr int MOD_KEY_BYTES = 32;
constexpr int MOD_CODE_MOD = 1000000000; // nine digits

struct mod_key_state {
    unsigned char key[MOD_KEY_BYTES];
    char path[5000] = ""; // the key belongs to this data folder
    bool loaded = false;
};
mod_key_state K;

// The server's secret for moderation codes, made once and kept private in the data folder.
bool mod_key() {
    const char* path = file_root("modkey.dat");
    // The key is read again when the data folder has changed since it was loaded.
    if (K.loaded && strcmp(K.path, path) == 0) return true;
    K.loaded = false;
    ncpy(K.path, path, sizeof K.path - 1);
    char* data = nullptr;
    int64_t n = 0;
    // Only a file of exactly 32 bytes is taken as the key.
    if (lib_file_read(path, &data, &n) && data && n == MOD_KEY_BYTES) {
        memcpy(K.key, data, MOD_KEY_BYTES);
        d_free(data);
        K.loaded = true;
        return true;
    }
    d_free(data);
    if (n != 0) emsg("Moderation key %s is damaged; making a new one\n", path);
    if (RAND_bytes(K.key, MOD_KEY_BYTES) != 1) {
        emsg("No random bytes for the moderation key\n");
        return false;
    }
    // Mode 0600 lets only the server's own account read the file.
    lib_file_new out(path, 0600);
    MFILE* h = out.handle();
    if (!h || mem_fwrite(K.key, 1, MOD_KEY_BYTES, h) != MOD_KEY_BYTES || !out.commit()) {
        emsg("Can't write moderation key %s\n", path);
        return false;
    }
    // The key counts as loaded only after it has been stored. A key held just in memory would be
    // lost at a restart, and codes already sent out would stop matching.
    K.loaded = true;
    return true;
}

const char* mod_line(const char* word, int gid, int num, int code) {
    // A static buffer, so the line must be used or copied before the next one is made.
    static char bf[100];
    nsprintf(bf, sizeof bf - 1, "%s %d-%d-%d", lang_get(word), gid, num, code);
    return bf;
}

bool read_number(const char* s, const char* end, int* v) {
    long n = 0;
    // Negative numbers pass here, so callers that need a positive one must check for it.
    if (!whole_number(s, end, &n) || n > INT32_MAX) return false;
    *v = static_cast<int>(n);
    return true;
}

// Adds or takes back one vote of rating r in the poster's statistics.
void poster_vote(const idx* rec, int r, int sign) {
    if (rec->from_hid != host_id()) return;
    uinfo* u = uinfo_find(rec->from_hid, rec->from_uid, 0);
    if (!u) return;
    // The votes are counted before the change, so the caller must not have altered the record yet.
    // A first vote makes the article a rated one, and taking back the last one ends that.
    int votes = 0;
    for (int v : rec->ratings) votes += v;
    if (sign > 0 && votes == 0) uinfo_inc_int_by(u, field_total_posts_rated, 1);
    if (sign < 0 && votes == 1) uinfo_inc_int_by(u, field_total_posts_rated, -1);
    uinfo_inc_int_by(u, field_total_rating_count, sign);
    uinfo_inc_int_by(u, field_total_rating_value, sign * r);
    uinfo_save2(u);
}

int change_vote(int gid, int num, int rating, int sign) {
    idx* live = idx_read_item(gid, num);
    if (!live) return 0;
    idx rec = *live;
    // Ratings outside 1 to 5 are moved to the nearest end, so 9 counts as 5 and the array index
    // stays within 0 to 4.
    int r = rating < 1 ? 1 : rating > 5 ? 5 : rating;
    poster_vote(&rec, r, sign);
    if (sign > 0) rec.ratings[r - 1]++;
    else if (rec.ratings[r - 1] > 0) rec.ratings[r - 1]--;
    return idx_write_item(gid, &rec);
}

} // namespace

// msg is filled before each check with the text that fits if that check fails, so it is meaningful
// only when 0 is returned. It must hold 5000 bytes.
int item_set_accepted(int gid, int num, int accept, char* msg) {
    ncpy(msg, lang_get("Article has been deleted"), 4999);
    if (!group_getrec(host_id(), gid)) return 0;
    idx* live = idx_read_item(gid, num);
    if (!live) return 0;
    idx r = *live;
    ncpy(msg, lang_get("Article has already been accepted"), 4999);
    if (item_is_accepted(&r)) return 0;
    char who[5000];
    gmsg(LOG_ACTIONS, "Moderated article %d:%d. Accepted By %s\n", gid, num, cmd_cur_user(who));
    item_set_flag(&r, 0, !accept);
    idx_write_item(gid, &r);
    if (accept) {
        // The group's first waiting article is moved on before the members and the news feed hear
        // of this one.
        item_fix_first_accepted(gid, num);
        item_email_and_pull_tell(gid, num);
    }
    return 1;
}

int item_fix_first_accepted(int gid, int num) {
    gdat* gp = group_getrec(host_id(), gid);
    if (!gp) return -1;
    // Accepting any article other than the first waiting one leaves the group's record alone.
    if (gp->first_not_accepted != num) return gp->first_not_accepted;
    gdat g = *gp;
    int min = 0, max = 0;
    group_range(gid, &min, &max);
    int first = 0;
    idx bf;
    // The search starts behind num and skips deleted articles. If 10 and 14 were waiting and 10 is
    // accepted, the result is 14; if none is left it is 0.
    for (int n = num + 1; n <= max && !first; n++)
        if (idx_read_item2(gid, n, &bf) && bf.size > 0 && !item_is_accepted(&bf)) first = n;
    g.first_not_accepted = first;
    group_setrec(&g);
    return first;
}

int item_email_and_pull_tell(int gid, int num) {
    gdat* gp = group_getrec(host_id(), gid);
    if (!gp || group_ischat(gp)) return 0;
    // Read before the mail goes out, so the record behind gp is not needed afterwards.
    int pull = group_ispull(gp);
    member_email(host_id(), gid, num, 0, 1);
    if (!pull) return 1;
    idx* live = idx_read_item(gid, num);
    if (!live) return 0;
    // Copied because reading the text goes through the same ring of records.
    idx r = *live;
    char* text = read_article(gid, num);
    if (!text) return 0;
    news_tell(gid, &r, text);
    d_free(text);
    return 1;
}

// The code is an HMAC over host, group, article and date, so it fits one article only and changes
// when the article's date does. -1 means that no code could be made.
int item_make_code(int gid, int num, int date) {
    if (!mod_key()) return -1; // matches no code read from a line
    int32_t parts[4] = {host_id(), gid, num, date};
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), K.key, MOD_KEY_BYTES, reinterpret_cast<const unsigned char*>(parts), sizeof parts, mac,
              &n) ||
        n < 8)
        return -1;
    uint64_t v = 0;
    // The first eight bytes of the result are joined into one number, and the remainder by
    // 1000000000 gives a code from 0 to 999999999.
    for (int i = 0; i < 8; i++) v = v << 8 | mac[i];
    return static_cast<int>(v % MOD_CODE_MOD);
}

const char* item_accept_msg(int gid, int num, int code) { return mod_line("accept", gid, num, code); }

const char* item_reject_msg(int gid, int num, int code) { return mod_line("delete", gid, num, code); }

// Handles a line such as accept 5-77-123456789, with the word in any known language. Returns 0
// when it is no such line, and 1 when it is one, even if the article is gone, the code is wrong or
// the sender may not moderate.
int item_check_mod_line(const char* line, const char* sender) {
    const char* blank = strchr(line, ' ');
    if (!blank || blank == line || blank - line > 50) return 0;
    char word[64];
    ncpy(word, line, static_cast<int>(blank - line));
    int accept = lang_match_any(word, "accept");
    if (!accept && !lang_match_any(word, "delete")) return 0;
    const char* s = blank + 1;
    const char* d1 = strchr(s, '-');
    const char* d2 = d1 ? strchr(d1 + 1, '-') : nullptr;
    if (!d2) return 0;
    // The code ends at the first blank or line end, so quoted text after it does no harm.
    const char* end = d2 + 1 + strcspn(d2 + 1, " \t\r\n");
    int gid = 0, num = 0, code = -1;
    if (!read_number(s, d1, &gid) || !read_number(d1 + 1, d2, &num) || gid < 1 || num < 1) return 0;
    idx* live = idx_read_item(gid, num);
    if (!live) return 1;
    idx r = *live;
    int want = item_make_code(gid, num, r.date);
    // Compared in constant time so that a guesser learns nothing from the timing.
    if (!read_number(d2 + 1, end, &code) || want < 0 ||
        CRYPTO_memcmp(&code, &want, sizeof code) != 0) {
        tmsg("code doesn't match (%d!=%d)\n", code, want);
        return 1;
    }
    // Only a moderator of the group may act by mail.
    member* m = member_find_email_fix(gid, sender);
    if (!m || !member2_can_moderate(gid, m)) {
        imsg("Moderation line for %d:%d from %s who is no moderator\n", gid, num, sender);
        return 1;
    }
    // The sender stands as the current user while the action runs, so that the log names the right
    // person. It is reset before returning.
    cmd_set_cur_user(0, 0, sender);
    char msg[5000];
    if (accept) {
        if (!item_is_accepted(&r)) item_set_accepted(gid, num, 1, msg);
    } else {
        item_del_with_files(gid, num);
    }
    cmd_set_cur_user(0, 0, "");
    return 1;
}

double item_get_rating(const idx* r) {
    int n = 0, v = 0;
    for (int k = 1; k <= 5; k++) {
        n += r->ratings[k - 1];
        v += k * r->ratings[k - 1];
    }
    double avg = n ? static_cast<double>(v) / n : 0;
    if (n < atoi(ini_get(INI_min_ratings_before_average)) || avg < 0.5) return -1.0;
    return avg;
}

int item_add_rating(int gid, int num, int rating) { return change_vote(gid, num, rating, 1); }

int item_del_rating(int gid, int num, int rating) { return change_vote(gid, num, rating, -1); }

// All three numbers must be present and at least 1, otherwise the automatic rating is off. On a
// partial setting some of the outputs may already be filled.
int item_get_auto_submit_values(int* a, int* b, int* c) {
    *a = *b = *c = 0;
    if (sscanf(ini_get(INI_submit_average_user_rating), "%d %d %d", a, b, c) != 3) return 0;
    return *a >= 1 && *b >= 1 && *c >= 1;
}

void item_submit_user_average_rating(uinfo* poster, int gid, int num) {
    int a, b, m;
    if (!poster || !item_get_auto_submit_values(&a, &b, &m)) return;
    int rated = uinfo_geti(poster, field_total_posts_rated);
    int count = uinfo_geti(poster, field_total_rating_count);
    int value = uinfo_geti(poster, field_total_rating_value);
    tmsg("total_posts_rated=%d total_rating_count=%d total_rating_value=%d\n", rated, count, value);
    // The poster needs at least a rated articles and on average b votes for each: with 10 rated
    // articles and b of 3, at least 30 votes. The product is formed in 64 bits so that it cannot
    // overflow.
    if (rated < a || count <= 0 || static_cast<int64_t>(count) < static_cast<int64_t>(rated) * b) return;
    // The total that m votes should add up to, rounded to the nearest whole number. An average of
    // 3.7 with m of 3 gives 11.1 and so 11.
    double left = static_cast<double>(value) * m / count + 0.5;
    int t = static_cast<int>(left);
    tmsg("tot_left=%1.2f  = %d\n", left, t);
    for (int k = m; k >= 1; k--) {
        // Each vote takes an even share of what is left, so the votes add up to t: 11 over three
        // votes gives 3, then 8 / 2 = 4, then 4.
        int vote = t / k;
        t -= vote;
        tmsg("submitting rating of %d\n", vote);
        // item_add_rating also adds to the poster's statistics. The totals were read before the
        // loop, so these votes do not influence each other.
        item_add_rating(gid, num, vote);
    }
}
