// The e2e runs' window search holds while other windows come and go: a
// search that met a window going had ended with BadWindow and no id, and a
// run failed as if the window it waited on were not there.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>

TEST(E2E, WindowSearchHoldsWhileOtherWindowsGo) {
    const std::string missing = e2e::missing_tool({"Xvfb", "xdotool", "xmessage", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    auto r = e2e::run_script("find_windows.sh", {});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("find_windows found the kept window alone: 200 of 200\n"), std::string::npos) << r.out << r.err;
}
