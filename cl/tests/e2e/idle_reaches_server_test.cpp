// A real MivraClient logged in as ann, left alone, tells kestrumsvr that ann
// is idle, and online again after a mouse move. The run's client counts idle
// time in seconds (the real minutes are the unit tests'). Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, IdleReachesServer) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    std::string shots = e2e::shots_folder();
    auto r = ann.run("idle_reaches_server.sh", shots, std::chrono::seconds(120));
    for (const char* shot : {"1-idle.png", "2-active.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Login Complete()", "IdleListenStart", "NOW IDLE", "cmd_set_state_new=1", "NOW ACTIVE",
                          "cmd_set_state_new=0"});
}
