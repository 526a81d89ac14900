// File-access layer: every data file the server opens, removes or renames
// goes through here with the caller's source file and line.
//
// Two tiers. The tracked tier (my_*) wraps stdio and keeps a list of open
// files; it reports misuse (a second open, removing or renaming an open file,
// closing an unknown stream) and carries the operation out. The memory tier
// (mem_*) sits on top: a file opened for writing with 'm' in its mode is held
// in memory (at most 10 such files) until it is renamed to its final name,
// evicted for room or flushed; it refuses a second open, a remove and a
// rename of a memory file that is open. Once a name is held in memory, every
// open of it through this layer uses the memory copy; a disk file renamed
// onto that name (through either tier) replaces the closed copy, which is
// dropped (the memory tier refuses it onto an open one, the tracked tier
// reports it).
//
// A handle is either a memory file or a plain stream; null means failure.
// A stream from my_fopen may be passed to every mem_ operation (mem_handle).
// Every descriptor opened here is close-on-exec.
#pragma once

#include "safe.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <pthread.h>

struct MFILE;

// ---- Memory tier ----

MFILE* mem_fopen_at(const char* name, const char* mode, const char* file, int line);
// Clears *h. A memory file stays held (0); a stream is closed (fclose's result).
int mem_fclose_at(MFILE** h, const char* file, int line);
char* mem_fgets(char* buf, int size, MFILE* h);   // like fgets; buf[0] is cleared first
int mem_fprintf(MFILE* h, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
int mem_vfprintf(MFILE* h, const char* fmt, va_list ap); // memory: at most 4999 characters
size_t mem_fwrite(const void* data, size_t size, size_t count, MFILE* h); // memory: appends
size_t mem_fread(void* buf, size_t size, size_t count, MFILE* h);          // whole items
int mem_feof(MFILE* h);
int mem_fflush(MFILE* h); // streams only; a memory file has nothing to flush
long mem_fsize(MFILE* h); // current size of the file, 0 when unknown
// 0 on success, -1 on failure; an open memory file is refused.
int mem_remove_at(const char* name, const char* file, int line);
// 0 on success, -1 on failure. A memory file renamed with keep set stays in
// memory under the new name; with keep clear it is written to the new name
// on disk (through a temporary file) and dropped; when that write fails
// nothing changes. A held copy of the target is dropped in either case.
int mem_rename_at(const char* from, const char* to, int keep, const char* file, int line);

#define mem_fopen(name, mode) mem_fopen_at((name), (mode), __FILE__, __LINE__)
#define mem_fclose(h) mem_fclose_at((h), __FILE__, __LINE__)
#define mem_remove(name) mem_remove_at((name), __FILE__, __LINE__)
#define mem_rename(from, to, keep) mem_rename_at((from), (to), (keep), __FILE__, __LINE__)

// The limit of memory files (setting memory_files), clamped to 0..10.
void mem_set_max_files(int n);
// Writes every memory file to disk and drops it, least recent first. Call only
// while none is open. 1 when all were written; a file that cannot be written
// stays held and the result is 0.
int mem_file_flush_all();
// Writes a closed memory file to disk and drops it; 1 if it was a memory file
// (it stays held when the write fails), else 0. An open one is refused (0).
int mfile_to_disk(MFILE* h);
int mfile_name_to_disk(const char* name);
// Preloads a disk file as a closed memory file; later opens read the copy.
void mem_file_read(const char* name);
// 1 when the handle is a stream, 0 when it is a memory file.
int mem_file_is_real(MFILE* h);
// A tracked copy of a memory file's data, terminated by a 0 byte that the
// length leaves out (the caller frees it); 0 when h is no memory file.
int mem_file_get_data(MFILE* h, char** data, int64_t* length);
// A closed memory file named target holding a copy of the memory file h; 1 or 0.
int mem_file_copy(MFILE* h, const char* target);
// Length of the memory file of that name, -1 when none is held.
int64_t mem_file_size(const char* name);
// Up to n bytes from the read position on, which moves on; the count (0 at the end).
int64_t mem_read_data(MFILE* h, void* buf, int64_t n);
// Up to n bytes from offset pos on, the read position left as it was; the
// count (short only at the end of the file or on a failure, errno then set).
int64_t mem_pread(MFILE* h, void* buf, int64_t n, int64_t pos);
// Up to n bytes of the disk file h from offset pos on written straight to
// the socket (no copy through the program); the count, 0 when the socket
// has no room now (errno EAGAIN), -1 on a failure or for a memory file.
int64_t mem_sendfile(MFILE* h, int socket, int64_t n, int64_t pos);
// Shutdown: logs every held memory file and releases them all unwritten.
void mfile_show();
// Releases every memory file unwritten.
void mfile_free_all();

// A stream seen as a handle, and back (null for a memory file).
inline MFILE* mem_handle(FILE* f) { return reinterpret_cast<MFILE*>(f); }
FILE* mem_stream(MFILE* h);

// ---- Tracked tier ----

FILE* my_fopen_at(const char* name, const char* mode, const char* file, int line);
int my_fclose_at(FILE** f, const char* file, int line); // clears *f; fclose's result
FILE* my_fdup_at(FILE* f, const char* name, const char* file, int line);
FILE* my_fdup_mode_at(FILE* f, const char* name, const char* mode, const char* file, int line);
int my_remove_at(const char* name, const char* file, int line);            // 0 or -1
int my_rename_at(const char* from, const char* to, const char* file, int line); // 0 or -1

#define my_fopen(name, mode) my_fopen_at((name), (mode), __FILE__, __LINE__)
#define my_fclose(f) my_fclose_at((f), __FILE__, __LINE__)
// A second tracked stream (read-only, close-on-exec) on the open file of f,
// named name: held beside f, it stays valid when f is closed first.
#define my_fdup(f, name) my_fdup_at((f), (name), __FILE__, __LINE__)
// The same in mode ("r+b" writes through it, when f's file was opened for writing).
#define my_fdup_mode(f, name, mode) my_fdup_mode_at((f), (name), (mode), __FILE__, __LINE__)
#define my_remove(name) my_remove_at((name), __FILE__, __LINE__)
#define my_rename(from, to) my_rename_at((from), (to), __FILE__, __LINE__)

// Untracked stdio for the few places that must bypass the list (close-on-exec too).
FILE* real_fopen(const char* name, const char* mode);
int real_fclose(FILE* f);
// An untracked stream for reading the same open disk file as h (null for a
// memory file), for a file held open beyond the request that opened it: its
// name may be removed or renamed meanwhile. Close it with real_fclose.
FILE* real_fdup(MFILE* h);

// Open-files report: summary lines, the problem lines for files left open,
// or the all-clear line.
void show_open_files_do(printf_fn summary, printf_fn problem, printf_fn all_clear);
// The report to the info log, the error log and the console.
void show_open_files();
// "There are %d currently open file(s)\n"
void show_open_files_do_brief(printf_fn pr);
// Number of streams open through the tracked tier.
int mem_open_count();
// Streams the tracked tier keeps in its list; more are opened but not checked.
int mem_tracked_most();

// Writes and syncs of streams, checked by the failure hook below. my_fwrite
// is fwrite; my_pwrite writes n bytes at pos and gives the count written
// (short, with errno set, on failure); my_fsync flushes
// the stream and syncs it to disk (0, or -1 when the flush, an earlier write
// or the sync failed).
size_t my_fwrite(const void* data, size_t size, size_t count, FILE* f);
int64_t my_pwrite(FILE* f, const void* data, size_t n, int64_t pos);
int my_fsync(FILE* f);
// The same with fdatasync, for appends whose size change is all the metadata
// that matters; counted as an fsync by the failure hook.
int my_fdatasync(FILE* f);
// my_fdatasync of n streams at once: the syncs run side by side on helper
// threads, which see nothing but the descriptors, so that the file system
// takes them in one journal commit instead of one after the other. Returns
// when all are done; results[i] is 0 or -1, errs[i] the error number. The
// failure hook is asked on the calling thread.
void my_fdatasync_all(FILE* const* files, int n, int* results, int* errs);
// The same without waiting: the syncs start on helper threads of their own
// and my_fdatasync_wake_fd (an eventfd, for the wait loop) turns readable once
// they are all done; my_fdatasync_collect then gives results and errs as
// above and clears the descriptor. One batch at a time; its streams stay open
// until collected. Start: 0, or -1 while a batch runs. Collect: 1 done, 0
// still running (block: waits for it), -1 none started.
int my_fdatasync_start(FILE* const* files, int n);
// The same with n_folders folder descriptors synced whole (fsync) beside the
// streams: their results follow the streams' in results and errs.
int my_fdatasync_start_with(FILE* const* files, int n, const int* folders, int n_folders);
int my_fdatasync_wake_fd();
int my_fdatasync_collect(int* results, int* errs, int block);
// The same in one of MY_FDATASYNC_SLOTS slots, each with threads of its own,
// so that a batch can start while those before it are still being synced.
// The slots share the wake-up descriptor: collecting one clears it, and a
// batch done later makes it readable again. The functions above are slot 0.
// Sixteen: at 200 senders eight could all be taken, and a turn's messages
// then waited for a slot before their syncs began.
constexpr int MY_FDATASYNC_SLOTS = 16;
int my_fdatasync_start_in(int slot, FILE* const* files, int n, const int* folders, int n_folders);
int my_fdatasync_collect_in(int slot, int* results, int* errs, int block);
// Moves a helper thread off the core the loop runs on (the one the first
// caller was on), when the process may run on other cores too: 1 when moved,
// 0 when it shares the loop's core.
int keep_off_callers_core(pthread_t t);
// Makes the wake-up descriptor readable with no batch (the loop takes one
// more turn at once), and clears it again.
void my_fdatasync_poke();
void my_fdatasync_unpoke();
// Syncs the folder itself, so that a file just made in it survives a crash; 0 or -1.
int my_sync_dir(const char* dir);
// A descriptor of the folder for syncing it (my_fdatasync_start_with); -1 on failure.
int my_open_dir(const char* dir);
// Names a stream opened outside the tracked tier (a new version of a file)
// for the failure hook; a null name forgets it.
void my_stream_name(FILE* f, const char* name);

// ftruncate of the stream's file, checked by the failure hook below; 0 or -1.
int my_ftruncate(FILE* f, int64_t len);

// ---- Failure hook (tests) ----
// Fails the n-th write, fsync, rename, close, create, open or ftruncate
// (counted from when the rule is set) of a file whose path ends in the given
// name at a '/' ("msg.sum", "3/msg.sum") with the error number err; each rule
// fires once. A failed write stores the first half of its data, as a full
// disk does; a failed close still closes; a failed rename, fsync, open or
// ftruncate does nothing. A create is the making of a new version of the file
// (lib_file_new), also from a spare made ahead; a failed one makes none. An
// open counts only for a file that exists (my_fopen). A folder's sync
// (my_sync_dir) counts as an fsync of the folder's path. The environment
// variable KESTRUM_FAIL, read at start, holds rules such as
// "fsync:3/msg.sum:2:EIO,write:ugroups.dat:1:ENOSPC"; one that is not
// understood ends the program with its text on standard error.
enum class file_op { write, fsync, rename, close, create, open, ftruncate };
void file_fault_add(file_op op, const char* name, int n, int err);
int file_fault_parse(const char* rules); // adds the rules; 0 (adding none) when one is malformed
void file_fault_from_env();              // the rules of KESTRUM_FAIL, when set
void file_fault_clear();
// The error to fail this operation on the file with, 0 to go ahead; counts it.
int file_fault(file_op op, const char* name);

// 1 when the name holds '/' or '\' and begins with '.' or '/'.
int has_path(const char* name);
// While cleared, every open, remove and rename of a name with a ".." component
// is refused; set it again after handling names that came from outside. Set
// by default.
void dfile_allow_dot_dot(int flag);
// 1 when a '/'- or '\'-separated component of the name is "..".
int dfile_has_dot_dot(const char* name);
