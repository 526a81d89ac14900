// A real MivraClient's login window against a real kestrumsvr: the server's
// refusal in the status panel as an important text, the request lamp while
// the (stopped) server keeps a login waiting, and a click on the lamp that
// cancels it where one beside it does nothing; then ann logs in. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>

TEST(E2E, StatusLampOnTheLoginWindow) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("status_lamp.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(),
                                                std::to_string(ann.server.proc.pid())});
    std::cout << r.out;
    ktest::write_file(shots + "/server-info.log", ktest::read_file(ann.server.dir.file("log/info.log")));
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* shot : {"1-important.png", "2-lamp.png", "3-canceled.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_NE(r.out.find("beside clicks: 0"), std::string::npos);
    EXPECT_NE(r.out.find("lamp clicks: 1"), std::string::npos);
    EXPECT_NE(r.out.find("logged in at attempt 1\n"), std::string::npos);

    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    e2e::expect_in_order(log, 0,
                         {"Login Failed :Sorry - login failed - user or password incorrect", "update, tag=", "s2",
                          "s2", "s3", "loginSuccess("});
}
