// A real MivraClient logged in as ann: the main window minimized and brought
// back returns maximized, and starts so next time. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, MinimizedMainWindowComesBackMaximized) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("minimized_main_restored.sh", shots, std::chrono::seconds(180));
    EXPECT_EQ(r.status, 0) << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
