// A real MivraClient against a real kestrumsvr: a second start asks and
// ends, the running client in front; Ctrl+L in the main window
// brings the login window back and the server counts ann offline; logged in
// again, SIGTERM ends the client only after the server has seen the logout.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>

TEST(E2E, ShellLogoutAndInstances) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ktest::TempDir& data = ann.data;
    std::string shots = e2e::shots_folder();
    auto r = ann.run("shell_logout.sh", shots);
    ASSERT_FALSE(r.timed_out);
    for (const char* shot : {"1-already-running.png", "2-logged-out.png", "3-logged-in-again.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("state logged in: 1 Online"), std::string::npos);
    EXPECT_NE(r.out.find("second status: 0"), std::string::npos) << "Return keeps the running client";
    EXPECT_NE(r.out.find("active: Kestrum - Ann"), std::string::npos) << "the running client comes to the front";
    EXPECT_NE(r.out.find("state after logout: 1 Offline"), std::string::npos);
    EXPECT_NE(r.out.find("state after term: 1 Offline"), std::string::npos);
    std::smatch term;
    std::string out = r.out;
    ASSERT_TRUE(std::regex_search(out, term, std::regex("term status: ([0-9]+) in ([0-9]+) tenths")));
    EXPECT_EQ(term[1], "0");
    EXPECT_LE(std::stoi(term[2]), 30) << "the client took more than 3 s to end";
    for (const char* line : {"general: create_chats 1\n", "general: create_groups 1\n", "general: quota_used "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;

    std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    size_t logout = log.find("X Logout 1");
    ASSERT_NE(logout, std::string::npos);
    e2e::expect_in_order(log, logout,
                         {"X Logout 1", "FinishLogout", "Logout Complete", "loginSuccess(",
                          "Got A WM_QUERYENDSESSION Command", "CanShutdown", "Allowing shutdown"});
    EXPECT_EQ(log.find("FinishLogout2"), std::string::npos) << "the server's answer came within the second";
    EXPECT_NE(log.find("post restore(ann->ann)"), std::string::npos) << "the user name comes back";
    EXPECT_EQ(log.find("annpw"), std::string::npos);
}
