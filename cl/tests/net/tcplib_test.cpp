// Socket channels against real peers on loopback.
#include "net/tcplib.h"
#include "net_support.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cl;
using nettest::Recorder;

namespace {

// A plain client socket connected to 127.0.0.1:port (blocking).
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class Channels : public testing::Test {
protected:
    void SetUp() override { nettest::ensure_app(); }
    void TearDown() override {
        for (int c : taken) tcp_free(c);
    }
    // A channel listening on a port the system chose; the port.
    int listener(Recorder& r) {
        int port = tcp_listen(take(r), 0);
        EXPECT_GT(port, 0);
        return port;
    }
    int take(Recorder& r, int ssl = 0) {
        int c = tcp_new(Recorder::callback, &r, 7, ssl);
        if (c > 0) taken.push_back(c);
        return c;
    }
    std::vector<int> taken;
};

}  // namespace

TEST(ChannelsTable, IsIp) {
    struct Row {
        const char* text;
        int ip;
    };
    const Row rows[] = {
        {"1.2.3.4", 1},   {"[10.0.0.1]", 1}, {"999.1.1.1", 1}, {"1.2.3", 0},    {"1..2.3", 0},
        {".1.2.3", 0},    {"1.2.3.4.", 0},   {"host.example", 0}, {"[1.2.3.4", 1}, {"1.2.3.4]x", 0},
        {"", 0},          {"a.b.c.d", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(isip(r.text), r.ip) << r.text;
}

TEST_F(Channels, NumbersAreHandedOutInRotationAndNeverZero) {
    Recorder r;
    std::vector<int> got;
    for (int i = 0; i < 49; i++) got.push_back(take(r));
    for (int c : got) EXPECT_TRUE(c >= 1 && c <= 49) << c;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(tcp_new(Recorder::callback, &r, 7, 0), -1);
    // Only 7 free and the hint at 12: 12..49 are tried, then 1..7.
    tcp_free(7);
    tcp_set_next_hint(12);
    EXPECT_EQ(tcp_new(Recorder::callback, &r, 7, 0), 7);
    EXPECT_EQ(tcp_next_hint(), 8);
    EXPECT_EQ(tcp_new(Recorder::callback, &r, 7, 0), -1);
}

TEST_F(Channels, ErrorTexts) {
    Recorder r;
    int c = take(r);
    EXPECT_EQ(tcp_write(c, "x", 1), -1);  // no socket yet
    EXPECT_EQ(tcp_last_error(), 10038);
    EXPECT_STREQ(tcp_error(), "() The descriptor is not a socket.\n");
    tcp_set_last_error(12345);
    EXPECT_STREQ(tcp_error(), "() Socket Unkown error code 12345 \n");
    tcp_set_last_error(tcp_errno_code(ECONNREFUSED));
    EXPECT_STREQ(tcp_error(), "() Connection Refused\n");
    struct Row {
        int err;
        int code;
    };
    const Row rows[] = {{EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {ECONNRESET, 10054}, {ETIMEDOUT, 10060},
                        {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048}};
    for (const auto& row : rows) EXPECT_EQ(tcp_errno_code(row.err), row.code) << row.err;
    tcp_set_last_error(10035);
    EXPECT_EQ(wsock_wouldblock(), 1);
    tcp_set_last_error(10036);
    EXPECT_EQ(wsock_wouldblock(), 1);
    tcp_set_last_error(10054);
    EXPECT_EQ(wsock_wouldblock(), 0);
    EXPECT_EQ(tcp_write(-1, "x", 1), -1);
    EXPECT_EQ(tcp_open(50, "1.2.3.4", 1), 0);
}

TEST_F(Channels, RefusedConnectionKeepsItsSocketUntilFreed) {
    Recorder r;
    int c = take(r);
    ASSERT_EQ(tcp_open(c, "127.0.0.1", ktest::free_port()), 1);
    ASSERT_TRUE(nettest::pump_until([&] { return r.has(T_CLOSE); }));
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].data, "Select failed () Connection Refused\n");
    EXPECT_EQ(r.events[0].length, 36);
    EXPECT_GE(tcp_socket_of(c), 0);
    nettest::pump_for(100);
    EXPECT_EQ(r.events.size(), 1u);  // nothing more is reported
    tcp_free(c);
    EXPECT_EQ(tcp_socket_of(c), -1);
}

TEST_F(Channels, UnknownHostEndsTheLookup) {
    Recorder r;
    int c = take(r);
    ASSERT_EQ(tcp_open(c, "nonexistent.invalid", 80), 1);
    ASSERT_TRUE(nettest::pump_until([&] { return r.has(T_CLOSE); }, 20000));
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].data, "Host Lookup Failed");
    EXPECT_EQ(r.events[0].length, 18);
    EXPECT_EQ(tcp_socket_of(c), -1);
    // The number stays taken.
    Recorder other;
    int d = take(other);
    EXPECT_NE(d, c);
}

TEST_F(Channels, AllReadsComeBeforeOneClose) {
    ktest::TempDir dir;
    std::string data;
    for (int i = 0; i < 50000; i++) data += static_cast<char>('a' + i % 26);
    ktest::write_file(dir.file("data"), data);
    nettest::Peer peer;
    peer.port = ktest::free_port();
    ASSERT_TRUE(peer.start({nettest::which("socat"), "-u", "OPEN:" + dir.file("data"),
                            "TCP-LISTEN:" + std::to_string(peer.port) + ",bind=127.0.0.1,reuseaddr"}));
    Recorder r;
    int c = take(r);
    ASSERT_EQ(tcp_open(c, "127.0.0.1", peer.port), 1);
    ASSERT_TRUE(nettest::pump_until([&] { return r.has(T_CLOSE); }));
    ASSERT_GE(r.events.size(), 3u);
    EXPECT_EQ(r.events.front().event, T_CONNECT);
    EXPECT_EQ(r.events.front().length, 1);
    EXPECT_EQ(r.events.back().event, T_CLOSE);
    EXPECT_EQ(r.events.back().length, 0);
    EXPECT_EQ(r.count(T_CLOSE), 1);
    EXPECT_EQ(r.reads, data);
    for (const auto& e : r.events) {
        if (e.event == T_READ) {
            EXPECT_LE(e.length, TCP_READ_MAX);
        }
    }
    EXPECT_EQ(tcp_socket_of(c), -1);
}

TEST_F(Channels, ListenAcceptAndAcceptWhenFull) {
    Recorder lr, ar;
    int l = take(lr);
    int port = tcp_listen(l, 0);
    ASSERT_GT(port, 0);
    int client = connect_to(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(nettest::pump_until([&] { return lr.has(T_READ); }));
    EXPECT_EQ(lr.events[0].length, 0);
    int a = tcp_accept(l, Recorder::callback, &ar, 9, 0);
    ASSERT_GT(a, 0);
    taken.push_back(a);
    ASSERT_TRUE(nettest::pump_until([&] { return ar.has(T_WRITE); }));
    EXPECT_EQ(ar.events[0].event, T_WRITE);  // an accepted channel gets no T_CONNECT
    ASSERT_EQ(write(client, "ping", 4), 4);
    ASSERT_TRUE(nettest::pump_until([&] { return ar.reads == "ping"; }));
    EXPECT_EQ(tcp_write(a, "pong", 4), 4);
    char buf[8] = {};
    EXPECT_EQ(read(client, buf, 4), 4);
    EXPECT_STREQ(buf, "pong");
    close(client);
    ASSERT_TRUE(nettest::pump_until([&] { return ar.has(T_CLOSE); }));

    // Every number in use: the waiting connection is closed at once.
    Recorder fill;
    while (take(fill) > 0) {
    }
    int second = connect_to(port);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(nettest::pump_until([&] { return lr.count(T_READ) >= 2; }));
    EXPECT_EQ(tcp_accept(l, Recorder::callback, &ar, 9, 0), -1);
    EXPECT_EQ(read(second, buf, 1), 0);  // closed by the layer
    close(second);
    int third = connect_to(port);
    ASSERT_TRUE(nettest::pump_until([&] { return lr.count(T_READ) >= 3; }));
    EXPECT_EQ(tcp_accept_discard(l), 1);
    EXPECT_EQ(read(third, buf, 1), 0);
    close(third);
}

TEST_F(Channels, StaleNotificationsChangeNothing) {
    Recorder lr, r;
    int port = listener(lr);
    int c = take(r);
    ASSERT_EQ(tcp_open(c, "127.0.0.1", port), 1);
    ASSERT_TRUE(nettest::pump_until([&] { return r.has(T_CONNECT); }));
    size_t before = r.events.size();
    tcp_message_now(c, tcp_socket_of(c) + 1000, FD_READ_BIT);     // not its socket
    tcp_message_now(c, tcp_socket_of(c) + 1000, 10054 * 65536);   // nor with an error
    tcp_message_now(50, tcp_socket_of(c), FD_CLOSE_BIT);          // no such channel
    tcp_message_now(-1, tcp_socket_of(c), FD_CLOSE_BIT);
    EXPECT_EQ(r.events.size(), before);
    EXPECT_GE(tcp_socket_of(c), 0);
}

TEST_F(Channels, StaleLookupCompletionLeavesTheLookupPending) {
    Recorder lr, r;
    int port = listener(lr);
    int c = take(r);
    ASSERT_EQ(tcp_open(c, "localhost", port), 1);
    tcp_message_now(c, 987654, 0);  // a completion of another lookup
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(nettest::pump_until([&] { return r.has(T_CONNECT) || r.has(T_CLOSE); }, 20000));
    EXPECT_TRUE(r.has(T_CONNECT));
}

TEST_F(Channels, CloseDuringLookupStillReportsTheClose) {
    Recorder r;
    int c = take(r);
    ASSERT_EQ(tcp_open(c, "localhost", 9), 1);
    tcp_doclose(c);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].event, T_CLOSE);
    EXPECT_EQ(r.events[0].length, 0);
    nettest::pump_for(300);  // the lookup's completion is dropped
    EXPECT_EQ(r.events.size(), 1u);
}

TEST_F(Channels, MessagesWaitForTheRunningDispatch) {
    Recorder lr, a, b;
    int port = listener(lr);
    int ca = take(a);
    int cb = take(b);
    bool b_during = false, nested_in_callback = false;
    a.on_event = [&](int event) {
        if (event != T_CONNECT) return;
        nested_in_callback = tcp_doing_callback() != 0;
        // A nested loop inside a callback: b's connect waits until this returns.
        tcp_open(cb, "127.0.0.1", port);
        nettest::pump_for(300);
        b_during = b.has(T_CONNECT);
    };
    EXPECT_EQ(tcp_doing_callback(), 0);
    ASSERT_EQ(tcp_open(ca, "127.0.0.1", port), 1);
    ASSERT_TRUE(nettest::pump_until([&] { return b.has(T_CONNECT); }));
    EXPECT_TRUE(nested_in_callback);
    EXPECT_FALSE(b_during);
}
