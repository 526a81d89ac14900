// Closing an unsent message's window under X against a real kestrumsvr:
// Escape in its question keeps the window, "Discard it" closes it.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

TEST(E2E, EscapeInTheUnsentMessageQuestionKeepsTheWindow) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("message_not_sent.sh", shots);
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    EXPECT_NE(r.out.find("window kept"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window discarded"), std::string::npos) << r.out;
}
