// Whole-file helpers: file tests and times, reading a file into memory and
// replacing a file with a buffer, showing a file, name parts, the version
// header of versioned data files, copies and temporary files. Opens go through
// the file-access layer, so files held in memory are seen too, except where
// a line says otherwise.
//
// Files are replaced, never rewritten in place: the new content goes to a
// temporary file in the same folder, which is synced and renamed over the
// old one only when every write and the close succeeded.
#pragma once

#include "safe.h"

#include <cstdint>
#include <cstdio>

struct MFILE;

// File tests (disk only; lib_exists is in dir.h).
int lib_is_dir(const char* path);
int lib_is_file(const char* path);
int lib_is_symlink(const char* path);         // the path itself is a symbolic link
int64_t lib_file_time(const char* path);       // modification time, 0 when missing
// Latest modification time of a list ended by a null entry or an empty name; 0 when none exists.
int64_t lib_last_file_time(const char* const* paths);
int lib_exists_old(const char* path);          // 1 when it opens for reading through the layer

// One version of a regular disk file: replacing or rewriting the file gives
// another (new inode, size, or modification or change time).
struct lib_file_version {
    uint64_t dev, ino;
    int64_t size, mtime_ns, ctime_ns;
    bool operator==(const lib_file_version&) const = default;
};
int lib_file_version_of(const char* path, lib_file_version* v); // 1 for a regular file (disk only)
// The version of an open disk file (0 for a memory file): it follows the
// file that was opened, also after its name is removed or given to another.
int lib_file_version_open(MFILE* h, lib_file_version* v);

// Whole files. A read gives a new tracked block (the caller frees it) with a
// 0 byte after the data that the length leaves out; the block is null on failure.
int lib_file_read(const char* path, char** data, int64_t* length); // through the memory tier
// through_mem clear: the disk file even when a memory copy is held.
int lib_file_read2(const char* path, char** data, int64_t* length, int chunk, int through_mem);
// Replaces the disk file with the buffer (never held in memory); 1, or 0 with the old file kept.
int lib_file_write(const char* path, const void* data, int64_t length);
// Appends the buffer to the disk file and syncs it, and its folder when the
// file is new; 1, or 0 (errno set) with the file cut back to its old length.
int lib_file_append(const char* path, const void* data, int64_t length);
int lib_file_write2(const char* path, const void* data, int64_t length, int chunk);
// Syncs the folder holding path (the part before its last '/'), so that a
// name just made or replaced there survives a power cut; 0 or -1.
int lib_sync_folder_of(const char* path);
int lib_show_file(const char* path, printf_fn pr);      // the whole file with "%s"; 0 when unreadable
int lib_show_file_text(const char* path, printf_fn pr); // line by line with CR LF ends
const char* lib_file_name(const char* path);  // the part after the last '/' or '\'
// The name part in a static buffer with blanks, '&', '$', '+' and '-' turned to '_'.
const char* lib_file_name_only(const char* path);

// Version header: 4 native-order bytes, or a decimal first line.
int lib_version_bin_read(MFILE* h);   // 0 for null or a short read
void lib_version_bin_write(MFILE* h, int version);
int lib_version_text_read(MFILE* h);  // 0 for null or no line
void lib_version_text_write(MFILE* h, int version);
// Creates a file holding only the header unless it exists; 1, or 0 when it cannot be made.
int lib_version_bin_add_if_not_there(const char* path, int version);
int lib_version_text_add_if_not_there(const char* path, int version);

// Copies: 1 when the target is complete (same size as the source), else 0
// with an old target left as it was. With mem set, a source held in memory
// is copied to a memory file.
int lib_file_copy(const char* source, const char* target);
int lib_file_copy2(const char* source, const char* target, int mem);

// The next of ten rotating work files work/file1.tmp .. file0.tmp, emptied
// (removed) first; static buffer. A name comes back after ten further calls.
const char* lib_temp_file();
// Creates a new file (0600, exclusive) named by the pattern, which holds one
// integer conversion, and leaves the name in the buffer (5000 bytes). The
// stream is not listed; close it with real_fclose. Null when none can be made.
FILE* lib_mktemp(char* buffer, const char* mode);

// Removes, below root, the temporary files of new versions ("NAME.XXXXXX.tmp")
// last changed before the time given: writes a stop or a crash cut short.
// Symbolic links are not followed. The number removed.
int lib_file_new_clear_leftovers(const char* root, int64_t before);

// Writing a new version of a file, for writers that produce it bit by bit:
// write through handle(), then commit(). Until then (and when commit fails)
// the old file stays; an uncommitted temporary file is removed. perm -1 keeps
// the old file's permissions (new files get 0666 less the umask). With
// spare set, a file made ahead (spare.h) is taken when one is ready, else
// one is made beside the target as without.
class lib_file_new {
public:
    explicit lib_file_new(const char* path, int perm = -1, bool spare = false);
    ~lib_file_new();
    lib_file_new(const lib_file_new&) = delete;
    lib_file_new& operator=(const lib_file_new&) = delete;
    MFILE* handle() const;  // null when the temporary file could not be made
    // 1 when the file was replaced, else 0: synced, renamed and its folder
    // synced, so that a power cut after the answer keeps the new version.
    int commit();
    // The same for a temporary file the caller had synced (on a sync thread):
    // closed and renamed, with no sync of its own (its folder's neither).
    int commit_synced();
    void abort();           // drops the temporary file
    const char* temp_path() const { return tmp_ ? tmp_ : ""; } // empty once committed or dropped
    bool from_spare() const { return spare_; } // the temporary file was made ahead, in a folder of its own
    // Whether commit syncs the file before the rename (set by default). Only
    // a fuzz harness, whose files are thrown away, clears it.
    static void set_sync(bool on);
private:
    int finish(bool sync);
    FILE* f_ = nullptr;
    char* path_ = nullptr;
    char* tmp_ = nullptr;
    int perm_ = -1;
    bool spare_ = false;
};
