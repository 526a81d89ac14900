// A discussion's Files tab under X against a real kestrumsvr: a file posted
// to the group from the web is listed there and saved from its line's menu
// byte for byte. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

TEST(E2E, DiscussionFilesTab) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("fts_enabled false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("discussion_files.sh", shots, std::chrono::seconds(180));
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    EXPECT_NE(r.out.find("saved the posted file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-files-tab.png"), std::string::npos);
}
