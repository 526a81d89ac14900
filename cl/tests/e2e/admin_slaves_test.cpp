// The administration window's slave page under X against a real server:
// ann, the server's administrator, sees its two slaves (masked passwords)
// and the add row. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AdminWindowSlavesPageOnARealServer) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_TRUE(ktest::write_file(ann.server.dir.file("slaves.dat"),
                                  "hid 3\nhost 127.0.0.3\npassword three-pw\nport 9003\nprogram /kestrum\nmax_groups 2\n"
                                  "hid 5\nhost 127.0.0.5\npassword five-pw\nport 9005\nprogram /k5\nmax_groups 4\n"));
    auto r = ann.run_admin_page("admin_slaves.sh", "admin_slaves.png",
                                {"REQ GET &cmd_slaves=cmd_slaves",
                                 "row 0 hid=3 host=127.0.0.3 password=set maxgroups=2 ip= port=9003 program=/kestrum",
                                 "row 1 hid=5 host=127.0.0.5 password=set maxgroups=4 ip= port=9005 program=/k5",
                                 "item add hid=6 host= password=empty maxgroups=5 ip= port=8132 program=/kestrum",
                                 "status "});
    EXPECT_EQ(r.out.find("five-pw"), std::string::npos);
}
