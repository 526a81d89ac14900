// A real MivraClient whose X server goes away ends with the status the
// toolkit gives a lost display, not by a crash of its own at exit.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, ClientEndsCleanlyWhenItsDisplayGoes) {
    const std::string missing = e2e::missing_tool({"Xvfb", "openbox", "xprop", "flock", "xdotool", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    std::string shots = e2e::shots_folder();
    ktest::RunOptions x;
    x.env["QT_QPA_PLATFORM"] = "xcb";
    x.timeout = std::chrono::seconds(60);
    auto r = ktest::run_program({"/bin/sh", ktest::source_dir() + "/cl/tests/e2e/lost_display.sh", ktest::bin_dir(),
                                 data.path(), shots},
                                x);
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("client status: 1\n"), std::string::npos) << ktest::read_file(shots + "/client.err");
}

// The same with the main window and its forms made: their teardown at that
// end may not reach what the program's end has already freed.
TEST(E2E, LoggedInClientEndsCleanlyWhenItsDisplayGoes) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer s;
    ASSERT_EQ(s.failure, "");
    std::string shots = e2e::shots_folder();
    ktest::RunOptions x;
    x.env["QT_QPA_PLATFORM"] = "xcb";
    x.timeout = std::chrono::seconds(90);
    auto r = ktest::run_program({"/bin/sh", ktest::source_dir() + "/cl/tests/e2e/lost_display_logged_in.sh",
                                 ktest::bin_dir(), s.data.path(), shots, s.port()},
                                x);
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string err = ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("client status: 1\n"), std::string::npos) << err;
    for (const char* crash : {"AddressSanitizer", "runtime error", "corrupted", "double free", "free():"})
        EXPECT_EQ(err.find(crash), std::string::npos) << err;
}
