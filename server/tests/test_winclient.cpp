#include "winclient.h"

#include "cmd_invite.h"
#include "ini.h"
#include "lang.h"
#include "testsupport.h"
#include "vars.h"
#include "zip_sfx.h"

#include <gtest/gtest.h>

#include "lang_fixture.h"
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

TEST(WinclientNames, CompactVersionsReadBack) {
    struct {
        const char* text;
        int version;
    } rows[] = {{"26k", 2611}, {"26K", 2611}, {"30a", 3001}, {"210a", 21001}, {"2k", 0}, {"", 0},
                {"xyz", -1},   {"26kk", -1}, {"2.6k", -1}};
    for (auto& r : rows) EXPECT_EQ(string_to_version(r.text), r.version) << r.text;
    struct {
        const char* name;
        int version;
    } files[] = {{"Kestrum26k.zip", 2611},         {"/data/client/Kestrum30a.ZIP", 3001},
                 {"Kestrum26k_English.exe", -1},   {"Kestrum_old.zip", -1},
                 {"Kestrum26k", 0},                {"Kestrum.zip", 0}};
    for (auto& r : files) EXPECT_EQ(winclient_filename_to_version(r.name), r.version) << r.name;
    EXPECT_STREQ(winclient_exe_name("Kestrum", 2611, "English"), "Kestrum26k_English.exe");
    EXPECT_STREQ(winclient_exe_name_for_user("Kestrum", 2611, "bob", "English"), "Kestrum26k_English_bob.exe");
    EXPECT_STREQ(winclient_exe_name_tmp("Kestrum", 3001), "tmp_Kestrum30a.exe");
}

class Winclient : public LangDataTest {
protected:
    void SetUp() override {
        LangDataTest::SetUp();
        mkdir(dir.file("client").c_str(), 0700);
        mkdir(dir.file("work").c_str(), 0700);
        put("English.txt", "");
        put("English.license", "The agreement.\n");
        put("Deutsch(German).txt", "SC:Hello\n:Hallo\n");
        testing::internal::CaptureStdout();
        lang_init_do("English,Deutsch(German)");
        testing::internal::GetCapturedStdout();
        base_settings();
        vars_defaults();
    }
    void base_settings() {
        for (auto& [k, v] : std::vector<std::pair<const char*, const char*>>{{"path", dir.path().c_str()},
                                                                               {"domain", "chat.test"},
                                                                               {"port", "8200"},
                                                                               {"ssl_port", "8201"},
                                                                               {"use_windows_client", "true"}})
            ini_set_by_name(k, v);
    }
    void TearDown() override {
        winclient_free();
        winclient_link_tokens_free();
        vars_defaults();
        LangDataTest::TearDown();
    }
    std::string client(const std::string& name) const { return dir.file("client/" + name); }
    void file(const std::string& name, const std::string& text) { ktest::write_file(client(name), text); }
    // A maker's archive holding Kestrum.exe.
    void archive(const std::string& name) {
        file("Kestrum.exe", "MZ the client");
        ASSERT_EQ(ktest::run_program({"/usr/bin/zip", "-q", "-j", client(name), client("Kestrum.exe")}).status, 0);
        remove(client("Kestrum.exe").c_str());
    }
    // The archive part of a package, cut off by its ZipSize.
    std::string zip_of(const std::string& package, std::string* block = nullptr, size_t program = zip_stub_size()) {
        const std::string pkg = ktest::read_file(package);
        size_t at = pkg.find("ZipSize=", program);
        if (at == std::string::npos) return "";
        long n = atol(pkg.c_str() + at + 8);
        if (block) *block = pkg.substr(program, pkg.find("NoGUI=", program) + 8 - program);
        const std::string out = package + ".cut.zip";
        ktest::write_file(out, pkg.substr(pkg.size() - n));
        return out;
    }
    std::set<std::string> names_in(const std::string& zip) {
        std::istringstream in(ktest::run_program({"/usr/bin/unzip", "-Z1", zip}).out);
        std::set<std::string> names;
        for (std::string line; std::getline(in, line);) names.insert(line);
        return names;
    }
    std::string entry(const std::string& zip, const std::string& name) {
        return ktest::run_program({"/usr/bin/unzip", "-p", zip, name}).out;
    }
    bool work_files_left() {
        for (const char* n : {"temp.zip", "config.ini", "config0.ini", "config1.ini", "languages.list", "temp.dat"})
            if (ktest::file_exists(client(n))) return true;
        return false;
    }
};

TEST_F(Winclient, TheNewestClientArchiveDecides) {
    for (const char* n : {"Kestrum26k.zip", "Kestrumsvr31a.zip", "Kestrum_cgi32a.zip", "Kestrum_old.zip"})
        file(n, "x");
    EXPECT_EQ(winclient_newversion_check(), 0); // the first archive ever seen is no upgrade
    EXPECT_EQ(vars[VAR_CLIENT_VERSION], 2611);
    EXPECT_EQ(vars[VAR_CLIENT_NEW_TIME], 0);
    EXPECT_STREQ(winclient_latest_short_name(), "Kestrum26k_English.exe");
    EXPECT_EQ(std::string(winclient_latest_name()), client("Kestrum26k_English.exe"));
    lang_set_num(1);
    EXPECT_STREQ(winclient_latest_short_name(), "Kestrum26k_Deutsch(German).exe");
    lang_revert();

    file("Kestrum30a.zip", "x");
    EXPECT_EQ(winclient_newversion_check(), 1);
    EXPECT_EQ(winclient_latest_version(), 3001);
    EXPECT_EQ(vars[VAR_CLIENT_VERSION], 3001);
    EXPECT_GT(vars[VAR_CLIENT_NEW_TIME], 0);
    EXPECT_EQ(winclient_newversion_check(), 0);

    remove(client("Kestrum30a.zip").c_str());
    EXPECT_EQ(winclient_newversion_check(), 0);
    EXPECT_EQ(vars[VAR_CLIENT_VERSION], 2611);

    remove(client("Kestrum26k.zip").c_str());
    winclient_newversion_check();
    EXPECT_EQ(winclient_latest_version(), 0);
    EXPECT_STREQ(winclient_latest_short_name2(), "");
    EXPECT_EQ(winclient_size(), 0);
}

TEST_F(Winclient, DownloadNamesMapBackToPackages) {
    ini_set_by_name("program_name", "Team Chat");
    file("Kestrum26k.zip", "x");
    file("Kestrum26k_English.exe", std::string(70000, 'p'));
    file("made_0123.part", "a package made for one request");
    winclient_newversion_check();
    EXPECT_STREQ(winclient_latest_short_name2(), "TeamChat26k_English.exe");
    EXPECT_EQ(winclient_size(), 70000);
    EXPECT_STREQ(winclient_download_time(), "10 seconds");
    EXPECT_EQ(strlen(winclient_latest_sha256()), 64u);
    EXPECT_STREQ(winclient_name_translate("TeamChat26k_English.exe"), "Kestrum26k_English.exe");
    EXPECT_STREQ(winclient_name_translate("Other26k_English.exe"), "");
    struct {
        std::string asked;
        int ok;
        const char* served;
    } rows[] = {
        {"Kestrum26k_English.exe", 1, "Kestrum26k_English.exe"},
        {"Kestrum26k_eng.exe", 1, "Kestrum26k_English.exe"},
        {"Kestrum26k_ENGLISH.exe", 1, "Kestrum26k_English.exe"},
        {"Kestrum26k_English.EXE", 0, ""},
        {"Kestrum26k_Deu.exe", 0, ""}, // a language without a package
        {"Kestrum26k_Klingon.exe", 0, ""},
        {"Kestrum26k_../Kestrum26k_English.exe", 0, ""},
        {"Kestrum/../Kestrum26k_English.exe", 0, ""},
        {"TeamChat26k_English.exe", 0, ""},
        {"Kestrum26k.zip", 0, ""},
        {"made_0123.part", 0, ""},
        {"Kestrum26k_eng" + std::string(90, 'x') + ".exe", 0, ""},
    };
    for (auto& r : rows) {
        char name[300];
        snprintf(name, sizeof name, "%s", r.asked.c_str());
        EXPECT_EQ(winclient_match(name), r.ok) << r.asked;
        if (r.ok) {
            EXPECT_STREQ(name, r.served) << r.asked;
        }
    }
}

TEST_F(Winclient, ConfigurationFilesFollowTheSettings) {
    struct {
        std::vector<std::pair<const char*, const char*>> settings;
        const char* file;
        const char* line;
    } rows[] = {
        {{{"port", "80"}, {"extra_ports", "80 8132"}}, "config1.ini", "host_port chat.test 8132\n"},
        {{{"port", "80"}, {"extra_ports", ""}}, "config1.ini", "host_port chat.test 80\n"},
        {{{"win_host_port", "other.test 99"}}, "config1.ini", "host_port other.test 99\n"},
        {{{"ssl_port", "0"}}, "config.ini", "default_ssl_port 8133\n"},
        {{{"ssl_port", "443"}, {"extra_ssl_ports", "8133"}}, "config.ini", "default_ssl_port 8133\n"},
        {{{"ssl_port", "443"}, {"extra_ssl_ports", ""}}, "config.ini", "default_ssl_port 443\n"},
        {{{"client_background_image_on", "false"}, {"client_background_image", "sky.jpg"}},
         "config.ini", "default_background_image 0 sky.jpg\n"},
        {{{"client_background_image_on", "true"}, {"client_background_image_off_low_color", "true"},
          {"client_background_image", "sky.jpg"}},
         "config.ini", "default_background_image 2 sky.jpg\n"},
        {{{"client_no_server_change", "true"}}, "config0.ini", "no_server_change true\n"},
    };
    for (auto& r : rows) {
        for (auto& [k, v] : r.settings) ini_set_by_name(k, v);
        ASSERT_EQ(winclient_create_ini_files("", ""), 1);
        EXPECT_NE(ktest::read_file(client(r.file)).find(r.line), std::string::npos) << r.line;
        ini_reset_defaults();
        base_settings();
    }
    file("client.ini", "from client.ini\r\n");
    file("client.ini1", "second\n");
    lang_set_num(1);
    ASSERT_EQ(winclient_create_ini_files("bob", "one-time"), 1);
    lang_revert();
    const std::string config = ktest::read_file(client("config.ini"));
    EXPECT_EQ(config.rfind("language Deutsch(German)\n", 0), 0u);
    EXPECT_NE(config.find("\nfrom client.ini\n"), std::string::npos);
    EXPECT_EQ(ktest::read_file(client("config1.ini")),
              "host_port chat.test 8200\ndefault_user bob\ndefault_pass one-time\nsecond\n");
    EXPECT_EQ(ktest::read_file(client("languages.list")), "English\r\nDeutsch(German)\r\n");
    file("English.ini", "english only\n");
    ASSERT_EQ(winclient_create_ini_files("", nullptr), 1);
    EXPECT_EQ(ktest::read_file(client("config.ini")).find("from client.ini"), std::string::npos);
    EXPECT_NE(ktest::read_file(client("config.ini")).find("\nenglish only\n"), std::string::npos);
    EXPECT_EQ(ktest::read_file(client("config1.ini")), "host_port chat.test 8200\nsecond\n");
}

class WinclientBuild : public Winclient {
protected:
    void SetUp() override {
        Winclient::SetUp();
        archive("Kestrum26k.zip");
        winclient_newversion_check();
    }
};

TEST_F(WinclientBuild, EveryLanguageGetsItsPackage) {
    file("client_header.dat", std::string(4096, 'h'));
    file("tick.gif", "GIF89a");
    file("client.add", "# listed files\n\nconfig.ini\nnotes.txt\n../outside.txt\n/etc/hostname\n");
    file("config.ini", "the administrator's own\n");
    file("notes.txt", "notes");
    file("Deutsch(German).add", "german.txt\nsub\\..\\x\n");
    file("german.txt", "nur deutsch");
    ASSERT_EQ(winclient_create(), 1);
    EXPECT_FALSE(work_files_left());
    std::string block;
    const std::string zip = zip_of(client("Kestrum26k_English.exe"), &block, 4096);
    EXPECT_EQ(block.rfind("[FE]\nName=Kestrum\nZipSize=", 0), 0u) << block;
    EXPECT_NE(block.find("\nExec=./MivraClient -setup\nDefaultPath=$temp$\\kestrum\nAutoExtract=1\nDelete=1\nNoGUI=1\n"),
              std::string::npos)
        << block;
    EXPECT_EQ(ktest::run_program({"/usr/bin/unzip", "-tq", zip}).status, 0);
    EXPECT_EQ(names_in(zip), (std::set<std::string>{"Kestrum.exe", "tick.gif", "config.ini", "notes.txt",
                                                    "config0.ini", "config1.ini", "languages.list",
                                                    "English.dat", "license.txt"}));
    EXPECT_EQ(entry(zip, "config.ini"), "the administrator's own\n"); // the listed one comes first
    EXPECT_EQ(entry(zip, "config1.ini"), "host_port chat.test 8200\n");
    EXPECT_EQ(entry(zip, "license.txt"), "The agreement.\n");

    const std::string de = zip_of(client("Kestrum26k_Deutsch(German).exe"), nullptr, 4096);
    EXPECT_EQ(entry(de, "german.txt"), "nur deutsch");
    const std::string phrases = entry(de, "Deutsch(German).dat");
    EXPECT_NE(phrases.find("xlt Hello:Hallo"), std::string::npos) << phrases;
    EXPECT_EQ(phrases.find('#'), std::string::npos);
    EXPECT_EQ(names_in(de).count("sub/../x"), 0u);
    EXPECT_GT(winclient_size(), 4096);
}

TEST_F(WinclientBuild, PackagesMadeOnRequest) {
    ASSERT_EQ(winclient_create(), 1); // the base archive they start from
    char bf[5000];
    ASSERT_TRUE(winclient_create_for_user(bf, "ab..cd", ""));
    const std::string path = bf;
    EXPECT_EQ(path.find(client("made_")), 0u) << path;
    EXPECT_STREQ(winclient_made_download_name(), "Kestrum26k_English_ab.exe");
    char asked[101];
    snprintf(asked, sizeof asked, "%s", winclient_made_download_name());
    // Asked for by its name, the site package goes out, never the one made for ab.
    EXPECT_EQ(winclient_match(asked), 1);
    EXPECT_STREQ(asked, "Kestrum26k_English.exe");
    std::string block;
    std::string zip = zip_of(path, &block);
    EXPECT_EQ(entry(zip, "config1.ini"), "host_port chat.test 8200\ndefault_user ab\n");

    ASSERT_TRUE(winclient_create_silent_install(bf, "", "", "C:\\Apps\\Chat", 1));
    zip_of(bf, &block);
    EXPECT_NE(block.find("\nExec=./MivraClient -setup \"C:\\Apps\\Chat\" -stop\n"), std::string::npos) << block;
    EXPECT_STREQ(winclient_made_download_name(), "tmp_Kestrum26k.exe");
    ASSERT_TRUE(winclient_create_silent_install(bf, "", "", "D:\\x", 0));
    zip_of(bf, &block);
    EXPECT_NE(block.find("\nExec=./MivraClient -setup \"D:\\x\"\n"), std::string::npos) << block;
    for (const char* bad : {"C:\\a\" -evil \"", "C:\\a;b", "C:\\a\nb"}) {
        EXPECT_FALSE(winclient_create_silent_install(bf, "", "", bad, 1)) << bad;
        EXPECT_FALSE(work_files_left());
    }

    // A link token serves once, and only for the user it was made for.
    char token[65];
    ASSERT_EQ(winclient_link_token_make("carol", token, sizeof token), 1);
    EXPECT_FALSE(winclient_request_for_user("dave", token));
    EXPECT_TRUE(winclient_request_for_user("Carol", token));
    EXPECT_FALSE(winclient_request_for_user("carol", token));
    EXPECT_FALSE(winclient_request_for_user("carol", ""));
    EXPECT_TRUE(winclient_request_for_user("carol", nullptr)); // the invitation's own attachment

    // The invitation's link carries such a token, never a password.
    char url[5000];
    cmd_invite_download_url(url, "erin");
    const std::string link = url, prefix = "/files/u_erin/";
    const size_t at = link.find(prefix);
    ASSERT_NE(at, std::string::npos) << link;
    const std::string rest = link.substr(at + prefix.size());
    const std::string link_token = rest.substr(0, rest.find('/'));
    EXPECT_EQ(link_token.size(), 32u) << link; // 128 random bits
    EXPECT_EQ(rest.substr(link_token.size()), "/Kestrum26k_English.exe");
    EXPECT_TRUE(winclient_request_for_user("erin", link_token.c_str()));
    EXPECT_FALSE(winclient_request_for_user("erin", link_token.c_str()));
}

TEST_F(WinclientBuild, InstallerIconOnlyOfTheRightSize) {
    std::string icon(reinterpret_cast<const char*>(zip_stub_icon()), ZIP_ICON_SIZE);
    for (size_t i = ZIP_ICON_PREFIX; i < icon.size(); i++) icon[i] = static_cast<char>(i * 5);
    const std::string stub_part(reinterpret_cast<const char*>(zip_stub()), zip_stub_size());
    file("Installer.ico", icon.substr(0, ZIP_ICON_SIZE - 1));
    ASSERT_EQ(winclient_create(), 1);
    EXPECT_EQ(ktest::read_file(client("Kestrum26k_English.exe")).substr(0, zip_stub_size()), stub_part);
    file("Installer.ico", icon);
    ASSERT_EQ(winclient_create(), 1);
    const std::string pkg = ktest::read_file(client("Kestrum26k_English.exe"));
    EXPECT_NE(pkg.substr(0, zip_stub_size()).find(icon.substr(ZIP_ICON_PREFIX)), std::string::npos);
    EXPECT_EQ(pkg.substr(zip_stub_size(), 5), "[FE]\n");
}

TEST_F(WinclientBuild, TheBaseArchiveHoldsAtMost999Files) {
    mkdir(client("many").c_str(), 0700);
    std::string list;
    for (int i = 0; i < 1200; i++) {
        std::string n = "many/f" + std::to_string(i);
        file(n, "x");
        list += n + "\n";
    }
    file("client.add", list);
    file("tick.gif", "GIF89a");
    char base[5000];
    winclient_temp_zip_name(base);
    ASSERT_EQ(winclient_create_base(client("Kestrum26k.zip").c_str(), base), 1);
    std::set<std::string> names = names_in(base);
    EXPECT_EQ(names.size(), 1000u); // Kestrum.exe and 999 listed
    EXPECT_EQ(names.count("tick.gif"), 0u);
}

TEST_F(Winclient, SwitchedOffOrNoArchive) {
    ini_set_by_name("use_windows_client", "false");
    EXPECT_EQ(winclient_create(), 0);
    ini_set_by_name("use_windows_client", "true");
    winclient_newversion_check();
    EXPECT_EQ(winclient_create(), 1);
    EXPECT_FALSE(ktest::file_exists(client("Kestrum26k_English.exe")));
    EXPECT_FALSE(winclient_request_for_user("bob", nullptr));
}

} // namespace
