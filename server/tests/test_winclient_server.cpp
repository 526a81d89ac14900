// Client packages of a real server: built at start-up, fetched with curl,
// rebuilt when a newer client archive arrives, made on request.
#include "server_cli.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WinclientServer : public testing::Test {
protected:
    ktest::ServerRun s;
    std::string client(const std::string& name) const { return s.dir.file("client/" + name); }
    void SetUp() override {
        s.domain = "chat.test";
        mkdir(s.dir.file("client").c_str(), 0700);
        ktest::write_file(client("Kestrum.exe"), "MZ the desktop client");
        ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", client("Kestrum26k.zip"), client("Kestrum.exe")})
                      .status,
                  0);
        ktest::write_file(client("client_header.dat"), std::string(4096, 'h'));
        ASSERT_TRUE(s.start("languages English\nuse_windows_client true\n")) << s.proc.out();
    }
    // Status line and body of a GET.
    ktest::RunResult get(const std::string& path, const std::string& out_file = "") {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-D", s.dir.file("head.txt")};
        if (!out_file.empty()) argv.insert(argv.end(), {"-o", out_file});
        argv.push_back(s.url(path));
        return ktest::run_program(argv);
    }
    std::string head() { return ktest::read_file(s.dir.file("head.txt")); }
    // The archive at the end of a package, cut by its ZipSize, written beside it.
    std::string zip_of(const std::string& pkg_text, const std::string& out) {
        size_t at = pkg_text.find("ZipSize=", 4096);
        if (at == std::string::npos) return "";
        ktest::write_file(out, pkg_text.substr(pkg_text.size() - atol(pkg_text.c_str() + at + 8)));
        return out;
    }
    int made_files_left() {
        int n = 0;
        DIR* d = opendir(s.dir.file("client").c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (!strncmp(e->d_name, "made_", 5)) n++;
        if (d) closedir(d);
        return n;
    }
};

TEST_F(WinclientServer, SitePackageIsBuiltServedAndRebuiltForANewArchive) {
    const std::string pkg = client("Kestrum26k_English.exe");
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(pkg); }, 5s));
    const std::string text = ktest::read_file(pkg);
    EXPECT_EQ(text.substr(0, 4096), std::string(4096, 'h'));
    const std::string block = text.substr(4096, 200);
    for (const char* line : {"[FE]\n", "\nName=Kestrum\n", "\nZipSize=", "\nExec=./MivraClient -setup\n",
                             "\nDefaultPath=$temp$\\kestrum\n", "\nAutoExtract=1\n", "\nDelete=1\n", "\nNoGUI=1\n"})
        EXPECT_TRUE(has(block, line)) << line << " in " << block;
    EXPECT_EQ(block.rfind("[FE]\n", 0), 0u);
    const std::string zip = zip_of(text, s.dir.file("cut.zip"));
    EXPECT_EQ(ktest::run_program({"/usr/bin/unzip", "-tq", zip}).status, 0);
    const std::string names = ktest::run_program({"/usr/bin/unzip", "-Z1", zip}).out;
    for (const char* n : {"Kestrum.exe\n", "config.ini\n", "config0.ini\n", "config1.ini\n", "languages.list\n",
                          "trusted_server_certificates.pem\n"})
        EXPECT_TRUE(has(names, n)) << n << " in " << names;
    const std::string config1 = ktest::run_program({"/usr/bin/unzip", "-p", zip, "config1.ini"}).out;
    EXPECT_EQ(config1.rfind("host_port chat.test " + std::to_string(s.port) + "\n", 0), 0u) << config1;
    EXPECT_FALSE(has(config1, "pass"));

    get("/files/Kestrum26k_eng.exe", s.dir.file("got.exe"));
    EXPECT_TRUE(has(head(), "200 OK")) << head();
    EXPECT_EQ(ktest::read_file(s.dir.file("got.exe")), text);
    for (const char* bad : {"/files/Kestrum26k_English.EXE", "/files/Kestrum26k_..%2fEnglish.exe",
                            "/files/Kestrum26k_English.exe/..", "/files/made_x.part"}) {
        ktest::RunResult r = get(bad);
        EXPECT_FALSE(has(r.out, "[FE]")) << bad;
    }

    // A client too old to be served is offered the package, with its digest to check it by.
    const std::string sha = ktest::run_program({"/usr/bin/sha256sum", pkg}).out.substr(0, 64);
    std::string old = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", s.url("/?v1=101&cmd=ping")}).out;
    EXPECT_TRUE(has(old, "\r\nnew_version_sha256 " + sha + "\r\n")) << old; // reply lines end in CR LF
    std::erase(old, '\r');
    EXPECT_TRUE(has(old, "You need Kestrum Version 0.4c or later")) << old;
    for (const std::string& line : {std::string("\nnew_version_file_name Kestrum26k_English.exe\n"),
                                    std::string("\nnew_version_ref /files/Kestrum26k_English.exe\n"),
                                    std::string("\nnew_version_ver 2.6k\n"), "\nnew_version_sha256 " + sha + "\n"})
        EXPECT_TRUE(has(old, line)) << line << " in " << old;

    // A newer archive: after the next scan it is built and counted as an upgrade.
    ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", client("Kestrum30a.zip"), client("Kestrum.exe")})
                  .status,
              0);
    ktest::write_file(s.dir.file("kestrumsvr.ini"),
                      ktest::read_file(s.dir.file("kestrumsvr.ini")) + "program_name Team Chat\n");
    ASSERT_EQ(servercli::kestrum(s, {"-cmd", "cmd_ini_reload2"}).status, 0);
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(client("Kestrum30a_English.exe")); }, 5s));
    ASSERT_TRUE(ktest::wait_until(
        [&] { return servercli::vars_slot(s.dir.file("work/vars.dat"), 7) == 3001; }, 5s));
    EXPECT_GT(servercli::vars_slot(s.dir.file("work/vars.dat"), 81), 0);
    get("/files/TeamChat30a_English.exe", s.dir.file("team.exe"));
    EXPECT_TRUE(has(head(), "200 OK")) << head();
    EXPECT_EQ(ktest::read_file(s.dir.file("team.exe")), ktest::read_file(client("Kestrum30a_English.exe")));
}

TEST_F(WinclientServer, PackagesMadeOnRequestAreSentOnceAndRemoved) {
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(client("Kestrum26k_English.exe")); }, 5s));
    get("/files/client/x?path=C:%5CApps%5CChat", s.dir.file("silent.exe"));
    EXPECT_TRUE(has(head(), "filename=\"tmp_Kestrum26k.exe\"")) << head();
    const std::string silent = ktest::read_file(s.dir.file("silent.exe"));
    EXPECT_TRUE(has(silent.substr(4096, 300), "\nExec=./MivraClient -setup \"C:\\Apps\\Chat\" -stop\n"))
        << silent.substr(4096, 300);
    EXPECT_EQ(made_files_left(), 0);

    ktest::RunResult refused = get("/files/client/x?path=C:%5CApps%22%20-x%20%22");
    EXPECT_FALSE(has(refused.out, "[FE]"));
    EXPECT_TRUE(has(refused.out, "There is no such file")) << refused.out;

    // Without a link made for the user or the user's own session, nothing is built.
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "bob", "bobpw"}).status, 0);
    ktest::RunResult r = get("/files/u_bob/not-a-token/Kestrum26k_English.exe");
    EXPECT_FALSE(has(r.out, "[FE]"));
    const std::string login =
        ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                            "v1=2.6k&r_login=1&user=bob&pass=bobpw", s.url("/kestrum")})
            .out;
    // user_data hid:uid:name:display:token:
    size_t at = login.find("user_data ");
    ASSERT_NE(at, std::string::npos) << login;
    std::istringstream fields(login.substr(at + 10, login.find_first_of("\r\n", at) - at - 10));
    std::string tok;
    for (int i = 0; i < 5; i++) std::getline(fields, tok, ':');
    ASSERT_FALSE(tok.empty()) << login;
    get("/files/u_bob/x/Kestrum26k_English.exe?tok=" + tok, s.dir.file("bob.exe"));
    EXPECT_TRUE(has(head(), "filename=\"Kestrum26k_English_bob.exe\"")) << head();
    const std::string zip = zip_of(ktest::read_file(s.dir.file("bob.exe")), s.dir.file("bob.zip"));
    const std::string config1 = ktest::run_program({"/usr/bin/unzip", "-p", zip, "config1.ini"}).out;
    EXPECT_TRUE(has(config1, "\ndefault_user bob\n")) << config1;
    EXPECT_FALSE(has(config1, "bobpw"));
    EXPECT_EQ(made_files_left(), 0);
}

// The site's own client is not an attachment: a package above max_file_size
// downloads whole, while an attachment limit still holds for what users send.
TEST(WinclientServerLimit, APackageAboveTheAttachmentLimitDownloadsWhole) {
    ktest::ServerRun s;
    mkdir(s.dir.file("client").c_str(), 0700);
    std::string big;
    for (uint32_t v = 7; big.size() < 3500000; v = v * 1103515245 + 12345) big += static_cast<char>(v >> 16);
    ktest::write_file(s.dir.file("client/MivraClient"), big);
    ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", s.dir.file("client/Kestrum26k.zip"),
                                  s.dir.file("client/MivraClient")})
                  .status,
              0);
    ASSERT_TRUE(s.start("languages English\nmax_file_size 1MB\n")) << s.proc.out();
    const std::string pkg = s.dir.file("client/Kestrum26k_English.exe");
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(pkg); }, 20s));
    ASSERT_GT(ktest::read_file(pkg).size(), 3500000u);
    ktest::RunResult r = ktest::run_program(
        {"/usr/bin/curl", "-s", "-m", "30", "-o", s.dir.file("got.exe"), "-w", "%{http_code}", s.url("/files/Kestrum26k_English.exe")});
    EXPECT_EQ(r.out, "200");
    EXPECT_EQ(ktest::read_file(s.dir.file("got.exe")), ktest::read_file(pkg));
}

} // namespace
