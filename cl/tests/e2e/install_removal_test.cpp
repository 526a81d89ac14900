// The removal of an installation through its uninstall.sh on a real X server:
// the question, then the listed files to the Trash and a foreign file kept.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, InstallRemovalKeepsAForeignFile) {
    const std::string missing =
        e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("install_removal.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    e2e::expect_in_order(r.out, 0, {("screenshot: " + shots + "/1-question.png").c_str(), "kept: mine",
                                    "in the Trash: Icons.txt MivraClient uninstall.sh"});
    EXPECT_EQ(ktest::read_file(data.path() + "/inst/notes.txt"), "mine\n");
}
