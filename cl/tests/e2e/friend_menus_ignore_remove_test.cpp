// A real MivraClient logged in as ann, with bob offline on her list: the
// "Tell me when friends come online" box gives a notice when bob logs in;
// bob's right-click menu offers his entries, ignores him (the server then
// refuses his messages to ann) and stops; "Remove Bob from friends list"
// takes him off the list on the server too. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, FriendMenusIgnoreRemove) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string shots = e2e::shots_folder();
    auto r = ann.run("friend_menus_ignore_remove.sh", shots);
    for (const char* shot : {"1-menu.png", "2-ignored.png", "3-removed.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("message Message could not be sent - Ann is ignoring you"), std::string::npos);

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The notice came after bob's coming online, the removal after the ignoring.
    e2e::expect_in_order(log, 0, {"loginSuccess(", "Friend Online Bob", "AddFriendMEssage(",
                                  "adding [Ignore Bob]", "adding [Remove Bob from friends list]"});
}
