// The administration window under X: the probe shows it on its settings
// page against a fixture peer (the bold restart edit, the bold separator,
// the ticked flag), and on its default-preferences page against a real
// server. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AdminWindowSettingsPage) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import",
                                                   "xprop", "timeout", "socat", "ss"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string shots = e2e::shots_folder();
    ktest::TempDir data;
    auto r = e2e::run_script("admin_window.sh",
                             {ktest::bin_dir(), data.path(), shots, std::to_string(ktest::free_port())});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("screenshot: " + shots + "/admin.png"), std::string::npos) << r.out << r.err;
    e2e::expect_in_order(r.out, 0, {"REQ GET &main_config=main_config", "row 0 restart port 8132",
                                    "row 1 separator Logging", "row 2 flag log_actions on",
                                    "status"});
}

TEST(E2E, AdminWindowDefaultPreferencesPage) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ann.run_admin_page("admin_prefs.sh", "admin_prefs.png",
                       {"REQ GET &cmd=cmd_default_prefs_new", "item 1) ", "item 2) ", "status"});
}
