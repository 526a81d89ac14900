// Sockets for the single-threaded server: listening, accepting and outgoing
// sockets, descriptor relocation into 256 and up, socket options, reads and
// writes with the network return convention (count > 0, 0 would block, -1
// finished), three manners of closing, address texts, and tcp_waitchans: the
// one wait of the whole server, which maps ready sockets to the channels'
// read, write and close callbacks and drives their SSL handshakes and SSL
// shutdowns. The wait itself lives behind a small back end (tcplib_wait.h).
#pragma once

#include <cstdint>

struct chan;

// Creating and connecting; sockets are ints, -1 none.
int tcp_listen(int* port, const char* bind_address); // stream listener (port -1: datagram); -1 failed
// One pending connection, relocated, non-blocking; -1 none. When no number
// is free for it, -1 too, and with unplaced given the connection is handed
// over there unmoved, for a refusal page (-1 otherwise).
int tcp_accept(int listener, int* unplaced = nullptr);
int tcp_openx(const char* host, int port, const char* bind_address); // non-blocking connect; -1 failed
// A plain socket just accepted or connecting has an empty send buffer: its
// first write is tried in the turn it is wanted, without asking the kernel.
void tcp_room_fresh(int s);
// 1 when the connection of s is established (a connect to the loopback is,
// as it returns), 0 while its handshake is still under way or it failed.
int tcp_established(int s);
int tcp_chan_connected(chan* c);       // completes a connect (client SSL when use_ssl); 0: failed and closed
int socket_low(int s);                 // moves a socket to the lowest free number of 256..tcp_fd_limit()-1
// Descriptors the wait covers: the process's descriptor limit, never fewer
// than select's 1024 nor more than a channel's 16-bit field holds. Read at
// tcp_startup.
int tcp_fd_limit();
int tcp_place_first();                 // the lowest number relocation hands out (256)
// Raises the soft descriptor limit to the hard limit and logs both; start-up only.
void tcp_raise_fd_limit();
void socket_low_free(int s);           // forgets its relocation mark
void close_on_exec(int s);
void tcp_setblockraw(int s, int block);
void tcp_set_reuse(int s, int on);
int tcp_setlinger_values(int s, int on, int secs); // 1
int tcp_setlinger(int s);              // on, 60 s
int tcp_getlinger_values(int s, int* on, int* secs); // 1
void tcp_set_soft_close(int s);        // nothing on this platform
void tcp_set_hard_close(int s);        // nothing on this platform
void tcp_setrcvbf(int s, int bytes);
void tcp_setsndbf(int s, int bytes);
void tcp_startup();                    // ignores SIGPIPE, so a peer that hangs up cannot stop the server
void tcp_cleanup();                    // releases the wait back end

// Reading and writing.
int tcp_read(int s, char* buf, int size);         // buf needs size + 1 bytes; terminated
int tcp_write(int s, const char* bytes, int len); // at most 5000000 bytes; never raises SIGPIPE
int tcp_waitfor(int s, int ms);                   // 1 when readable within the time
int tcp_unread(int s);                            // bytes received and not read yet; 0 on error

// Closing.
int socket_close(int s);               // result of close
void socket_hard_close(int s);         // both directions shut, closed at once
void socket_soft_close(int s);         // writing shut, input drained, closed
int socket_shutdown(int s);            // writing shut, then socket_try_close
int socket_try_close(int s);           // 1 closed (or none), 0 the peer has not finished
void socket_soft_close_test(int s);

// Addresses and errors.
int isip(const char* text);            // 1 for dotted IPv4 text, optionally in []
char* tcp_remoteip2(int s, char* bf, int substitute); // peer text (bf of 22 bytes); own address as 127.0.0.1 when substitute
const char* tcp_remoteip(int s);       // static text
char* tcp_remote_ip(int s, char* bf);
const char* tcp_myip(int s);           // local address text, "unknown"
unsigned char* tcp_get_add(unsigned char* dst, int s); // peer IPv4 bytes, zeros when unreadable
int tcp_is_same_add(int s, const unsigned char* add);
int tcp_get_port(int s);               // local port, 0 when unreadable
// A peer address as one key of 16 bytes: IPv6 as it is, IPv4 (and
// IPv4-mapped IPv6) as ::ffff:a.b.c.d, so both spellings of an address are
// one key. False when the address is of neither family or unreadable.
bool tcp_addr_key(const struct sockaddr* sa, unsigned char key[16]);
bool tcp_peer_key(int s, unsigned char key[16]);
bool tcp_key_is_loopback_one(const unsigned char key[16]); // 127.0.0.1 or ::1
bool tcp_key_is_loopback(const unsigned char key[16]);     // 127.0.0.0/8 or ::1
char* tcp_key_text(const unsigned char key[16], char* bf, int size); // dotted for IPv4; bf of 46 bytes
// A server setting "host" or "host:port" (1..65535): the host into host (size
// bytes) and the port, default_port without one; 0 when the text is not that.
int tcp_host_port(const char* setting, int default_port, char* host, int size, int* port);
const char* tcp_hostname();
const char* tcp_my_ip();               // bind_address, else the address of the host name, else ""
void tcp_lasterror();                  // keeps errno for tcperror and tcp_errbusy
const char* tcperror();
int tcp_errbusy();                     // 1 for would block or in progress

// The loop: one wait over the channel list (at most ms) and its callbacks;
// 1 when ready sockets were served, 0 otherwise. Ready channels are served
// in list order (newest linked first).
// tcp_waitchans looks at every channel of the list on every turn.
// tcp_waitchans_changed looks only at the channels marked with
// tcp_chan_changed since the last turn (and those it served or still owes
// SSL work); every other one keeps what it waits for, so a turn costs what
// is ready or changed, not what is held.
int tcp_waitchans(chan* list, int ms);
int tcp_waitchans_changed(chan* list, int ms);
// What c waits for may have changed (a new socket, output queued or sent, a
// shutdown, an SSL read): the next turn looks at it.
void tcp_chan_changed(chan* c);
void tcp_chan_gone(chan* c);           // c is about to be freed
int tcp_chans_closed();                // channels whose socket closed since they were marked, not yet freed

// What the loop asks of the process around it; null entries do nothing or count as 0.
struct tcp_hooks {
    int (*exiting)();                  // the run loop's exit flag
    int (*hanging)();                  // the server is marked as hanging
    void (*batch_start)();             // timing of one served wait
    void (*batch_end)();
    void (*cmd_start)(int write, int id); // timing of one callback
    void (*cmd_end)();
    void (*set_cmd)(const char* text); // the current command, for hang reports
};
void tcp_set_hooks(const tcp_hooks* h); // null: none
// Called after every turn of the wait, served or not: the storage layer
// syncs the turn's appends there and lets the held answers go. Null: none.
void tcp_set_turn_end(void (*fn)());
// A helper thread's wake-up descriptor (an eventfd): the wait ends when it
// turns readable, and the turn-end hook reads it.
void tcp_watch_wake_fd(int fd);
void tcp_set_cmd(const char* text);    // through the hook
