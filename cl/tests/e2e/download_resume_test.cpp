// mivra-probe downloads an attachment of 300000 bytes from a real kestrumsvr
// through the user's download cache: cut after 100000 bytes, resumed from
// there, and asked once more with the whole file held (an empty body).
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, DownloadResume) {
    const std::string missing = e2e::missing_tool({"curl", "cmp", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "pw-a"), "");
    ASSERT_EQ(server.add_user("bob", "pw-b"), "");
    const std::string shots = e2e::shots_folder();
    ktest::RunOptions o;
    o.timeout = std::chrono::seconds(120);
    auto r = ktest::run_program({"/bin/sh", ktest::source_dir() + "/cl/tests/e2e/download_resume.sh", ktest::bin_dir(),
                                 server.data.path(), shots, server.port()},
                                o);
    std::cout << r.out;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
}
