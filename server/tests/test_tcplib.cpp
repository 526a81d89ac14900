// Sockets and the wait loop: relocation of descriptors, listening and
// connecting, closing, address texts, and single turns of tcp_waitchans
// over hand-made channels on socket pairs.
#include "chan.h"
#include "chan_accept.h"
#include "net_fixture.h"
#include "tcplib.h"
#include "timer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <initializer_list>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <vector>

namespace {

// In a forked child: every later call of these system calls fails with err
// (a seccomp filter), the rest go through. False when it could not be set.
bool refuse_calls(std::initializer_list<int> calls, int err) {
    const unsigned n = static_cast<unsigned>(calls.size());
    std::vector<sock_filter> f{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    unsigned i = 0;
    for (int nr : calls) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), static_cast<unsigned char>(n - i), 0));
        i++;
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(err)));
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

int count_fds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

int listen_any(int* port) {
    *port = 0;
    return tcp_listen(port, "");
}

TEST(TcpSockets, ListenersTakeTheLowestFreeNumberFrom256) {
    int p1, p2, p3;
    int a = listen_any(&p1);
    int b = listen_any(&p2);
    ASSERT_GE(a, 256);
    EXPECT_GT(b, a);
    EXPECT_GT(p1, 0) << "the port the system chose";
    EXPECT_NE(p1, p2);
    EXPECT_EQ(tcp_get_port(a), p1);
    socket_close(a);
    int c = listen_any(&p3);
    EXPECT_EQ(c, a) << "a closed number is handed out again";
    socket_close(b);
    socket_close(c);
}

TEST(TcpSockets, RelocationStopsAtTheDescriptorLimit) {
    for (rlim_t limit : {1024, 1400}) {
        nettest::FdLimit lim(limit);
        if (!lim.ok()) GTEST_SKIP() << "hard descriptor limit too low";
        EXPECT_EQ(tcp_fd_limit(), static_cast<int>(limit));
        std::vector<int> got;
        for (;;) {
            int s = socket_low(socket(AF_INET, SOCK_STREAM, 0));
            if (s < 0) break;
            got.push_back(s);
        }
        ASSERT_FALSE(got.empty());
        EXPECT_GE(*std::min_element(got.begin(), got.end()), 256);
        EXPECT_EQ(*std::max_element(got.begin(), got.end()), static_cast<int>(limit) - 1)
            << "every number up to the limit is used, none beyond";
        for (int s : got) socket_close(s);
    }
}

TEST(TcpSockets, DatagramSocketOnRequest) {
    int port = -1;
    int s = tcp_listen(&port, "");
    ASSERT_GE(s, 0);
    int type = 0;
    socklen_t n = sizeof type;
    getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &n);
    EXPECT_EQ(type, SOCK_DGRAM);
    EXPECT_GT(port, 0);
    socket_close(s);
}

TEST(TcpSockets, FailedListenLeavesNoDescriptorOpen) {
    // Bind failure: the port is taken by a listener of our own.
    int port;
    int holder = listen_any(&port);
    ASSERT_GE(holder, 0);
    int fds = count_fds();
    for (int i = 0; i < 5; i++) {
        int p = port;
        EXPECT_EQ(tcp_listen(&p, ""), -1);
    }
    EXPECT_EQ(count_fds(), fds);
    socket_close(holder);

    // Listen failure, forced in a child where listen() always fails.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!refuse_calls({__NR_listen}, EADDRINUSE)) _exit(3);
        int before = count_fds();
        for (int i = 0; i < 5; i++) {
            int p = 0;
            if (tcp_listen(&p, "") != -1) _exit(2);
        }
        _exit(count_fds() == before ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: descriptors left open, 2: listen did not fail, 3: no filter";
}

TEST(TcpSockets, WritesToAGonePeerFailInsteadOfStoppingTheProcess) {
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            int sv[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
            close(sv[1]);
            int r1 = tcp_write(sv[0], "x", 1);
            int r2 = tcp_write(sv[0], "y", 1);
            tcp_startup();
            struct sigaction sa {};
            sigaction(SIGPIPE, nullptr, &sa);
            _exit(r1 == -1 && r2 == -1 && sa.sa_handler == SIG_IGN ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TcpSockets, DottedAddressText) {
    struct {
        const char* text;
        int ok;
    } cases[] = {{"10.0.0.1", 1},  {"[10.0.0.1]", 1}, {"10.0.0", 0},     {"10..0.1", 0}, {".10.0.0.1", 0},
                 {"10.0.0.1.", 0}, {"a.b.c.d", 0},    {"10.0.0.1:80", 0}, {"", 0},       {"1.2.3.4.5", 0}};
    for (const auto& c : cases) EXPECT_EQ(isip(c.text), c.ok) << c.text;
}

TEST(TcpSockets, OutgoingConnectTakesThePortFromTheText) {
    int port;
    int l = listen_any(&port);
    ASSERT_GE(l, 0);
    EXPECT_EQ(tcp_openx("", port, ""), -1);
    int s = tcp_openx(("127.0.0.1:" + std::to_string(port)).c_str(), 80, "");
    ASSERT_GE(s, 0);
    ASSERT_TRUE(tcp_waitfor(l, 2000));
    int a = tcp_accept(l);
    ASSERT_GE(a, 256);
    EXPECT_EQ(fcntl(a, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(fcntl(a, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(tcp_accept(l), -1) << "none pending";
    // Our own address reads as 127.0.0.1 unless the true address is asked for.
    int s2 = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    sockaddr_in from = to;
    from.sin_port = 0;
    ASSERT_EQ(bind(s2, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(connect(s2, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(tcp_waitfor(l, 2000));
    int a2 = tcp_accept(l);
    char bf[22];
    EXPECT_STREQ(tcp_remoteip(a2), "127.0.0.1");
    EXPECT_STREQ(tcp_remoteip2(a2, bf, 0), "127.0.0.2");
    EXPECT_STREQ(tcp_remoteip(a2), "127.0.0.1") << "asked again";
    EXPECT_STREQ(tcp_myip(a2), "127.0.0.2");
    EXPECT_STREQ(tcp_remoteip(-1), "unknown");
    for (int fd : {s, a, s2, a2, l}) socket_close(fd);
}

// A caller's address reads as inet_ntop writes it, whatever the number of
// digits in each part.
TEST(TcpSockets, CallerAddressTextAsTheLibraryWritesIt) {
    int port;
    int l = listen_any(&port);
    ASSERT_GE(l, 0);
    for (const char* from_text : {"127.0.0.2", "127.9.10.99", "127.100.255.1", "127.250.7.200", "127.1.0.10"}) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, from_text, &from.sin_addr);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << from_text;
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << from_text;
        ASSERT_TRUE(tcp_waitfor(l, 2000));
        int a = tcp_accept(l);
        ASSERT_GE(a, 0);
        char bf[22];
        char expect[INET_ADDRSTRLEN];
        ASSERT_TRUE(inet_ntop(AF_INET, &from.sin_addr, expect, sizeof expect));
        EXPECT_STREQ(tcp_remoteip2(a, bf, 0), expect);
        EXPECT_STREQ(tcp_remote_ip(a, bf), expect) << "not our own address";
        // Asked again, as every page of a connection asks; the descriptor's
        // number comes back with the next caller, who must not read as this one.
        EXPECT_STREQ(tcp_remote_ip(a, bf), expect) << "asked again";
        EXPECT_STREQ(tcp_remoteip2(a, bf, 0), expect) << "asked again";
        EXPECT_STREQ(tcp_myip(a), "127.0.0.1");
        socket_close(a);
        socket_close(s);
    }
    socket_close(l);
}

// A connection taken by a listener bound to one address knows both of its
// addresses without asking the system: here the system refuses to say.
TEST(TcpSockets, AcceptedConnectionOfABoundListenerKnowsItsAddressesUnasked) {
    int port = 0;
    int l = tcp_listen(&port, "127.0.0.1");
    ASSERT_GE(l, 0);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(tcp_waitfor(l, 2000));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!refuse_calls({__NR_getsockname, __NR_getpeername}, EPERM)) _exit(3);
        int a = tcp_accept(l);
        if (a < 0) _exit(4);
        char bf[22];
        if (strcmp(tcp_remoteip2(a, bf, 0), "127.0.0.2") != 0) _exit(5);
        if (strcmp(tcp_remoteip(a), "127.0.0.2") != 0) _exit(6);
        if (strcmp(tcp_myip(a), "127.0.0.1") != 0) _exit(7);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no filter, 4: no connection, 5-7: an address asked for or wrong";
    socket_close(s);
    socket_close(l);
}

// Connections that queued up while the loop was busy are all taken in the
// one turn that finds the listener ready, each ready to use.
TEST(TcpSockets, OneWakeUpTakesEveryPendingConnection) {
    int port;
    int l = listen_any(&port);
    ASSERT_GE(l, 0);
    constexpr int N = 120;
    std::vector<int> clients;
    for (int i = 0; i < N; i++) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        clients.push_back(s);
    }
    ASSERT_TRUE(tcp_waitfor(l, 2000));
    chan listener{};
    listener.socket = l;
    listener.port = port;
    static std::vector<int> taken;
    taken.clear();
    chan_accept_each(&listener, "too many", [](int, int s) { taken.push_back(s); });
    EXPECT_EQ(static_cast<int>(taken.size()), N);
    for (int a : taken) {
        EXPECT_EQ(fcntl(a, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(fcntl(a, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
        socket_close(a);
    }
    EXPECT_EQ(tcp_accept(l), -1) << "none left";
    for (int s : clients) close(s);
    socket_close(l);
}

TEST(TcpSockets, TryCloseWaitsForThePeer) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    write(sv[1], "left over", 9);
    EXPECT_EQ(socket_shutdown(sv[0]), 0) << "the peer is still there";
    char bf[10];
    EXPECT_EQ(read(sv[1], bf, sizeof bf), 0) << "our writing side is shut";
    close(sv[1]);
    EXPECT_EQ(socket_try_close(sv[0]), 1);
    EXPECT_EQ(fcntl(sv[0], F_GETFD), -1) << "closed";
}

TEST(TcpSockets, ShutdownOfAPeerThatHasFinishedClosesAtOnce) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    write(sv[1], "answer", 6);
    close(sv[1]);
    EXPECT_EQ(socket_shutdown(sv[0]), 1) << "nothing to wait for";
    EXPECT_EQ(fcntl(sv[0], F_GETFD), -1) << "closed";
}

TEST(TcpSockets, OutgoingSocketIsBornNonBlockingClosedOnExecAndWithoutLingering) {
    int port;
    int l = listen_any(&port);
    ASSERT_GE(l, 0);
    int s = tcp_openx("127.0.0.1", port, "");
    ASSERT_GE(s, 0);
    EXPECT_EQ(fcntl(s, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    linger lg{1, 1};
    socklen_t n = sizeof lg;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, &lg, &n), 0);
    EXPECT_EQ(lg.l_onoff, 0);
    // Lingering switched on is switched off again before an orderly close.
    ASSERT_TRUE(tcp_waitfor(l, 2000));
    int a = tcp_accept(l);
    ASSERT_GE(a, 0);
    tcp_setlinger(s);
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, &lg, &n), 0);
    EXPECT_EQ(lg.l_onoff, 1);
    int d = dup(s); // keeps the socket readable after the close below
    socket_close(a);
    char bf[10];
    for (int i = 0; i < 100 && read(s, bf, sizeof bf) != 0; i++) tcp_waitfor(s, 20);
    EXPECT_EQ(socket_try_close(s), 1);
    ASSERT_EQ(getsockopt(d, SOL_SOCKET, SO_LINGER, &lg, &n), 0);
    EXPECT_EQ(lg.l_onoff, 0);
    close(d);
    socket_close(l);
}

// ---- Turns of the loop ----

int reads = 0, writes = 0;
chan* on_read(chan* c) {
    reads++;
    char bf[100];
    tcp_read(c->socket, bf, sizeof bf - 1);
    return c;
}
chan* on_write(chan* c) {
    writes++;
    c->sending = 0;
    return c;
}

class TcpLoop : public testing::Test {
protected:
    std::vector<chan*> made;
    std::vector<int> peers;
    void SetUp() override {
        reads = writes = 0;
        nettest::fake_now = 1000;
        time_set_system_clock_hook(nettest::fake_clock);
    }
    void TearDown() override {
        for (chan* c : made) {
            if (c->socket != CHAN_NO_SOCKET) socket_hard_close(c->socket);
            c->socket = CHAN_NO_SOCKET;
            chan_free(c);
        }
        for (int fd : peers) close(fd);
        // The wait set goes too: kept, its registrations named this test's descriptor numbers.
        tcp_cleanup();
        time_set_system_clock_hook(nullptr);
    }
    // A channel (not in the server's list) on one end of a socket pair.
    chan* paired(chan* next = nullptr) {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        peers.push_back(sv[1]);
        chan* c = chan_new(2);
        c->socket = static_cast<uint16_t>(sv[0]);
        c->read_cb = on_read;
        c->write_cb = on_write;
        c->next = next;
        made.push_back(c);
        return c;
    }
};

TEST_F(TcpLoop, NoSocketsSleepsWholeSecondsOnly) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(tcp_waitchans(nullptr, 100), 0);
    auto quick = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(quick, std::chrono::milliseconds(50));
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(tcp_waitchans(nullptr, 1000), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(990));
}

TEST_F(TcpLoop, ReadyChannelsGetTheirCallbacksAndTimeStamps) {
    chan* quiet = paired();
    chan* talker = paired(quiet);
    nettest::fake_now = 2000;
    EXPECT_EQ(tcp_waitchans(talker, 0), 0) << "nothing ready";
    write(peers[1], "hi", 2);
    EXPECT_EQ(tcp_waitchans(talker, 1000), 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(talker->last_read, 2000);
    EXPECT_EQ(quiet->last_read, 1000);
    talker->sending = 1;
    EXPECT_EQ(tcp_waitchans(talker, 1000), 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(talker->last_write, 2000);
}

TEST_F(TcpLoop, WriteWishWaitsForRoomOnlyAfterAWriteFellShort) {
    chan* c = paired();
    std::string big(65536, 'x');
    while (tcp_write(c->socket, big.data(), static_cast<int>(big.size())) == static_cast<int>(big.size())) {
    }
    while (tcp_write(c->socket, big.data(), static_cast<int>(big.size())) > 0) {
    }
    c->sending = 1;
    EXPECT_EQ(tcp_waitchans(c, 0), 0) << "a full socket is not writable";
    EXPECT_EQ(writes, 0);
    char bf[65536];
    while (read(peers.back(), bf, sizeof bf) > 0) {
    }
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(writes, 1) << "room again once the peer read";

    // After a write that took everything, the next wish is answered at once.
    EXPECT_EQ(tcp_write(c->socket, "hi", 2), 2);
    c->sending = 1;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(writes, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // Readiness that came with the turn is still reported beside it.
    write(peers.back(), "x", 1);
    c->sending = 1;
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(writes, 3);
}

TEST_F(TcpLoop, ShuttingDownChannelIsNotWaitedOnForWriting) {
    chan* c = paired();
    c->sending = 1;
    c->shutting_down = 1;
    EXPECT_EQ(tcp_waitchans(c, 0), 0);
    EXPECT_EQ(writes, 0);
}

// A reply made by a read callback goes out in the same turn when the socket's
// last write took everything; otherwise (never written, a short write, a
// channel shutting down) it waits for the socket to be found writable.
TEST_F(TcpLoop, AReplyMadeByAReadGoesOutInTheSameTurnOnlyWhenTheSocketHasRoom) {
    static int order[8];
    static int steps;
    steps = 0;
    auto replying = [](chan* x) {
        on_read(x);
        order[steps++] = 'r';
        x->sending = 1;
        return x;
    };
    auto writing = [](chan* x) {
        on_write(x);
        order[steps++] = 'w';
        return x;
    };
    chan* c = paired();
    c->read_cb = replying;
    c->write_cb = writing;

    write(peers.back(), "a", 1);
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(std::string(order, order + steps), "r") << "never written: the kernel is asked first";
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(writes, 1);

    EXPECT_EQ(tcp_write(c->socket, "ok", 2), 2);
    steps = 0;
    write(peers.back(), "b", 1);
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(std::string(order, order + steps), "rw") << "room after a full write: same turn";
    EXPECT_EQ(c->sending, 0);

    // Shutting down in the read: no write, in this turn or later.
    steps = 0;
    c->read_cb = [](chan* x) {
        on_read(x);
        order[steps++] = 'r';
        x->sending = 1;
        x->shutting_down = 1;
        return x;
    };
    write(peers.back(), "c", 1);
    EXPECT_EQ(tcp_waitchans(c, 1000), 1);
    EXPECT_EQ(std::string(order, order + steps), "r");

    // After a short write the reply waits until the peer reads.
    chan* d = paired();
    d->read_cb = replying;
    d->write_cb = writing;
    std::string big(65536, 'x');
    while (tcp_write(d->socket, big.data(), static_cast<int>(big.size())) > 0) {
    }
    steps = 0;
    write(peers.back(), "d", 1);
    EXPECT_EQ(tcp_waitchans(d, 1000), 1);
    EXPECT_EQ(std::string(order, order + steps), "r") << "a full socket is not written to";
    EXPECT_EQ(d->sending, 1);
}

TEST_F(TcpLoop, ReadOnAShutChannelClosesItAndRunsOwedCallbacksOnly) {
    for (int owe : {0, 1}) {
        chan* c = paired();
        c->shutting_down = 1;
        c->write_shut = 1;
        c->owe_callbacks = owe;
        static int closed;
        closed = 0;
        c->close_cb = [](chan* x) {
            closed++;
            return x;
        };
        close(peers.back());
        peers.pop_back();
        EXPECT_EQ(tcp_waitchans(c, 1000), 1);
        EXPECT_EQ(c->socket, CHAN_NO_SOCKET);
        EXPECT_EQ(c->to_free, 1);
        EXPECT_EQ(closed, owe);
        EXPECT_EQ(reads, 0) << "no read callback while shutting down";
    }
}

TEST_F(TcpLoop, FailedConnectMarksTheChannel) {
    int dead = ktest::free_port();
    int s = tcp_openx("127.0.0.1", dead, "");
    if (s < 0) GTEST_SKIP() << "refused at once on this system";
    chan* c = chan_new(2);
    made.push_back(c);
    c->socket = static_cast<uint16_t>(s);
    c->connecting = 1;
    c->sending = 1;
    c->write_cb = on_write;
    for (int i = 0; i < 50 && c->socket != CHAN_NO_SOCKET; i++) tcp_waitchans(c, 100);
    EXPECT_EQ(c->socket, CHAN_NO_SOCKET);
    EXPECT_EQ(c->connect_failed, 1);
    EXPECT_EQ(c->to_free, 1);
    EXPECT_EQ(writes, 0) << "a failed connect is not a write event";
}

int request_writes = 0;
chan* write_request(chan* c) {
    request_writes++;
    if (tcp_write(c->socket, "request", 7) == 7) c->sending = 0;
    return c;
}

// A plain connect on loopback is done when it returns: the request goes out
// in the first turn. One still under way (the listener's queue is full, so
// its handshake waits) leaves the request queued until the kernel says the
// socket is writable.
TEST_F(TcpLoop, ARequestOnAFreshConnectIsTriedAtOnceAndWaitsWhileTheConnectDoes) {
    int port;
    int l = listen_any(&port);
    ASSERT_GE(l, 0);
    ASSERT_EQ(listen(l, 0), 0);
    request_writes = 0;
    auto open = [&](int s) {
        chan* c = chan_new(2);
        made.push_back(c);
        c->socket = static_cast<uint16_t>(s);
        c->connecting = 1;
        c->sending = 1;
        c->write_cb = write_request;
        tcp_room_fresh(s);
        return c;
    };
    int s1 = tcp_openx("127.0.0.1", port, "");
    ASSERT_GE(s1, 0);
    chan* first = open(s1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(tcp_waitchans(first, 1000), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(request_writes, 1);
    EXPECT_EQ(first->sending, 0) << "written whole";
    // The queue of one is taken by the first: the next handshake is not answered.
    int s2 = tcp_openx("127.0.0.1", port, "");
    ASSERT_GE(s2, 0);
    chan* second = open(s2);
    tcp_waitchans(second, 0);
    tcp_waitchans(second, 0);
    if (second->sending == 0) GTEST_SKIP() << "this system completed the second connect at once";
    int tried = request_writes;
    EXPECT_EQ(tcp_waitchans(second, 50), 0) << "not writable while connecting";
    EXPECT_EQ(request_writes, tried);
    int a = tcp_accept(l); // the queue frees; the handshake completes at its retry
    ASSERT_GE(a, 0);
    for (int i = 0; i < 40 && second->sending; i++) tcp_waitchans(second, 250);
    EXPECT_EQ(second->sending, 0) << "written once connected";
    int b = -1;
    for (int i = 0; i < 40 && b < 0; i++)
        if (tcp_waitfor(l, 250)) b = tcp_accept(l);
    ASSERT_GE(b, 0);
    char bf[10] = {};
    for (int i = 0; i < 40 && tcp_read(b, bf, sizeof bf - 1) <= 0; i++) tcp_waitfor(b, 250);
    EXPECT_STREQ(bf, "request");
    for (int fd : {a, b, l}) socket_close(fd);
}

TEST_F(TcpLoop, SslConnectThatCannotStartSendsNothing) {
    int port;
    int l = listen_any(&port);
    int s = tcp_openx("127.0.0.1", port, "");
    ASSERT_GE(s, 0);
    chan* c = chan_new(2);
    made.push_back(c);
    c->socket = static_cast<uint16_t>(s);
    c->connecting = 1;
    c->use_ssl = 1;
    c->sending = 1;
    c->write_cb = on_write;
    for (int i = 0; i < 50 && c->socket != CHAN_NO_SOCKET; i++) tcp_waitchans(c, 100);
    EXPECT_EQ(c->socket, CHAN_NO_SOCKET);
    EXPECT_EQ(c->connect_failed, 1);
    EXPECT_EQ(writes, 0);
    socket_close(l);
}

// A connection from from_text to the listener l, accepted and moved to the
// number at; the client's end is *client.
int accepted_at(int l, int port, const char* from_text, int at, int* client) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, from_text, &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << from_text;
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << from_text;
    EXPECT_TRUE(tcp_waitfor(l, 2000));
    int a = tcp_accept(l);
    EXPECT_GE(a, 0);
    EXPECT_EQ(dup2(a, at), at);
    socket_close(a);
    *client = s;
    return at;
}

// The library keeps its entries of each descriptor in room that grows with
// the numbers in use. A channel on a number far beyond the first room is
// served by the wait of changed channels beside one on a low number, which
// keeps what it registered before the growth; closed, the high number comes
// back with the next connection without anything of the last one.
TEST_F(TcpLoop, AChannelFarBeyondTheFirstRoomIsServedAndItsNumberComesBackClean) {
    const int high = 16000;
    nettest::FdLimit lim(high + 1);
    if (!lim.ok()) GTEST_SKIP() << "hard descriptor limit below " << high + 1;
    ASSERT_EQ(fcntl(high, F_GETFD), -1) << "number " << high << " taken already";
    chan* low = paired();
    ASSERT_LT(low->socket, 1024);
    tcp_chan_changed(low);
    EXPECT_EQ(tcp_waitchans_changed(low, 0), 0) << "the low channel registered before any growth";

    chan* far = paired(low);
    ASSERT_EQ(dup2(far->socket, high), high);
    close(far->socket);
    far->socket = high;
    tcp_chan_changed(far);
    ASSERT_EQ(write(peers[0], "a", 1), 1);
    ASSERT_EQ(write(peers[1], "b", 1), 1);
    EXPECT_EQ(tcp_waitchans_changed(far, 1000), 1);
    EXPECT_EQ(reads, 2) << "both channels, the low one by what it registered before";
    socket_hard_close(high);
    EXPECT_EQ(tcp_chans_closed(), 1) << "the far channel lost its socket";
    far->socket = CHAN_NO_SOCKET;
    ASSERT_EQ(write(peers[0], "c", 1), 1);
    EXPECT_EQ(tcp_waitchans_changed(far, 1000), 1);
    EXPECT_EQ(reads, 3) << "the low channel alone";

    int port;
    int l = listen_any(&port);
    ASSERT_GE(l, 0);
    char bf[22];
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        int client;
        int a = accepted_at(l, port, from, high, &client);
        EXPECT_STREQ(tcp_remoteip2(a, bf, 0), from);
        EXPECT_STREQ(tcp_remoteip2(a, bf, 0), from) << "asked again";
        socket_close(a);
        close(client);
    }
    socket_close(l);
}

} // namespace
