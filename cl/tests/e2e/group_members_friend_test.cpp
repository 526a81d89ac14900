// A real MivraClient logged in as alice, the server's administrator, with cy
// on her friends list: in the members editor of bob's "Garden Club" cy is
// added from the add button's "Add Friend" menu by clicks and saved; the
// server's member line for cy has no e-mail address (a friend's line names
// an account by its global name in that place). Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <sys/stat.h>

TEST(E2E, GroupMemberAddedFromTheFriendsMenu) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun server;
    ktest::TempDir data;
    ASSERT_TRUE(server.start("languages English\nuser_add_self_friend false\n")) << server.proc.out();
    // alice first: the first account made from the console is the administrator.
    for (const char* who : {"alice", "bob", "cy"}) {
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                        "-set_user", who, std::string(who) + "pw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    auto uid = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-uid", "cy"});
    const size_t at = uid.out.find("user-id=");
    ASSERT_NE(at, std::string::npos) << uid.out << uid.err;
    const std::string cy_uid = std::to_string(std::atoi(uid.out.c_str() + at + 8));
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost http://127.0.0.1\r\nport " +
                                                                        std::to_string(server.port) + "\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("group_members_friend.sh",
                             {ktest::bin_dir(), data.path(), shots, std::to_string(server.port), cy_uid},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ktest::write_file(shots + "/server.log", server.logs());
    const std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* shot : {"menu.png", "added.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;

    // Cy's line: host, user, display, e-mail, global name, ...
    const std::string members = ktest::read_file(shots + "/members.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(members, m, std::regex("gmem 1:" + cy_uid + ":([^:\\r\\n]*):([^:\\r\\n]*):([^:\\r\\n]*):")))
        << members;
    EXPECT_EQ(m[1].str(), "Cy");
    EXPECT_EQ(m[2].str(), "") << "no e-mail address stored";
    EXPECT_NE(m[3].str(), "") << "the global name is kept";
    e2e::expect_in_order(log, 0, {"GROUP_MEMBERS:loaded", "GROUP_MEMBERS:saved"});
}
