// The runs' screen tool (kestrum-screen), through which every shot and every
// wait for a still screen looks, on a real X server: its shot holds the
// pixels ImageMagick's import reads there, and its sum tells a screen that
// stayed from one that changed. The shots stay in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, ScreenToolShotsWhatImportShotsAndSumsTheScreen) {
    const std::string missing = e2e::missing_tool({"Xvfb", "xdotool", "xprop", "import", "convert", "xsetroot", "md5sum"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    const std::string shots = e2e::shots_folder();
    const auto r = e2e::run_script("screen_tool.sh", {ktest::bin_dir(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // The display's screen (display.sh), whole.
    e2e::expect_in_order(r.out, 0, {"sums alike\n", "shot of 1280 1024\n", "pictures alike\n", "sum changed\n"});
}
