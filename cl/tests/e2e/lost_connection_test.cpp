// A real MivraClient logged in as ann loses kestrumsvr: the lost listen
// marks the main host down, schedules one reconnect and the reconnect runs.
// The reconnect waits 5 s and a random part of the status polls' period: the
// run's client polls every second, so 5 s (the real minute's 5 to 64 s are
// the unit tests'). Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>

TEST(E2E, LostConnectionSchedulesAReconnect) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("lost_connection.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(),
                                                    std::to_string(ann.server.proc.pid())},
                             std::chrono::seconds(180));
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-lost.png"), std::string::npos);

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0, {"Login Complete Finished", "Listen Failure start", "Adding reconnect message for 1",
                                  "reconnect interval=", "Reconnecting to hid=1"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("reconnect interval=([0-9]+)")));
    int interval = std::stoi(m[1]);
    EXPECT_EQ(interval, 5);
}
