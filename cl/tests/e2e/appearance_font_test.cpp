// A real MivraClient logged in as ann: a font size chosen on the
// preferences window's Appearance page is applied to the main window at
// once and again after a new login. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AppearanceFontIsAppliedNowAndAfterANewLogin) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("appearance_font.sh", shots, std::chrono::seconds(240));
    for (const char* shot : {"1-appearance.png", "2-chosen.png", "3-applied.png", "4-after-new-login.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    // Applied at once from the Default size, and again from the saved account after the new start.
    EXPECT_NE(r.out.find("first run: changeCheck(,22, was ,0)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("second run: changeCheck(,22, was "), std::string::npos) << r.out;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
