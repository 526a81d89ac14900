// A set-up run of a real MivraClient package on a real X server: the
// licence window, the install window, Enter installs. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, InstallLicenceThenInstallWindowInstalls) {
    const std::string missing =
        e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir data;
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("install_windows.sh", {ktest::bin_dir(), data.path(), shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    e2e::expect_in_order(r.out, 0,
                         {("screenshot: " + shots + "/1-license.png").c_str(),
                          ("screenshot: " + shots + "/2-install.png").c_str(), "set-up status: 0",
                          ("installed: " + data.path() + "/inst/MivraClient").c_str(),
                          ("first run: \"" + data.path() + "/inst/MivraClient\" -uninstall").c_str()});
    EXPECT_NE(ktest::read_file(data.path() + "/d/Acme/Kestrum.ini").find("version 105"), std::string::npos);
}
