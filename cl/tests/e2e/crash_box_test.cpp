// The exception report of a real MivraClient (the -crash test of the login
// click) against a real kestrumsvr: the box shows on the X server, its OK
// button closes it and the client goes on. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, CrashReportShowsItsBoxAndTheClientGoesOn) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    std::string shots = e2e::shots_folder();
    auto r = ann.run("crash_box.sh", shots);
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.out.find("screenshot: " + shots + "/1-report.png"), std::string::npos);
    EXPECT_NE(r.out.find("client still running"), std::string::npos);
    std::string crash = ktest::read_file(ann.data.file("Kestrum/Crash.log"));
    ktest::write_file(shots + "/Crash.log", crash);
    EXPECT_NE(crash.find("**** APPLICATION EXCEPTION ****"), std::string::npos);
    EXPECT_NE(crash.find("\nCrash test\n"), std::string::npos);
    EXPECT_NE(crash.find("From component name [Login]"), std::string::npos) << crash;
    EXPECT_NE(crash.find("\nServer='http://127.0.0.1:" + ann.port() + "' user=''"), std::string::npos);
    std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    EXPECT_NE(log.find("ERROR:**** APPLICATION EXCEPTION ****"), std::string::npos);
}
