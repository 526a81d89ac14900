#include "tcplib.h"

#include "chan.h"
#include "emsg.h"
#include "fd_table.h"
#include "ini.h"
#include "safe.h"
#include "ssl.h"
#include "tcplib_wait.h"
#include "timer.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int LOW_FIRST = 256;
constexpr int SELECT_WIDTH = 1024; // the fewest descriptors the wait covers
constexpr int MAX_WRITE = 5000000;

// Addresses of a connected socket never change, so each is asked for once.
struct addr_memo {
    sockaddr_in peer;
    sockaddr_in local;
    uint8_t have_peer;
    uint8_t have_local;
    uint8_t have_texts; // both addresses known, and written out below
    uint8_t have_bound; // a listener bound to one address: its connections' local address
    uint8_t peer_is_local; // the two texts are the same
    char peer_text[16]; // dotted, as addr_text writes them
    char local_text[16];
};

// What the library keeps of one descriptor number.
struct fd_info {
    addr_memo addr;
    chan* owner; // the channel it is waited on for; cleared when it closes
    // Lingering switched on (tcp_setlinger_values); a socket starts without,
    // an accepted one as its listener. Switching it off again is then a no-op
    // that a close need not ask for.
    uint8_t lingers;
    uint8_t low_used; // handed out by the relocation
};

struct tcp_state {
    fd_table<fd_info> fds; // up to the highest number a channel held
    int fd_limit = 0;
    int nlow = 0;
    int low_hint = 0;            // no free number below it
    int werrno = 0;
    char myip[22] = "";
    char remoteip[22] = "";
    char hostname[200] = "";
    char my_ip[100] = "";
    char drain[60000];
    tcp_hooks hooks{};
    int nowned = 0;
    int nlost = 0;               // channels whose socket closed, not yet freed
    std::vector<chan*> marked;   // to be looked at in the next turn
    std::vector<chan*> look, ready; // the turn's own, kept for their room
};
tcp_state T;

// What is kept of s; null for a number nothing was kept of.
fd_info* info(int s) { return T.fds.find(s); }

// What is kept of s, made when new; null for a number no channel can hold.
fd_info* info_made(int s) { return T.fds.room_for(s, CHAN_NO_SOCKET); }

bool low_used(int s) {
    const fd_info* f = info(s);
    return f && f->low_used;
}

int low_last() { return tcp_fd_limit() - 1; }

bool in_low_range(int s) { return s >= 0 && s <= low_last(); }

void low_free(int s) {
    if (fd_info* f = info(s)) f->low_used = 0;
    if (s < T.low_hint) T.low_hint = s;
}

// A descriptor number that is new or about to be given back has no history;
// a channel that waited on it has lost its socket.
void forget_fd(int s) {
    tcp_wait_forget(s);
    fd_info* f = info(s);
    if (!f) return;
    f->addr.have_peer = f->addr.have_local = f->addr.have_texts = f->addr.have_bound = 0;
    f->lingers = 0;
    if (chan* c = f->owner) {
        f->owner = nullptr;
        T.nowned--;
        c->loop_fd = 0;
        if (!c->sock_lost) T.nlost++;
        c->sock_lost = 1;
        chan_share_release(c);
    }
}

// The loop waits on c's socket for c from now on.
void claim(chan* c) {
    int fd = c->socket;
    if (fd == CHAN_NO_SOCKET) return;
    fd_info* f = info_made(fd);
    if (!f) return;
    if (c->loop_fd - 1 == fd && f->owner == c) return;
    if (fd_info* was = c->loop_fd ? info(c->loop_fd - 1) : nullptr; was && was->owner == c) {
        was->owner = nullptr;
        T.nowned--;
    }
    if (!f->owner) T.nowned++;
    f->owner = c;
    c->loop_fd = fd + 1;
    if (c->sock_lost) T.nlost--;
    c->sock_lost = 0;
}

// Every close goes through here, so the wait forgets the descriptor before
// the number can be handed out again and relocation sees it free.
int close_fd(int s) {
    forget_fd(s);
    int r = close(s);
    if (r == 0 && in_low_range(s)) low_free(s);
    return r;
}

// A channel holds a socket below CHAN_NO_SOCKET.
int fit_chan(int s) {
    if (s >= CHAN_NO_SOCKET) {
        emsg("Socket %d is beyond what a channel can hold\n", s);
        close_fd(s);
        return -1;
    }
    return s;
}

// The dotted form inet_ntop gives, written by hand: a page shows its
// caller's address, and the library's own goes through a formatter.
bool addr_text(const sockaddr_in& a, char* bf, int size) {
    char t[INET_ADDRSTRLEN];
    const auto* b = reinterpret_cast<const unsigned char*>(&a.sin_addr.s_addr);
    char* p = t;
    for (int i = 0; i < 4; i++) {
        unsigned v = b[i];
        if (i) *p++ = '.';
        if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
        if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    }
    *p = 0;
    ncpy(bf, t, size);
    return true;
}

bool peer_addr(int s, sockaddr_in* a) {
    if (s < 0) return false;
    if (const fd_info* f = info(s); f && f->addr.have_peer) {
        *a = f->addr.peer;
        return true;
    }
    socklen_t l = sizeof *a;
    if (getpeername(s, reinterpret_cast<sockaddr*>(a), &l) != 0 || a->sin_family != AF_INET) return false;
    if (fd_info* f = info_made(s)) {
        f->addr.peer = *a;
        f->addr.have_peer = 1;
    }
    return true;
}

// The local address is kept only once the socket is connected: before that
// (a listener, a connect under way) it may still change.
bool local_addr(int s, sockaddr_in* a) {
    if (s < 0) return false;
    fd_info* f = info(s);
    if (f && f->addr.have_local) {
        *a = f->addr.local;
        return true;
    }
    socklen_t l = sizeof *a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(a), &l) != 0 || a->sin_family != AF_INET) return false;
    if (f && f->addr.have_peer) {
        f->addr.local = *a;
        f->addr.have_local = 1;
    }
    return true;
}

// Dotted text without the optional brackets, as a network address.
in_addr_t dotted_addr(const char* text) {
    char bf[100];
    ncpy(bf, text[0] == '[' ? text + 1 : text, 99);
    size_t n = strlen(bf);
    if (n && bf[n - 1] == ']') bf[n - 1] = 0;
    return inet_addr(bf);
}

// The failed-connection step of the loop: an exception event, or a connect
// whose SSL could not start.
void fail_connect(chan* c, int64_t now) {
    c->last_active = now;
    dmsg("fail connect on chan %d\n", c->id);
    cmsg("Fail connect on chan %d\n", c->id);
    socket_hard_close(c->socket);
    c->connect_failed = 1;
    c->socket = CHAN_NO_SOCKET;
    chan_free_ssl(c);
    c->to_free = 1;
    chan_do_close(c);
}

void cmd_start(int write, int id) {
    if (T.hooks.cmd_start) T.hooks.cmd_start(write, id);
}
void cmd_end() {
    if (T.hooks.cmd_end) T.hooks.cmd_end();
}

} // namespace

void tcp_set_hooks(const tcp_hooks* h) { T.hooks = h ? *h : tcp_hooks{}; }

void tcp_set_cmd(const char* text) {
    if (T.hooks.set_cmd) T.hooks.set_cmd(text);
}

// ---- Descriptor relocation ----

int tcp_fd_limit() {
    if (!T.fd_limit) {
        rlimit r{};
        rlim_t n = getrlimit(RLIMIT_NOFILE, &r) == 0 ? r.rlim_cur : SELECT_WIDTH;
        if (n == RLIM_INFINITY || n > CHAN_NO_SOCKET) n = CHAN_NO_SOCKET;
        T.fd_limit = n < SELECT_WIDTH ? SELECT_WIDTH : static_cast<int>(n);
    }
    return T.fd_limit;
}

int tcp_place_first() { return LOW_FIRST; }

void tcp_raise_fd_limit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) {
        emsg("Can not read the descriptor limit (%s)\n", strerror(errno));
        return;
    }
    rlim_t soft = r.rlim_cur;
    if (r.rlim_cur < r.rlim_max) {
        rlimit up = r;
        up.rlim_cur = r.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &up) == 0) r.rlim_cur = r.rlim_max;
        else wmsg("Can not raise the descriptor limit %llu to the hard limit %llu (%s)\n",
                  static_cast<unsigned long long>(soft), static_cast<unsigned long long>(r.rlim_max), strerror(errno));
    }
    imsg("Descriptor limit %llu (was %llu), hard limit %llu\n", static_cast<unsigned long long>(r.rlim_cur),
         static_cast<unsigned long long>(soft), static_cast<unsigned long long>(r.rlim_max));
    T.fd_limit = 0;
    tcp_fd_limit();
}

namespace {

// Relocation; when no number is free the socket is closed, or kept where it
// is with keep_unplaced (the result is then -1 too, *unplaced the socket).
int place(int s, int* unplaced) {
    if (unplaced) *unplaced = -1;
    if (s == -1) return -1;
    const int last = low_last();
    if (s >= LOW_FIRST) {
        if (s <= last) {
            if (low_used(s)) emsg("*** Warning *** A new socket seems to be already in use\n");
            else if (fd_info* f = info_made(s)) f->low_used = 1;
        }
        return s; // numbers beyond the table stay unmarked; the wait takes them as they are
    }
    // Every number below the hint is in use: the scan never walks them again.
    int i = T.low_hint > LOW_FIRST ? T.low_hint : LOW_FIRST;
    while (i <= last && i < T.nlow && low_used(i)) i++;
    T.low_hint = i;
    auto none_free = [s, unplaced] {
        if (unplaced) *unplaced = s;
        else close(s);
        return -1;
    };
    if (i > last) return none_free();
    // The kernel's lowest free number from i on: never lands on a descriptor
    // someone else holds, as a blind dup2 onto i could.
    int r = fcntl(s, F_DUPFD_CLOEXEC, i);
    if (r < 0 && errno == EMFILE) return none_free(); // every number from i on is taken
    if (r < 0) {
        emsg("*** Warning *** dup2 failed , please set ulimit -n 1024 in start script\n");
        emsg("socket=%d i=%d [%s]\n", s, i, strerror(errno));
        return s;
    }
    if (r > last) {
        close(r);
        return none_free();
    }
    if (fd_info* f = info_made(r)) f->low_used = 1;
    if (T.nlow <= r) T.nlow = r + 1;
    dmsg("dup as %d\n", r);
    close(s);
    return r;
}

} // namespace

int socket_low(int s) { return place(s, nullptr); }

void socket_low_free(int s) {
    if (in_low_range(s)) low_free(s);
}

// ---- Options ----

void close_on_exec(int s) {
    imsg("Set close on exec %d\n", s);
    if (fcntl(s, F_SETFD, FD_CLOEXEC) < 0) emsg("Error doing close on exit fcntl\n");
}

void tcp_setblockraw(int s, int block) {
    int nb = block ? 0 : 1;
    dmsg("Set block on %d to %d\n", s, block);
    if (ioctl(s, FIONBIO, &nb) < 0) emsg("Failed to set block on %d to %d\n", s, block);
}

void tcp_set_reuse(int s, int on) {
    imsg("Force listening on socket %d\n", s);
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) emsg("setsockopt failed\n");
}

int tcp_setlinger_values(int s, int on, int secs) {
    linger l{};
    l.l_onoff = on;
    l.l_linger = secs;
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0)
        dmsg("linger(%d,%d,%d) failed %d(%s)\n", s, on, secs, errno, strerror(errno));
    else if (fd_info* f = on ? info_made(s) : info(s))
        f->lingers = on ? 1 : 0;
    return 1;
}

int tcp_setlinger(int s) { return tcp_setlinger_values(s, 1, 60); }

int tcp_getlinger_values(int s, int* on, int* secs) {
    linger l{};
    socklen_t n = sizeof l;
    if (getsockopt(s, SOL_SOCKET, SO_LINGER, &l, &n) < 0) {
        emsg("get linger failed %s\n", strerror(errno));
    } else {
        imsg("We got linger on %d as %d,%d\n", s, l.l_onoff, l.l_linger);
    }
    if (on) *on = l.l_onoff;
    if (secs) *secs = l.l_linger;
    return 1;
}

void tcp_set_soft_close(int) {}
void tcp_set_hard_close(int) {}

namespace {
int get_buf_opt(int s, int opt) {
    int v = 0;
    socklen_t n = sizeof v;
    getsockopt(s, SOL_SOCKET, opt, &v, &n);
    return v;
}
} // namespace

void tcp_setrcvbf(int s, int bytes) {
    dmsg("receiev buffer was %d\n", get_buf_opt(s, SO_RCVBUF));
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    dmsg("receiev buffer is now  %d\n", get_buf_opt(s, SO_RCVBUF));
}

void tcp_setsndbf(int s, int bytes) {
    imsg("send buffer was %d\n", get_buf_opt(s, SO_SNDBUF));
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    imsg("send buffer is now  %d\n", get_buf_opt(s, SO_SNDBUF));
}

void tcp_startup() {
    // SSL writes go through the library's own write calls, which
    // MSG_NOSIGNAL does not cover.
    signal(SIGPIPE, SIG_IGN);
    T.fd_limit = 0; // read afresh: the limit may have changed since
    tcp_fd_limit();
}

void tcp_cleanup() { tcp_wait_free(); }

// ---- Creating and connecting ----

int tcp_listen(int* port, const char* bind_address) {
    int dgram = *port == -1;
    int s = ::socket(AF_INET, dgram ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (s >= 0) close_on_exec(s);
    tcp_lasterror();
    imsg("Socket listen on %d \n", *port);
    if (s < 0) {
        imsg("Invalid socket (%s)\n", tcperror());
        return -1;
    }
    tcp_set_reuse(s, 1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(dgram ? 0 : *port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind_address && bind_address[0]) {
        tmsg("bind in [%s]\n", bind_address);
        a.sin_addr.s_addr = dotted_addr(bind_address);
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        tcp_lasterror();
        imsg("Bind failed (%d) (%s)\n", T.werrno, tcperror());
        socket_close(s);
        return -1;
    }
    // The system's largest backlog: a burst of connects beyond a short one
    // is lost while its clients believe themselves connected.
    if (!dgram && listen(s, SOMAXCONN) < 0) {
        tcp_lasterror();
        imsg("Listen failed (%d) (%s)\n", T.werrno, tcperror());
        socket_close(s); // the caller retries every second; an open socket each time would pile up
        return -1;
    }
    s = fit_chan(socket_low(s));
    forget_fd(s);
    if (s >= 0) {
        close_on_exec(s);
        tcp_setblockraw(s, 0);
        sockaddr_in b{};
        if (local_addr(s, &b)) {
            *port = ntohs(b.sin_port);
            // Every connection it takes has this local address, unasked.
            if (fd_info* f = !dgram && b.sin_addr.s_addr != htonl(INADDR_ANY) ? info_made(s) : nullptr) {
                f->addr.local = b;
                f->addr.have_bound = 1;
            }
        }
        dmsg("port=%d\n", *port);
    }
    return s;
}

int tcp_accept(int listener, int* unplaced) {
    if (unplaced) *unplaced = -1;
    // Born non-blocking and closed on exec: no further calls per connection.
    // A relocated copy keeps both (the copy is made close-on-exec, and the
    // non-blocking state belongs to the shared open socket).
    // The peer's address comes with the connection: no later call asks for it.
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    int s = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0) {
        tcp_lasterror();
        return -1;
    }
    int left = -1;
    s = fit_chan(place(s, &left));
    if (left >= 0) {
        forget_fd(left);
        if (!unplaced) {
            close_fd(left);
            return -1;
        }
        *unplaced = left; // non-blocking already: its refusal page must not wait on the peer
        return -1;
    }
    if (s < 0) return -1;
    forget_fd(s);
    // The listener's entry is copied before s's is made: making it may move both.
    fd_info from{};
    if (const fd_info* l = info(listener)) from = *l;
    bool have_peer = peer_len == sizeof peer && peer.sin_family == AF_INET;
    if (fd_info* f = from.lingers || have_peer ? info_made(s) : nullptr) {
        f->lingers = from.lingers;
        if (have_peer) {
            f->addr.peer = peer;
            f->addr.have_peer = 1;
            if (from.addr.have_bound) {
                f->addr.local = from.addr.local;
                f->addr.have_local = 1;
            }
        }
    }
    return s;
}

int tcp_openx(const char* host, int port, const char* bind_address) {
    dmsg("tcp_openx(%s,%d)\n", host ? host : "", port);
    char h[5000];
    ncpy(h, host ? host : "", 4999);
    for (char* p = h; *p; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    if (char* colon = strchr(h, ':')) {
        *colon = 0;
        port = atoi(colon + 1);
    }
    // The clock itself: a held turn's reading would make every wait here 0 s.
    int64_t t0 = time_now_system();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (isip(h)) {
        a.sin_addr.s_addr = dotted_addr(h);
    } else if (!h[0]) {
        imsg("tcp_openx(%s,%d)\n", h, port);
        return -1;
    } else {
        dmsg("Host Lookup of (%s)\n", h);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        int r = getaddrinfo(h, nullptr, &hints, &res);
        if (r != 0 || !res) {
            int secs = static_cast<int>(time_now_system() - t0);
            const char* fmt = "HOST LOOKUP FAILED (%s) TOOK %d SECONDS, correct name or fix dns or use ip numbers (%s)\n";
            if (secs > 1) emsg(fmt, h, secs, gai_strerror(r));
            else imsg(fmt, h, secs, gai_strerror(r));
            if (res) freeaddrinfo(res);
            return -1;
        }
        a.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        freeaddrinfo(res);
    }
    if (int secs = static_cast<int>(time_now_system() - t0); secs > 4)
        emsg("HOST LOOKUP (%s) TOOK %d SECONDS, correct name or fix dns or use ip numbers\n", h, secs);
    // Born non-blocking and closed on exec, and a new socket does not linger:
    // a server-to-server request opens one of these for each message.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        imsg("Failed to open socket, invalid address\n");
        return -1;
    }
    s = fit_chan(s);
    if (s < 0) return -1;
    forget_fd(s);
    if (bind_address && bind_address[0]) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        b.sin_addr.s_addr = dotted_addr(bind_address);
        if (bind(s, reinterpret_cast<sockaddr*>(&b), sizeof b) < 0) emsg("Couldn't bind to %s\n", bind_address);
        else dmsg("Bound to %s\n", bind_address);
    }
    int64_t c0 = time_now_system();
    int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    tcp_lasterror();
    if (int secs = static_cast<int>(time_now_system() - c0); secs > 1) emsg("HOST CONNECT (%s) TOOK %d SECONDS\n", h, secs);
    if (r < 0 && !tcp_errbusy()) {
        imsg("Failed to connect socket %s\n", tcperror());
        socket_hard_close(s);
        return -1;
    }
    dmsg("Connection established\n");
    return s;
}

void tcp_room_fresh(int s) { tcp_wait_wrote(s, 1); }

int tcp_established(int s) {
    tcp_info i{};
    socklen_t n = sizeof i;
    return s >= 0 && getsockopt(s, IPPROTO_TCP, TCP_INFO, &i, &n) == 0 && i.tcpi_state == TCP_ESTABLISHED ? 1 : 0;
}

int tcp_chan_connected(chan* c) {
    tmsg("Connect on chan %d\n", c->id);
    if (!c->use_ssl) return 1;
    if (c->ssl) {
        emsg("Should not have ssl already created on chan %d\n", c->id);
        chan_free_ssl(c);
    }
    c->ssl = tcp_ssl_takeover(c->socket, 0);
    if (c->ssl) return 1;
    // Nothing may go out in the clear on a connection that asked for SSL.
    fail_connect(c, time_now());
    return 0;
}

// ---- Reading and writing ----

int tcp_read(int s, char* buf, int size) {
    ssize_t n = read(s, buf, static_cast<size_t>(size));
    if (n > 0) {
        buf[n] = 0;
        return static_cast<int>(n);
    }
    buf[0] = 0;
    if (n == 0) return -1;
    tcp_lasterror();
    return (T.werrno == EWOULDBLOCK || T.werrno == EAGAIN) ? 0 : -1;
}

int tcp_write(int s, const char* bytes, int len) {
    if (len > MAX_WRITE) len = MAX_WRITE;
    ssize_t n = send(s, bytes, static_cast<size_t>(len), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(s, bytes, static_cast<size_t>(len));
    tcp_wait_wrote(s, n == len);
    if (n >= 0) return static_cast<int>(n);
    tcp_lasterror();
    return (T.werrno == EWOULDBLOCK || T.werrno == EAGAIN) ? 0 : -1;
}

int tcp_waitfor(int s, int ms) {
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

int tcp_unread(int s) {
    int n = 0;
    return ioctl(s, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

// ---- Closing ----

namespace {
// Lingering off before a close; nothing to ask when it was never on.
void linger_off(int s, int secs) {
    if (s >= 0 && s < CHAN_NO_SOCKET) {
        const fd_info* f = info(s);
        if (!f || !f->lingers) return;
    }
    tcp_setlinger_values(s, 0, secs);
}
} // namespace

int socket_close(int s) {
    int r = close_fd(s);
    if (r != 0) emsg("socket_close(%d) failed (%s)\n", s, strerror(errno));
    return r;
}

void socket_hard_close(int s) {
    if (s < 0) return;
    linger_off(s, 0);
    shutdown(s, SHUT_RDWR);
    if (close_fd(s) != 0) emsg("socket_close1(%d) failed\n", s);
    else dmsg("socket_close1(%d) ok\n", s);
}

void socket_soft_close(int s) {
    if (s < 0) return;
    linger_off(s, 10);
    shutdown(s, SHUT_WR);
    while (read(s, T.drain, sizeof T.drain) > 0) {
    }
    if (close_fd(s) != 0) emsg("socket_close2(%d) failed\n", s);
    else imsg("socket_close2(%d) ok\n", s);
}

namespace {
// Reads and discards what the peer sent; false while it has not finished.
bool drained(int s) {
    dmsg("socket_try_close(%d)\n", s);
    ssize_t r;
    int total = 0;
    while ((r = read(s, T.drain, 4999)) > 0) {
        total += static_cast<int>(r);
        dmsg("read %d (%d)\n", static_cast<int>(r), total);
    }
    int err = errno;
    dmsg("completed reading before closing\n");
    if (r < 0 && (err == EWOULDBLOCK || err == EAGAIN)) {
        dmsg("Would block\n");
        return false;
    }
    dmsg(r == 0 ? "r=0\n" : "some other problem\n");
    return true;
}

int close_drained(int s);
} // namespace

// A peer that has finished already is closed at once: the close ends our
// side of the stream as the shutdown would have, one call fewer.
int socket_shutdown(int s) {
    if (s < 0 || s == CHAN_NO_SOCKET) return 1;
    if (drained(s)) return close_drained(s);
    shutdown(s, SHUT_WR);
    return 0;
}

int socket_try_close(int s) {
    if (s < 0 || s == CHAN_NO_SOCKET) {
        dmsg("socket_try_close(%d)\n", s);
        return 1;
    }
    return drained(s) ? close_drained(s) : 0;
}

namespace {
int close_drained(int s) {
    linger_off(s, 10);
    if (close_fd(s) != 0) {
        emsg("socket_close(%d) failed\n", s);
        return 0;
    }
    dmsg("Closed socket %d\n", s);
    return 1;
}
} // namespace

void socket_soft_close_test(int s) {
    linger_off(s, 10);
    close_fd(s);
}

// ---- Addresses and errors ----

int isip(const char* text) {
    if (!text) return 0;
    const char* p = text[0] == '[' ? text + 1 : text;
    size_t n = strlen(p);
    if (n && p[n - 1] == ']') n--;
    if (n == 0 || p[0] == '.' || p[n - 1] == '.') return 0;
    int dots = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] == '.') {
            if (p[i + 1] == '.') return 0;
            dots++;
        } else if (!isdigit(static_cast<unsigned char>(p[i]))) {
            return 0;
        }
    }
    return dots == 3;
}

char* tcp_remoteip2(int s, char* bf, int substitute) {
    // A page shows its caller's address on every request of a connection:
    // the texts are written out once, and the answer copied whole from them.
    const fd_info* f = info(s);
    const addr_memo* m = f ? &f->addr : nullptr;
    if (m && m->have_texts) {
        if (substitute) dmsg("local_name=[%s]\n", m->local_text);
        dmsg("remote_name1=[%s]\n", m->peer_text);
        static_assert(sizeof m->peer_text <= 21);
        if (substitute && m->peer_is_local) memcpy(bf, "127.0.0.1", sizeof "127.0.0.1");
        else memcpy(bf, m->peer_text, sizeof m->peer_text);
        return bf;
    }
    char local[22];
    ncpy(bf, "unknown", 21);
    ncpy(local, "unknown", 21);
    if (s == -1) return bf;
    sockaddr_in a{};
    bool have_peer = false;
    if (substitute) {
        if (local_addr(s, &a)) addr_text(a, local, 21);
        dmsg("local_name=[%s]\n", local);
    }
    if ((have_peer = peer_addr(s, &a))) addr_text(a, bf, 20);
    // Asked again: the calls above may have made the entry, and so moved it.
    fd_info* g = info(s);
    if (addr_memo* w = g ? &g->addr : nullptr; w && have_peer && w->have_peer && w->have_local) {
        ncpy(w->peer_text, bf, sizeof w->peer_text - 1);
        addr_text(w->local, w->local_text, sizeof w->local_text - 1);
        w->peer_is_local = !strcmp(w->peer_text, w->local_text);
        w->have_texts = 1;
    }
    dmsg("remote_name1=[%s]\n", bf);
    if (substitute && !strcmp(bf, local)) ncpy(bf, "127.0.0.1", 21);
    return bf;
}

const char* tcp_remoteip(int s) { return tcp_remoteip2(s, T.remoteip, 1); }

char* tcp_remote_ip(int s, char* bf) { return tcp_remoteip2(s, bf, 1); }

const char* tcp_myip(int s) {
    sockaddr_in a{};
    if (!local_addr(s, &a) || !addr_text(a, T.myip, 21)) ncpy(T.myip, "unknown", 21);
    dmsg("local_name=[%s]\n", T.myip);
    return T.myip;
}

unsigned char* tcp_get_add(unsigned char* dst, int s) {
    sockaddr_in a{};
    if (peer_addr(s, &a)) memcpy(dst, &a.sin_addr.s_addr, 4);
    else memset(dst, 0, 4);
    return dst;
}

int tcp_is_same_add(int s, const unsigned char* add) {
    sockaddr_in a{};
    return peer_addr(s, &a) && memcmp(&a.sin_addr.s_addr, add, 4) == 0;
}

// The first 12 bytes of an IPv4-mapped IPv6 address.
static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

static bool key_v4(const in_addr& a, unsigned char key[16]) {
    memcpy(key, mapped, 12);
    memcpy(key + 12, &a, 4);
    return true;
}

bool tcp_addr_key(const sockaddr* sa, unsigned char key[16]) {
    if (!sa) return false;
    if (sa->sa_family == AF_INET) return key_v4(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, key);
    if (sa->sa_family != AF_INET6) return false;
    memcpy(key, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
    return true;
}

bool tcp_peer_key(int s, unsigned char key[16]) {
    sockaddr_in a{};
    if (peer_addr(s, &a)) return key_v4(a.sin_addr, key);
    sockaddr_storage st{};
    socklen_t l = sizeof st;
    if (s < 0 || getpeername(s, reinterpret_cast<sockaddr*>(&st), &l) != 0) return false;
    return tcp_addr_key(reinterpret_cast<sockaddr*>(&st), key);
}

bool tcp_key_is_loopback_one(const unsigned char key[16]) {
    static const unsigned char v4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
    static const unsigned char v6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return !memcmp(key, v4, 16) || !memcmp(key, v6, 16);
}

bool tcp_key_is_loopback(const unsigned char key[16]) {
    static const unsigned char v6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return (!memcmp(key, mapped, 12) && key[12] == 127) || !memcmp(key, v6, 16);
}

int tcp_host_port(const char* setting, int default_port, char* host, int size, int* port) {
    host[0] = 0;
    *port = default_port;
    if (!setting) return 0;
    while (*setting == ' ' || *setting == '\t') setting++;
    size_t len = strcspn(setting, " \t");
    if (setting[len] && setting[len + strspn(setting + len, " \t")]) return 0; // words after the host
    const char* colon = static_cast<const char*>(memchr(setting, ':', len));
    size_t hlen = colon ? static_cast<size_t>(colon - setting) : len;
    if (!hlen || static_cast<int>(hlen) >= size) return 0;
    if (colon) {
        const char* digits = colon + 1;
        size_t dlen = len - hlen - 1;
        if (!dlen || dlen > 5 || strspn(digits, "0123456789") < dlen) return 0;
        int p = atoi(digits);
        if (p < 1 || p > 65535) return 0;
        *port = p;
    }
    memcpy(host, setting, hlen);
    host[hlen] = 0;
    return 1;
}

char* tcp_key_text(const unsigned char key[16], char* bf, int size) {
    char t[INET6_ADDRSTRLEN] = "unknown";
    if (!memcmp(key, mapped, 12)) inet_ntop(AF_INET, key + 12, t, sizeof t);
    else inet_ntop(AF_INET6, key, t, sizeof t);
    ncpy(bf, t, size - 1);
    return bf;
}

int tcp_get_port(int s) {
    sockaddr_in a{};
    return local_addr(s, &a) ? ntohs(a.sin_port) : 0;
}

const char* tcp_hostname() {
    char bf[200] = "";
    if (gethostname(bf, sizeof bf - 1) != 0) {
        imsg("tcp: Can't get host name %s\n", strerror(errno));
        bf[0] = 0;
    }
    ncpy(T.hostname, bf, 190);
    return T.hostname;
}

const char* tcp_my_ip() {
    const char* set = ini_get(INI_bind_address);
    if (set[0]) return set;
    T.my_ip[0] = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(tcp_hostname(), nullptr, &hints, &res) == 0 && res)
        addr_text(*reinterpret_cast<sockaddr_in*>(res->ai_addr), T.my_ip, 99);
    if (res) freeaddrinfo(res);
    return T.my_ip;
}

void tcp_lasterror() { T.werrno = errno; }

const char* tcperror() { return strerror(T.werrno); }

int tcp_errbusy() {
    if (T.werrno == EWOULDBLOCK || T.werrno == EAGAIN) {
        dmsg("socket: EWOULDBLOCK, The socket is marked as non-blocking and the requested operation would block.\n");
        return 1;
    }
    if (T.werrno == EINPROGRESS) {
        dmsg("socket: EINPROGRESS The open is pending \n");
        return 1;
    }
    return 0;
}

// ---- The loop ----

namespace {

// Whether the SSL housekeeping of the loop has something to do for c.
bool ssl_due(const chan* c) {
    return c->ssl && (c->ssl->shutdown_wanted ||
                      (!c->shutting_down && tcp_ssl_established(c->ssl) && (tcp_ssl_pending(c->ssl) > 0 || c->ssl_more)));
}

// Data that the SSL library already decrypted never waits on its socket.
void ssl_housekeeping(chan* c) {
    if (!c->ssl) return;
    if (c->ssl->shutdown_wanted) {
        dmsg("SSL shutdown try %d\n", c->id);
        int r = tcp_ssl_shutdown_once(c->ssl);
        dmsg("SSL shutdown %d=%d\n", c->id, r);
        bool done = r >= 0;
        if (r == 0) dmsg("SSL shutdown =%d\n", r);
        if (r < 0) {
            int a = tcp_ssl_error_handle2(c->ssl, r, __FILE__, __LINE__);
            dmsg("SSL shutdown error=%d\n", a);
            done = a < 0;
        }
        if (done) {
            tcp_ssl_free(c->ssl);
            c->ssl = nullptr;
            c->shutting_down = 0;
            chan_shutdown(c, 0);
        }
    } else if (!c->shutting_down && tcp_ssl_established(c->ssl) && (tcp_ssl_pending(c->ssl) > 0 || c->ssl_more)) {
        if (c->read_cb) c->read_cb(c);
    }
    if (ssl_due(c)) tcp_chan_changed(c); // again in the next turn
}

// What the channel waits for now, registered until it changes.
void register_wish(chan* c) {
    if (c->socket == CHAN_NO_SOCKET) return;
    claim(c);
    int ev = (c->read_paused ? 0 : TCP_WAIT_READ) | TCP_WAIT_EXCEPT;
    // A connect completes as writable: an SSL peer that waits for our hello sends nothing before it.
    // A queue that waits whole for a sync would only be looked at turn after
    // turn, and keep the wait from sleeping; its release marks it again.
    if (!c->shutting_down && (c->connecting || (c->ssl && c->ssl->want_write) ||
                              (c->sending && !chan_out_all_held(c) && (!c->ssl || tcp_ssl_established(c->ssl)))))
        ev |= TCP_WAIT_WRITE;
    tcp_wait_keep(c->socket, ev);
}

// The three tests of a ready channel, one after the other. Each reads the
// readiness again: a callback may have closed the socket, and a closed
// descriptor reports nothing.
void serve(chan* c, int64_t now) {
    int r = tcp_wait_ready(c->socket);
    if (!r) return;
    tcp_chan_changed(c); // its callbacks may change what it waits for
    if ((r & TCP_WAIT_EXCEPT) || ((r & TCP_WAIT_ERROR) && c->connecting)) {
        if (c->raw_events) {
            if (c->close_cb) c->close_cb(c);
        } else {
            fail_connect(c, now);
        }
    }
    if (c->socket != CHAN_NO_SOCKET && (tcp_wait_ready(c->socket) & TCP_WAIT_READ)) {
        c->last_active = c->last_read = now;
        if (c->connecting) {
            c->connecting = 0;
            if (!tcp_chan_connected(c)) return;
        }
        if (c->shutting_down) {
            dmsg("read on shutdown chan %d\n", c->id);
            dmsg("sread on chan %d (%d)\n", c->id, c->owe_callbacks);
            if (c->write_shut) {
                if (socket_try_close(c->socket)) {
                    imsg("Closed chan %d\n", c->id);
                    c->socket = CHAN_NO_SOCKET;
                    c->to_free = 1;
                    if (c->owe_callbacks) chan_do_callbacks(c);
                }
            } else {
                tmsg("ignoring read on channel doing ssl shutdown\n");
            }
        } else {
            dmsg("read on chan %d\n", c->id);
            cmd_start(0, c->id);
            if (c->read_cb) c->read_cb(c);
            if (c->ssl && c->write_cb) c->write_cb(c); // an SSL read may have to write
            cmd_end();
            // A reply made by the read goes out in this turn when the socket
            // has room, as the wait would have found it writable: the peer
            // then need not wait for the rest of the turn and another wait.
            if (c->socket != CHAN_NO_SOCKET && c->sending && !c->ssl && !c->shutting_down && !c->connecting &&
                !chan_out_all_held(c))
                tcp_wait_room_now(c->socket);
        }
    }
    if (c->socket != CHAN_NO_SOCKET && (tcp_wait_ready(c->socket) & TCP_WAIT_WRITE)) {
        c->last_active = c->last_write = now;
        if (c->connecting) {
            c->connecting = 0;
            if (!tcp_chan_connected(c)) return;
            tmsg("Connect on chan %d\n", c->id);
        }
        dmsg("write on chan %d\n", c->id);
        cmd_start(1, c->id);
        if (c->write_cb) c->write_cb(c);
        if (c->ssl && c->read_cb) c->read_cb(c);
        cmd_end();
    }
}

// List order is the order of linking, newest first.
void sort_in_list_order(std::vector<chan*>& v) {
    std::sort(v.begin(), v.end(), [](const chan* a, const chan* b) { return a->list_seq > b->list_seq; });
}

// One turn. With whole set every channel of the list is looked at, as the
// list stands; otherwise only the channels marked since the last turn, the
// others keeping what they registered.
int wait_turn(chan* list, int ms, bool whole) {
    tcp_ssl_log_errors2(__FILE__, __LINE__);
    std::vector<chan*>& look = T.look;
    look.swap(T.marked);
    T.marked.clear();
    look.erase(std::remove(look.begin(), look.end(), nullptr), look.end());
    for (chan* c : look) c->loop_mark = 0;

    if (whole) {
        for (chan* c = list; c; c = c->next) ssl_housekeeping(c);
    } else if (tcp_ssl_count() > 0) {
        sort_in_list_order(look);
        for (chan* c : look) ssl_housekeeping(c);
    }

    bool any = false;
    if (whole) {
        for (chan* c = list; c; c = c->next) {
            any |= c->socket != CHAN_NO_SOCKET;
            register_wish(c);
        }
    }
    for (chan* c : look) register_wish(c);
    for (chan* c : T.marked) // marked by the housekeeping; looked at again next turn
        if (c) register_wish(c);
    if (!whole) any = T.nowned > 0;
    if (!any) {
        lib_sleep_start();
        if (ms >= 1000) {
            timespec t{ms / 1000, 0};
            while (nanosleep(&t, &t) < 0 && errno == EINTR && !(T.hooks.exiting && T.hooks.exiting())) {
            }
        }
        lib_sleep_end();
        return 0;
    }

    dmsg("Selecting\n");
    lib_sleep_start();
    errno = 0;
    tcp_wait_begin();
    int n = tcp_wait_run(ms);
    int err = errno;
    lib_sleep_end();
    dmsg("Done Selecting\n");
    if (n < 0) {
        if (!(T.hooks.exiting && T.hooks.exiting()) && !(T.hooks.hanging && T.hooks.hanging())) {
            emsg("Select call failed (%d) (%d) (%s), should check for bad socket\n", n, err, strerror(err));
            for (chan* c = list; c; c = c->next)
                if (c->socket != CHAN_NO_SOCKET && !tcp_wait_probe(c->socket)) emsg("Bad socket found %d\n", c->socket);
        }
        return 0;
    }
    if (n == 0) return 0;

    time_turn_hold(1);
    int64_t now = time_now();
    if (T.hooks.batch_start) T.hooks.batch_start();
    if (whole) {
        for (chan* c = list; c; c = c->next)
            if (c->socket != CHAN_NO_SOCKET) serve(c, now);
    } else {
        // The channels are taken before any callback runs: a number closed
        // and given out again in this turn belongs to a channel made after the wait.
        std::vector<chan*>& ready = T.ready;
        ready.clear();
        const int* fds;
        int k = tcp_wait_ready_fds(&fds);
        for (int i = 0; i < k; i++) {
            const fd_info* f = info(fds[i]);
            chan* c = f ? f->owner : nullptr;
            if (c && c->socket == fds[i]) ready.push_back(c);
        }
        sort_in_list_order(ready);
        for (chan* c : ready)
            if (c->socket != CHAN_NO_SOCKET) serve(c, now);
    }
    if (T.hooks.batch_end) T.hooks.batch_end();
    time_turn_hold(0);
    return 1;
}

} // namespace

namespace {
void (*turn_end)() = nullptr;

int turn_and_end(chan* list, int ms, bool whole) {
    int r = wait_turn(list, ms, whole);
    if (turn_end) turn_end();
    return r;
}
} // namespace

void tcp_set_turn_end(void (*fn)()) { turn_end = fn; }

void tcp_watch_wake_fd(int fd) {
    if (fd >= 0) tcp_wait_keep(fd, TCP_WAIT_READ);
}

int tcp_waitchans(chan* list, int ms) { return turn_and_end(list, ms, true); }

int tcp_waitchans_changed(chan* list, int ms) { return turn_and_end(list, ms, false); }

void tcp_chan_changed(chan* c) {
    claim(c);
    if (c->loop_mark) return;
    T.marked.push_back(c);
    c->loop_mark = static_cast<int>(T.marked.size());
}

void tcp_chan_gone(chan* c) {
    if (c->loop_mark && c->loop_mark <= static_cast<int>(T.marked.size()) && T.marked[c->loop_mark - 1] == c)
        T.marked[c->loop_mark - 1] = nullptr;
    c->loop_mark = 0;
    if (fd_info* f = c->loop_fd ? info(c->loop_fd - 1) : nullptr; f && f->owner == c) {
        f->owner = nullptr;
        T.nowned--;
        tcp_wait_keep(c->loop_fd - 1, 0); // a socket left open by its owner is no longer waited on
    }
    c->loop_fd = 0;
    if (c->sock_lost) T.nlost--;
    c->sock_lost = 0;
}

int tcp_chans_closed() { return T.nlost; }
