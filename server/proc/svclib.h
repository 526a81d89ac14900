// Process plumbing of the running server: signal dispositions and the
// fatal-signal path with its crash dump, becoming a daemon, the heartbeat of
// the watchdog link, the forced crashes and hang, and the free space of the
// data root.
#pragma once

#include <cstdint>

// SIGFPE, SIGILL and SIGSEGV run the crash path; SIGABRT, SIGUSR1 and SIGPIPE
// are ignored; SIGTERM and SIGINT ask the run loop to stop; SIGHUP asks for a
// settings reload. Also opens the crash dump's
// descriptor and fixes every path the crash path needs, since the handler
// may only do async-signal-safe work. Again after a change of the data root.
void sig_init();
// At a clean stop: closes the crash dump's descriptor and removes its unused file.
void sig_release();
void sig_term(int sig); // the SIGTERM and SIGINT handler: a second one ends the process at once
void sig_hup(int sig);  // the SIGHUP handler: marks a reload as asked for
int sig_reload_asked(); // 1 once per SIGHUP since the last call
void sig_dump(int sig); // the fatal-signal handler; never returns
// The crash clean-up of the fatal path: crash dump with the trace ring,
// did.crash, the settings copy in log/crash, child processes ended.
// Async-signal-safe.
void lib_error_cleanup(int code);
void lib_bt(int fd);   // back-trace of the current stack onto the descriptor
void sig_dump_crash(); // ends the process through SIGSEGV with its default action (core dump)
// A fatal failure outside a signal (the allocator's): the same path as SIGABRT would take.
[[noreturn]] void lib_fatal(int code);

// Turns the process into a daemon: 0 in the child, -1 when it stays in the
// foreground (the parent never returns).
int lib_detach();

void lib_crash_on_hang_init(const char* die_file); // nothing on this platform
void lib_crash_on_hang_enabled(int interval);      // heartbeat at most every interval s; 0 or less: off
int lib_touch_file(const char* path);              // the file holds "x"; 1 written
int lib_did_hang();                                // 0: a hang is detected from outside

[[noreturn]] void lib_crash();  // forced fault (manager command "crash")
[[noreturn]] void lib_crash2(); // the same through nested calls and a function pointer
[[noreturn]] void lib_hang();   // forced endless hang (manager command "hang")
void lib_crash_test();          // a crash ordered by test_value 10 to 19

// Free space of the file system holding the data root in MB; -1 unknown.
int64_t lib_disk_free_mb();
// Replaces the measurement (tests); null restores statvfs.
void lib_set_disk_free_hook(int64_t (*free_mb)());
// MB from the statvfs figures, in 64 bits.
int64_t lib_disk_free_mb_of(uint64_t frag_size, uint64_t block_size, uint64_t free_blocks);
void lib_test(); // start-up self-test: logs the free disk space
