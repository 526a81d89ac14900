// A real MivraClient logged in as ann, chat mode on for other users: a message
// she opens shows in a chat window. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, ChatModeOpensNewMessagesInChat) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server("user_add_self_friend false\n");
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("chat_mode_opens.sh", shots, std::chrono::seconds(180));
    EXPECT_EQ(r.status, 0) << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
