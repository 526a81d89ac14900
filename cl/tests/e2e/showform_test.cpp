// The demo form on a real X server with openbox: the data folder's colour
// scheme on the form and the edit, and a click on a status panel. The shot
// stays in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

TEST(E2E, DemoFormShowsTheSchemeAndReportsPanelClicks) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "convert", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/ColorSchemes.txt"), "*name Test\ncolors 3368601 16777215\n"));
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("showform.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    std::string out = ktest::read_file(shots + "/probe.out");
    EXPECT_EQ(r.status, 0) << r.err << "\nprobe: " << out << ktest::read_file(shots + "/probe.err");
    EXPECT_EQ(out.rfind("form at ", 0), 0u) << out;
    EXPECT_NE(out.find("\npanel click 1\n"), std::string::npos) << out;
    std::string pixels = ktest::read_file(shots + "/pixels.txt");
    EXPECT_NE(pixels.find("corner srgb(153,102,51)\n"), std::string::npos) << pixels;
    EXPECT_NE(pixels.find("edit srgb(255,255,255)\n"), std::string::npos) << pixels;
}
