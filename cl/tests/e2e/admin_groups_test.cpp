// The administration window under X on its permission-group page against a
// real kestrumsvr: the server's template entry with its permission rows.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AdminWindowPermissionGroupsPage) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ann.run_admin_page("admin_groups.sh", "admin-groups.png",
                       {"REQ GET &cmd=cmd_get_permissions", "item 0 Create New Permission Group id 1", "row 0 off ",
                        "help This page is used", "status"});
}
