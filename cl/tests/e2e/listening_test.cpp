// A client that listens for the server's pushes, under X against a real
// kestrumsvr on its secure port that has every client listen: logged in past
// the server's expiry of a silent user, through its status polls, it stays
// connected and online, and a message and a presence change sent from the web
// after two polls arrive by push at once. The run's client polls every 2 s
// (MIVRA_E2E_CHECK_SECONDS) and its server, told so, expires a user silent
// for 12 s, checked every second (KESTRUM_TEST_TEN_SECONDS): the run lasts
// until bob, silent since his message, is expired. The real minutes are the
// unit tests'. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, ListeningClientStaysConnected) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("client_listen_threshold 0\nuser_add_self_friend false\nfriends_of_all_users\n"
                       "client_check_interval 2 seconds\nonline_expire 2 seconds\n",
                       false, {{"KESTRUM_TEST_TEN_SECONDS", "1"}});
    ASSERT_EQ(ann.failure, "");
    std::string ssl_port;
    ASSERT_EQ(e2e::use_secure_port(ann, ssl_port), "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("listening.sh", {ktest::bin_dir(), ann.data.path(), shots, ssl_port, ann.port()},
                             std::chrono::seconds(150));
    std::cout << r.out;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    ktest::write_file(shots + "/server.out", ann.server.proc.out());
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    EXPECT_EQ(r.out.find("not connected"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("presence pushed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("message pushed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bob expired"), std::string::npos) << r.out;
    EXPECT_EQ(log.find("Lost Connection"), std::string::npos);
    // Every status poll told the server where the client listens.
    EXPECT_EQ(ann.server.proc.out().find("You should be listening on port"), std::string::npos);
    // The pushes came to the listener, not on a held request.
    e2e::expect_in_order(log, 0, {"loginSuccess(", "Accepted new connection", "body2="});
}
