// The desktop client as a person gets it: the server builds its package from
// a client archive of this build, the downloads page links it, and the
// package, fetched and run, unpacks itself, installs the client through its
// licence and install windows and starts the installed copy, which logs in.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace std::chrono_literals;

TEST(E2E, PackageFromTheDownloadsPageInstallsAndLogsIn) {
    if (const std::string missing = e2e::missing_package_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    // The maker's archive of this build's client, found by a reload, which builds the packages.
    ASSERT_EQ(ann.offer_client("26k", ktest::bin_path("MivraClient")), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("package_install.sh", shots, 240s);
    const std::string inst = ann.data.path() + "/inst/MivraClient";
    e2e::expect_in_order(r.out, 0,
                         {"download link: /files/Kestrum26k_English.exe", ("screenshot: " + shots + "/1-license.png").c_str(),
                          "unpacked into: kestrum.",
                          ("screenshot: " + shots + "/2-install.png").c_str(), ("login window of: " + inst).c_str(),
                          "menu icon: kestrum\n",
                          "package status: 0", "left in the temporary folder: 0",
                          ("screenshot: " + shots + "/3-login.png").c_str(),
                          ("screenshot: " + shots + "/4-logged-in.png").c_str(), ("main window of: " + inst).c_str(),
                          "state after: 1 Online"});
    // The package's own settings went with it: the server it came from.
    EXPECT_NE(ktest::read_file(ann.data.path() + "/d/Kestrum/Kestrum.ini").find("port " + ann.port()), std::string::npos)
        << ktest::read_file(ann.data.path() + "/d/Kestrum/Kestrum.ini");
}
