// The self-upgrade under X against a TLS peer whose certificate the client
// trusts: the login window offers Kestrum 2.7a; Alt+U downloads it with the
// progress in the application title; with the offered digest the package
// runs with /auto and the program folder and the client ends, with another
// digest nothing runs and the box names the mismatch. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct UpgradeRun {
    ktest::TempDir program, data;
    std::string shots;
    ktest::RunResult r;
    void run(const std::string& mode) {
        ASSERT_EQ(symlink(ktest::bin_path("MivraClient").c_str(), program.file("MivraClient").c_str()), 0);
        ASSERT_EQ(mkdir(data.file("Kestrum").c_str(), 0700), 0);
        int port = ktest::free_port();
        ASSERT_TRUE(ktest::write_file(data.file("Kestrum/Kestrum.ini"),
                                      "version 105\r\nhost https://127.0.0.1\r\nport " + std::to_string(port) +
                                          "\r\nping_server 1\r\n"
                                          // The plain-HTTP check goes to a port nobody listens on.
                                          "http_port_match " + std::to_string(ktest::free_port()) + "\r\n"));
        shots = e2e::shots_folder();
        r = e2e::run_script("upgrade.sh", {program.path(), data.path(), shots, std::to_string(port), mode});
        std::cout << r.out;
        ktest::write_file(shots + "/dlog.txt", ktest::read_file(data.file("Kestrum/dlog.txt")));
    }
};

std::string missing() {
    return e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout",
                              "socat", "openssl", "ss", "sha256sum"});
}

}  // namespace

TEST(E2E, UpgradeRunsThePackageAndEnds) {
    if (const std::string m = missing(); !m.empty()) GTEST_FAIL() << m;
    UpgradeRun u;
    u.run("good");
    ASSERT_EQ(u.r.status, 0) << u.r.out << u.r.err;
    for (const char* shot : {"1-offer.png", "2-downloading.png"})
        EXPECT_NE(u.r.out.find("screenshot: " + u.shots + "/" + shot), std::string::npos) << shot;
    const std::string folder = u.program.path() + "/";
    const std::string package = u.data.file("Kestrum/Upgrade Installation Files/client27a.sh");
    e2e::expect_in_order(u.r.out, 0,
                         {"client status 0", ("marker: " + package + "|/auto|" + folder + "|").c_str(),
                          ("pth: " + folder + "|").c_str(), "Application title [[100%] Upgrading Kestrum]"});
    EXPECT_TRUE(ktest::file_exists(package));
}

TEST(E2E, UpgradeWithAnotherDigestStartsNothing) {
    if (const std::string m = missing(); !m.empty()) GTEST_FAIL() << m;
    UpgradeRun u;
    u.run("bad");
    ASSERT_EQ(u.r.status, 0) << u.r.out << u.r.err;
    EXPECT_NE(u.r.out.find("screenshot: " + u.shots + "/3-mismatch.png"), std::string::npos);
    EXPECT_NE(u.r.out.find("SHA-256 mismatch"), std::string::npos);
    EXPECT_EQ(u.r.out.find("marker exists"), std::string::npos);
}
