// A real MivraClient: ann's quick-message window is a tool window kept off
// the task bar and above the others, docked at the right edge where it
// reserves the screen from its left side on, lists bob once he is online, and
// gives the edge back when undocked.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, TrayQuickWindowDock) {
    std::string missing = e2e::missing_server_run_tool();
    if (missing.empty()) missing = e2e::missing_tool({"xprop", "xwininfo", "import"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("tray_quick_window.sh", shots);
    for (const char* shot : {"1-quick.png", "4-undocked.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
}
