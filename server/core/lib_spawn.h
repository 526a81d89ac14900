// Child processes on pipes: a child's standard input, output and error are
// pipes the server writes and reads without blocking its one thread; also
// liveness checks, killing and reaping, and detached programs.
//
// Programs are named by a full path (no search of PATH) and get an argument
// vector, never a shell line. A child on pipes leads a process group of its
// own, and killing it kills that group. Every pipe end the server keeps is
// close-on-exec, so no child inherits another child's pipes. A child whose
// program cannot be executed writes "lib_spawn: Error on exec <command>
// <reason>" to its output pipe and exits with status 127.
#pragma once

#include <sys/types.h>

constexpr int SPAWN_MAX_ARGS = 100;     // words passed to a program
constexpr int SPAWN_ERROR_SIZE = 5000;  // size of the callers' error text buffers

// Splits a command line at blanks, tabs and line ends into words that point
// into this module's copy (at most 998 characters); only '"' quotes a phrase,
// and an empty closed phrase is kept when keep_empty is set. At most max words.
int lib_spawn_word_split_with_phrases(const char* line, char** words, int max, int keep_empty);

// Starts the program of the command line's first word with all its words
// (at most 100) on three pipes; *in, *out and *err receive the server's ends
// (-1 on failure). The child's id, or 0 / -1 on failure with the reason in
// error (SPAWN_ERROR_SIZE bytes). env is a null-terminated array.
pid_t lib_spawn(const char* command, char* const env[], int* in, int* out, int* err, char* error);
pid_t lib_spawn_noenv(const char* command, int* in, int* out, int* err, char* error); // empty environment
// The same with the words already split (argv[0] the program, null-ended),
// for callers that put a file name or other outside text into one argument.
pid_t lib_spawn_argv(char* const argv[], char* const env[], int* in, int* out, int* err, char* error);

int spawn_read(int fd, char* buf, int n);         // buf[0] cleared, one read: count, 0 at the end, -1
int spawn_write(int fd, const char* data, int n); // one write: its result
int lib_sp_write(int fd, const char* text);       // the whole text through spawn_write
int spawn_nready(int fd);                         // bytes waiting on the pipe; -1 when the query fails
// Blocking read while the child runs: up to n bytes once any are waiting;
// -1 when the child ended with nothing left, on an error, or after 600 s.
int spawn_readx(int fd, char* buf, int n, pid_t pid);
int spawn_close(int fd); // closes fd, then reaps one finished child without waiting

// Sends SIGKILL unless the child is gone and reaps it, waiting at most 50 s. 1.
int spawn_kill(pid_t pid);
int spawn_kill_h(pid_t pid);
int spawn_release(pid_t pid);     // waits up to 10 s for the child to end; 1
int spawn_isalive(pid_t pid);     // 1 while the child runs; an ended child is reaped (0)
int spawn_pid_isalive(pid_t pid); // 1 while any process of that id exists (signal 0 probe)

// Detached program: its own session, the server's environment, standard
// descriptors on /dev/null where the server's are not passed on. The child's
// id, or 0 when no process could be made; never waited for.
pid_t lib_spawn_exec(const char* path, char* const argv[]);
pid_t lib_spawn_exec_alt(const char* command); // the first word is the program

void lib_spawn_kill_zombies();          // reaps one finished child without waiting
// Sends SIGKILL to every child started on pipes and not yet reaped, and to
// the processes of its group. Async-signal-safe: for the fatal-signal path.
void spawn_kill_all_now();
int spawn_close_on_exec(int fd);        // 1, or 0 with the fault on standard output
const char* spawn_mygetenv(const char* name); // "" when unset

// In the watchdog, this module's log lines go to standard output instead.
void lib_spawn_log_to_stdout(int on);
