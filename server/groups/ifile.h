// Files attached to articles and chat lines. Each lies in the group's item
// folder as f_{fid}.dat, stored as received, with one 468-byte record in
// ifile.idx: int32 102 (version) and 468 (record size), then the records in
// the order of adding. Integers are native order; every record is zeroed
// before it is filled. The index only grows by appending; deleting, expiring
// and a host-id change rewrite it whole through a new file put in place only
// when every record was written.
//
// Records and texts come back in buffers of this module that stay valid until
// the same operation (for the record: any index read) runs again.
#pragma once

#include <cstdint>

struct MFILE;

constexpr int IFILE_VERSION = 102;     // the index file's version word
constexpr int IFILE_REC_VERSION = 100; // every record's own version
constexpr int IFILE_RECORD_SIZE = 468;
constexpr int IFILE_NAME_MAX = 60;     // fname and content_type
constexpr int IFILE_TEXT_MAX = 99;     // from and subject

struct ifile {
    int32_t version;        // 100
    int32_t fid;            // file number within the group, from 1
    int32_t item;           // article or chat line it belongs to
    int32_t reserved1;
    int32_t from_hid, from_uid; // sender; the mail gateway stores uid -1
    int32_t to_hid, to_uid;     // the one addressee; 0, 0 for the whole group
    int32_t reserved2[10];
    int32_t time_added;
    int32_t reserved3[8];
    char from[100];
    char subject[100];
    char fname[80];
    char content_type[80];
};
static_assert(sizeof(ifile) == IFILE_RECORD_SIZE, "ifile is 468 bytes in ifile.idx");
void ifile_pack(const ifile* r, char* out);  // the 468 bytes as stored
void ifile_unpack(const char* in, ifile* r); // texts come back terminated

// Adding. tmp is the received file; it is moved to the group's data file.
// The new file number, or -1 (nothing kept).
int ifile_add_to(const char* tmp, int from_hid, int from_uid, int gid, const char* from, const char* subject,
                 int item, const char* fname, const char* content_type, int to_hid, int to_uid);
int ifile_add(const char* tmp, int from_hid, int from_uid, int gid, const char* from, const char* subject,
              int item, const char* fname, const char* content_type);
// Appends the index record of a stored data file; 1 or 0.
int ifile_add_idx_to(int from_hid, int from_uid, int gid, int fid, const char* from, const char* subject,
                     int item, const char* fname, const char* content_type, int to_hid, int to_uid);
int ifile_add_idx(int from_hid, int from_uid, int gid, int fid, const char* from, const char* subject, int item,
                  const char* fname, const char* content_type);
int ifile_next(int gid); // next file number of the group, -1 when there is no such group

// Lookups; each reads the index from its start.
ifile* ifile_get(int gid, int fid);          // first record of that number, null when none
int ifile_get_item_num(int gid, int fid);    // its article, -1 when none
const char* ifile_name(int gid, int fid);    // stored name, "" when none
int64_t ifile_size(int gid, int fid);        // bytes of the data file
MFILE* ifile_open_read(int gid, int fid);    // the data file, null when it cannot be opened
const char* ifile_ref(int gid, int fid);     // "/files/gid/fid/name", "" when none
const char* ifile_ref2(int gid, int fid, const char* tok); // the link a page shows

// The index itself; which 1 is ifile.idx, 0 ifile.idx_new.
// Open on the first record; null when missing or of another version (set aside as "_old").
MFILE* ifile_idx_open_read(int gid, int which);
MFILE* ifile_idx_open_write(int gid, int which); // for appending, made with its header when needed

// One walk at a time; ifile_get must not run inside it.
int ifile_search_start(int gid); // 1 when the index opened
ifile* ifile_search_next();      // null at the end or at a short record
void ifile_search_end();

// Rewrites; 1 when the new index was put in place, else 0 with the old one kept.
int ifile_delete(int gid, int fid);
void ifile_expire(int hid, int gid, int pct); // drops files older than the group's keep time less pct%
// Moves one group's attached-file records from the old host id to the new; 1 when all were rewritten.
int ifile_change_hid(int gid, int old_hid, int new_hid);
