// Connections at scale against a real kestrumsvr on loopback: thousands of
// idle connections held and answered, the busy page at the channel cap,
// one-shot requests faster than the once-a-second sweep, heads that never
// complete, and waves of connections that must leave no channel behind.
#include <gtest/gtest.h>

#include "testsupport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

const char* const REQUEST = "GET /tpl/blank.htm HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n\r\n";
const char* const ONE_SHOT = "GET /tpl/blank.htm HTTP/1.0\r\n\r\n";

// The soft descriptor limit raised for the test's own clients: false when
// the hard limit does not allow need.
bool raise_fd_limit(rlim_t need) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
    if (r.rlim_cur >= need) return true;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < need) return false;
    r.rlim_cur = need;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// A blocking connect, then non-blocking; -1 when refused.
int connect_to(int port) {
    int fd = ktest::connect_local(port);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

bool send_all(int fd, const std::string& text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What each connection has received, and whether the server closed it.
struct conns {
    std::vector<int> fds;
    std::vector<std::string> got;
    std::vector<char> closed;

    ~conns() { close_all(); }
    void add(int fd) {
        fds.push_back(fd);
        got.emplace_back();
        closed.push_back(0);
    }
    // n more connections, opened one after another; false when one is refused.
    bool open(int port, int n) {
        for (int i = 0; i < n; i++) {
            int fd = connect_to(port);
            if (fd < 0) return false;
            add(fd);
        }
        return true;
    }
    void close_all() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
        fds.clear();
        got.clear();
        closed.clear();
    }
    // Reads whatever has come, until done holds or the limit passes.
    template <class Done>
    bool pump(Done done, std::chrono::milliseconds limit) {
        auto end = clock_type::now() + limit;
        std::vector<pollfd> p(fds.size());
        char bf[4096];
        while (!done()) {
            if (clock_type::now() > end) return false;
            for (size_t i = 0; i < fds.size(); i++) p[i] = {closed[i] ? -1 : fds[i], POLLIN, 0};
            if (poll(p.data(), p.size(), 50) < 0) return false;
            for (size_t i = 0; i < fds.size(); i++) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                for (;;) {
                    ssize_t n = recv(fds[i], bf, sizeof bf, 0);
                    if (n > 0) {
                        got[i].append(bf, static_cast<size_t>(n));
                        continue;
                    }
                    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed[i] = 1;
                    break;
                }
            }
        }
        return true;
    }
    size_t answered() const {
        size_t n = 0;
        for (const std::string& g : got) n += g.rfind("HTTP/1.1 200", 0) == 0 ? 1 : 0;
        return n;
    }
    size_t count_closed() const {
        size_t n = 0;
        for (char c : closed) n += c ? 1 : 0;
        return n;
    }
};

class ChanScale : public testing::Test {
protected:
    ktest::ServerRun server;

    void start(const std::string& extra = "") { ASSERT_TRUE(server.start(extra)) << server.proc.out(); }
    std::string log(const std::string& name) const { return ktest::read_file(server.dir.file("log/" + name)); }
    // A request answered on a fresh connection while the others are held.
    bool still_serves() {
        conns one;
        if (!one.open(server.port, 1)) return false;
        send_all(one.fds[0], REQUEST);
        return one.pump([&] { return one.answered() == 1; }, 10s);
    }
};

TEST_F(ChanScale, ThousandsOfIdleConnectionsAreHeldAndEachIsAnswered) {
    const int n = 3000;
    if (!raise_fd_limit(n + 200)) GTEST_SKIP() << "hard descriptor limit below " << n + 200;
    start("max_chans 20000\n");
    conns held;
    ASSERT_TRUE(held.open(server.port, n));
    // Nothing said to any of them while they are idle.
    held.pump([] { return false; }, 300ms);
    EXPECT_EQ(held.count_closed(), 0u);
    for (int fd : held.fds) ASSERT_TRUE(send_all(fd, REQUEST));
    EXPECT_TRUE(held.pump([&] { return held.answered() == static_cast<size_t>(n); }, 40s))
        << held.answered() << " of " << n << " answered";
    EXPECT_EQ(held.count_closed(), 0u) << "keep-alive connections stay open";
}

// The cap counts the listeners: the two web ports and, the Jabber gateway
// being on by default, its server-to-server port. Each held one is in the
// middle of a request from its start (its body still to come), so none is
// idle to be closed for the new one.
TEST_F(ChanScale, DefaultCapGivesTheBusyPageBeyondItAndKeepsTheOthers) {
    const int cap = 800 - 3;
    if (!raise_fd_limit(cap + 300)) GTEST_SKIP() << "hard descriptor limit too low";
    start();
    // The Jabber listener comes at the first idle pass, after the start is
    // reported; its record counts whether or not its port was free.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            return log("info.log").find("for jabber server connections") != std::string::npos ||
                   log("error.log").find("Could not listen on jabber port") != std::string::npos;
        },
        10s));
    const std::string head = "GET /tpl/blank.htm HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n"
                             "Content-Length: 1\r\n\r\n";
    conns held;
    for (int i = 0; i < cap; i++) {
        ASSERT_TRUE(held.open(server.port, 1));
        ASSERT_TRUE(send_all(held.fds.back(), head));
    }
    held.pump([] { return false; }, 300ms);
    conns over;
    ASSERT_TRUE(over.open(server.port, 1));
    ASSERT_TRUE(over.pump([&] { return over.count_closed() == 1; }, 20s));
    EXPECT_NE(over.got[0].find("Server busy"), std::string::npos) << "toomany.htm: " << over.got[0].substr(0, 300);
    held.pump([] { return false; }, 200ms);
    EXPECT_EQ(held.count_closed(), 0u) << "the held ones are not touched";
    send_all(held.fds.front(), "x");
    send_all(held.fds.back(), "x");
    EXPECT_TRUE(held.pump([&] { return held.answered() == 2; }, 10s));
}

// Closed records wait for the once-a-second sweep; they hold no socket and
// must not keep new connections out.
TEST_F(ChanScale, OneShotRequestsFasterThanTheSweepAreAllAnswered) {
    start();
    const int n = 3000;
    int answered = 0, busy = 0;
    for (int i = 0; i < n; i++) {
        conns one;
        ASSERT_TRUE(one.open(server.port, 1)) << i;
        ASSERT_TRUE(send_all(one.fds[0], ONE_SHOT));
        ASSERT_TRUE(one.pump([&] { return one.count_closed() == 1; }, 10s)) << i;
        if (one.got[0].find(" 200 ") != std::string::npos) answered++;
        else busy++;
    }
    EXPECT_EQ(answered, n);
    EXPECT_EQ(busy, 0);
}

// The first head must be complete within socket_head_expire, however its bytes trickle in.
TEST_F(ChanScale, HeadsThatNeverCompleteAreClosedAfterSocketHeadExpire) {
    const int slow = 200;
    if (!raise_fd_limit(slow + 300)) GTEST_SKIP() << "hard descriptor limit too low";
    start("socket_head_expire 5 seconds\n");
    conns trickle;
    ASSERT_TRUE(trickle.open(server.port, slow));
    conns hello;
    ASSERT_TRUE(hello.open(server.port, 1));
    int h = hello.fds[0];
    // The start of a TLS ClientHello: a record that is never a request head.
    const unsigned char client_hello[] = {0x16, 0x03, 0x01, 0x00, 0xf4, 0x01, 0x00, 0x00, 0xf0, 0x03, 0x03,
                                          0x5a, 0x11, 0x7e, 0x00, 0x42, 0x9c, 0x13, 0x01, 0x13, 0x02, 0x00};
    ASSERT_TRUE(send_all(h, std::string(reinterpret_cast<const char*>(client_hello), sizeof client_hello)));

    const std::string head = "GET /tpl/blank.htm HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
    auto start_at = clock_type::now();
    size_t at = 0;
    bool served_meanwhile = false;
    while (trickle.count_closed() < static_cast<size_t>(slow) && clock_type::now() - start_at < 30s) {
        for (size_t i = 0; i < trickle.fds.size(); i++)
            if (!trickle.closed[i]) send(trickle.fds[i], at < head.size() ? &head[at] : "x", 1, MSG_NOSIGNAL);
        at++;
        trickle.pump([] { return false; }, 1s);
        if (clock_type::now() - start_at > 2s && !served_meanwhile) served_meanwhile = still_serves();
    }
    EXPECT_EQ(trickle.count_closed(), static_cast<size_t>(slow)) << "closed while still sending";
    EXPECT_GE(at, 4u) << "not before socket_head_expire";
    EXPECT_TRUE(served_meanwhile) << "others are answered meanwhile";
    EXPECT_EQ(trickle.answered(), 0u);
    EXPECT_TRUE(hello.pump([&] { return hello.count_closed() == 1; }, 10s)) << "TLS hello on the plain port";
    // Lines reach the file a block at a time, a quiet server's within a second.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return log("tcp_info.log").find("it has sent no complete request head") != std::string::npos; }, 5s));
}

// Every record goes again, whichever way its connection ended; the leak
// check of the tracked allocator says so at the stop.
TEST_F(ChanScale, WavesOfConnectionsLeaveNoChannelBehind) {
    const int wave = 500, waves = 10;
    if (!raise_fd_limit(wave + 300)) GTEST_SKIP() << "hard descriptor limit too low";
    start("max_chans 2000\n");
    for (int w = 0; w < waves; w++) {
        conns c;
        ASSERT_TRUE(c.open(server.port, wave));
        // Half ask, a quarter of those leave before the answer, the rest just go.
        size_t asked = 0;
        for (size_t i = 0; i < c.fds.size(); i += 2) {
            send_all(c.fds[i], REQUEST);
            if (i % 8 == 0) {
                close(c.fds[i]);
                c.fds[i] = -1;
                c.closed[i] = 1;
            } else {
                asked++;
            }
        }
        EXPECT_TRUE(c.pump([&] { return c.answered() == asked; }, 20s)) << "wave " << w << ": " << c.answered();
    }
    EXPECT_TRUE(still_serves());
    server.stop();
    EXPECT_EQ(server.proc.status(), 0) << server.proc.out();
    EXPECT_NE(server.proc.out().find("All memory correctly freed"), std::string::npos) << server.proc.out();
}

// The start line names the address only when its port listens; a busy port
// is retried, and the console says so and when it opens.
TEST_F(ChanScale, ABusyPortIsNotClaimedAndTheConsoleSaysWhenItOpens) {
    int busy = ktest::free_port();
    int hold = ktest::hold_port(busy);
    ASSERT_GE(hold, 0);
    // The server's own start, on the busy port.
    ktest::TempDir dir;
    ktest::Process proc;
    ktest::copy_templates(dir.path());
    ASSERT_TRUE(ktest::write_file(dir.file("kestrumsvr.ini"), "path " + dir.path() + "\ndomain localhost\nport " +
                                                                  std::to_string(busy) + "\nssl_port " +
                                                                  std::to_string(ktest::free_port()) +
                                                                  "\nextra_ports\nextra_ssl_ports\n"));
    ktest::write_file(dir.file("user_fields.dat"), "");
    ASSERT_TRUE(proc.start({ktest::bin_path("kestrumsvr"), "-ini", dir.file("kestrumsvr.ini"), "-nodetach"}));
    auto out = [&] { return proc.out(); };
    ASSERT_TRUE(ktest::wait_until([&] { return out().find("Initialisation Complete") != std::string::npos; }, 20s))
        << out();
    const std::string p = std::to_string(busy);
    EXPECT_NE(out().find("Not yet listening on port " + p + ", trying again every second"), std::string::npos) << out();
    EXPECT_NE(out().find("Can not listen on port " + p + " (Address already in use), trying again every second"),
              std::string::npos)
        << out();
    EXPECT_EQ(out().find("Server running at"), std::string::npos) << out();
    close(hold);
    EXPECT_TRUE(ktest::wait_until([&] { return out().find("We are now listening on port " + p) != std::string::npos; }, 10s))
        << out();
    server.port = busy;
    EXPECT_TRUE(still_serves());
    ktest::write_file(dir.file("kestrum.exit"), "");
    EXPECT_TRUE(proc.wait(20s));
}

} // namespace
