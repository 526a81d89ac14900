// A real MivraClient logged in as alice, the administrator, makes the user
// group "Sales" in its editor: the name typed, Bob added through "Add Members
// >>" and "Add Other Users" in the bound user search, "Save Changes". The
// caption then names the stored group, and the server keeps Bob as its
// member. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

// Alice first, so that she is user 1 and the administrator, then bob (user 2).
struct AliceServer {
    ktest::ServerRun server;
    ktest::TempDir data;
    std::string failure;
    AliceServer() {
        if (!server.start("languages English\nuser_add_self_friend false\n")) {
            failure = "server: " + server.proc.out();
            return;
        }
        for (const char* who : {"alice", "bob"}) {
            auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                            "-set_user", who, std::string(who) + "pw"});
            if (made.status != 0) failure = "set_user: " + made.out + made.err;
        }
        if (failure.empty() &&
            (mkdir(data.file("Kestrum").c_str(), 0700) != 0 ||
             !ktest::write_file(data.file("Kestrum/Kestrum.ini"),
                                "version 105\r\nhost http://127.0.0.1\r\nport " + std::to_string(server.port) + "\r\n")))
            failure = "the data folder could not be written";
    }
};

}  // namespace

TEST(E2E, GroupEditorsUGroup) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    AliceServer s;
    ASSERT_EQ(s.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("ugroup_editor.sh",
                             {ktest::bin_dir(), s.data.path(), shots, std::to_string(s.server.port)},
                             std::chrono::seconds(240));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* png : {"new-ugroup.png", "add-users.png", "ugroup.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + png), std::string::npos) << png;
    const std::string stored = ktest::read_file(shots + "/get-ugroup.txt");
    EXPECT_TRUE(std::regex_search(stored, std::regex("\nmember 1:2:Bob:bob-localhost\r?\n"))) << stored;

    const std::string log = ktest::read_file(s.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The editor's requests as it built them: a new group's values, then the
    // save with alice, the default entry and Bob.
    e2e::expect_in_order(log, 0, {"cmd=cmd_new_ugroup", "cmd=cmd_ugroup_save", "ugroup_name=Sales", "mv_0=",
                                  "mv_2=1%3A2%3A"});
}
