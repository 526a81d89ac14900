// scripts/client on a real X server against a real kestrumsvr: the login
// window shows, and the client's data and desktop entries stay in the
// client's own folder, none in the user's desktop settings.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, DevelopmentClientKeepsItsDesktopEntriesInItsOwnFolder) {
    const std::string missing = e2e::missing_server_run_tool();
    ASSERT_EQ(missing, "");
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("dev_client.sh", shots);
    e2e::expect_in_order(r.out, 0, {("screenshot: " + shots + "/1-login.png").c_str(),
                                    ("start-up entry: Exec=\"" + ktest::bin_dir() + "/MivraClient\"").c_str()});
}
