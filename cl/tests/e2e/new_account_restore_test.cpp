// Restoring the client while the new-account window is open, under X
// against a real kestrumsvr: the login window is not shown over it.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, RestoringKeepsTheNewAccountWindowInFront) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_accounts true\n");
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("new_account_restore.sh", shots);
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(r.out.find("account window shown"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("login window shown"), std::string::npos) << r.out;
    EXPECT_EQ(log.find("showing login window"), std::string::npos);
}
