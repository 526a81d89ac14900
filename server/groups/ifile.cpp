/*
 * Stores files attached to articles: each data file lies beside an index of fixed 468-byte
 * records, one per file. Adding moves the upload into place and then appends its record; lookups
 * walk the index from the start through one shared walk in S. Deleting, expiring and changing a
 * host id go through rewrite, which copies the index record by record and replaces it only when
 * everything succeeded. Because the walk and its record buffer are shared, no lookup may run while
 * a walk is in progress.
 */
#include "ifile.h"

#include "cmd_group.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "robot.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int TEXT_BF = 5000;
// Path buffers are declared with PATH_LEN + 1 bytes, which leaves one for the terminating zero.
constexpr int PATH_LEN = 4999;
constexpr int HEADER_BYTES = 8; // version word and record size

// The module's whole state. The three text buffers are separate so that a name and a link can be
// used together, but ifile_ref2 calls ifile_name and therefore overwrites name as well.
struct {
    MFILE* fsearch = nullptr; // the running walk
    ifile rec{};              // what every index read fills
    char name[TEXT_BF] = "";
    char ref[TEXT_BF] = "";
    char ref2[TEXT_BF] = "";
} S;

// Writes fields one after another and moves p along. It knows no end, so the caller must supply
// IFILE_RECORD_SIZE bytes. Copying with memcpy keeps it independent of the alignment of p.
struct cursor {
    char* p;
    void i32(int32_t v) {
        memcpy(p, &v, 4);
        p += 4;
    }
    void i32s(const int32_t* v, int n) {
        for (int i = 0; i < n; i++) i32(v[i]);
    }
    void text(const char* v, size_t n) {
        memcpy(p, v, n);
        p += n;
    }
};

struct reader {
    const char* p;
    void i32(int32_t* v) {
        memcpy(v, p, 4);
        p += 4;
    }
    void i32s(int32_t* v, int n) {
        for (int i = 0; i < n; i++) i32(&v[i]);
    }
    void text(char* v, size_t n) {
        memcpy(v, p, n);
        // The last byte is forced to zero, so a damaged field cannot run on into the next one: a
        // 100-byte field yields at most 99 characters.
        v[n - 1] = 0;
        p += n;
    }
};

const char* idx_path(int gid, int which, char* bf) {
    return ncpy(bf, which ? file_ifile_idx(gid) : file_ifile_idx_new(gid), PATH_LEN);
}

bool read_rec(MFILE* f, ifile* r) {
    char bf[IFILE_RECORD_SIZE];
    // A partial record at the end counts as the end of the index, and r is then left as it was.
    if (mem_fread(bf, IFILE_RECORD_SIZE, 1, f) != 1) return false;
    ifile_unpack(bf, r);
    return true;
}

bool write_rec(MFILE* f, const ifile* r) {
    char bf[IFILE_RECORD_SIZE];
    ifile_pack(r, bf);
    return mem_fwrite(bf, IFILE_RECORD_SIZE, 1, f) == 1;
}

// Removes a data file and takes its bytes off the storage total; false when it could not be removed.
bool remove_data(int gid, int fid, const char* done_fmt) {
    char path[PATH_LEN + 1];
    ncpy(path, file_ifile_n(gid, fid), PATH_LEN);
    // The size must be taken before the removal, as there is nothing left to measure afterwards.
    int64_t size = lib_file_size(path);
    if (mem_remove(path) != 0) {
        emsg("Could not delete (%s) %s\n", path, strerror(errno));
        return false;
    }
    imsg(done_fmt, path);
    expire_faddbytes(-size);
    return true;
}

// copy writes the record to the new index, drop leaves it out and queues its data file for
// removal, and fail makes the whole rewrite be abandoned.
enum class keep { copy, drop, fail };

// The shared rewrite of delete, expiry and host-id change: each record goes
// through decide, which may change it; the new index replaces the old one
// only when every record was written and nothing failed. The data files of
// dropped records are removed after that, so that a failed rewrite leaves
// the index and the files as they were.
template <class Decide>
int rewrite(int gid, const char* write_fail_fmt, const char* removed_fmt, Decide decide) {
    char path[PATH_LEN + 1];
    idx_path(gid, 1, path);
    if (!lib_exists(path)) return 0;
    lib_file_new out(path);
    MFILE* f = out.handle();
    if (!f) {
        emsg("Could not create (%s) %s\n", path, strerror(errno));
        return 0;
    }
    bool ok = true;
    int32_t head[2] = {IFILE_VERSION, IFILE_RECORD_SIZE};
    if (mem_fwrite(head, sizeof head, 1, f) != 1) ok = false;
    // Opening the walk also checks the index version. An index of another version is set aside
    // there, and the rewrite ends with nothing put in place.
    if (!ifile_search_start(gid)) {
        out.abort();
        return 0;
    }
    std::vector<int> dropped;
    for (ifile* r = ifile_search_next(); r; r = ifile_search_next()) {
        // r points at the shared record buffer, so what decide changes in it is what write_rec
        // stores below.
        keep k = decide(r);
        if (k == keep::fail) ok = false;
        // The number is saved rather than the pointer, since the next read overwrites the record.
        if (k == keep::drop) dropped.push_back(r->fid);
        if (k != keep::copy) continue;
        if (!write_rec(f, r)) {
            emsg(write_fail_fmt, path, strerror(errno));
            ok = false;
        }
    }
    // The old index is closed before the new one takes its place.
    ifile_search_end();
    if (!ok) {
        out.abort();
        return 0;
    }
    if (!out.commit()) {
        emsg("rename ifile index failed %s\n", strerror(errno));
        return 0;
    }
    for (int fid : dropped) remove_data(gid, fid, removed_fmt);
    return 1;
}

// A data file that is already gone cannot be deleted: its entry stays.
keep drop_if_present(int gid, int fid) {
    if (lib_exists(file_ifile_n(gid, fid))) return keep::drop;
    emsg("Could not delete (%s) %s\n", file_ifile_n(gid, fid), strerror(ENOENT));
    return keep::fail;
}

} // namespace

// The order here is the file format and must match ifile_unpack. Nineteen numbers before the
// texts, eight of them reserved3 and ten reserved2, would not be the full count: 8 + 10 + 1 + 8 =
// 27 words make 108 bytes, and the texts add 100 + 100 + 80 + 80 for 468 in all.
void ifile_pack(const ifile* r, char* out) {
    cursor w{out};
    for (int32_t v : {r->version, r->fid, r->item, r->reserved1, r->from_hid, r->from_uid, r->to_hid, r->to_uid})
        w.i32(v);
    w.i32s(r->reserved2, 10);
    w.i32(r->time_added);
    w.i32s(r->reserved3, 8);
    w.text(r->from, sizeof r->from);
    w.text(r->subject, sizeof r->subject);
    w.text(r->fname, sizeof r->fname);
    w.text(r->content_type, sizeof r->content_type);
}

void ifile_unpack(const char* in, ifile* r) {
    reader g{in};
    g.i32(&r->version), g.i32(&r->fid), g.i32(&r->item), g.i32(&r->reserved1);
    g.i32(&r->from_hid), g.i32(&r->from_uid), g.i32(&r->to_hid), g.i32(&r->to_uid);
    g.i32s(r->reserved2, 10);
    g.i32(&r->time_added);
    g.i32s(r->reserved3, 8);
    g.text(r->from, sizeof r->from);
    g.text(r->subject, sizeof r->subject);
    g.text(r->fname, sizeof r->fname);
    g.text(r->content_type, sizeof r->content_type);
}

int ifile_next(int gid) { return group_fadditem(gid); }

int ifile_add_to(const char* tmp, int from_hid, int from_uid, int gid, const char* from, const char* subject,
                 int item, const char* fname, const char* content_type, int to_hid, int to_uid) {
    // None of the later failures gives the number back, so a failed add leaves a gap in the
    // numbering.
    int fid = ifile_next(gid);
    if (fid < 0) return -1;
    char path[PATH_LEN + 1];
    ncpy(path, file_ifile_n(gid, fid), PATH_LEN);
    lib_mkdir(path);
    mem_remove(path); // a number is never handed out twice; a stray file of it goes
    // The upload may lie on another file system: then it is copied.
    if (mem_rename(tmp, path, 0) != 0) {
        if (!lib_file_copy(tmp, path)) {
            emsg("Cannot move %s to %s %s\n", tmp, path, strerror(errno));
            return -1;
        }
        // After a copy the upload still exists and is removed here. When the copy fails it is left
        // where it was.
        mem_remove(tmp);
    }
    robot_virus_scan(path); // the scanner acts on the file alone; adding goes on
    if (!ifile_add_idx_to(from_hid, from_uid, gid, fid, from, subject, item, fname, content_type, to_hid,
                          to_uid)) {
        mem_remove(path);
        return -1;
    }
    // The bytes are counted only once the record is in place. remove_data later takes off the size
    // it finds in the same way.
    expire_faddbytes(lib_file_size(path));
    return fid;
}

int ifile_add(const char* tmp, int from_hid, int from_uid, int gid, const char* from, const char* subject,
              int item, const char* fname, const char* content_type) {
    return ifile_add_to(tmp, from_hid, from_uid, gid, from, subject, item, fname, content_type, 0, 0);
}

int ifile_add_idx_to(int from_hid, int from_uid, int gid, int fid, const char* from, const char* subject,
                     int item, const char* fname, const char* content_type, int to_hid, int to_uid) {
    char path[PATH_LEN + 1];
    idx_path(gid, 1, path);
    MFILE* f = ifile_idx_open_write(gid, 1);
    if (!f) {
        emsg("Cannot write %s %s\n", path, strerror(errno));
        return 0;
    }
    // Starting from zeros leaves the reserved words and the unused ends of the texts zero in the
    // stored record.
    ifile r{};
    r.version = IFILE_REC_VERSION;
    r.fid = fid;
    r.item = item;
    r.from_hid = from_hid, r.from_uid = from_uid;
    r.to_hid = to_hid, r.to_uid = to_uid;
    r.time_added = static_cast<int32_t>(time_now());
    ncpy(r.fname, lib_file_name_only(fname ? fname : ""), IFILE_NAME_MAX);
    ncpy(r.content_type, content_type, IFILE_NAME_MAX);
    ncpy(r.from, from, IFILE_TEXT_MAX);
    ncpy(r.subject, subject, IFILE_TEXT_MAX);
    // This is where the new record will begin. With two records present it is 8 + 2 * 468 = 944,
    // and a failed append is cut back to that length.
    const long before = mem_fsize(f);
    bool ok = write_rec(f, &r);
    int err = errno;
    // Buffered bytes may reach the file only at closing, so a failed close counts as a failed
    // write. The error number is saved because later calls can change it.
    if (mem_fclose(&f) != 0) ok = false, err = errno;
    if (!ok) {
        emsg("Cannot append to %s %s\n", path, strerror(err));
        // A piece of a record would shift every record appended after it.
        if (before >= HEADER_BYTES && truncate(path, before) != 0)
            emsg("Cannot cut %s back to %ld bytes %s\n", path, before, strerror(errno));
        return 0;
    }
    return 1;
}

int ifile_add_idx(int from_hid, int from_uid, int gid, int fid, const char* from, const char* subject, int item,
                  const char* fname, const char* content_type) {
    return ifile_add_idx_to(from_hid, from_uid, gid, fid, from, subject, item, fname, content_type, 0, 0);
}

MFILE* ifile_idx_open_read(int gid, int which) {
    char path[PATH_LEN + 1];
    idx_path(gid, which, path);
    MFILE* f = mem_fopen(path, "rb");
    if (!f) return nullptr;
    int version = lib_version_bin_read(f);
    if (version != IFILE_VERSION) {
        char old[PATH_LEN + 8];
        nsprintf(old, sizeof old - 1, "%s_old", path);
        imsg("Found old ifile version %d\n", version);
        imsg("Renaming to %s\n", old);
        // The file is closed before it is renamed. The path is then free, which lets
        // ifile_idx_open_write start a new index.
        mem_fclose(&f);
        if (mem_rename(path, old, 0) != 0) emsg("Cannot rename %s to %s %s\n", path, old, strerror(errno));
        return nullptr;
    }
    int32_t size = 0;
    // The record size is read to bring the stream to the first record at byte 8; its value is not
    // checked.
    if (mem_fread(&size, 4, 1, f) != 1) {
        // A header cut short holds no records.
        mem_fclose(&f);
        return nullptr;
    }
    return f;
}

MFILE* ifile_idx_open_write(int gid, int which) {
    char path[PATH_LEN + 1];
    idx_path(gid, which, path);
    // Opening for reading first checks the version and sets a foreign index aside. The stream is
    // then closed and the file opened again in append mode, so that records go to the end.
    MFILE* f = ifile_idx_open_read(gid, which);
    if (f) {
        mem_fclose(&f);
    } else if (!lib_exists(path)) {
        lib_mkdir(path);
        // Only a missing (or set-aside) index starts over: one that merely failed to open is never emptied.
        int32_t head[2] = {IFILE_VERSION, IFILE_RECORD_SIZE};
        if (!lib_file_write(path, head, HEADER_BYTES)) return nullptr;
    }
    return mem_fopen(path, "ab");
}

int ifile_search_start(int gid) {
    // A walk left open by an earlier caller is closed here, which also means that starting a
    // second walk ends the first.
    ifile_search_end();
    S.fsearch = ifile_idx_open_read(gid, 1);
    return S.fsearch ? 1 : 0;
}

ifile* ifile_search_next() {
    if (!S.fsearch) return nullptr;
    return read_rec(S.fsearch, &S.rec) ? &S.rec : nullptr;
}

void ifile_search_end() {
    if (S.fsearch) mem_fclose(&S.fsearch);
}

ifile* ifile_get(int gid, int fid) {
    if (!ifile_search_start(gid)) return nullptr;
    ifile* r;
    while ((r = ifile_search_next()) && r->fid != fid) {
    }
    // Ending the walk closes the file but leaves the record buffer alone, so r is still good for
    // the caller.
    ifile_search_end();
    return r;
}

int ifile_get_item_num(int gid, int fid) {
    const ifile* r = ifile_get(gid, fid);
    return r ? r->item : -1;
}

const char* ifile_name(int gid, int fid) {
    S.name[0] = 0;
    // Numbers below 1 are answered with the empty name without reading the index.
    const ifile* r = fid >= 1 ? ifile_get(gid, fid) : nullptr;
    if (r) ncpy(S.name, r->fname, TEXT_BF - 1);
    return S.name;
}

int64_t ifile_size(int gid, int fid) { return lib_file_size(file_ifile_n(gid, fid)); }

MFILE* ifile_open_read(int gid, int fid) { return mem_fopen(file_ifile_n(gid, fid), "rb"); }

const char* ifile_ref(int gid, int fid) {
    S.ref[0] = 0;
    const ifile* r = ifile_get(gid, fid);
    if (r) nsprintf(S.ref, TEXT_BF - 1, "/files/%d/%d/%s", gid, fid, r->fname);
    return S.ref;
}

const char* ifile_ref2(int gid, int fid, const char* tok) {
    char name[TEXT_BF];
    // The name is worked on in a copy, so the cleaned form does not alter what ifile_name
    // returned. A stored name of a?b/c becomes a_b_c in the link.
    ncpy(name, ifile_name(gid, fid), TEXT_BF - 1);
    for (char* p = name; *p; p++)
        if (*p == '?' || *p == '/' || *p == '\\') *p = '_';
    // The plain link is given when there is no token, or when direct access is switched on and
    // user_can_read_file admits host and user -1, -1. Otherwise the link carries the token through
    // the program's own command.
    if (!tok || !tok[0] ||
        (ini_true(INI_direct_discussion_group_access) && user_can_read_file(gid, fid, -1, -1)))
        nsprintf(S.ref2, TEXT_BF - 1, "/files/%d/%d/%s", gid, fid, name);
    else
        nsprintf(S.ref2, TEXT_BF - 1, "%s/%s?tok=%s&cmd=cmd_read_file&gid=%d&fid=%d", mivra_iprogram(), name, tok,
                 gid, fid);
    return S.ref2;
}

// Returns 1 also when no record has this number, because the index was then rewritten unchanged.
// If the data file is already gone the rewrite fails and the entry stays.
int ifile_delete(int gid, int fid) {
    return rewrite(gid, "Cannot append to %s %s\n", "ifile_delete: deleted (%s)\n", [gid, fid](ifile* r) {
        return r->fid == fid ? drop_if_present(gid, fid) : keep::copy;
    });
}

void ifile_expire(int hid, int gid, int pct) {
    const gdat* g = group_getrec(hid, gid);
    if (!g) return;
    // Records added at or after this time are kept. Their data files are removed after the new
    // index is in place, and a removal that fails is logged without bringing the entry back.
    const int64_t cut = expire_get_expire_time(g->days, pct);
    // An entry whose file will not go is dropped all the same.
    rewrite(gid, "Cannot append to %s %s\n", "fexpire: deleted (%s)\n", [cut](ifile* r) {
        if (r->time_added >= cut) return keep::copy;
        imsg("expiring file %s\n", r->fname);
        return keep::drop;
    });
}

// Sender and addressee are checked separately, so a record with the old host on both sides has
// both changed.
int ifile_change_hid(int gid, int old_hid, int new_hid) {
    return rewrite(gid, "Cannot write to %s %s\n", "", [old_hid, new_hid](ifile* r) {
        if (r->from_hid == old_hid) r->from_hid = new_hid;
        if (r->to_hid == old_hid) r->to_hid = new_hid;
        return keep::copy;
    });
}
