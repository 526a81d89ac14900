// Socket channels (see tcplib.h): the table, the dispatcher and the plain
// socket steps. Readiness comes from level-triggered watches of the loop
// port and is turned into the one-shot events of the channel protocol: the
// write watch is on while a connect is under way (writability and SO_ERROR
// complete it) and after a blocked send, and is dropped after one T_WRITE.
#include "net/tcplib.h"

#include "core/log.h"
#include "core/client_start.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "net/loop.h"
#include "net/tcplib_chan.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace cl {

namespace tcpi {
// Channel numbers index this fixed array, so a Chan reference held across a callback stays valid
// even when the callback frees the channel or opens others. Its fields may have changed by then.
Chan chans[TCP_MAX_CHANS];
}

using tcpi::Chan;
using tcpi::chans;

namespace {

// handle is the socket the event belongs to, or the lookup number for a finished lookup. param
// holds the event in its low 16 bits and an error code above them.
struct Message {
    int chan;
    long handle;
    long param;
};

// State shared by all channels. It has no lock: the lookup thread touches none of it and hands its
// result over through the loop's post().
struct {
    bool made = false;
    bool busy = false;
    bool in_callback = false;
    int next_chan = 1;
    int last_error = 0;
    char error_text[500] = {};
    std::deque<Message> queue;    // messages that came while a dispatch ran
    // Lookup numbers start at 1, because a lookup_handle of 0 means that no lookup is pending.
    long next_lookup = 1;
    std::set<long> cancelled;     // lookups whose completion is dropped
} tcp;

constexpr int kHostNotFound = 11001;

void close_socket(int fd) {
    if (fd >= 0) close(fd);
}

void on_ready(int chan, int fd, int kind);

}  // namespace

namespace tcpi {

bool valid(int chan) { return chan >= 0 && chan < TCP_MAX_CHANS; }

// Calls the channel's owner, or returns false when there is nobody to call. Events need an open
// socket unless no_socket_ok is set, which lets a T_CLOSE through after the socket was closed or
// when a lookup failed before one existed.
bool deliver(int chan, int event, char* data, int length, bool no_socket_ok) {
    Chan& c = chans[chan];
    if (!c.callback || (!no_socket_ok && c.sock < 0)) return false;
    c.callback(c.context, event, data, length, c.owner_id);
    return true;
}

// Derives the wanted kinds from the channel's flags, so callers change the flags first and then
// call this. A channel under connect wants write only, an idle or listening one read, one with a
// blocked send both, and a quiet or suspended one nothing, which ends its watch.
void rewatch(int chan) {
    Chan& c = chans[chan];
    if (c.sock < 0) return;
    int want = 0;
    if (!c.quiet && !c.suspended) {
        if (c.connect_wait) {
            want = net::kWatchWrite;
        } else {
            // A certificate question waits for the user's answer: nothing is read meanwhile.
            if (c.listening || !(c.use_ssl && c.verify_pending)) want |= net::kWatchRead;
            if (c.write_armed) want |= net::kWatchWrite;
        }
    }
    int fd = c.sock;
    // The callback gets the descriptor it was set for, so on_ready can tell a socket the channel
    // has since replaced.
    net::loop().watch(fd, want, [chan](int f, int kind) { on_ready(chan, f, kind); });
}

// Asks for one T_WRITE once the socket takes data again. on_ready clears the flag when it fires;
// otherwise a level-triggered watch on a writable socket would fire without pause.
void arm_write(int chan) {
    chans[chan].write_armed = true;
    rewatch(chan);
}

}  // namespace tcpi

namespace {

// Handles one message with busy and in_callback set. While they are on, tcp_post_message only
// queues, on_ready mutes the channels that become ready, and tcp_doing_callback returns 1.
void dispatch(const Message& m) {
    // Cleared on every way out: a callback that throws ends in the exception
    // report, whose box must not count as shown inside a callback.
    struct InCallback {
        InCallback() { tcp.busy = tcp.in_callback = true; }
        ~InCallback() { tcp.busy = tcp.in_callback = false; }
    } in_callback;
    // The program closing down takes no more socket news.
    if (!IsTerminatingNow()) tcp_message_now(m.chan, m.handle, m.param);
}

// Readiness of a channel's socket, turned into its messages.
void on_ready(int chan, int fd, int kind) {
    Chan& c = chans[chan];
    if (c.sock != fd) {
        net::loop().watch(fd, 0, nullptr);
        return;
    }
    if (tcp.busy) {
        // A nested loop inside a callback: the readiness is looked at again
        // once the running dispatch has ended.
        c.suspended = true;
        // With suspended set this ends the watch. Left on, the level-triggered watch would keep
        // firing through the whole nested loop. drain_queue turns it on again, and data still
        // unread then shows up as a fresh event.
        tcpi::rewatch(chan);
        return;
    }
    if (kind == net::kWatchWrite) {
        if (c.connect_wait) {
            c.connect_wait = false;
            int err = 0;
            socklen_t len = sizeof err;
            // Writability only says that the connect has ended; SO_ERROR says how. It gives 0 for
            // success or the errno of the failure.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            // connect_wait is off by now, so this changes the watch from write to read.
            tcpi::rewatch(chan);
            if (err) {
                // The error goes into the upper part of param: a refused connect gives 10061 *
                // 65536 + FD_CONNECT_BIT, which tcp_message_now splits again into 10061 and
                // FD_CONNECT_BIT.
                tcp_post_message(chan, fd, static_cast<long>(tcp_errno_code(err)) * 65536 + FD_CONNECT_BIT);
                return;
            }
            c.write_armed = false;
            tcp_post_message(chan, fd, FD_CONNECT_BIT);
            // The connect message may already have run its callback here. If that closed or
            // replaced the socket, tcp_message_now finds that the handle no longer matches and
            // drops this one.
            tcp_post_message(chan, fd, FD_WRITE_BIT);
            return;
        }
        c.write_armed = false;
        tcpi::rewatch(chan);
        tcp_post_message(chan, fd, FD_WRITE_BIT);
        return;
    }
    tcp_post_message(chan, fd, c.listening ? FD_ACCEPT_BIT : FD_READ_BIT);
}

// Lookup on a worker thread; the completion comes back as the channel's message.
void start_lookup(int chan, long handle, const std::string& name) {
    // The loop is looked up here, on the caller's thread. The worker uses only its own copies and
    // hands the result to post(), so the channel table is read and changed on the loop thread
    // alone.
    net::Loop* l = &net::loop();
    std::thread([l, chan, handle, name]() {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
        in_addr addr{};
        bool found = rc == 0 && res && res->ai_addr;
        if (found) addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        if (res) freeaddrinfo(res);
        l->post([chan, handle, found, addr]() {
            // A cancelled lookup neither fills an entry nor sends a message. Erasing its number
            // here also keeps the set from growing.
            if (tcp.cancelled.erase(handle)) return;
            Chan& c = chans[chan];
            // Only the channel's own pending lookup fills its entry.
            if (c.lookup_handle == handle && c.hp.size() >= sizeof addr) {
                // A zero address stands for a failed lookup in tcp_message_now, so the entry is
                // wiped before a found address goes in.
                std::memset(c.hp.data(), 0, c.hp.size());
                if (found) std::memcpy(c.hp.data(), &addr, sizeof addr);
            }
            tcp_post_message(chan, handle, found ? 0 : static_cast<long>(kHostNotFound) * 65536);
        });
    }).detach();
}

// One read into the buffer; 1 when bytes were delivered.
int tcp_read(int chan) {
    Chan& c = chans[chan];
    if (c.sock < 0) return 0;
    // One recv per message is enough: the watch is level-triggered, so bytes left in the socket
    // bring on_ready again.
    ssize_t n = recv(c.sock, c.read_buffer.data() + c.read_len, static_cast<size_t>(TCP_READ_MAX - c.read_len), 0);
    if (n < 0) {
        wsock_last();
        // Nothing to read just now is no failure, and the channel stays open. Other errors, and
        // the peer's end of stream below, close it through tcp_doclose, which tells the owner.
        if (wsock_wouldblock()) return 0;
        tcp_doclose(chan);
        return 0;
    }
    if (n == 0) {
        tcp_doclose(chan);
        return 0;
    }
    c.read_len += static_cast<int>(n);
    tcpi::deliver(chan, T_READ, c.read_buffer.data(), c.read_len);
    c.read_len = 0;
    return 1;
}

// Claims slot n, or returns 0 when it is in use. The two buffers are moved out and back so that
// the reset through Chan{} does not drop them; they are allocated only when empty, as after
// tcp_free.
int tcp_new_try(int n, TcpCallback callback, void* context, int owner_id, int use_ssl) {
    Chan& c = chans[n];
    if (c.in_use) return 0;
    std::vector<char> hp = std::move(c.hp), rb = std::move(c.read_buffer);
    // Must come before the reset below, which overwrites the fields this works on.
    tcpi::clear_ssl_state(c);
    c = Chan{};
    c.hp = std::move(hp);
    c.read_buffer = std::move(rb);
    c.in_use = true;
    c.callback = callback;
    c.context = context;
    c.owner_id = owner_id;
    c.use_ssl = use_ssl != 0;
    if (c.hp.empty()) {
        c.hp.assign(1024, 0);
        LogInfo("set chan %d, hp=%p size=%d", n, static_cast<void*>(c.hp.data()), 1024);
    }
    if (c.read_buffer.empty()) c.read_buffer.assign(TCP_READ_BUFFER, 0);
    LogDebug("tcp_new(%d)=%d", owner_id, n);
    return 1;
}

// Ends the watch before closing, because the system may give the same descriptor number to the
// next socket. The flags that describe the old socket go too, so callers set connect_wait,
// write_armed or listening after this call.
void stop_socket(int chan) {
    Chan& c = chans[chan];
    if (c.sock < 0) return;
    net::loop().watch(c.sock, 0, nullptr);
    close_socket(c.sock);
    c.sock = -1;
    c.connect_wait = c.write_armed = c.listening = false;
}

}  // namespace

int tcp_init() {
    CL_FN_HERE();
    if (TestActivate2() == 1) {
        LogError("Fail tcp_init because test_Active==3");
        return 1;
    }
    // A second call must leave the table alone: the loop below would set the sock of open channels
    // to -1 and lose their descriptors.
    if (tcp.made) return 1;
    tcp.made = true;
    LogInfo("HInstance=%d", static_cast<int>(getpid()));
    for (Chan& c : chans) {
        c.sock = -1;
        c.lookup_handle = 0;
    }
    return 1;
}

void tcp_destory() {
    CL_FN_HERE();
    if (!tcp.made) return;
    TestingLog("Desoyed tcp-window OK");
    LogInfo("tcp hinst=%d", static_cast<int>(getpid()));
    TestingLog("Unregister tcp-class OK");
    tcp.made = false;
}

int tcp_new(TcpCallback callback, void* context, int owner_id, int use_ssl) {
    CL_FN_HERE();
    LogDebug("tcp_new(%d)", owner_id);
    // After the last slot was given out the hint equals TCP_MAX_CHANS, and tcp_set_next_hint
    // stores values unchecked, so the range is restored here. The search starts at 1, so channel 0
    // is not handed out.
    if (tcp.next_chan < 1 || tcp.next_chan >= TCP_MAX_CHANS) tcp.next_chan = 1;
    for (int n = tcp.next_chan; n < TCP_MAX_CHANS; n++)
        if (tcp_new_try(n, callback, context, owner_id, use_ssl)) {
            tcp.next_chan = n + 1;
            return n;
        }
    // The slots before the hint, so that with the loop above each slot from 1 up is tried once
    // before -1 is returned. Starting from the hint delays the reuse of a number that was just
    // freed.
    for (int n = 1; n < tcp.next_chan; n++)
        if (tcp_new_try(n, callback, context, owner_id, use_ssl)) {
            tcp.next_chan = n + 1;
            return n;
        }
    LogDebug("tcp_new(%d)=%d", owner_id, -1);
    return -1;
}

int tcp_next_hint() { return tcp.next_chan; }
void tcp_set_next_hint(int hint) { tcp.next_chan = hint; }

int isip(const char* text) {
    CL_FN_HERE();
    if (!text) return 0;
    const char* s = text;
    if (*s == '[') s++;
    int dots = 0;
    const char* p = s;
    for (; *p; p++) {
        if (*p == '.') {
            dots++;
        } else if (*p < '0' || *p > '9') {
            if (std::strcmp(p, "]") == 0) p++;
            break;
        }
    }
    size_t n = std::strlen(s);
    return *p == 0 && dots == 3 && !std::strstr(s, "..") && s[0] != '.' && n > 0 && s[n - 1] != '.' ? 1 : 0;
}

// Returns 1 when a connect or a lookup has been started, not when it has succeeded; the outcome
// comes later through the callback. A return of 0 means that it failed at once, and the callback
// is not told.
int tcp_open(int chan, const char* host, int port) {
    CL_FN_HERE();
    if (!tcpi::valid(chan) || !host) return 0;
    Chan& c = chans[chan];
    c.connected = false;
    LogDebug("tcp_open(%d,%s,%d)", chan, host, port);
    // Filled only while empty. After a lookup this function runs again with the dotted address,
    // which then does not replace the host name given first.
    if (c.ssl_host.empty()) {
        c.ssl_host = host;
        c.ssl_port = port;
    }
    if (isip(host)) {
        std::string dotted = host;
        if (!dotted.empty() && dotted[0] == '[') dotted = dotted.substr(1, dotted.size() - 2);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = inet_addr(dotted.c_str());
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // Closes any earlier socket of the channel. It also clears connect_wait, so it must come
        // before that flag is set.
        stop_socket(chan);
        c.sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c.sock < 0) {
            wsock_last();
            LogDebug("socket creation failed");
            return 0;
        }
        // Until the connect completes only writability is looked at.
        c.connect_wait = true;
        c.quiet = false;
        // Makes the socket non-blocking before connect(), which would otherwise hold up the loop
        // thread until the peer answers. The usual result is then EINPROGRESS, and on_ready
        // completes the connect.
        tcp_setblock(chan, 0);
        if (connect(c.sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
            wsock_last();
            LogDebug("st!=0");
            LogDebug("not would block");
            c.connect_wait = false;
            // The socket stays with the channel but its watch ends. tcp_free or the next tcp_open
            // closes it.
            c.quiet = true;
            tcpi::rewatch(chan);
            return 0;
        }
        tcpi::rewatch(chan);
        return 1;
    }
    c.lookup_port = port;
    c.is_lookup = true;
    // A second open while a lookup is pending drops the first one's completion before a new number
    // is taken.
    tcp_cancel_lookup(chan);
    std::fill(c.hp.begin(), c.hp.end(), 0);
    c.lookup_handle = tcp.next_lookup++;
    start_lookup(chan, c.lookup_handle, host);
    return 1;
}

namespace {
// The messages queued meanwhile, then the channels held back while a
// dispatch ran. A callback that throws (a crash report) leaves the rest to
// a pass after the current event, so no channel stays deaf.
void drain_queue() {
    // Messages posted from inside a callback therefore wait until that callback has returned, and
    // they run in the order they came.
    if (tcp.busy) return;  // the running pass goes on with the queue
    struct Rest {
        // The count on entry is compared, not just tested for zero, because this may itself be
        // called while another exception unwinds. Only a higher count in the destructor means that
        // this pass is being left by a throw.
        const int unwinding = std::uncaught_exceptions();
        ~Rest() {
            if (std::uncaught_exceptions() > unwinding) net::loop().defer(drain_queue);
        }
    } rest;
    while (!tcp.queue.empty()) {
        Message m = tcp.queue.front();
        // Removed before it is dispatched, so that a message whose callback throws is not run a
        // second time by the deferred pass.
        tcp.queue.pop_front();
        dispatch(m);
    }
    for (int n = 0; n < TCP_MAX_CHANS; n++)
        if (chans[n].suspended) {
            chans[n].suspended = false;
            tcpi::rewatch(n);
        }
}
}  // namespace

// Outside a callback the message has normally been handled by the time this returns, so callers
// must expect the channel to have changed. Inside a callback it only joins the queue.
void tcp_post_message(int chan, long handle, long param) {
    // Behind any message still waiting from a pass that a throw cut short.
    tcp.queue.push_back(Message{chan, handle, param});
    if (!tcp.busy) drain_queue();
}

void tcp_message_now(int chan, long handle, long param) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    // Undoes the packing: 11001 * 65536 from a failed lookup gives error 11001 and event 0.
    int error = static_cast<int>(param / 65536);
    int event = static_cast<int>(param % 65536);
    if (c.is_lookup) {
        if (!c.callback) return;
        // A stale completion leaves the pending lookup waiting for its own.
        if (handle != c.lookup_handle) {
            LogError("Got lookup callback for wrong handle %d: %d!=%d - ignoring", chan,
                     static_cast<int>(c.lookup_handle), static_cast<int>(handle));
            return;
        }
        // Cleared before the owner is called or tcp_open runs, so that a new lookup or connect
        // started there is not mistaken for this one.
        c.is_lookup = false;
        c.lookup_handle = 0;
        in_addr addr{};
        if (c.hp.size() >= sizeof addr) std::memcpy(&addr, c.hp.data(), sizeof addr);
        if (error || addr.s_addr == 0) {
            LogDebug("lookup failed\n");
            char text[] = "Host Lookup Failed";
            tcpi::deliver(chan, T_CLOSE, text, 18, true);
            return;
        }
        char dotted[100];
        std::snprintf(dotted, sizeof dotted, "%s", inet_ntoa(addr));
        LogDebug("lookup ok [%s]\n", dotted);
        // The dotted address passes isip, so this call goes straight to the connect and starts no
        // second lookup.
        if (!tcp_open(chan, dotted, c.lookup_port)) {
            LogDebug("tcp_open after lookup failed");
            char text[] = "open after lookup failed";
            // A failed open may have left no socket at all, so the T_CLOSE must be allowed through
            // without one.
            tcpi::deliver(chan, T_CLOSE, text, 24, true);
        }
        return;
    }
    if (c.sock < 0) {
        LogDebug("chan is INVALID_SOCKET");
        return;
    }
    // A message can wait in the queue while a callback closes the channel's socket and opens
    // another. Its handle then names the old socket and it is dropped.
    if (c.sock != handle) {
        LogDebug("chan is wrong socket");
        return;
    }
    if (error) {
        // Stored first because tcp_error() words the last error: 10061 gives the text "Select
        // failed () Connection Refused" and a line end.
        tcp_set_last_error(error);
        // The socket stays for the owner to close; it reports nothing more.
        c.quiet = true;
        tcpi::rewatch(chan);
        if (c.callback) {
            char text[600];
            int n = std::snprintf(text, sizeof text, "Select failed %s", tcp_error());
            tcpi::deliver(chan, T_CLOSE, text, n);
        }
        return;
    }
    switch (event) {
    case FD_READ_BIT:
        // An SSL channel takes reads, writes and the connect through the same handler, since a TLS
        // step in either direction may have to wait for the socket to be readable or writable.
        if (c.use_ssl)
            tcp_ssl_handle_msg(chan, false);
        else
            tcp_read(chan);
        break;
    case FD_WRITE_BIT:
        if (c.use_ssl)
            tcp_ssl_handle_msg(chan, false);
        else
            tcpi::deliver(chan, T_WRITE, nullptr, 0);
        break;
    case FD_ACCEPT_BIT:
        c.read_len = 0;
        // On a listening channel a T_READ of length 0 means that a connection waits. The owner
        // takes it with tcp_accept or tcp_accept_discard; until then the watch keeps reporting it.
        tcpi::deliver(chan, T_READ, c.read_buffer.data(), 0);
        break;
    case FD_CONNECT_BIT: {
        // tcp_open clears connected, and tcp_accept sets it from the start, so a connect event is
        // acted on once per connection.
        if (c.connected) break;
        c.connected = true;
        if (c.use_ssl) {
            tcp_ssl_handle_msg(chan, false);
            break;
        }
        int size = 0;
        socklen_t len = sizeof size;
        int r = getsockopt(c.sock, SOL_SOCKET, SO_SNDBUF, &size, &len);
        LogInfo("r=%d snd_bfsz=%d", r, size);
        r = getsockopt(c.sock, SOL_SOCKET, SO_RCVBUF, &size, &len);
        LogInfo("r=%d rcv_bfsz=%d", r, size);
        tcpi::deliver(chan, T_CONNECT, nullptr, 1);
        break;
    }
    case FD_CLOSE_BIT:
        if (c.use_ssl) {
            tcp_ssl_handle_msg(chan, true);
            tcpi::deliver(chan, T_CLOSE, nullptr, 0);
            break;
        }
        while (tcp_read(chan)) {
        }
        // If the reads ended in tcp_doclose, the socket is gone and this call delivers nothing, so
        // the owner is not told twice. If they ended because no data was left, the socket is still
        // open and this is the T_CLOSE it gets.
        tcpi::deliver(chan, T_CLOSE, nullptr, 0);
        break;
    default:
        break;
    }
}

// Returns the port in use, or 0 on failure. Port 0 lets the system choose, and getsockname then
// gives the real number. The channel's earlier socket is closed only once the new one listens, so
// a failure leaves it as it was.
int tcp_listen(int chan, int port) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return 0;
    Chan& c = chans[chan];
    LogDebug("tcp_listen.1");
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        wsock_last();
        return 0;
    }
    LogDebug("tcp_listen.2");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        wsock_last();
        close_socket(fd);
        return 0;
    }
    LogDebug("tcp_listen.2.01");
    if (listen(fd, 25) != 0) {
        wsock_last();
        close_socket(fd);
        return 0;
    }
    LogDebug("tcp_listen.2.02");
    socklen_t len = sizeof addr;
    int bound = getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 ? ntohs(addr.sin_port) : port;
    LogDebug("tcp_listen.2.1");
    stop_socket(chan);
    c.sock = fd;
    c.listening = true;
    c.quiet = false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    tcpi::rewatch(chan);
    LogDebug("tcp_listen.2.2");
    return bound;
}

namespace {

int accept_one(int listen_chan) {
    if (!tcpi::valid(listen_chan) || chans[listen_chan].sock < 0) return -1;
    int fd = accept4(chans[listen_chan].sock, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) wsock_last();
    return fd;
}

}  // namespace

int tcp_accept(int listen_chan, TcpCallback callback, void* context, int owner_id, int use_ssl) {
    CL_FN_HERE();
    int fd = accept_one(listen_chan);
    if (fd < 0) return -1;
    int n = tcp_new(callback, context, owner_id, use_ssl);
    LogDebug("tcp_accept=%d (%d)", n, use_ssl);
    // With no free channel the accepted connection is closed at once, since nobody would own its
    // descriptor.
    if (n < 0) {
        close_socket(fd);
        return -1;
    }
    Chan& c = chans[n];
    c.ssl_accept_side = true;
    c.sock = fd;
    c.connected = true;
    // The first event of an accepted channel is normally T_WRITE.
    c.write_armed = true;
    tcpi::rewatch(n);
    return n;
}

// Takes one waiting connection and closes it, which also stops the listening watch from reporting
// it. Returns 0 when none could be taken.
int tcp_accept_discard(int listen_chan) {
    CL_FN_HERE();
    LogError("accept-discard(%d)\n", listen_chan);
    int fd = accept_one(listen_chan);
    if (fd < 0) return 0;
    close_socket(fd);
    return 1;
}

// The address is stored in network byte order, and left untouched when the result is false.
bool tcp_peer_ipv4(int chan, unsigned* addr) {
    if (!tcpi::valid(chan) || chans[chan].sock < 0) return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(chans[chan].sock, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET)
        return false;
    *addr = peer.sin_addr.s_addr;
    return true;
}

void tcp_listen_watch(int chan, bool on) {
    if (!tcpi::valid(chan) || !chans[chan].listening) return;
    // While quiet, new connections wait in the system's backlog, which tcp_listen sets to 25, and
    // are reported once the watch is on again.
    chans[chan].quiet = !on;
    tcpi::rewatch(chan);
}

// Returns the bytes taken, which may be fewer than length, or -1. After a -1 that
// wsock_wouldblock() confirms, a plain channel gets a T_WRITE when it can go on; the caller keeps
// the unsent data and sends it again.
int tcp_write(int chan, const char* data, int length) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return -1;
    Chan& c = chans[chan];
    LogDebug("tcp_write(%d)", chan);
    if (c.sock < 0) {
        tcp_set_last_error(10038);
        return -1;
    }
    if (c.use_ssl) return tcpi::ssl_write(chan, data, length);
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process. With it the call fails with EPIPE, reported as 10054.
    ssize_t n = send(c.sock, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) {
        wsock_last();
        if (wsock_wouldblock()) tcpi::arm_write(chan);
        return -1;
    }
    return static_cast<int>(n);
}

// Ends the connection or the pending lookup and tells the owner with T_CLOSE. With neither present
// the owner hears nothing, so a repeated call is harmless. The slot stays in use until tcp_free.
void tcp_doclose(int chan) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    LogDebug("tcp_doclose(%d,%d)", chan, c.owner_id);
    tcp_cancel_lookup(chan);
    if (c.sock >= 0) {
        stop_socket(chan);
        tcp_free_ssl(chan);
        // Delivered last, when socket and SSL state are gone, because the owner may free or reopen
        // the channel from inside this callback.
        tcpi::deliver(chan, T_CLOSE, nullptr, 0, true);
    } else if (c.is_lookup) {
        c.is_lookup = false;
        tcp_free_ssl(chan);
        tcpi::deliver(chan, T_CLOSE, nullptr, 0, true);
    }
}

void tcp_doclose2(int chan) { tcp_doclose(chan); }
void tcp_verify_failed_so_close(int chan) { tcp_doclose(chan); }

// Gives the slot back without a T_CLOSE. Messages still queued for the old socket find sock at -1
// and are dropped, and a lookup under way is cancelled, so the former owner is not called again.
void tcp_free(int chan) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    tcp_cancel_lookup(chan);
    c.is_lookup = false;
    stop_socket(chan);
    tcp_free_ssl(chan);
    c.hp.clear();
    c.hp.shrink_to_fit();
    c.read_buffer.clear();
    c.read_buffer.shrink_to_fit();
    c.callback = nullptr;
    c.in_use = false;
}

void tcp_cancel_lookup(int chan) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    LogDebug("tcp_cancel_lookup(%d)=%d", chan, static_cast<int>(c.lookup_handle));
    if (c.lookup_handle) {
        // The worker cannot be stopped; its completion is dropped instead.
        tcp.cancelled.insert(c.lookup_handle);
        c.lookup_handle = 0;
    }
}

void tcp_setblock(int chan, int block) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    if (c.sock < 0) return;
    int flags = fcntl(c.sock, F_GETFL);
    // Blocking mode also silences the channel: the loop reports nothing until a call with block 0
    // makes it non-blocking and watches it again.
    c.quiet = block != 0;
    tcpi::rewatch(chan);
    int rc = flags < 0 ? -1 : fcntl(c.sock, F_SETFL, block ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
    if (rc != 0) {
        wsock_last();
        LogError("tcp_setblock failed chan[%d]=%d %s", chan, c.sock, tcp_error());
    }
}

int tcp_doing_callback() { return tcp.in_callback ? 1 : 0; }

// Turns errno into Winsock numbers, which the rest of the code compares and tcp_error() words. A
// value without a case passes through unchanged, so the result can also be a small Linux number.
int tcp_errno_code(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one case covers both.
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054;  // writing to a connection the peer has reset
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    default: return err;
    }
}

void tcp_set_last_error(int code) { tcp.last_error = code; }
int tcp_last_error() { return tcp.last_error; }

// Call it directly after the failing system call, before anything else can change errno.
int wsock_last() {
    tcp.last_error = tcp_errno_code(errno);
    return tcp.last_error;
}

// Judges the stored code and not errno, so wsock_last() must have run for the failure in question;
// otherwise an older error decides.
int wsock_wouldblock() { return tcp.last_error == 10035 || tcp.last_error == 10036 ? 1 : 0; }

// Words the last stored error. The text lies in one shared buffer that the next call overwrites,
// so a caller that needs it longer must copy it.
const char* tcp_error() {
    static const struct {
        int code;
        const char* text;
    } table[] = {
        {10004, "The (blocking) call was canceled via WSACancelBlockingCall."},
        {10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
        {10014, "The buf argument is not in a valid part of the user address space."},
        {10022, "The socket has not been bound with bind."},
        {10035, "The socket is marked as non-blocking and the requested operation would block."},
        {10036, "A blocking Windows Sockets operation is in progress."},
        {10038, "The descriptor is not a socket."},
        {10039, "DestAddrReq"},
        {10040, "The socket is of type SOCK_DGRAM, and the datagram is larger than the maximum supported by "
                "the Windows Sockets implementation."},
        {10045, "MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
        {10048, "Address in use"},
        {10049, "Address not avail"},
        {10050, "The Windows Sockets implementation has detected that the network subsystem has failed."},
        {10051, "Network Unreachable"},
        {10052, "The connection must be reset because the Windows Sockets implementation dropped it."},
        {10053, "The virtual circuit was aborted due to timeout or other failure."},
        {10054, "The virtual circuit was reset by the remote side."},
        {10055, "The Windows Sockets implementation reports a buffer deadlock."},
        {10057, "The socket is not connected."},
        {10058, "The socket has been shutdown; it is not possible to sendln on a socket after shutdown has "
                "been invoked with how set to 1 or 2."},
        {10059, "Too many refs."},
        {10060, "Timedout"},
        {10061, "Connection Refused"},
        {10063, "Name too long"},
        {10064, "Host down"},
        {10065, "Host Unreachable"},
        {10066, "Not Empty"},
        {10093, "A successful WSAStartup must occur before using this API."},
    };
    for (const auto& row : table)
        if (row.code == tcp.last_error) {
            std::snprintf(tcp.error_text, sizeof tcp.error_text, "() %s\n", row.text);
            return tcp.error_text;
        }
    // Reached for codes without a row: 10009, for one, is printed as its number.
    std::snprintf(tcp.error_text, sizeof tcp.error_text, "() Socket Unkown error code %d \n", tcp.last_error);
    return tcp.error_text;
}

int tcp_socket_of(int chan) { return tcpi::valid(chan) ? chans[chan].sock : -1; }

}  // namespace cl
