// External authentication processes: a pool of up to 19 children started
// from the authent_process command line, each given one request line at a
// time on its standard input and answering one line on its standard output.
// Replies are read without blocking; a process that dies, cannot be written
// to or stays silent past authent_process_timeout is killed and started again.
//
// The line protocol (one request outstanding per process, lines end with a
// line feed, fields split at single blanks):
//   check <name> <password> [<address>]        +OK <name> <w> <w> [values] | -ERR ...
//   cookie_check <conn> <cookie> [<address>]   +OK <conn> <w> <name> [values] | -ERR ...
//   lookup <name>                              +OK <name> <w> <w> [values] | -ERR ...
//   set <name> <password>|(NULL) [field="value"]...   +OK ... | -ERR ...
//   exit                                       (no reply; sent at shutdown)
// "-DEAD ..." means the process cannot serve and stops.
#pragma once

constexpr int EX_MAX_PROCESSES = 19;
constexpr int EX_CMD_MAX = 5000;     // a request line: at most 4999 characters with its line feed
constexpr int EX_RESULT_SIZE = 501;  // smallest result buffer: 500 characters and the end
extern const char EX_FAILED[];       // "-ERR External process failed\r\n"

// How a request ended, in the requester's done flag.
enum { EX_DONE_REPLY = 1, EX_DONE_FAILED = 2 };

int ex_init(int n, const char* command); // starts n processes (clamped to 19); 1
// Hands the line to the lowest idle process, waiting up to wait_ms in 100 ms
// sleeps; 1 handed over, 0 none became idle. After 1, *done is set exactly
// once: EX_DONE_REPLY with the reply line (at most 500 characters) in
// result, or EX_DONE_FAILED with EX_FAILED there (time-out, failed write,
// restart, shutdown). result and done must live until then.
int ex_cmd2(const char* line, char* result, int* done, int wait_ms);
// Forgets the request whose done flag this is: its answer, when it comes, is
// dropped. For a requester that must free its buffers before the answer.
void ex_detach(const int* done);
int ex_poll();      // reads ready replies, replaces processes past their time-out; 1
int ex_shutdown();  // "exit" to every process, fails what is outstanding, stops the pool; 1
int ex_kill_all();  // kills every process of the pool at once; 1
int ex_n();         // processes in the pool
int ex_busy();      // processes with a request outstanding
// Masks the word after the second blank (the password of check and set, the
// cookie of cookie_check) with '*' in place, unless it is "(NULL)"; returns line.
char* ex_auth_remove_password(char* line);
