// A real MivraClient on a 1280x1024 screen: a new account's main window is
// placed from the real screen's work area, centred, at the window's own
// size. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

TEST(E2E, NewAccountMainWindowIsPlacedFromTheScreen) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("new_account_placement.sh", shots);
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-main-window.png"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("placement: Prefs are (-?\\d+),(-?\\d+),(\\d+),(\\d+),")))
        << r.out;
    const int left = std::stoi(m[1]), top = std::stoi(m[2]), width = std::stoi(m[3]), height = std::stoi(m[4]);
    // Centred in the whole 1280x1024 screen (no panel), not in a fixed 1024x768 area.
    EXPECT_EQ(left, 640 - width / 2) << r.out;
    EXPECT_EQ(top, 512 - height / 2) << r.out;
    EXPECT_GT(width, 350) << "the window's own designed width, not a fixed 350";
    EXPECT_NE(r.out.find("screenshot: " + shots + "/2-normal.png"), std::string::npos);
    // Given back its normal state, the window stands where it was placed
    // (its frame's title bar above the client area).
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("normal main window: (\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)")))
        << r.out;
    EXPECT_EQ(std::stoi(m[1]), width);
    EXPECT_EQ(std::stoi(m[2]), height);
    EXPECT_NEAR(std::stoi(m[3]), left, 10);
    EXPECT_NEAR(std::stoi(m[4]), top, 40);
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
