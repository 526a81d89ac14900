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

TEST(E2E, LoginWindowLogsIn) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ktest::TempDir& data = ann.data;
    std::string shots = e2e::shots_folder();
    auto r = ann.run("login_logs_in.sh", shots);
    ASSERT_FALSE(r.timed_out);
    for (const char* shot : {"1-login.png", "2-failed.png", "3-logged-in.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("state before: 1 Offline (never been online)"), std::string::npos);
    EXPECT_NE(r.out.find("state after: 1 Online"), std::string::npos);

    std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Login::Startup Stuff", "ServerCheck()", "Login Beginning",
                          "Login Failed :Sorry - login failed - user or password incorrect", "Login Beginning",
                          "loginSuccess(", "At login opening main window"});
    EXPECT_EQ(log.find("annpw"), std::string::npos);
    // A session token is "hid_uid_number", the number random.
    EXPECT_FALSE(std::regex_search(log, std::regex("[0-9]+_[0-9]+_[0-9]{6,}"))) << "a token in the log";
    EXPECT_TRUE(std::regex_search(log, std::regex("GetItem \\[user_data\\] Returning \\[[0-9]+ characters\\]")));
}
