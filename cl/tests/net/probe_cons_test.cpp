// mivra-probe get: one request through the connection manager against the
// real server, directly and through a real proxy, and against peers that
// are no server.
#include "net_support.h"
#include "testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

std::string probe() { return ktest::bin_path("mivra-probe"); }

ktest::RunResult run(const std::vector<std::string>& args, const std::string& data) {
    std::vector<std::string> argv{probe()};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = data;
    opt.timeout = std::chrono::seconds(40);
    return ktest::run_program(argv, opt);
}

std::vector<std::string> lines_of(std::string out) {
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    std::vector<std::string> lines;
    for (size_t a = 0; a < out.size();) {
        size_t e = out.find('\n', a);
        if (e == std::string::npos) e = out.size();
        lines.push_back(out.substr(a, e - a));
        a = e + 1;
    }
    return lines;
}

bool has_line(const std::string& out, const std::string& line) {
    auto l = lines_of(out);
    return std::find(l.begin(), l.end(), line) != l.end();
}

int setting(const std::string& ini, const std::string& name) {
    std::string text = ktest::read_file(ini);
    size_t p = ("\n" + text).find("\n" + name + " ");
    return p == std::string::npos ? 0 : std::atoi(text.c_str() + p + name.size() + 1);
}

const std::string kQuery =
    "/kestrum?halvex_client_version=2.6k&server_version_required=2.6b&remote_server_version_required=2.4c&cmd=ping";

// tinyproxy in the foreground on a free port with its own configuration.
struct Tinyproxy {
    ktest::TempDir dir;
    nettest::Peer peer;
    bool start(int connect_port) {
        peer.port = ktest::free_port();
        std::string conf = "Port " + std::to_string(peer.port) +
                           "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\n"
                           "BasicAuth puser ppass\nConnectPort " +
                           std::to_string(connect_port) + "\nLogLevel Error\nLogFile \"" + dir.file("log") +
                           "\"\nPidFile \"" + dir.file("pid") + "\"\n";
        ktest::write_file(dir.file("tinyproxy.conf"), conf);
        return peer.start({nettest::which("tinyproxy"), "-d", "-c", dir.file("tinyproxy.conf")});
    }
};

}  // namespace

TEST(ProbeCons, GetFromKestrumServerDirectAndThroughProxy) {
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    ktest::TempDir dir;
    std::string p = std::to_string(server.port);

    auto r = run({"get", "--dump-request", "127.0.0.1", p, "&cmd=ping"}, dir.file("data"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto l = lines_of(r.out);
    ASSERT_GE(l.size(), 8u) << r.out;
    EXPECT_EQ(l[0], "GET " + kQuery + " HTTP/1.0");
    EXPECT_EQ(l[1], "CL: 0");
    EXPECT_EQ(l[2], "");
    for (const char* line : {"CL: 28", "KA: 1", "Content-Type: text", "result success", "message OK"})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;

    int ssl_port = setting(server.dir.file("kestrumsvr.ini"), "ssl_port");
    ASSERT_GT(ssl_port, 0);
    ASSERT_TRUE(ktest::wait_until([&] { return nettest::listening(ssl_port); }, std::chrono::seconds(10)));
    std::string s = std::to_string(ssl_port);
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.start(ssl_port));
    std::string t = std::to_string(proxy.peer.port);

    auto pr = run({"get", "--dump-request", "--proxy", "127.0.0.1", t, "puser", "ppass", "127.0.0.1", p, "&cmd=ping"},
                  dir.file("data"));
    EXPECT_EQ(pr.status, 0) << pr.out << pr.err;
    const std::vector<std::string> proxy_lines{"Proxy-Connection: Keep-Alive",
                                               "Proxy-Authorization: Basic [16 characters]", "Pragma: no-cache",
                                               "Cache-Control: no-cache", ""};
    std::vector<std::string> proxied{"GET http://127.0.0.1:" + p + kQuery + " HTTP/1.0", "Accept: */*",
                                     "Accept-Language: en-us", "Accept-Encoding: gzip",
                                     "User-Agent: Mozilla/4.0 (compatible; I)"};
    proxied.insert(proxied.end(), proxy_lines.begin(), proxy_lines.end());
    auto pl = lines_of(pr.out);
    ASSERT_GE(pl.size(), proxied.size()) << pr.out;
    EXPECT_EQ(std::vector<std::string>(pl.begin(), pl.begin() + static_cast<long>(proxied.size())), proxied) << pr.out;
    EXPECT_TRUE(has_line(pr.out, "result success")) << pr.out;

    auto sr = run({"get", "--dump-request", "--proxy", "127.0.0.1", t, "puser", "ppass", "--ssl", "--accept",
                   "127.0.0.1", s, "&cmd=ping"},
                  dir.file("data"));
    EXPECT_EQ(sr.status, 0) << sr.out << sr.err;
    std::vector<std::string> connect{"CONNECT 127.0.0.1:" + s + " HTTP/1.0", "Host: 127.0.0.1:" + s,
                                     "Content-Lenth: 0"};
    connect.insert(connect.end(), proxy_lines.begin(), proxy_lines.end());
    for (const std::string& line : {"GET " + kQuery + " HTTP/1.0", std::string("CL: 0"), std::string()})
        connect.push_back(line);
    auto sl = lines_of(sr.out);
    ASSERT_GE(sl.size(), connect.size()) << sr.out;
    EXPECT_EQ(std::vector<std::string>(sl.begin(), sl.begin() + static_cast<long>(connect.size())), connect) << sr.out;
    EXPECT_TRUE(has_line(sr.out, "result success")) << sr.out;
}

TEST(ProbeCons, NotAKestrumServer) {
    ktest::TempDir dir;
    nettest::Peer peer;
    // A script file keeps socat's address syntax out of it.
    ktest::write_file(dir.file("peer.sh"), "read -r l; printf 'HTTP/1.0 404 Not Found\\r\\nContent-Length: 0\\r\\n\\r\\n'\n");
    ASSERT_TRUE(nettest::socat_script(peer, "sh " + dir.file("peer.sh")));
    std::string q = std::to_string(peer.port);
    auto r = run({"get", "127.0.0.1", q, "&cmd=ping"}, dir.file("data"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "failed Error: http://127.0.0.1:" + q + " is not a Kestrum Server (Not Found)\n") << r.err;
}
