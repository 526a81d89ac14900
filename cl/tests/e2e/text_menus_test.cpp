// The shared text menu while logged in, under X against a real kestrumsvr:
// in a message's reader, the main window's preview pane and an answer's
// field its entries work, and copy and paste go through the clipboard.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

TEST(E2E, TextMenusAfterLogin) {
    if (const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import",
                                                       "xprop", "timeout", "curl", "xclip"});
        !missing.empty())
        GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("text_menus.sh", shots, std::chrono::seconds(180));
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    EXPECT_EQ(r.out.find("a disabled text menu"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("reader copied: copy this line\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("preview copied: copy this line\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("answer copied: from elsewhere and typed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bob has the answer"), std::string::npos) << r.out;
}
