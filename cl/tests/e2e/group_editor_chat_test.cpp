// A real MivraClient logged in as ann makes a chat room through the group
// editor: "Create Chat Room" opens "Create New Chat Room", the title
// "Tea Room" is typed and saved, and the server's subscription data for ann
// then holds the room. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

TEST(E2E, GroupEditorsChat) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("group_editor_chat.sh", shots, std::chrono::seconds(120));
    for (const char* shot : {"groups.png", "chatroom.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string sub = ktest::read_file(shots + "/sub-data.txt");
    EXPECT_NE(sub.find("result success"), std::string::npos) << sub;
    EXPECT_TRUE(std::regex_search(sub, std::regex("\n[a-z_]+ [^\n]*Tea Room"))) << sub;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(log.find("Status Text 0 {Saving Group Details}"), std::string::npos);
}
