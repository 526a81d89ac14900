// A real MivraClient logged in as ann, with bob's message waiting, loses
// kestrumsvr: the main window's "Reconnect to Kestrum Server" button and
// its red icon of a waiting message both show, the icon beside the button
// rather than over its caption. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, ReconnectButtonShowsItsWholeCaption) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("reconnect_button.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(),
                                                     std::to_string(ann.server.proc.pid())},
                             std::chrono::seconds(120));
    std::cout << r.out;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-reconnect.png"), std::string::npos);
    EXPECT_NE(r.out.find("reconnect button: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("icon: "), std::string::npos) << r.out;
    // The report's overlaps of the button but the page controls it stands on by design.
    for (size_t at = r.out.find("over the button: "); at != std::string::npos;
         at = r.out.find("over the button: ", at + 1)) {
        const std::string what = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_TRUE(what == "over the button: MainPanel/Tabs" || what == "over the button: MainPanel/DockPages")
            << what;
    }
}
