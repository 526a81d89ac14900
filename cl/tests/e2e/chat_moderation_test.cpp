// A real MivraClient logged in as alice moderating her room "Quiet Room" of
// a real kestrumsvr: bob's waiting line is accepted with Down and Ctrl+W
// from the send box, "Invite >>" invites bob, and "Save Transcript" writes
// the transcript file. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>

TEST(E2E, ChatModeration) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun server;
    ktest::TempDir data;
    ASSERT_TRUE(server.start("languages English\n")) << server.proc.out();
    for (const auto& [who, pw] : {std::pair<const char*, const char*>{"alice", "pw-a"}, {"bob", "bobpw"}}) {
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", who, pw});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost http://127.0.0.1\r\nport " +
                                                                        std::to_string(server.port) + "\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("chat_moderation.sh", {ktest::bin_dir(), data.path(), shots, std::to_string(server.port)},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* png : {"waiting.png", "transcript.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    const std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_EQ(log.find("please accept"), std::string::npos) << "no chat text in the log";
    // The transcript holds bob's line, accepted.
    const std::string transcript = ktest::read_file(shots + "/t.txt");
    EXPECT_NE(transcript.find("Bob : please accept\r\n"), std::string::npos) << transcript;
}
