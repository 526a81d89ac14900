// The login window of a real MivraClient start on a real X server with
// openbox; SIGTERM ends it cleanly. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>

TEST(E2E, LoginWindowShowsAndEndsOnSigterm) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"),
                                  "version 105\r\nhost http://127.0.0.1\r\nport 9\r\n"));
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("login_window.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-login.png"), std::string::npos);
    // The program's icon from main.ico beside the program, in both sizes.
    EXPECT_NE(r.out.find("window icons: Icon (16 x 16) Icon (32 x 32) \n"), std::string::npos) << r.out;
    std::string log = ktest::read_file(data.file("Kestrum/dlog.txt"));
    EXPECT_NE(log.find("Login Form Activate"), std::string::npos);
    EXPECT_NE(r.out.find("screenshot: " + shots + "/3-text-menu.png"), std::string::npos);
    EXPECT_NE(log.find("MemoPopup("), std::string::npos) << "the right click opened the text menu";
    EXPECT_NE(log.find("Allowing shutdown"), std::string::npos);
}
