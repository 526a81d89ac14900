// A real MivraClient logged in as alice: Edit > Preferences opens the
// preferences window on "User Details". Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, GroupEditorsPrefs) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "alicepw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("group_editors_prefs.sh", shots, std::chrono::seconds(180));
    EXPECT_NE(r.out.find("screenshot: " + shots + "/prefs.png"), std::string::npos);
    const std::string log = ktest::read_file(server.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // No page stored for alice on this computer: User Details.
    EXPECT_NE(log.find("Focussing page index -1"), std::string::npos);
    EXPECT_NE(log.find("Preferences window at page (shown last)"), std::string::npos);
}
