// Back end of the network wait: a readiness set over socket descriptors,
// waited on once per turn. Wishes come in two kinds: those of a turn
// (tcp_wait_add after tcp_wait_begin), dropped when the next turn does not
// make them again, and standing ones (tcp_wait_keep), kept until changed or
// the descriptor is forgotten, so a quiet socket costs nothing per turn.
// The loop's rules live in tcplib.cpp; this interface hides the system call.
#pragma once

enum tcp_wait_events {
    TCP_WAIT_READ = 1,
    TCP_WAIT_WRITE = 2,
    TCP_WAIT_EXCEPT = 4, // urgent data
    TCP_WAIT_ERROR = 8,  // a pending socket error (a failed connect)
};

void tcp_wait_begin();                // starts a turn: nothing is wanted
int tcp_wait_add(int fd, int events); // READ, WRITE or EXCEPT wanted this turn; 0 for an unusable fd
int tcp_wait_keep(int fd, int events); // wanted from the next wait on until changed (0: nothing); 0 for an unusable fd
int tcp_wait_run(int ms);             // waits: ready count, 0 time-out, -1 failure (errno kept)
int tcp_wait_ready(int fd);           // events of fd in the last wait, 0 once forgotten
int tcp_wait_ready_fds(const int** fds); // the descriptors ready in the last wait, each once (good until the next wish)
int tcp_wait_registered();            // descriptors the wait holds
int tcp_wait_probe(int fd);           // 1 usable, 0 a bad descriptor
void tcp_wait_forget(int fd);         // fd is about to close, or is new
void tcp_wait_wrote(int fd, int all); // the last write took all it was given (1) or fell short (0)
int tcp_wait_room_now(int fd);        // 1, and fd counts as writable this turn, when its last write took all
void tcp_wait_free();                 // releases the back end
