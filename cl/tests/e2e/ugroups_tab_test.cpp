// A real MivraClient logged in as ann lists her user group "team" (made
// over curl with bob in it) in the User Groups tab, and a double click on its
// row opens "Message To team". Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

TEST(E2E, AdvertAndUserGroupsTab) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("ugroups_tab.sh", shots, std::chrono::seconds(120));
    for (const char* shot : {"ugroups.png", "message-to-team.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string sub = ktest::read_file(shots + "/sub-data.txt");
    // hid:ugid:receive:can change receive:can send:public:name; ann may send
    // to it, and it is personal ("Personal" in the Type column).
    EXPECT_TRUE(std::regex_search(sub, std::regex("\nugroup 1:[0-9]+:[01]:[01]:1:0:team\r?\n"))) << sub;
    EXPECT_EQ(ktest::read_file(shots + "/selecting.txt"), "1\n") << "one double click, one opening";
}
