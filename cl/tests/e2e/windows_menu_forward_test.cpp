// A real MivraClient logged in as ann: its Windows menu and Ctrl+0 bring the
// chosen window on top and focus it. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, WindowsMenuBringsTheWindowForward) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("windows_menu_forward.sh", shots, std::chrono::seconds(180));
    EXPECT_EQ(r.status, 0) << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
