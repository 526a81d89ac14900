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

// The proxy's answer and the direct way, and what the test finds: a proxy
// that refuses this client, one that answers as a server would, and a
// direct port where nothing listens.
TEST(ProbePush, ProxyCheckStatesWithADenyingProxy) {
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    struct Row {
        const char* name;
        bool proxy_denies;  // else a stand-in proxy answers "result success"
        bool direct_works;
        const char* out;
        const char* file;  // the entry line, "" for no file
    };
    const Row rows[] = {
        {"direct works, proxy denies", true, true, "127.0.0.1 4\n", "127.0.0.1 4\r\n"},
        {"both fail", true, false, "127.0.0.1 2\n", ""},
        {"only the proxy works", false, false, "127.0.0.1 3\n", "127.0.0.1 3\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tinyproxy denying;
        nettest::Peer answering;
        ktest::TempDir dir;
        int proxy_port = 0;
        if (row.proxy_denies) {
            ASSERT_TRUE(denying.start("Allow 127.0.0.2\n"));
            proxy_port = denying.peer.port;
        } else {
            ktest::write_file(dir.file("proxy.sh"),
                              "read -r l; printf 'HTTP/1.0 200 OK\\r\\nServer: Kestrum\\r\\n"
                              "Content-Length: 15\\r\\n\\r\\nresult success\\n'\n");
            ASSERT_TRUE(nettest::socat_script(answering, "sh " + dir.file("proxy.sh")));
            proxy_port = answering.port;
        }
        int port = row.direct_works ? server.port : ktest::free_port();
        ktest::RunOptions opt;
        opt.env["XDG_DATA_HOME"] = dir.file("data");
        opt.timeout = std::chrono::seconds(40);
        auto r = ktest::run_program({probe(), "proxycheck", "--proxy", "127.0.0.1", std::to_string(proxy_port),
                                     "127.0.0.1", std::to_string(port)},
                                    opt);
        EXPECT_EQ(r.out, row.out) << r.err;
        EXPECT_EQ(r.status, *row.file ? 0 : 1);
        std::string file = dir.file("data/Kestrum/ProxyHosts.dat");
        if (*row.file)
            EXPECT_EQ(ktest::read_file(file), std::string(kComments) + row.file);
        else
            EXPECT_FALSE(ktest::file_exists(file));
    }
}
