// A real MivraClient logs in to a real kestrumsvr on an X server with
// openbox: a wrong password fails in the window, the right one opens the
// main window and the server counts the user online. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <sys/stat.h>

TEST(E2E, LoginWindowLogsIn) {
    const std::string missing =
        e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout", "curl"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (the e2e packages of scripts/setup)";
    ktest::ServerRun server;
    ASSERT_TRUE(server.start("languages English\n")) << server.proc.out();
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "ann", "annpw"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ktest::TempDir data;
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"), "version 105\r\nhost http://127.0.0.1\r\nport " +
                                                                      std::to_string(server.port) + "\r\n"));
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("login_logs_in.sh", {ktest::bin_dir(), data.path(), shots, std::to_string(server.port)});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* shot : {"1-login.png", "2-failed.png", "3-logged-in.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("state before: 1 Offline (never been online)"), std::string::npos);
    EXPECT_NE(r.out.find("state after: 1 Online"), std::string::npos);

    std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    size_t at = 0;
    for (const char* line : {"Login::Startup Stuff", "ServerCheck()", "Login Beginning",
                             "Login Failed :Sorry - login failed - user or password incorrect", "Login Beginning",
                             "loginSuccess(", "At login opening main window"}) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at;
        at = found + 1;
    }
    EXPECT_EQ(log.find("annpw"), std::string::npos);
    // A session token is "hid_uid_number", the number random.
    EXPECT_FALSE(std::regex_search(log, std::regex("[0-9]+_[0-9]+_[0-9]{6,}"))) << "a token in the log";
    EXPECT_TRUE(std::regex_search(log, std::regex("GetItem \\[user_data\\] Returning \\[[0-9]+ characters\\]")));
}
