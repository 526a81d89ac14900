// A real MivraClient logged in as ann to a real kestrumsvr, her preferences
// docking the chat rooms she opens: the docked room lends its options menu
// to the main window, and the main window's Ctrl+L logs out. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, DockedChatRoom) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("docked_chat.sh", shots, std::chrono::seconds(180));
    for (const char* png : {"docked.png", "options.png", "logged-out.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    EXPECT_NE(r.out.find("logouts: 1"), std::string::npos) << "one logout, not none and not two";

    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0, {"Showing group 1:", "Did a merge, so calling activate for window [Chat Room - Tea Room]",
                                  "X Logout 1"});
}
