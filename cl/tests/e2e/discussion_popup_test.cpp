// A real MivraClient logged in as ann working on an article of a real
// kestrumsvr through the discussion tree's popup menu: the row is selected,
// "Mark as Unread" reaches the server, "Delete from Server" asks first, the
// first button ("&No") sends nothing and "&Yes" deletes; Ctrl+Shift+I marks
// the group read. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, DiscussionPopup) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("fts_enabled false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("discussion_popup.sh", shots, std::chrono::seconds(180));
    for (const char* png : {"popup.png", "confirm.png", "deleted.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    EXPECT_NE(r.out.find("delete requests: 1\n"), std::string::npos) << "the first answer sent nothing";
    EXPECT_NE(r.out.find("read fields: 1 \n"), std::string::npos) << r.out;
    const std::string item = ktest::read_file(shots + "/item1.txt");
    EXPECT_NE(item.find("no longer exists"), std::string::npos) << item;

    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Showing article 1 {Hello garden}", "item=1&read=0", "Status Text 0 {Deleting Article from Server}",
                          "Status Text 0 {Article deleted from server}", "all=1&read=1"});
}
