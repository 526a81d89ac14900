/*
 * Tests, reads, replaces, appends and copies whole files, using the memory file layer (the mem_
 * calls) where a copy may be held there and stdio streams otherwise. Replacement goes through
 * lib_file_new: the constructor opens a temporary file, the caller writes through handle(), and
 * commit moves the result over the target, while an object destroyed without a commit leaves the
 * old file as it was. lib_file_write2 and the disk side of lib_file_copy2 are built on that class;
 * lib_file_append works on the file itself and cuts it back on failure. The counters and name
 * buffers in S are shared between calls, so a name returned from there lasts until the next call
 * of the same function.
 */
#include "lib_file.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "spare.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int STREAM_BUFFER = 32768;
// Whether commit syncs the new file before renaming it into place.
bool sync_on_commit = true;
constexpr int DEFAULT_CHUNK = 4096;
constexpr int COPY_BUFFER = 100000;
// Longest name without its terminator; the buffers are declared one byte larger.
constexpr int NAME_MAX_CHARS = 4999;

struct lib_file_state {
    int temp_counter = 0;
    // Runs from 100000 to 109999, so the number put into a name keeps six digits.
    int unique_counter = 100000;
    char temp_name[NAME_MAX_CHARS + 1] = "";
    char name_only[NAME_MAX_CHARS + 1] = "";
};
lib_file_state S;

// Size as the layer sees it: the memory copy when one is held, else the disk file.
int64_t layer_size(const char* path) {
    // A negative size means no memory copy is held; an empty held copy gives 0 and still wins over
    // the disk file.
    int64_t n = mem_file_size(path);
    if (n >= 0) return n;
    struct stat st;
    // A missing file counts as 0 bytes, the same as an empty one.
    return stat(path, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The mask can only be read by setting it, so it is set to 0 and put straight back. With a mask of
// 022 the result is 0644.
mode_t default_perm() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// One integer conversion and nothing else may take an argument.
bool one_int_conversion(const char* pattern) {
    int found = 0;
    for (const char* p = pattern; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && strchr("-+ #0", *p)) p++;
        while (*p >= '0' && *p <= '9') p++;
        // strchr also finds the terminating zero, so the end of the pattern is tested first; a
        // lone '%' at the end is refused here.
        if (!*p || !strchr("diu", *p)) return false;
        found++;
    }
    return found == 1;
}

} // namespace

// ---- Replacing a file ----

namespace {

// "NAME.XXXXXX.tmp" as mkostemps makes it: six letters or digits before ".tmp".
bool temp_version_name(const std::string& name) {
    const size_t n = name.size();
    // The suffix takes 11 characters, so 12 leaves at least one for the name: in "a.Ab12Cd.tmp"
    // the dot is at index 1 and the six characters at 2 to 7.
    if (n < 12 || name.compare(n - 4, 4, ".tmp") || name[n - 11] != '.') return false;
    for (size_t i = n - 10; i < n - 4; i++)
        if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

} // namespace

// Syncs the folder that holds path: "a.txt" gives ".", "/a" gives "/" and "/d/a" gives "/d".
// Callers take any result but 0 as failure.
int lib_sync_folder_of(const char* path) {
    const char* cut = path ? strrchr(path, '/') : nullptr;
    if (!cut) return my_sync_dir(".");
    if (cut == path) return my_sync_dir("/");
    const std::string dir(path, static_cast<size_t>(cut - path));
    return my_sync_dir(dir.c_str());
}

int lib_file_new_clear_leftovers(const char* root, int64_t before) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // An error while stepping ends the walk, and the count so far is returned.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        // is_regular_file follows links, so links are ruled out separately.
        if (!e.is_regular_file(ec) || e.is_symlink(ec) || !temp_version_name(e.path().filename().string())) continue;
        struct stat st;
        // Files changed at or after the given time are kept, as a write may still be using them.
        if (lstat(e.path().c_str(), &st) != 0 || st.st_mtime >= before) continue;
        if (unlink(e.path().c_str()) == 0) {
            imsg("Removed %s, left by a write that did not finish\n", e.path().c_str());
            removed++;
        }
    }
    return removed;
}

// Failure shows only through handle(), which then returns null. A null or empty path makes an
// object that does nothing, which lib_file_copy2 relies on.
lib_file_new::lib_file_new(const char* path, int perm, bool spare) : perm_(perm) {
    if (!path || !path[0]) return;
    size_t n = strlen(path);
    path_ = d_strdup(path);
    if (!path_) return;
    if (int err = file_fault(file_op::create, path)) {
        errno = err;
        return;
    }
    char taken[NAME_MAX_CHARS + 1];
    // A spare comes as an open descriptor plus its name; the name is copied because the later
    // rename needs it.
    int fd = spare ? spare_take(taken, sizeof taken) : -1;
    if (fd >= 0) {
        spare_ = true;
        tmp_ = d_strdup(taken);
        if (!tmp_) {
            close(fd);
            unlink(taken);
            return;
        }
    } else {
        tmp_ = static_cast<char*>(d_malloc(static_cast<int64_t>(n) + 16));
        if (!tmp_) return;
        memcpy(tmp_, path, n);
        // Twelve bytes take the terminator along; the 4 given to mkostemps is the length of
        // ".tmp", which must stay behind the random part.
        memcpy(tmp_ + n, ".XXXXXX.tmp", 12);
        // The temporary file sits beside the target so the rename stays on one file system.
        fd = mkostemps(tmp_, 4, O_CLOEXEC);
    }
    if (fd < 0) {
        // An empty tmp_ means there is no temporary file to remove; abort() checks for it.
        tmp_[0] = 0;
        return;
    }
    const mode_t made = default_perm(); // a spare's, made so
    mode_t mode = perm >= 0 ? static_cast<mode_t>(perm) : made;
    struct stat st;
    // Without an explicit perm the existing target's mode is carried over, so a 0640 file stays
    // 0640 after being replaced. mkostemps creates with 0600, which would otherwise stick.
    if (perm < 0 && stat(path, &st) == 0) mode = st.st_mode & 07777;
    // A change of mode is a change of the file's inode for the journal too:
    // none when the spare has it already.
    const bool chmod_needed = !spare_ || mode != made;
    if ((chmod_needed && fchmod(fd, mode) != 0) || !(f_ = fdopen(fd, "wbe"))) {
        close(fd);
        unlink(tmp_);
        tmp_[0] = 0;
        return;
    }
    // The buffer has to be set before the first write to the stream.
    setvbuf(f_, nullptr, _IOFBF, STREAM_BUFFER);
    my_stream_name(f_, path_);
}

lib_file_new::~lib_file_new() {
    if (f_) abort();
    if (path_) d_free(path_);
    if (tmp_) d_free(tmp_);
}

// Applies to every later commit() in the process, not to one object.
void lib_file_new::set_sync(bool on) { sync_on_commit = on; }

MFILE* lib_file_new::handle() const { return f_ ? mem_handle(f_) : nullptr; }

int lib_file_new::commit() { return finish(sync_on_commit); }

// Syncs neither the file nor its folder here; durability is left to the caller.
int lib_file_new::commit_synced() { return finish(false); }

// Flush, sync and close come before the rename, so the target's name does not point at data that
// failed to reach the disk. Each way out leaves f_ null and tmp_ empty, so a second commit returns
// 0 and the destructor has nothing to remove.
int lib_file_new::finish(bool sync) {
    if (!f_) return 0;
    // ferror also catches a write that failed earlier, which a successful last flush would hide.
    bool ok = fflush(f_) == 0 && !ferror(f_);
    ok = ok && (!sync || my_fsync(f_) == 0);
    int close_err = file_fault(file_op::close, path_);
    my_stream_name(f_, nullptr);
    // fclose stands first so that && cannot skip it: the stream is released even when the flush or
    // sync failed.
    ok = (fclose(f_) == 0) && !close_err && ok;
    f_ = nullptr;
    if (ok && my_rename(tmp_, path_) == 0) {
        tmp_[0] = 0;
        // The new name is durable only with its folder: without this sync a
        // power cut can bring the old file back after the save was answered.
        if (sync && lib_sync_folder_of(path_) != 0) {
            // The answer is 0 although the new content is already in place, so a failed commit
            // does not prove that the old file is still there.
            emsg("Could not sync the folder of %s after replacing it (%s)\n", path_, strerror(errno));
            return 0;
        }
        return 1;
    }
    unlink(tmp_);
    tmp_[0] = 0;
    return 0;
}

// Can be called again at no cost: f_ and tmp_ are cleared, and the target is not touched.
void lib_file_new::abort() {
    if (f_) {
        my_stream_name(f_, nullptr);
        fclose(f_);
    }
    f_ = nullptr;
    if (tmp_ && tmp_[0]) unlink(tmp_);
    if (tmp_) tmp_[0] = 0;
}

// ---- File tests ----

int lib_is_dir(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int lib_is_file(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Only regular files have a version. The change time is kept beside the modification time because
// a program can set the latter back. Seconds are widened before multiplying: 2 s and 5 ns give
// 2000000005.
int version_from(const struct stat& st, lib_file_version* v) {
    if (!S_ISREG(st.st_mode)) return 0;
    v->dev = st.st_dev;
    v->ino = st.st_ino;
    v->size = st.st_size;
    v->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return 1;
}

} // namespace

int lib_file_version_of(const char* path, lib_file_version* v) {
    struct stat st;
    return path && stat(path, &st) == 0 && version_from(st, v);
}

// Describes the file that is open, even if its path has since been given to another one. A handle
// without a stream gives 0.
int lib_file_version_open(MFILE* h, lib_file_version* v) {
    FILE* f = mem_stream(h);
    struct stat st;
    return f && fstat(fileno(f), &st) == 0 && version_from(st, v);
}

// lstat looks at the link itself; the other tests use stat and see what it points to.
int lib_is_symlink(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t lib_file_time(const char* path) {
    if (!path) return 0;
    // A name without a path is only warned about; the lookup still goes ahead.
    if (!has_path(path)) wmsg("Tried lib_file_time(%s) - should always have path specified in filename\n", path);
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// The list ends at a null or empty entry. Missing files count as 0, so 0 means that none had a
// later time.
int64_t lib_last_file_time(const char* const* paths) {
    int64_t latest = 0;
    for (int i = 0; paths && paths[i] && paths[i][0]; i++) {
        int64_t t = lib_file_time(paths[i]);
        if (t > latest) latest = t;
    }
    return latest;
}

// Probes by opening, so the answer is whether the memory layer can open path for reading.
int lib_exists_old(const char* path) {
    MFILE* h = mem_fopen(path, "r");
    if (!h) return 0;
    mem_fclose(&h);
    return 1;
}

// ---- Whole files ----

int lib_file_read(const char* path, char** data, int64_t* length) {
    return lib_file_read2(path, data, length, DEFAULT_CHUNK, 1);
}

// On success *data is a block the caller frees with d_free. With through_mem 0 the disk file is
// opened directly.
int lib_file_read2(const char* path, char** data, int64_t* length, int chunk, int through_mem) {
    if (data) *data = nullptr;
    if (length) *length = 0;
    if (!path || !data || !length) return 0;
    if (chunk <= 0) chunk = DEFAULT_CHUNK;
    MFILE* h = through_mem ? mem_fopen(path, "rb") : mem_handle(my_fopen(path, "rb"));
    if (!h) return 0;
    if (!mem_file_is_real(h)) {
        int ok = mem_file_get_data(h, data, length);
        mem_fclose(&h);
        return ok;
    }
    FILE* f = mem_stream(h);
    setvbuf(f, nullptr, _IOFBF, STREAM_BUFFER);
    struct stat st;
    // The size is fixed here: bytes added during the read are left out, and a file that shrinks
    // makes the read fail.
    int64_t size = fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    *length = size;
    // The spare room takes the zero written after the data, so text can be used as a string. An
    // empty file skips the loop and succeeds with "".
    auto* block = static_cast<char*>(d_malloc(size + 2));
    if (!block) {
        mem_fclose(&h);
        return 0;
    }
    *data = block;
    dmsg("Before reading %d bytes\n", static_cast<int>(size));
    int64_t got = 0;
    while (!feof(f) && got < size) {
        // With 10000 bytes and a chunk of 4096 the reads ask for 4096, 4096 and 1808.
        int64_t want = size - got < chunk ? size - got : chunk;
        size_t n = fread(block + got, 1, static_cast<size_t>(want), f);
        if (n == 0) {
            dmsg("Failed to read data from file {%s}\n", path);
            d_free(block);
            *data = nullptr;
            *length = 0;
            mem_fclose(&h);
            return 0;
        }
        got += static_cast<int64_t>(n);
    }
    mem_fclose(&h);
    block[got] = 0;
    if (got == size) {
        dmsg("After reading\n");
        return 1;
    }
    d_free(block);
    *data = nullptr;
    *length = 0;
    dmsg("Unexpected end of file reading {%s} (expected %d bytes, but only got %d\n", path,
         static_cast<int>(size), static_cast<int>(got));
    return 0;
}

int lib_file_append(const char* path, const void* data, int64_t length) {
    struct stat st;
    // Must be found out before the open, since mode "ab" creates the file.
    const bool made = path && stat(path, &st) != 0 && errno == ENOENT;
    FILE* q = my_fopen(path, "ab");
    if (!q) return 0;
    // Unbuffered, so that a failed append can be cut off again and nothing
    // left in a buffer follows it: the file never holds half a record.
    setvbuf(q, nullptr, _IONBF, 0);
    // The length to cut back to. If it cannot be found, ok turns false before anything is written.
    const long before = fseek(q, 0, SEEK_END) == 0 ? ftell(q) : -1;
    const size_t n = static_cast<size_t>(length);
    bool ok = before >= 0 && my_fwrite(data, 1, n, q) == n && my_fsync(q) == 0;
    // A file this append made is found after a power cut only once its folder is synced.
    ok = ok && (!made || lib_sync_folder_of(path) == 0);
    if (!ok && before >= 0 && my_ftruncate(q, before) != 0)
        emsg("Unable to cut %s back to %ld bytes\n", path, before);
    // Kept for the caller, because closing the stream may change errno.
    const int err = errno;
    // Written and synced, the record is stored: a close that fails after that
    // loses nothing, and answering failure would have it written twice.
    if (my_fclose(&q) != 0 && ok) wmsg("Closing %s failed after its append was synced (%s)\n", path, strerror(errno));
    if (!ok) errno = err;
    return ok ? 1 : 0;
}

int lib_file_write(const char* path, const void* data, int64_t length) {
    return lib_file_write2(path, data, length, DEFAULT_CHUNK);
}

int lib_file_write2(const char* path, const void* data, int64_t length, int chunk) {
    // Null data is accepted with length 0 and produces an empty file.
    if (!path || (!data && length > 0) || length < 0) return 0;
    if (chunk <= 0) chunk = DEFAULT_CHUNK;
    lib_file_new out(path);
    FILE* f = mem_stream(out.handle());
    if (!f) {
        dmsg("Can't write to {%s}\n", path);
        return 0;
    }
    dmsg("Before writing %d bytes\n", static_cast<int>(length));
    const char* p = static_cast<const char*>(data);
    for (int64_t done = 0; done < length;) {
        int64_t part = length - done < chunk ? length - done : chunk;
        size_t n = my_fwrite(p + done, 1, static_cast<size_t>(part), f);
        if (n < static_cast<size_t>(part)) {
            dmsg("Failed to write data to file {%s}\n", path);
            return 0; // the old file stays; the temporary one goes with out
        }
        done += static_cast<int64_t>(n);
    }
    dmsg("After writing data\n");
    if (!out.commit()) {
        dmsg("Failed to write data to file {%s}\n", path);
        return 0;
    }
    return 1;
}

int lib_show_file(const char* path, printf_fn pr) {
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len)) return 0;
    // Passed as an argument, so percent signs in the file print as they are; output stops at the
    // first zero byte.
    pr("%s", data);
    d_free(data);
    return 1;
}

// Whatever mix of CR and LF ends a line, it is sent with one CRLF.
int lib_show_file_text(const char* path, printf_fn pr) {
    MFILE* h = mem_fopen(path, "r");
    if (!h) return 0;
    char line[4997];
    while (mem_fgets(line, sizeof line, h)) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
        pr("%s\r\n", line);
    }
    mem_fclose(&h);
    return 1;
}

// Returns a pointer into path, after the last separator of either kind: "a\b/c.txt" gives "c.txt",
// and a path ending in a separator gives "".
const char* lib_file_name(const char* path) {
    if (!path) return "";
    const char* a = strrchr(path, '/');
    const char* b = strrchr(path, '\\');
    const char* last = a > b ? a : b;
    return last ? last + 1 : path;
}

// "/d/a b-c.txt" becomes "a_b_c.txt", held in the shared buffer.
const char* lib_file_name_only(const char* path) {
    ncpy(S.name_only, lib_file_name(path), NAME_MAX_CHARS);
    for (char* p = S.name_only; *p; p++)
        if (strchr(" &$+-", *p)) *p = '_';
    return S.name_only;
}

// ---- Version header ----

int lib_version_bin_read(MFILE* h) {
    // Four bytes in the machine's own byte order. A result of 0 stands both for a stored 0 and for
    // a header that could not be read.
    int32_t v = 0;
    if (!h || mem_fread(&v, sizeof v, 1, h) != 1) return 0;
    return v;
}

void lib_version_bin_write(MFILE* h, int version) {
    if (!h) return;
    int32_t v = version;
    mem_fwrite(&v, sizeof v, 1, h);
}

int lib_version_text_read(MFILE* h) {
    char line[4999];
    if (!h || !mem_fgets(line, sizeof line, h)) return 0;
    // atoi stops at the line end, and a line that does not begin with a number gives 0.
    return atoi(line);
}

void lib_version_text_write(MFILE* h, int version) {
    if (h) mem_fprintf(h, "%d\n", version);
}

int lib_version_bin_add_if_not_there(const char* path, int version) {
    if (!path) return 0;
    // An existing file counts as success whatever version it holds.
    if (lib_exists(path)) return 1;
    int32_t v = version;
    return lib_file_write(path, &v, sizeof v);
}

int lib_version_text_add_if_not_there(const char* path, int version) {
    if (!path) return 0;
    if (lib_exists_old(path)) return 1;
    char line[32];
    nsprintf(line, sizeof line - 1, "%d\n", version);
    return lib_file_write(path, line, static_cast<int64_t>(strlen(line)));
}

// ---- Copies and temporary files ----

int lib_file_copy(const char* source, const char* target) { return lib_file_copy2(source, target, 0); }

int lib_file_copy2(const char* source, const char* target, int mem) {
    if (!source || !target) return 0;
    MFILE* in = mem_fopen(source, "rb");
    if (!in) return 0;
    if (mem && !mem_file_is_real(in) && mem_file_copy(in, target)) {
        mem_fclose(&in);
        return 1;
    }
    // A target held in memory is rewritten there; a disk target is replaced.
    MFILE* mem_out = nullptr;
    // For a target held in memory the null path keeps disk_out idle, so no temporary file is made
    // on disk.
    lib_file_new disk_out(mem_file_size(target) >= 0 ? nullptr : target);
    if (mem_file_size(target) >= 0) mem_out = mem_fopen(target, "wb");
    MFILE* out = mem_out ? mem_out : disk_out.handle();
    auto* bf = out ? static_cast<char*>(d_malloc_nozero(COPY_BUFFER)) : nullptr;
    if (!bf) {
        mem_fclose(&in);
        mem_fclose(&mem_out);
        return 0;
    }
    int ok = 1;
    while (!mem_feof(in)) {
        size_t n = mem_fread(bf, 1, COPY_BUFFER - 1, in);
        // A read error ends the loop just as the end of the file does, so the sizes are compared
        // at the end to notice a short copy. By then the target has already been replaced.
        if (n == 0) break;
        if (mem_fwrite(bf, 1, n, out) < n) {
            ok = 0;
            break;
        }
    }
    d_free(bf);
    mem_fclose(&in);
    if (mem_out)
        mem_fclose(&mem_out);
    else if (ok)
        ok = disk_out.commit();
    if (!ok) return 0;
    return layer_size(source) == layer_size(target);
}

const char* lib_temp_file() {
    // Ten names are used in turn, from file1.tmp to file9.tmp and then file0.tmp; the eleventh
    // call removes and hands out the first again.
    S.temp_counter = (S.temp_counter + 1) % 10;
    char name[32];
    nsprintf(name, sizeof name - 1, "file%d.tmp", S.temp_counter);
    ncpy(S.temp_name, file_work(name), NAME_MAX_CHARS);
    mem_remove(S.temp_name);
    return S.temp_name;
}

// buffer holds the pattern on entry and the chosen name on success, so it needs room for the
// expanded name. The pattern is copied first because each try overwrites buffer.
FILE* lib_mktemp(char* buffer, const char* mode) {
    if (!buffer || !mode) return nullptr;
    char pattern[NAME_MAX_CHARS + 1];
    ncpy(pattern, buffer, NAME_MAX_CHARS);
    if (!one_int_conversion(pattern)) {
        emsg("lib_mktemp: the name pattern {%s} needs exactly one number conversion\n", pattern);
        return nullptr;
    }
    char m[32];
    size_t j = 0;
    // Any 'e' is dropped and one added at the end, so "wb" becomes "wbe"; j + 2 keeps room for it
    // and the terminator.
    for (size_t i = 0; mode[i] && j + 2 < sizeof m; i++)
        if (mode[i] != 'm' && mode[i] != 'M' && mode[i] != 'e') m[j++] = mode[i];
    m[j++] = 'e';
    m[j] = 0;
    for (int tries = 0; tries < 9999; tries++) {
        if (++S.unique_counter > 109999) S.unique_counter = 100000;
        char name[NAME_MAX_CHARS + 2];
        nsprintf(name, NAME_MAX_CHARS + 1, pattern, S.unique_counter);
        ncpy(buffer, name, NAME_MAX_CHARS);
        if (lib_exists(buffer) || mem_file_size(buffer) >= 0) continue;
        // O_EXCL makes the open fail if another process took the name after the test above; the
        // next number is then tried. The descriptor is write-only, so mode must be a plain writing
        // one.
        int fd = open(buffer, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        FILE* f = fdopen(fd, m);
        if (!f) close(fd);
        return f;
    }
    return nullptr;
}
