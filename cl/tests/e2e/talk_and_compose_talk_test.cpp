// A real MivraClient logged in as bob answers ann's private talk: the
// request dialog, Alt+A, the talk window with ann's line and bob's own
// reaching the server. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, TalkAndComposeTalk) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    auto uid = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", ann.server.dir.file("kestrumsvr.ini"), "-uid", "bob"});
    const size_t at = uid.out.find("user-id=");
    ASSERT_NE(at, std::string::npos) << uid.out << uid.err;
    const std::string bob_uid = std::to_string(std::atoi(uid.out.c_str() + at + 8));
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("talk_and_compose_talk.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(), bob_uid},
                             std::chrono::seconds(120));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* shot : {"request.png", "talk.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // No talk line nor typed text reaches the log.
    for (const char* said : {"[hello", ":hello", "hi alice"}) EXPECT_EQ(log.find(said), std::string::npos) << said;
    e2e::expect_in_order(log, 0, {"Adding a talk request", "Opening a new talk window", "TALK:him said"});
    // Bob's own list keeps every line of his side in order: the notice of his
    // coming, written while his window first fetched the talk, did not push
    // ahead of the line before it and make the window drop that one.
    const std::string lines = ktest::read_file(shots + "/lines.txt");
    EXPECT_NE(lines.find("you_said_panel/you_said\t[Waiting for Bob to respond...]\n"
                         "you_said_panel/you_said\t[Bob is here now]\n"
                         "you_said_panel/you_said\thi alice\n"),
              std::string::npos)
        << lines;
}
