// A real MivraClient logged in as ann composes and drafts: "Send message
// to Garden Club" in the Groups tab opens the compose window, whose post
// the server lists in the group; a message window opened by an outside
// program (mivra-probe ipc) saves its text as a draft with ctrl+d, which
// the server then keeps as a draft record. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string file(const std::string& shots, const char* name) { return ktest::read_file(shots + "/" + name); }

}  // namespace

TEST(E2E, TalkAndComposeCompose) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("compose_post.sh", shots, std::chrono::seconds(180));
    for (const char* shot : {"groups.png", "menu.png", "compose.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string items = file(shots, "group-items.txt");
    EXPECT_NE(items.find("First"), std::string::npos) << items;
    const std::string log = file(shots, "dlog.txt");
    EXPECT_NE(log.find("Status Text 0 {Message Posted}"), std::string::npos);
    EXPECT_EQ(log.find("Hello garden"), std::string::npos) << "no log line holds the article's text";
}

TEST(E2E, TalkAndComposeDraft) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("compose_draft.sh", shots, std::chrono::seconds(180));
    EXPECT_NE(r.out.find("screenshot: " + shots + "/draft.png"), std::string::npos);
    const std::string records = file(shots, "records.txt");
    EXPECT_NE(records.find(" type=3 "), std::string::npos) << records;
    const std::string log = file(shots, "dlog.txt");
    EXPECT_NE(log.find("Status Text 0 {Draft saved}"), std::string::npos);
    EXPECT_EQ(log.find("later"), std::string::npos) << "no log line holds the draft's text";
}
