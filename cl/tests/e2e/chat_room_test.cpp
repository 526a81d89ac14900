// A real MivraClient logged in as ann in a chat room of a real kestrumsvr:
// the Groups tab lists the room, its window opens, bob's line and ann's
// line pass both ways, and the room survives the server's stop and start.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <regex>
#include <string>

TEST(E2E, ChatRoom) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("chat_room.sh",
                             {ktest::bin_dir(), ann.data.path(), shots, ann.port(), ann.server.dir.path()},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* png : {"groups.png", "room.png", "lost.png", "reconnecting.png", "back.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Showing group 1:", "Status Text 0 {Message Sent}",
                          "Status Text 0 {Lost Connection to Kestrum Server}", "Status Text 0 {Reconnecting...}"});
    // Every chat item is shown once, before and after the reconnection.
    std::map<int, int> rows;
    const std::regex row("AddDisplayMessage\\((-?[0-9]+),");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), row); it != std::sregex_iterator(); ++it)
        rows[std::stoi((*it)[1])]++;
    int items = 0;
    for (const auto& [mid, count] : rows) {
        if (mid <= 0) continue;  // the introduction and the entered and left notices
        items++;
        EXPECT_EQ(count, 1) << "item " << mid;
    }
    EXPECT_GE(items, 2) << "bob's line and ann's";
    EXPECT_EQ(log.find("hello room"), std::string::npos) << "no chat text in the log";
    EXPECT_EQ(log.find("hi bob"), std::string::npos) << "no chat text in the log";
}
