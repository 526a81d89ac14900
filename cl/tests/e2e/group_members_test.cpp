// A real MivraClient logged in as alice, the server's administrator: in the
// discussion window of bob's "Garden Club" the members command opens the
// members editor, which lists Bob; his "Can Post" unticked and saved, the
// server's member line for him has that right cleared. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <sys/stat.h>

TEST(E2E, GroupEditorsMembers) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun server;
    ktest::TempDir data;
    ASSERT_TRUE(server.start("languages English\n")) << server.proc.out();
    // alice first: the first account made from the console is the administrator.
    for (const char* who : {"alice", "bob"}) {
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                        "-set_user", who, std::string(who) + "pw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost http://127.0.0.1\r\nport " +
                                                                        std::to_string(server.port) + "\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("group_members.sh", {ktest::bin_dir(), data.path(), shots, std::to_string(server.port)},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ktest::write_file(shots + "/server.log", server.logs());
    const std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("screenshot: " + shots + "/members.png"), std::string::npos);

    // Bob's line: host, user, display, e-mail, global name, then banned, e-mail posts, post.
    const std::string members = ktest::read_file(shots + "/members.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(members, m, std::regex("gmem 1:2:Bob:[^:\\r\\n]*:[^:\\r\\n]*:(-?[0-9]+):(-?[0-9]+):(-?[0-9]+):")))
        << members;
    EXPECT_EQ(m[3].str(), "0") << "the eighth field (Can Post) is cleared";
    e2e::expect_in_order(log, 0, {"GROUP_MEMBERS:loaded", "GROUP_MEMBERS:selected=1", "GROUP_MEMBERS:saved"});
}
