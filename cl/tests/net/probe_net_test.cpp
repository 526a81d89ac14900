// mivra-probe's transport commands as programs, against real peers.
#include "net_support.h"
#include "testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

std::string probe() { return ktest::bin_path("mivra-probe"); }

ktest::RunResult run(const std::vector<std::string>& args, const std::string& input, const std::string& data) {
    std::vector<std::string> argv{probe()};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions opt;
    opt.input = input;
    opt.env["XDG_DATA_HOME"] = data;
    opt.timeout = std::chrono::seconds(40);
    return ktest::run_program(argv, opt);
}

// The body's own lines end in CR LF.
bool has_line(std::string out, const std::string& line) {
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The value of a settings line of the server's file.
int setting(const std::string& ini, const std::string& name) {
    std::string text = ktest::read_file(ini);
    size_t p = ("\n" + text).find("\n" + name + " ");
    return p == std::string::npos ? 0 : std::atoi(text.c_str() + p + name.size() + 1);
}

}  // namespace

TEST(ProbeNet, SslServerIsAskedOnceThenPinned) {
    ktest::TempDir dir;
    ASSERT_TRUE(nettest::self_signed(dir, "self"));
    nettest::Peer server;
    ASSERT_TRUE(nettest::s_server(server, dir.file("self.pem"), dir.file("self.key")));
    std::string port = std::to_string(server.port);
    std::string data = dir.file("data");
    auto r = run({"http", "--ssl", "--accept", "127.0.0.1", port}, "GET / HTTP/1.0\r\n\r\n", data);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("verify 18\n", 0), 0u) << r.out.substr(0, 200);
    EXPECT_TRUE(has_line(r.out, "header HTTP/1.0 200 ok")) << r.out.substr(0, 200);
    EXPECT_TRUE(has_line(r.out, "http_error ok"));
    size_t body = r.out.find("\nbody ");
    ASSERT_NE(body, std::string::npos);
    size_t n = std::stoul(r.out.substr(body + 6));
    size_t start = r.out.find('\n', body + 1) + 1;
    EXPECT_EQ(r.out.compare(start, 6, "<HTML>"), 0);
    EXPECT_GE(r.out.size() - start, n);
    std::string trust = ktest::read_file(data + "/Kestrum/trusted_server_certificates.pem");
    EXPECT_EQ(nettest::count_of("\n" + trust, "\n# pinned 127.0.0.1:" + port + "\n"), 1u);

    auto again = run({"http", "--ssl", "--refuse", "127.0.0.1", port}, "GET / HTTP/1.0\r\n\r\n", data);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("verify"), std::string::npos);
    EXPECT_TRUE(has_line(again.out, "header HTTP/1.0 200 ok"));
}

TEST(ProbeNet, KestrumServerPingPlainAndSsl) {
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    ktest::TempDir dir;
    const std::string ping = "POST / HTTP/1.0\r\nContent-Length: 25\r\n\r\nfake_client=true&cmd=ping";
    auto r = run({"http", "127.0.0.1", std::to_string(server.port)}, ping, dir.file("data"));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {"header HTTP/1.1 200 OK", "header Server: Kestrum 2.6k", "http_error OK", "body 28",
                             "result success", "message OK"})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;

    int ssl_port = setting(server.dir.file("kestrumsvr.ini"), "ssl_port");
    ASSERT_GT(ssl_port, 0);
    ASSERT_TRUE(ktest::wait_until([&] { return nettest::listening(ssl_port); }, std::chrono::seconds(10)));
    auto s = run({"http", "--ssl", "--accept", "127.0.0.1", std::to_string(ssl_port)}, ping, dir.file("data"));
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out.rfind("verify 18\n", 0), 0u) << s.out;
    EXPECT_TRUE(has_line(s.out, "result success")) << s.out;
}

TEST(ProbeNet, TcpFailuresAndBase64) {
    ktest::TempDir dir;
    auto refused = run({"tcp", "127.0.0.1", std::to_string(ktest::free_port())}, "", dir.file("data"));
    EXPECT_EQ(refused.out, "T_CLOSE 36 Select failed () Connection Refused\n");
    auto unknown = run({"tcp", "nonexistent.invalid", "80"}, "", dir.file("data"));
    EXPECT_EQ(unknown.out, "T_CLOSE 18 Host Lookup Failed\n");
    auto b = run({"base64"}, "Man", dir.file("data"));
    EXPECT_EQ(b.out, "TWFu\n");
    auto d = run({"base64", "-d"}, "TWFu", dir.file("data"));
    EXPECT_EQ(d.out, "Man");
}
