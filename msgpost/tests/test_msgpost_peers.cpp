// msgpost against listeners of the test's own: what it sends, how it reads
// the answers, what it refuses before sending, and its time-outs.
#include "msgpost_run.h"
#include "peer.h"

#include <chrono>
#include <ifaddrs.h>
#include <gtest/gtest.h>
#include <regex>

namespace {

const std::string sent_ok = "HTTP/1.1 200 OK\r\nContent-Type: text\r\n\r\nresult success\r\nmessage Sent to bob\r\n";

// The body of a recorded request.
std::string body_of(const std::string& request) {
    size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? "" : request.substr(end + 4);
}

} // namespace

TEST(MsgpostPeer, FormFieldsGoInOrderInAPost) {
    ktest::TempDir dir;
    ktest::write_file(dir.file("there.txt"), "there\n");
    ktest::write_file(dir.file("pass.txt"), "filePw\nsecond line\n");
    const std::string head = "cmd=u_send_message&auth_user=alice&auth_pass=";
    struct {
        std::vector<std::string> args;
        std::string input;
        std::map<std::string, std::string> env;
        std::string body;
    } rows[] = {
        {{"-pass", "pwA", "team", "Hi", "there"}, "", {},
         head + "pwA&extra_display=team&fake_client=true&message=Hi+there"},
        {{"-pass", "pwA", "-from", "carol", "team", "Hi"}, "", {},
         head + "pwA&become_user=carol&extra_display=team&fake_client=true&message=Hi"},
        {{"-pass", "pwA", "-file", dir.file("there.txt"), "bob", "Hi"}, "", {},
         head + "pwA&extra_display=bob&fake_client=true&message=Hithere%0A"},
        // words on the command line: standard input is left alone
        {{"-pass", "pwA", "bob", "Hi"}, "not this\n", {}, head + "pwA&extra_display=bob&fake_client=true&message=Hi"},
        {{"-pass", "pwA", "bob"}, "typed 100%\n", {},
         head + "pwA&extra_display=bob&fake_client=true&message=typed+100%25%0A"},
        {{"bob", "Hi"}, "", {{"MSGPOST_PASS", "envPw"}},
         head + "envPw&extra_display=bob&fake_client=true&message=Hi"},
        {{"-pass_file", dir.file("pass.txt"), "bob", "Hi"}, "", {{"MSGPOST_PASS", "envPw"}},
         head + "filePw&extra_display=bob&fake_client=true&message=Hi"},
        {{"-pass", "p w&=", "bob", "?", "x"}, "", {{"MSGPOST_PASS", "envPw"}},
         head + "p+w%26%3D&extra_display=bob&fake_client=true&message=%3F+x"},
        // the desktop client's options change nothing that is sent
        {{"-pass", "pwA", "-show", "-no_send", "-sign", "-no_encrypt", "-focus", "-match_user", "x", "-match_host",
          "y", "-no_prompt", "-debug", "bob", "Hi"},
         "", {}, head + "pwA&extra_display=bob&fake_client=true&message=Hi"},
    };
    for (const auto& r : rows) {
        Peer peer(sent_ok);
        std::vector<std::string> args = {"-server", peer.url(), "-user", "alice", "-time_out", "5"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        ktest::RunOptions opt;
        opt.input = r.input;
        opt.env = r.env;
        ktest::RunResult run = msgpost_run(args, opt);
        const std::string req = peer.last();
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(body_of(req), r.body);
        EXPECT_EQ(req.rfind("POST /kestrum HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n", 0), 0u) << req;
        EXPECT_TRUE(has(run.out, "* Connecting to http://127.0.0.1:" + std::to_string(peer.port()) +
                                     "\n* Sending .")) << run.out;
        EXPECT_TRUE(has(run.out, "\n+ Sent to bob\n")) << run.out;
        EXPECT_EQ(has(run.out, "* Type message and press <Ctrl-D>"), r.body.find("typed") != std::string::npos);
        // loopback: no warning about a plain password; debug lines never show it
        EXPECT_EQ(run.err, "");
        if (has(run.out, "* sending [")) {
            EXPECT_TRUE(has(run.out, "auth_pass=XXXXXXXX&")) << run.out;
            EXPECT_FALSE(has(run.out, "pwA")) << run.out;
        }
    }
}

TEST(MsgpostPeer, AnswersGiveTheOutcome) {
    const std::string h = "HTTP/1.1 200 OK\r\n\r\n";
    struct {
        std::string reply;
        std::vector<std::string> more;
        int status;
        std::string out_tail; // what the output ends with after the dots
    } rows[] = {
        {h + "result success\r\nmessage Sent to bob\r\n", {}, 0, ".\n+ Sent to bob\n"},
        {h + "result failure\r\nmessage Disk 100% %s full\r\n", {}, 1, ".\n- Disk 100% %s full\n"},
        {h + "result success\r\n", {}, 1, ".\n- Invalid reply receieved from server\n"},
        {"result success\r\nmessage Sent\r\n", {}, 1, ".\n- Invalid reply receieved from server\n"},
        {"", {}, 1, ".\n- Invalid reply receieved from server\n"},
        {h + "result success\r\nmessage Sent to bob\r\n", {"-quiet"}, 0, "\n"},
        {h + "result failure\r\nmessage No\r\n", {"-quiet"}, 1, "\n"},
        // a long answer: the first 9999 bytes are read
        {h + "result success\r\nmessage " + std::string(20000, 'x') + "\r\n", {}, 0,
         "+ " + std::string(996, 'x') + "\n"}, // a line holds at most 998 characters
    };
    for (const auto& r : rows) {
        Peer peer(r.reply);
        std::vector<std::string> args = {"-server", peer.url(), "-user", "alice", "-pass", "pw", "-time_out", "5"};
        args.insert(args.end(), r.more.begin(), r.more.end());
        args.insert(args.end(), {"bob", "Hi"});
        ktest::RunResult run = msgpost_run(args);
        EXPECT_EQ(run.status, r.status) << r.reply.substr(0, 80);
        ASSERT_GE(run.out.size(), r.out_tail.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - r.out_tail.size()), r.out_tail) << run.out.substr(0, 300);
        if (!r.more.empty()) {
            EXPECT_EQ(run.out, "\n");
        }
    }
}

TEST(MsgpostPeer, RefusalsSendNothing) {
    ktest::TempDir dir;
    ktest::write_file(dir.file("big.txt"), std::string(40000, 'y'));
    ktest::write_file(dir.file("a.txt"), "a");
    Peer peer(sent_ok);
    const std::string url = peer.url();
    int closed = ktest::free_port(); // nothing listens there
    const std::string usage = "msgpost (Instant Message) 1.0b Description:\n\n";
    struct {
        std::vector<std::string> args;
        int status;
        std::string out; // the output begins with it
    } rows[] = {
        {{}, 1, usage},
        {{"-?"}, 1, usage},
        {{"-server", url, "-pass", "p", "bob", "Hi"}, 1, usage}, // no -user
        {{"-server", url, "-pass", "p", "bob", "Hi", "-user"}, 1, "- unknown option \"-user\"\n"},
        {{"-server", url, "-User", "alice", "bob"}, 1, "- unknown option \"-User\"\n"},
        {{"-server", url, "-user", "alice", "-pass", "p"}, 1, "- Must specify at least one recipient\n"},
        {{"-server", url, "-user", "alice", "bob", "Hi"}, 1, "- Must specify a password with the -pass option\n"},
        {{"-user", "alice", "-pass", "p", "bob", "Hi"}, 1, "- Must specify a server with the -server option\n"},
        {{"-server", url, "-user", "alice", "-pass", "p", "-file", dir.file("none"), "bob"}, 1,
         "- Can not read \"" + dir.file("none") + "\"\n\n"},
        {{"-server", url, "-user", "alice", "-pass", "p", "-file", dir.file("big.txt"), "bob"}, 1,
         "- Message is too large (max size is 30000 bytes)\n"},
        {{"-server", url, "-user", "alice", "-pass_file", dir.file("none"), "bob", "Hi"}, 1,
         "- Can not read \"" + dir.file("none") + "\"\n"},
        {{"-server", url, "-user", "alice", "-pass", "p", "-attach", dir.file("a.txt"), "-attach", dir.file("none"),
          "bob", "Hi"},
         1, "- Can't read attachment file \"" + dir.file("none") + "\"\n"},
        {{"-server", url, "-user", "alice", "-pass", "p", "-attach", dir.path(), "bob", "Hi"}, 1,
         "- Can't read attachment file \"" + dir.path() + "\"\n"},
        {{"-server", "1host", "-user", "alice", "-pass", "p", "bob", "Hi"}, 1,
         "* Connecting to http://1host:8132\n- Could not connect to http://1host:8132\n"},
        {{"-server", "127.0.0.1:" + std::to_string(closed), "-user", "alice", "-pass", "p", "bob", "Hi"}, 1,
         "* Connecting to http://127.0.0.1:" + std::to_string(closed) + "\n- Could not connect to http://127.0.0.1:" +
             std::to_string(closed) + "\n"},
    };
    for (const auto& r : rows) {
        ktest::RunResult run = msgpost_run(r.args);
        EXPECT_EQ(run.status, r.status) << run.out;
        EXPECT_EQ(run.out.substr(0, r.out.size()), r.out);
    }
    EXPECT_TRUE(peer.requests().empty());
}

TEST(MsgpostPeer, UsageListsTheScriptOptionsOnly) {
    ktest::RunResult run = msgpost_run({"-?"});
    for (const char* shown : {"-file (file name)\n        Use contents", "-attach (file name)\n", "-no_prompt\n",
                              "-quiet\n", "-debug\n", "-user (user name)\n", "-pass (password)\n",
                              "-pass_file (file name)\n", "-server (server)\n", "-ca_file (file name)\n",
                              "-from (user name)\n", "-time_out (time out in seconds)\n", "Examples:\n"})
        EXPECT_TRUE(has(run.out, shown)) << shown;
    for (const char* hidden : {"-show", "-no_send", "-encrypt\n", "-sign\n", "-focus", "-match_user"})
        EXPECT_FALSE(has(run.out, std::string("\n") + hidden)) << hidden;
}

TEST(MsgpostPeer, AttachmentsMakeAMultipartPost) {
    ktest::TempDir dir;
    mkdir(dir.file("a b").c_str(), 0700);
    std::vector<std::string> files = {dir.file("a b/my-file+1.txt"), dir.file("say \"hi\"\nnow.gif"),
                                      dir.file("data.txt.zip")};
    for (int i = 4; i <= 21; i++) files.push_back(dir.file("f" + std::to_string(i) + ".bin"));
    for (size_t i = 0; i < files.size(); i++)
        ktest::write_file(files[i], "content " + std::to_string(i + 1) + "\r\n--\0x");
    Peer peer(sent_ok);
    std::vector<std::string> args = {"-server", peer.url(), "-user", "alice", "-pass", "pw-a", "-time_out", "5"};
    for (const auto& f : files) args.insert(args.end(), {"-attach", f});
    args.insert(args.end(), {"team", "Hi", "there"});
    ktest::RunResult run = msgpost_run(args);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string req = peer.last();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(req, m, std::regex("^POST /kestrum HTTP/1.0\r\nContent-type: multipart/form-data; "
                                                     "boundary=(-{15}[0-9]{10,})\r\nContent-Length: ([0-9]+)\r\n\r\n")))
        << req.substr(0, 200);
    const std::string b = m[1], body = body_of(req);
    EXPECT_EQ(std::to_string(body.size()), m[2].str());
    std::string want;
    auto text = [&](const std::string& name, const std::string& value) {
        want += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    text("cmd", "u_send_message");
    text("auth_user", "alice");
    text("auth_pass", "pw-a");
    text("extra_display", "team");
    text("fake_client", "true");
    text("message", "Hi there");
    const char* names[] = {"my_file_1.txt", "say__hi__now.gif", "data.txt.zip"};
    const char* types[] = {"text/plain", "image/GIF", "text/plain"};
    for (int i = 1; i <= 20; i++) { // the 21st is left out
        std::string name = i <= 3 ? names[i - 1] : "f" + std::to_string(i) + ".bin";
        want += "--" + b + "\r\nContent-Disposition: form-data; name=\"attach" + (i > 1 ? std::to_string(i) : "") +
                "\"; filename=\"" + name + "\"\r\nContent-Type: " + (i <= 3 ? types[i - 1] : "application/octet-stream") +
                "\r\n\r\ncontent " + std::to_string(i) + "\r\n--\r\n";
    }
    want += "--" + b + "--\r\n";
    EXPECT_EQ(body, want);
}

TEST(MsgpostPeer, SilentServerTimesOut) {
    struct {
        std::string time_out;
        int most_ms;
    } rows[] = {{"0", 2500}, {"2", 4500}};
    for (const auto& r : rows) {
        Peer peer("", true);
        auto t0 = std::chrono::steady_clock::now();
        ktest::RunResult run = msgpost_run({"-server", peer.url(), "-user", "alice", "-pass", "pw", "-time_out",
                                            r.time_out, "bob", "Hi"});
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_TRUE(has(run.out, "* Sending .")) << run.out;
        EXPECT_TRUE(has(run.out, ".\n- No response received from server\n")) << run.out;
        EXPECT_LT(ms, r.most_ms);
        EXPECT_EQ(peer.requests().size(), 1u);
    }
}

TEST(MsgpostPeer, PlainPasswordBeyondLoopbackIsWarnedAbout) {
    // An address of this machine that is not a loopback one.
    std::string address;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0) {
        for (ifaddrs* i = all; i && address.empty(); i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            in_addr a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
            if ((ntohl(a.s_addr) >> 24) != 127) address = inet_ntoa(a);
        }
        freeifaddrs(all);
    }
    if (address.empty()) GTEST_SKIP() << "no address beside loopback";
    Peer peer(sent_ok, false, inet_addr(address.c_str()));
    ktest::RunResult run = msgpost_run({"-server", address + ":" + std::to_string(peer.port()), "-user", "alice",
                                        "-pass", "pw", "-quiet", "bob", "Hi"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(has(run.err, "Warning: the password goes unencrypted to http://" + address)) << run.err;
    EXPECT_EQ(run.out, "\n");
}

TEST(MsgpostPeer, ConnectThatHangsEndsAtTheDeadline) {
    // A listener that never accepts, its queue full: further connects hang.
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(l, 0), 0);
    socklen_t len = sizeof a;
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fill;
    for (int i = 0; i < 3; i++) {
        fill.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        connect(fill.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    const std::string ref = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    auto t0 = std::chrono::steady_clock::now();
    ktest::RunResult run = msgpost_run({"-server", ref, "-user", "alice", "-pass", "pw", "-time_out", "1", "bob", "Hi"});
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(run.out, "* Connecting to " + ref + "\n- No response received from server\n");
    EXPECT_LT(ms, 3000);
    for (int f : fill) close(f);
    close(l);
}
