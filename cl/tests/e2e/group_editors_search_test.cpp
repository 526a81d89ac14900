// A real MivraClient logged in as alice opens "User Group Search" from her
// User Groups tab; its first search, with no words, lists her "team" and
// "Sales" (made over curl) as public. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, GroupEditorsSearch) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("bob", "bobpw"), "");
    ASSERT_EQ(server.add_user("alice", "alicepw"), "");
    // Alice is an administrator, who may make user groups.
    auto admin = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.server.dir.file("kestrumsvr.ini"),
                                     "-admin", "alice"});
    ASSERT_EQ(admin.status, 0) << admin.out << admin.err;
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("group_editors_search.sh", {ktest::bin_dir(), server.data.path(), shots, server.port(), "2"},
                             std::chrono::seconds(180));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("screenshot: " + shots + "/ugroup-search.png"), std::string::npos);
    const std::string lines = ktest::read_file(shots + "/ugroup-lines.txt");
    EXPECT_NE(lines.find(":team]"), std::string::npos) << lines;
    EXPECT_NE(lines.find(":Sales]"), std::string::npos) << lines;
    const std::string log = ktest::read_file(server.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(log.find("User group results: Results - 2 matches"), std::string::npos);
    // The first search: no words, every group, no page.
    const std::string request = ktest::read_file(shots + "/request.txt");
    EXPECT_NE(request.find("cmd=cmd_ugroup_search&words=&match_all=true"), std::string::npos) << request;
    EXPECT_EQ(request.find("from="), std::string::npos) << request;
}
