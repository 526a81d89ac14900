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
#include "fd_table.h"

#include <algorithm>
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

struct slot {
    uint8_t want;
    uint8_t keep;         // standing wishes
    uint8_t keep_changed; // on keep_list
    uint8_t is_reg;       // registered with epoll
    uint8_t reg;          // events registered
    uint8_t ready;
    uint8_t room;         // the last write took all it was given
    uint32_t want_turn;
    uint32_t ready_turn;
    uint32_t list_turn;   // on this turn's list
    int reg_pos;          // index in regs + 1, 0 when not there
};

// The lists hold each number at most once (assumed twice), so they grow
// with the slots and are indexed without further checks.
struct wait_state {
    int ep = -1;
    uint32_t turn = 1;
    fd_table<slot> fds;
    fd_table<int> keep_list;
    int nkeep_list;
    int nregistered;
    fd_table<int> ready_fds;
    int nready;
    fd_table<int> assumed; // writable this turn without asking (a socket may come twice)
    int nassumed;
    fd_table<int> list;    // wanted this turn, with a registration to make or change
    int nlist;
    int nkept;             // wanted this turn, registered as wanted: nothing to do
    fd_table<int> regs;    // registered for the turn's wishes only: dropped when no turn wants them
    int nregs;
    epoll_event events[MAX_EVENTS];
};
wait_state W;

// fd's slot; null for a number the wait never held.
slot* find(int fd) { return W.fds.find(fd); }

// fd's slot, made when new; null for a number no channel can hold. The
// lists grow first: a slot is made only where they have room for it.
slot* room_for(int fd) {
    if (slot* s = find(fd)) return s;
    if (fd < 0 || fd >= MAX_FD) return nullptr;
    const int need = fd + 1;
    if (!W.keep_list.grow(need, MAX_FD) || !W.ready_fds.grow(need, MAX_FD) || !W.list.grow(need, MAX_FD) ||
        !W.regs.grow(need, MAX_FD) || !W.assumed.grow(2 * need, 2 * MAX_FD))
        return nullptr;
    int lists = std::min({W.keep_list.size(), W.ready_fds.size(), W.list.size(), W.regs.size(), W.assumed.size() / 2});
    if (!W.fds.grow(need, lists)) return nullptr;
    return find(fd);
}

slot& at(int fd) { return W.fds[fd]; } // a number that has a slot

uint32_t to_epoll(int events) {
    uint32_t e = 0;
    if (events & TCP_WAIT_READ) e |= EPOLLIN;
    if (events & TCP_WAIT_WRITE) e |= EPOLLOUT;
    if (events & TCP_WAIT_EXCEPT) e |= EPOLLPRI;
    return e;
}

int wanted(const slot& s) { return s.keep | (s.want_turn == W.turn ? s.want : 0); }

void regs_remove(slot& s) {
    int pos = s.reg_pos;
    if (!pos) return;
    int last = W.regs[--W.nregs];
    W.regs[pos - 1] = last;
    at(last).reg_pos = pos;
    s.reg_pos = 0;
}

void reg_drop(int fd, slot& s) {
    if (!s.is_reg) return;
    if (W.ep >= 0) epoll_ctl(W.ep, EPOLL_CTL_DEL, fd, nullptr);
    regs_remove(s);
    s.is_reg = 0;
    s.reg = 0;
    W.nregistered--;
}

// Registers fd with what is wanted of it now; false when the descriptor is unusable.
bool reg_update(int fd) {
    slot& s = at(fd);
    int want = wanted(s);
    if (!want && s.want_turn != W.turn) {
        reg_drop(fd, s);
        return true;
    }
    if ((want & TCP_WAIT_WRITE) && s.room) {
        want &= ~TCP_WAIT_WRITE;
        W.assumed[W.nassumed++] = fd;
    }
    if (!s.is_reg || s.reg != want) {
        epoll_event ev{};
        ev.events = to_epoll(want);
        ev.data.fd = fd;
        int op = s.is_reg ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        int r = epoll_ctl(W.ep, op, fd, &ev);
        // The kernel drops a registration when its descriptor closes, and a new
        // socket may take the number; either way the other operation applies.
        if (r < 0 && op == EPOLL_CTL_MOD && errno == ENOENT) r = epoll_ctl(W.ep, EPOLL_CTL_ADD, fd, &ev);
        else if (r < 0 && op == EPOLL_CTL_ADD && errno == EEXIST) r = epoll_ctl(W.ep, EPOLL_CTL_MOD, fd, &ev);
        if (r < 0) {
            int keep = errno;
            reg_drop(fd, s);
            errno = keep;
            return false;
        }
        if (!s.is_reg) W.nregistered++;
        s.is_reg = 1;
        s.reg = static_cast<uint8_t>(want);
    }
    // Only registrations without a standing wish go when no turn wants them.
    if (s.keep) {
        regs_remove(s);
    } else if (!s.reg_pos) {
        W.regs[W.nregs++] = fd;
        s.reg_pos = W.nregs;
    }
    return true;
}

// The slot is writable in this turn; true when it was not ready before.
bool mark_writable(slot& s) {
    bool fresh = s.ready_turn != W.turn;
    if (fresh) {
        s.ready = 0;
        s.ready_turn = W.turn;
    }
    s.ready |= TCP_WAIT_WRITE;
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
    slot* p = room_for(fd);
    if (!p) return 0;
    slot& s = *p;
    uint8_t ev = static_cast<uint8_t>(events);
    if (s.want_turn != W.turn) {
        s.want_turn = W.turn;
        s.want = ev;
        if (s.reg_pos && s.reg == ev && !(ev & TCP_WAIT_WRITE)) {
            W.nkept++;
            return 1;
        }
    } else {
        if ((s.want | ev) == s.want) return 1;
        if (s.list_turn != W.turn) W.nkept--; // was kept as registered
        s.want |= ev;
    }
    if (s.list_turn != W.turn) {
        s.list_turn = W.turn;
        W.list[W.nlist++] = fd;
    }
    return 1;
}

int tcp_wait_keep(int fd, int events) {
    slot* s = room_for(fd);
    if (!s) return 0;
    s->keep = static_cast<uint8_t>(events);
    if (!s->keep_changed) {
        s->keep_changed = 1;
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
        if (at(W.list[i]).reg_pos) wanted_registered++;
    if (wanted_registered != W.nregs) {
        for (int i = W.nregs - 1; i >= 0; i--) {
            int fd = W.regs[i];
            slot& s = at(fd);
            if (s.want_turn != W.turn && !s.keep) reg_drop(fd, s);
        }
    }
    bool failed = false;
    for (int i = 0; i < W.nlist; i++) failed |= !reg_update(W.list[i]);
    for (int i = 0; i < W.nkeep_list; i++) {
        int fd = W.keep_list[i];
        at(fd).keep_changed = 0;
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
        slot& s = at(fd); // registered, so it has a slot
        int want = wanted(s);
        int r = 0;
        if (e & (EPOLLIN | EPOLLHUP | EPOLLERR)) r |= TCP_WAIT_READ;
        if ((e & EPOLLOUT) || ((e & (EPOLLHUP | EPOLLERR)) && (want & TCP_WAIT_WRITE))) r |= TCP_WAIT_WRITE;
        if (e & EPOLLPRI) r |= TCP_WAIT_EXCEPT;
        if (e & EPOLLERR) r |= TCP_WAIT_ERROR;
        s.ready = static_cast<uint8_t>(r & (want | TCP_WAIT_ERROR));
        s.ready_turn = W.turn;
        W.ready_fds[W.nready++] = fd;
    }
    for (int i = 0; i < W.nassumed; i++) {
        int fd = W.assumed[i];
        if (mark_writable(at(fd))) {
            W.ready_fds[W.nready++] = fd;
            n++;
        }
    }
    return n;
}

// A short write is kept only for a number the wait holds: one it never held
// reads as without room already.
void tcp_wait_wrote(int fd, int all) {
    if (slot* s = all ? room_for(fd) : find(fd)) s->room = all ? 1 : 0;
}

int tcp_wait_room_now(int fd) {
    slot* s = find(fd);
    if (!s || !s->room) return 0;
    mark_writable(*s);
    return 1;
}

int tcp_wait_ready(int fd) {
    const slot* s = find(fd);
    return s && s->ready_turn == W.turn ? s->ready : 0;
}

int tcp_wait_ready_fds(const int** fds) {
    *fds = W.ready_fds.data();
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
    slot* s = find(fd);
    if (!s) return; // never held: nothing to forget
    reg_drop(fd, *s);
    s->ready_turn = 0;
    s->want_turn = 0;
    s->list_turn = 0;
    s->room = 0;
    s->keep = 0; // a keep_list entry left behind finds nothing wanted
}

void tcp_wait_free() {
    for (int fd = 0; fd < W.fds.size() && W.nregistered > 0; fd++) reg_drop(fd, at(fd));
    for (int i = 0; i < W.nkeep_list; i++) at(W.keep_list[i]).keep_changed = 0;
    W.nkeep_list = 0;
    if (W.ep >= 0) close(W.ep);
    W.ep = -1;
}
