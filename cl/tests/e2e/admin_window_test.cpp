// The administration window under X against a real server: the probe logs
// in as an administrator and shows it on its settings page and on its
// default-preferences page. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AdminWindowSettingsPage) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    // A separator, the bold restart edit of the data folder, a plain edit, a flag.
    ann.run_admin_page("admin_window.sh", "admin.png",
                       {"REQ GET &main_config=main_config", "row 0 separator Common Settings", "row 1 restart path ",
                        " text domain localhost", " separator Which features are available",
                        " flag use_discussions on", "status"});
}

TEST(E2E, AdminWindowDefaultPreferencesPage) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    // The server's preferences as it lists them: the web's, those of both, the client's.
    ann.run_admin_page("admin_prefs.sh", "admin_prefs.png",
                       {"REQ GET &cmd=cmd_default_prefs_new",
                        "\nitem 1) Web Browser Only - Number of instant messages per page\n",
                        ") Windows Client & Web Browser - Signature appended to instant messages\n",
                        ") Windows Client Only - Other users see you as idle when you are away from the computer\n",
                        "\nstatus "});
}
