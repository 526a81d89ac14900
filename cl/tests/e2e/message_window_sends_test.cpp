// A real MivraClient logged in as ann sends for an outside program
// (mivra-probe ipc): shown and sent with ctrl+Return, or unseen when the
// account allows it; the program hears each outcome on its connection, and
// bob's messages on the server hold what was sent. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, MessageWindowSends) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("message_window_sends.sh", shots, std::chrono::seconds(240));
    for (const char* shot : {"msgwin.png", "2-shown-and-waiting.png", "3-unseen.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    auto file = [&](const char* name) { return ktest::read_file(shots + "/" + name); };

    EXPECT_EQ(file("send-window.out"), "2\nKestrumSendFinishedOK Message sent to Bob\n");
    EXPECT_NE(file("bob-messages-1.txt").find("\ndata hello from the window"), std::string::npos)
        << file("bob-messages-1.txt");
    // The choice off: shown, waiting, nothing sent; the end of the client
    // ended the wait without a notice.
    EXPECT_EQ(file("send-unseen-off.out"), "2\n");
    EXPECT_EQ(file("bob-messages-2.txt").find("not sent unseen"), std::string::npos);
    EXPECT_EQ(file("checks.txt"), "1\n0\n1\n0\n");
    // The choice on: sent unseen, the over-long text refused.
    EXPECT_EQ(file("send-unseen.out"), "2\nKestrumSendFinishedOK Message sent to Bob\n");
    EXPECT_EQ(file("send-too-long.out"),
              "2\nKestrumSendFinishedFail Your message (20,001 bytes) is too long. Maximum allowed is 20,000 bytes\n");
    const std::string bob = file("bob-messages-3.txt");
    EXPECT_NE(bob.find("\ndata hi bob"), std::string::npos) << bob;
    EXPECT_EQ(bob.find("aaaaaaaaaa"), std::string::npos);
    EXPECT_EQ(bob.find("not sent unseen"), std::string::npos);

    // No message text reaches either log.
    const std::string log = file("dlog-1.txt") + ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    for (const char* text : {"hello from the window", "not sent unseen", "hi bob", "aaaaaaaaaa"})
        EXPECT_EQ(log.find(text), std::string::npos) << text;
}
