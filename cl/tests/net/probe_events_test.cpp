// A message that the real kestrumsvr pushes to the probe's push listener
// reaches the event decoder and is answered with the session token.
#include "net_support.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

TEST(ProbeEvents, PushedMessageReachesTheDecoderAndIsAnswered) {
    std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ktest::ServerRun server;
    // Every client is asked to listen, however few connections the server has.
    ASSERT_TRUE(server.start("client_listen_threshold 0\n")) << server.proc.out();
    for (const char* u : {"user1", "user2"}) {
        std::string pw = std::string("pw") + u[4];
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", u, pw});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    ktest::Process probe;
    ASSERT_TRUE(probe.start(
        {ktest::bin_path("mivra-probe"), "listen-login", "127.0.0.1", std::to_string(server.port), "user1", "pw1"}));
    auto has = [&](const std::string& text) { return probe.out().find(text) != std::string::npos; };
    ASSERT_TRUE(ktest::wait_until([&] { return has("listening ") || !probe.running(); }, std::chrono::seconds(30)))
        << probe.out() << probe.err();
    ASSERT_TRUE(has("login success\nlistening ")) << probe.out() << probe.err();
    EXPECT_FALSE(has("listening 0\n")) << "the push listener is open";

    auto sent = ktest::run_program({curl, "-s", "-m", "10", "-d",
                                    "auth_user=user2&auth_pass=pw2&cmd=u_send_message&extra_display=user1&message=hello+push",
                                    server.url("/kestrum")});
    EXPECT_NE(sent.out.find("Sent to online user"), std::string::npos) << sent.out << sent.err;
    EXPECT_TRUE(ktest::wait_until([&] { return has("answered ") || !probe.running(); }, std::chrono::seconds(5)))
        << probe.out() << probe.err();
    ASSERT_TRUE(probe.wait(std::chrono::seconds(30)));
    EXPECT_EQ(probe.status(), 0) << probe.out() << probe.err();
    std::string out = probe.out();
    // The message, then the listener's answer with the token shown as its length.
    EXPECT_TRUE(std::regex_search(out, std::regex("event msg2\nhello push\nanswered \\+OK \\[[0-9]+ characters\\]\n")))
        << out;
    for (const char* token : {"1_1_", "1_2_"}) EXPECT_EQ(out.find(token), std::string::npos) << "no token in the clear";
    server.stop();
}

}  // namespace
