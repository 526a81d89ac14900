// A real MivraClient logged in as ann shows her friend bob in the Offline
// Friends list (ann herself, on her own list, is online), then in Online Friends while bob is logged in to the same
// kestrumsvr, then offline again. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, FriendsComeAndGo) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (the e2e packages of scripts/setup)";
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    std::string shots = e2e::shots_folder();
    auto r = ann.run("friends_come_and_go.sh", shots);
    for (const char* shot : {"1-offline.png", "2-online.png", "3-offline-again.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0, {"Login Complete()", "Login Complete Finished"});
    e2e::expect_in_order(log, 0,
                         {"loginSuccess(", "putting 1 friends in offline", "SetFriendState(1,2,2,",
                          "putting 2 friends in online", "putting 0 friends in offline", "SetFriendState(1,2,1,",
                          "putting 1 friends in online", "putting 1 friends in offline"});
}
