// The desktop service on a real X server with openbox: the front window, its
// rectangle and title as EWMH gives them, and the skip-taskbar state as the
// window manager keeps it.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

TEST(E2E, DesktopReadsTheFrontWindowAndKeepsItOffTheTaskBar) {
    const std::string missing =
        e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("desktop.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/probe.err");
    std::istringstream front(ktest::read_file(shots + "/front.txt"));
    std::string word, id, front_id, title;
    int l = 0, t = 0, right = 0, bottom = 0, sw = 0, sh = 0;
    front >> word >> id >> word >> front_id >> word >> l >> t >> right >> bottom >> word;
    std::getline(front >> std::ws, title);
    front >> word >> sw >> sh;
    EXPECT_EQ(front_id, id) << "the form is the window in front";
    EXPECT_EQ(title, "Demo");
    EXPECT_EQ(sw, 1280);
    EXPECT_EQ(sh, 1024);
    EXPECT_GT(right - l, 0);
    EXPECT_GT(bottom - t, 0);
    EXPECT_GT(t, 0) << "below openbox's title bar, so not full screen";
    EXPECT_NE(ktest::read_file(shots + "/state-skip.txt").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
    EXPECT_EQ(ktest::read_file(shots + "/state-back.txt").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
}
