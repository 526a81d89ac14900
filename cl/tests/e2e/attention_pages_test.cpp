// A real MivraClient logged in as alice against a real kestrumsvr: the
// preferences window's search finds the sound page, and its "Download New
// Sounds" asks the server for "/sounds/.dat" (no language is set). The
// server offers no sound bundle, so nothing is unpacked and the button
// serves again. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AttentionPages) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "alicepw"), "");
    // A site without the shipped sounds: it has no bundle to offer.
    server.server.stop();
    ktest::remove_tree(server.server.dir.file("sounds"));
    server.server.without = {"sounds"};
    server.server.fixed_port = server.server.port;
    ASSERT_TRUE(server.server.start("languages English\n")) << server.server.proc.out();
    ASSERT_EQ(server.server.port, server.server.fixed_port) << "the server could not take its port again";
    const std::string shots = e2e::shots_folder();
    auto r = server.run("attention_pages.sh", shots, std::chrono::seconds(180));
    EXPECT_NE(r.out.find("screenshot: " + shots + "/sound-page.png"), std::string::npos);
    EXPECT_NE(r.out.find("screenshot: " + shots + "/after-download.png"), std::string::npos);
    const std::string log = ktest::read_file(server.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(log.find("Status Text 0 {Downloading New Sounds}"), std::string::npos);
    EXPECT_NE(log.find("Status Text2 1 {"), std::string::npos) << "the server's message, kept";
    EXPECT_EQ(log.find("{Downloaded New Sounds}"), std::string::npos);
    EXPECT_FALSE(ktest::file_exists(server.data.file("Kestrum/sounds/sounds.dat")));
}
