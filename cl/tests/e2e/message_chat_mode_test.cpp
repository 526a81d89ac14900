// A real MivraClient logged in as ann with a chat-mode message window to
// Bob; bob, over curl, says a line and types. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, MessageChatMode) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("message_chat_mode.sh", shots, std::chrono::seconds(240));
    EXPECT_NE(r.out.find("screenshot: " + shots + "/chatmode.png"), std::string::npos);
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // Bob's line, then the typing lines drawn behind it, then ann's notice answered.
    e2e::expect_in_order(log, 0, {"DoDisplayMessages(0,1)", "ShowSayingMessages() - doing 2 saying",
                                  "SendSayingCallback("});
    for (const char* text : {"hello from bob", "bob is typing", "stale", "hi bob"})
        EXPECT_EQ(log.find(text), std::string::npos) << "no chat text in the log: " << text;
}
