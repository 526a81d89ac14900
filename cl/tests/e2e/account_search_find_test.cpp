// A real MivraClient logged in as alice finding people and groups on a real
// kestrumsvr: the user search lists Bob and adds him to her friends, who
// stay after the next login; the group search finds bob's "Garden Club" by
// a word and opens it. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, AccountAndSearchFind) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    // The group search shows its words box however few groups there are.
    e2e::AnnServer server("fts_enabled false\nshow_find_groups_options 0\n");
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "alicepw"), "");
    ASSERT_EQ(server.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("account_search_find.sh", {ktest::bin_dir(), server.data.path(), shots, server.port()},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* png : {"users.png", "groups.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    // The search found the group: its row in the window's discussion list.
    EXPECT_NE(r.out.find("row clicked: Search for Discussion/Chat Room: Garden Club\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bob listed after logging in again"), std::string::npos);

    const std::string log = ktest::read_file(server.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The requests as the windows built them.
    e2e::expect_in_order(log, 0,
                         {"r_search_user=Submit", "sort_by=6", "second_search=true", "cmd=r_friends_add",
                          "c_uid_0=", "r_search_group=Submit", "words=garden"});
}
