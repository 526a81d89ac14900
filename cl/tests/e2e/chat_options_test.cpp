// A real MivraClient logged in as ann in a chat room of a real kestrumsvr:
// the room's options menu redraws the lines without times, and its
// auto-open choice reaches the server's subscriptions and opens the room at
// the next start. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, ChatRoomOptions) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("chat_options.sh", shots, std::chrono::seconds(180));
    for (const char* png : {"times.png", "file-menu.png", "notimes.png", "reopened.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    EXPECT_NE(r.out.find("subscription: group_data 1:1:"), std::string::npos);

    const std::string first = ktest::read_file(shots + "/dlog-first.txt");
    e2e::expect_in_order(first, 0, {"Showing group 1:", "Chat-ShowTimesMenuClick()", "Saving Group Changes"});
    const std::string second = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", second);
    // Opened by the login, not by a click on the Groups tab.
    EXPECT_NE(second.find("Showing group 1:"), std::string::npos);
    EXPECT_EQ(second.find("Selecting group"), std::string::npos);
}
