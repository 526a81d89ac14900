// mivra-probe listen and proxycheck against real peers: socat as the
// server's side of the push protocol (also from a foreign address), and
// tinyproxy in front of a real kestrumsvr.
#include "net_support.h"
#include "testsupport.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>

namespace {

std::string probe() { return ktest::bin_path("mivra-probe"); }

// What socat receives for a body sent from 127.0.0.1 (or bind, when given).
std::string exchange(int port, const std::string& body, const std::string& bind = "") {
    std::string request = "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ktest::RunOptions opt;
    opt.input = request;
    opt.timeout = std::chrono::seconds(20);
    std::string target = "TCP:127.0.0.1:" + std::to_string(port) + (bind.empty() ? "" : ",bind=" + bind);
    ktest::RunResult r = ktest::run_program({nettest::which("socat"), "-t2", "-", target}, opt);
    return r.out;
}

// tinyproxy without a login, in the foreground on a free port.
struct Tinyproxy {
    ktest::TempDir dir;
    nettest::Peer peer;
    bool start(const std::string& extra = "") {
        peer.port = ktest::free_port();
        ktest::write_file(dir.file("tinyproxy.conf"),
                          "Port " + std::to_string(peer.port) +
                              "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\nLogLevel Error\n"
                              "LogFile \"" + dir.file("log") + "\"\nPidFile \"" + dir.file("pid") + "\"\n" + extra);
        return peer.start({nettest::which("tinyproxy"), "-d", "-c", dir.file("tinyproxy.conf")});
    }
};

const char kComments[] =
    "# This specifies a list of Kestrum server hosts that have\n"
    "# been found to not need a proxy server (4), or need a\n"
    "# proxy server (3)\n";

}  // namespace

TEST(ProbePush, ListenAnswersChecksAndRefusesAForeignPeer) {
    ktest::TempDir dir;
    ktest::Process listener;
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = dir.file("data");
    ASSERT_TRUE(listener.start({probe(), "listen", "127.0.0.1", std::to_string(ktest::free_port())}, opt));
    int port = 0;
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            std::string out = listener.out();
            size_t p = out.find("listen_port=");
            if (p == std::string::npos || out.find('\n', p) == std::string::npos) return false;
            port = std::atoi(out.c_str() + p + 12);
            return true;
        },
        std::chrono::seconds(10)))
        << listener.out();
    ASSERT_GT(port, 0);
    // The three at once: each waits up to two seconds for the close.
    auto check = std::async(std::launch::async, [&] { return exchange(port, "ks_client_check x"); });
    auto other = std::async(std::launch::async, [&] { return exchange(port, "hello"); });
    auto foreign = std::async(std::launch::async, [&] { return exchange(port, "ks_client_check x", "127.0.0.2"); });
    EXPECT_EQ(check.get(), "Content-length: 19\r\n\r\n-ERR invalid ctok\r\n");
    EXPECT_EQ(other.get(), "Content-length: 22\r\n\r\n-ERR unknown command\r\n");
    EXPECT_EQ(foreign.get(), "");
    kill(listener.pid(), SIGTERM);
    EXPECT_TRUE(listener.wait(std::chrono::seconds(10)));
    EXPECT_EQ(listener.status(), 0) << listener.err();
}

TEST(ProbePush, ProxyCheckFindsTheDirectWayAndKeepsIt) {
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.start());
    ktest::TempDir dir;
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = dir.file("data");
    opt.timeout = std::chrono::seconds(40);
    auto r = ktest::run_program({probe(), "proxycheck", "--proxy", "127.0.0.1", std::to_string(proxy.peer.port),
                                 "127.0.0.1", std::to_string(server.port)},
                                opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "127.0.0.1 4\n") << r.err;
    EXPECT_EQ(ktest::read_file(dir.file("data/Kestrum/ProxyHosts.dat")), std::string(kComments) + "127.0.0.1 4\r\n");
}
