// A real MivraClient logged in as ann whose session another login of ann
// takes over: the notice that her login has ended, with "Login Again", which
// logs her in once more. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, ReloginNoticeAfterALoginElsewhere) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("relogin_notice.sh", shots, std::chrono::seconds(150));
    for (const char* shot : {"1-notice.png", "2-again.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The text the server gave for a session another login took over.
    const std::string notice = ktest::read_file(shots + "/notice.txt");
    EXPECT_NE(notice.find("AddReLoginMessage(You are logged in from another window or computer. Please log in again "
                          "to continue.)"),
              std::string::npos)
        << notice;
    e2e::expect_in_order(log, 0,
                         {"Login Complete Finished", "Expired login", "AddReLoginMessage(", "Relogin execute",
                          "Login Complete Finished"});
}
