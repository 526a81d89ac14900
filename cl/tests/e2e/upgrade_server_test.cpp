// The self-upgrade from the project's own server: the server builds its
// package from a client archive of version 2.7a and offers it over TLS; the
// 2.6k client downloads it, checks its digest and runs it, and the package
// installs 2.7a over the program folder, which comes back. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>

using namespace std::chrono_literals;

TEST(E2E, UpgradeFromTheServerInstallsTheNewVersion) {
    if (const std::string missing = e2e::missing_package_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    std::smatch m;
    const std::string ini = ktest::read_file(ann.server.dir.file("kestrumsvr.ini"));
    ASSERT_TRUE(std::regex_search(ini, m, std::regex("\nssl_port ([0-9]+)\n")));
    const std::string ssl_port = m[1];

    // Version 2.7a of this build's client: the same program with its version text changed.
    ktest::TempDir made, program;
    std::string binary = ktest::read_file(ktest::bin_path("MivraClient"));
    const size_t at = binary.find(std::string("\0002.6k\000", 6));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(binary.find(std::string("\0002.6k\000", 6), at + 1), std::string::npos);
    binary.replace(at + 1, 4, "2.7a");
    ASSERT_TRUE(ktest::write_file(made.file("MivraClient"), binary));
    ASSERT_EQ(ann.offer_client("27a", made.file("MivraClient")), "");

    // The running 2.6k: a program folder of its own, the server's certificate trusted.
    ASSERT_TRUE(ktest::write_file(program.file("MivraClient"), ktest::read_file(ktest::bin_path("MivraClient"))));
    chmod(program.file("MivraClient").c_str(), 0755);
    ASSERT_TRUE(ktest::write_file(ann.data.file("Kestrum/trusted_server_certificates.pem"),
                                  ktest::read_file(ann.server.dir.file("certificate_localhost.pem"))));
    ASSERT_TRUE(ktest::write_file(ann.data.file("Kestrum/Kestrum.ini"),
                                  "version 105\r\nhost https://localhost\r\nport " + ssl_port +
                                      "\r\nping_server 1\r\n"
                                      // The plain-HTTP check goes to a port nobody listens on: the offer comes over TLS.
                                      "http_port_match " + std::to_string(ktest::free_port()) + "\r\n"));
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("upgrade_server.sh",
                             {program.path(), ann.data.path(), shots, ssl_port, ktest::bin_path("kestrumsvr"),
                              ann.server.dir.file("kestrumsvr.ini")},
                             240s);
    std::cout << r.out;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    e2e::expect_in_order(r.out, 0,
                         {("screenshot: " + shots + "/1-offer.png").c_str(), "client status 0",
                          "Application title [[100%] Upgrading Kestrum]",
                          ("screenshot: " + shots + "/1-license.png").c_str(),
                          ("login window of: " + program.path() + "/MivraClient").c_str(),
                          ("screenshot: " + shots + "/2-new-version.png").c_str(), "installer of 2.7a removed", "left in the temporary folder: 0",
                          "the server sees 2.7a over TLS"});
    EXPECT_EQ(ktest::read_file(program.file("MivraClient")), binary); // the new version in place
    struct stat st {};
    EXPECT_EQ(stat(ann.data.file("Kestrum/Upgrade Installation Files").c_str(), &st), 0); // where it was saved
    EXPECT_FALSE(ktest::file_exists(ann.data.file("Kestrum/Upgrade Installation Files/Kestrum27a_English.exe")));
}
