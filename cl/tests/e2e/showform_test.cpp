// The demo form on a real X server with openbox: the data folder's colour
// scheme on the form and the edit, and a click on a status panel. The shot
// stays in build/e2e-shots/<test>/.
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

bool have(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

TEST(E2E, DemoFormShowsTheSchemeAndReportsPanelClicks) {
    for (const char* tool : {"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "convert", "xprop", "timeout"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed (the e2e packages of scripts/setup)";
    ktest::TempDir data;
    ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("Kestrum/ColorSchemes.txt"), "*name Test\ncolors 3368601 16777215\n"));
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string shots = ktest::bin_dir() + "/../e2e-shots/" + info->test_suite_name() + "." + info->name();
    ktest::remove_tree(shots);
    ktest::RunOptions x;
    x.env["QT_QPA_PLATFORM"] = "xcb";
    x.timeout = std::chrono::seconds(120);
    auto r = ktest::run_program({"/bin/sh", "-c",
                                 "exec xvfb-run -a -s '-screen 0 1280x1024x24 -dpi 96' /bin/sh \"$0\" \"$@\"",
                                 ktest::source_dir() + "/cl/tests/e2e/showform.sh", ktest::bin_dir(), data.path(), shots},
                                x);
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
