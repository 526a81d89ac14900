// The network wait on epoll. Interest is registered level-triggered and kept
// between turns. Wishes of a turn update only the descriptors whose wanted
// events changed, and those no longer wanted are dropped; standing wishes
// stay registered until they change, so a quiet connection costs nothing
// per turn either way. Readiness is reported the way select reports it: a
// pending error or a hang-up makes a socket readable (and writable when that
// was wanted).
//
// A socket whose last write took everything it was given still has room, so
// a wish to write to it is answered at once without asking the kernel: the
// write interest is registered only after a write fell short. A wrong guess
// costs one write that would block, after which the kernel is asked.
#include "tcplib_wait.h"

#include "chan.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

constexpr int MAX_FD = CHAN_NO_SOCKET; // every descriptor a channel can hold
// Ready sockets served in one turn; more are served in the next. Each turn
// ends by handing its stored messages to the sync threads: with a thousand
// senders answered at once, a turn of them all kept the loop busy while the
// syncs waited and then the syncs while the loop waited, in step, where
// short turns let the two overlap (a third more messages a second, the
// slowest answers in two thirds of the time).
constexpr int MAX_EVENTS = 16;

struct wait_state {
    int ep = -1;
    uint32_t turn = 1;
    uint8_t want[MAX_FD];
    uint32_t want_turn[MAX_FD];
    uint8_t keep[MAX_FD];     // standing wishes
    uint8_t keep_changed[MAX_FD]; // on keep_list
    int keep_list[MAX_FD];
    int nkeep_list;
    uint8_t is_reg[MAX_FD];   // registered with epoll
    uint8_t reg[MAX_FD];      // events registered
    int reg_pos[MAX_FD]; // index in regs + 1, 0 when not there
    int nregistered;
    uint8_t ready[MAX_FD];
    uint32_t ready_turn[MAX_FD];
    int ready_fds[MAX_FD];
    int nready;
    uint8_t room[MAX_FD]; // the last write took all it was given
    int assumed[2 * MAX_FD]; // writable this turn without asking (a socket may come twice)
    int nassumed;
    uint32_t list_turn[MAX_FD]; // on this turn's list
    int list[MAX_FD];    // wanted this turn, with a registration to make or change
    int nlist;
    int nkept;           // wanted this turn, registered as wanted: nothing to do
    int regs[MAX_FD];    // registered for the turn's wishes only: dropped when no turn wants them
    int nregs;
    epoll_event events[MAX_EVENTS];
};
wait_state W;

bool valid(int fd) { return fd >= 0 && fd < MAX_FD; }

uint32_t to_epoll(int events) {
    uint32_t e = 0;
    if (events & TCP_WAIT_READ) e |= EPOLLIN;
    if (events & TCP_WAIT_WRITE) e |= EPOLLOUT;
    if (events & TCP_WAIT_EXCEPT) e |= EPOLLPRI;
    return e;
}

int wanted(int fd) { return W.keep[fd] | (W.want_turn[fd] == W.turn ? W.want[fd] : 0); }

void regs_remove(int fd) {
    int pos = W.reg_pos[fd];
    if (!pos) return;
    int last = W.regs[--W.nregs];
    W.regs[pos - 1] = last;
    W.reg_pos[last] = pos;
    W.reg_pos[fd] = 0;
}

void reg_drop(int fd) {
    if (!W.is_reg[fd]) return;
    if (W.ep >= 0) epoll_ctl(W.ep, EPOLL_CTL_DEL, fd, nullptr);
    regs_remove(fd);
    W.is_reg[fd] = 0;
    W.reg[fd] = 0;
    W.nregistered--;
}

// Registers fd with what is wanted of it now; false when the descriptor is unusable.
bool reg_update(int fd) {
    int want = wanted(fd);
    if (!want && W.want_turn[fd] != W.turn) {
        reg_drop(fd);
        return true;
    }
    if ((want & TCP_WAIT_WRITE) && W.room[fd]) {
        want &= ~TCP_WAIT_WRITE;
        W.assumed[W.nassumed++] = fd;
    }
    if (!W.is_reg[fd] || W.reg[fd] != want) {
        epoll_event ev{};
        ev.events = to_epoll(want);
        ev.data.fd = fd;
        int op = W.is_reg[fd] ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        int r = epoll_ctl(W.ep, op, fd, &ev);
        // The kernel drops a registration when its descriptor closes, and a new
        // socket may take the number; either way the other operation applies.
        if (r < 0 && op == EPOLL_CTL_MOD && errno == ENOENT) r = epoll_ctl(W.ep, EPOLL_CTL_ADD, fd, &ev);
        else if (r < 0 && op == EPOLL_CTL_ADD && errno == EEXIST) r = epoll_ctl(W.ep, EPOLL_CTL_MOD, fd, &ev);
        if (r < 0) {
            int keep = errno;
            reg_drop(fd);
            errno = keep;
            return false;
        }
        if (!W.is_reg[fd]) W.nregistered++;
        W.is_reg[fd] = 1;
        W.reg[fd] = static_cast<uint8_t>(want);
    }
    // Only registrations without a standing wish go when no turn wants them.
    if (W.keep[fd]) {
        regs_remove(fd);
    } else if (!W.reg_pos[fd]) {
        W.regs[W.nregs++] = fd;
        W.reg_pos[fd] = W.nregs;
    }
    return true;
}

// fd is writable in this turn; true when it was not ready before.
bool mark_writable(int fd) {
    bool fresh = W.ready_turn[fd] != W.turn;
    if (fresh) {
        W.ready[fd] = 0;
        W.ready_turn[fd] = W.turn;
    }
    W.ready[fd] |= TCP_WAIT_WRITE;
    return fresh;
}

} // namespace

void tcp_wait_begin() {
    if (++W.turn == 0) W.turn = 1; // 0 marks "never"
    W.nlist = 0;
    W.nkept = 0;
    W.nassumed = 0;
    W.nready = 0;
}

// A quiet connection is wanted as it is registered, turn after turn: it is
// only counted, so that a turn's work grows with the changes, not the
// connections. A wish to write always goes on the list (it may be answered
// without the kernel).
int tcp_wait_add(int fd, int events) {
    if (!valid(fd)) return 0;
    uint8_t ev = static_cast<uint8_t>(events);
    if (W.want_turn[fd] != W.turn) {
        W.want_turn[fd] = W.turn;
        W.want[fd] = ev;
        if (W.reg_pos[fd] && W.reg[fd] == ev && !(ev & TCP_WAIT_WRITE)) {
            W.nkept++;
            return 1;
        }
    } else {
        if ((W.want[fd] | ev) == W.want[fd]) return 1;
        if (W.list_turn[fd] != W.turn) W.nkept--; // was kept as registered
        W.want[fd] |= ev;
    }
    if (W.list_turn[fd] != W.turn) {
        W.list_turn[fd] = W.turn;
        W.list[W.nlist++] = fd;
    }
    return 1;
}

int tcp_wait_keep(int fd, int events) {
    if (!valid(fd)) return 0;
    W.keep[fd] = static_cast<uint8_t>(events);
    if (!W.keep_changed[fd]) {
        W.keep_changed[fd] = 1;
        W.keep_list[W.nkeep_list++] = fd;
    }
    return 1;
}

int tcp_wait_run(int ms) {
    if (W.ep < 0) {
        W.ep = epoll_create1(EPOLL_CLOEXEC);
        if (W.ep < 0) return -1;
    }
    // Registrations no turn wants any more: only looked for when some are.
    int wanted_registered = W.nkept;
    for (int i = 0; i < W.nlist; i++)
        if (W.reg_pos[W.list[i]]) wanted_registered++;
    if (wanted_registered != W.nregs) {
        for (int i = W.nregs - 1; i >= 0; i--) {
            int fd = W.regs[i];
            if (W.want_turn[fd] != W.turn && !W.keep[fd]) reg_drop(fd);
        }
    }
    bool failed = false;
    for (int i = 0; i < W.nlist; i++) failed |= !reg_update(W.list[i]);
    for (int i = 0; i < W.nkeep_list; i++) {
        int fd = W.keep_list[i];
        W.keep_changed[fd] = 0;
        if (!failed) failed |= !reg_update(fd);
    }
    W.nkeep_list = 0;
    if (failed) {
        errno = EBADF; // as select does for a descriptor it cannot wait on
        return -1;
    }
    int n = epoll_wait(W.ep, W.events, MAX_EVENTS, W.nassumed ? 0 : ms);
    if (n < 0) return n;
    for (int i = 0; i < n; i++) {
        int fd = W.events[i].data.fd;
        uint32_t e = W.events[i].events;
        int want = wanted(fd);
        int r = 0;
        if (e & (EPOLLIN | EPOLLHUP | EPOLLERR)) r |= TCP_WAIT_READ;
        if ((e & EPOLLOUT) || ((e & (EPOLLHUP | EPOLLERR)) && (want & TCP_WAIT_WRITE))) r |= TCP_WAIT_WRITE;
        if (e & EPOLLPRI) r |= TCP_WAIT_EXCEPT;
        if (e & EPOLLERR) r |= TCP_WAIT_ERROR;
        W.ready[fd] = static_cast<uint8_t>(r & (want | TCP_WAIT_ERROR));
        W.ready_turn[fd] = W.turn;
        W.ready_fds[W.nready++] = fd;
    }
    for (int i = 0; i < W.nassumed; i++) {
        int fd = W.assumed[i];
        if (mark_writable(fd)) {
            W.ready_fds[W.nready++] = fd;
            n++;
        }
    }
    return n;
}

void tcp_wait_wrote(int fd, int all) {
    if (valid(fd)) W.room[fd] = all ? 1 : 0;
}

int tcp_wait_room_now(int fd) {
    if (!valid(fd) || !W.room[fd]) return 0;
    mark_writable(fd);
    return 1;
}

int tcp_wait_ready(int fd) {
    if (!valid(fd) || W.ready_turn[fd] != W.turn) return 0;
    return W.ready[fd];
}

int tcp_wait_ready_fds(const int** fds) {
    *fds = W.ready_fds;
    return W.nready;
}

int tcp_wait_registered() { return W.nregistered; }

int tcp_wait_probe(int fd) {
    if (fd < 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return 0;
    return (p.revents & POLLNVAL) ? 0 : 1;
}

void tcp_wait_forget(int fd) {
    if (!valid(fd)) return;
    reg_drop(fd);
    W.ready_turn[fd] = 0;
    W.want_turn[fd] = 0;
    W.list_turn[fd] = 0;
    W.room[fd] = 0;
    W.keep[fd] = 0; // a keep_list entry left behind finds nothing wanted
}

void tcp_wait_free() {
    for (int fd = 0; fd < MAX_FD && W.nregistered > 0; fd++) reg_drop(fd);
    for (int i = 0; i < W.nkeep_list; i++) W.keep_changed[W.keep_list[i]] = 0;
    W.nkeep_list = 0;
    if (W.ep >= 0) close(W.ep);
    W.ep = -1;
}
