// A real MivraClient logged in as ann: the preferences window, its apply
// holding values to their bounds without touching Kestrum.ini, and the
// server's defaults restored. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, Preferences) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server;
    ASSERT_EQ(server.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("preferences.sh", shots, std::chrono::seconds(240));
    for (const char* shot : {"1-prefs.png", "2-applied.png", "2b-idle.png", "2c-visual.png", "4-restored.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    e2e::expect_in_order(r.out, 0, {"p_idle_time 999\n", "p_idle_time 2\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
