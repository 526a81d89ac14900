// The settings file Kestrum.ini, the start-up configuration files, the log
// options, the server address rules and the data paths.
#include "../recorded.h"
#include "core/config.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "core/looks.h"
#include "core/startconfig.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl;

namespace {

int mode_of(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string with_crlf(const std::string& lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class ConfigFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        ini = RealGetIniName();
    }
    void TearDown() override {
        ConfigIniReset();
        LogReset();
    }
    // Reads a file of these lines (after the version line, CR LF ends).
    void Read(const std::string& lines, const char* version = "version 105") {
        ASSERT_TRUE(ktest::write_file(ini, with_crlf(std::string(version) + "\n" + lines)));
        c.ReadIni();
    }
    std::string ini;
    TConfig c;
};

}  // namespace

TEST_F(ConfigFile, ValueFormsAndSpecialLines) {
    Read("keep_alive true\ndo_startup no\ndont_connect false\nlog_level  -2x\nproxy_password ab%c\n"
         "proxy_user bob\nxhost h.example:1\nxhost h.example:1\nxhost https://k.example:2\n"
         "host k.example\nport 9\n  time_out 55 \nunknown 1\nalt_login_interval 7x\ndone_switch_to_ssl 1\n");
    EXPECT_FALSE(c.keep_alive);          // read as a number
    EXPECT_FALSE(c.stream_requests);     // off with keep_alive once applied
    EXPECT_TRUE(c.do_startup);           // read as a word
    EXPECT_FALSE(c.dont_connect);
    EXPECT_EQ(c.log_level, -2);
    // Before proxy_user: unscrambled with the empty key, so taken unchanged.
    EXPECT_EQ(c.proxy_password, "ab%c");
    EXPECT_EQ(c.host, "http://k.example");
    EXPECT_EQ(c.time_out, 55);
    EXPECT_EQ(c.alt_login_interval, 0);
    // Two equal xhost lines, one entry; the port line adds the current server.
    EXPECT_EQ(c.xhost, (std::vector<std::string>{"http://h.example:1", "https://k.example:2",
                                                 "http://k.example:9"}));
}

TEST_F(ConfigFile, ALongerLineIsReadInPieces) {
    Read("alt_login_user " + std::string(984, 'u') + "time_out 77\nrefresh_frequency 5\n");
    EXPECT_EQ(c.alt_login_user, std::string(984, 'u'));
    EXPECT_EQ(c.time_out, 77);
    EXPECT_EQ(c.refresh_frequency, 5);
}

TEST_F(ConfigFile, AnotherVersionGivesTheDefaultsAndTheNextSaveACompleteFile) {
    Read("host http://x.example\nport 7\nlanguage German\ndone_switch_to_ssl 1\n", "version 104");
    EXPECT_EQ(c.language, "English");
    EXPECT_EQ(c.host, "");  // the secure switch of a new installation saved an empty server
    EXPECT_NE(ktest::read_file(ini).find("\r\nhost \r\nport 8132\r\n"), std::string::npos);
    c.host = "http://x.example";
    c.port = 8132;
    ASSERT_TRUE(c.WriteIni2());
    std::string text = ktest::read_file(ini);
    EXPECT_EQ(text.substr(0, 13), "version 105\r\n");
    EXPECT_EQ(mode_of(ini), 0600);
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 51u);  // 55 keys less log, no_log, xhost and test_activate
    EXPECT_NE(text.find("\r\nvisual_logging false\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ndone_switch_to_ssl 1\r\nhas_ever_connected 0\r\n"), std::string::npos);
}

TEST_F(ConfigFile, SavedSettingsReadBackAndTwoSavesGiveTheSameBytes) {
    Read("host http://h.example\nport 8132\nxhost http://old.example:1\nproxy_user u%s\nproxy_authentication 1\n"
         "test_activate 2\nlog_level 2\nbackground_image 1 sky blue.jpg\n"
         "background_image_adjust 1 2 3 4 5 6 7 8 9 10 11 12 1 0\n");
    c.proxy_password = "p%d%s w!~";
    ASSERT_TRUE(c.WriteIni2());
    std::string first = ktest::read_file(ini);
    EXPECT_EQ(first.find("p%d%s"), std::string::npos);  // scrambled in the file
    TConfig again;
    again.ReadIni();
    EXPECT_EQ(again.proxy_password, "p%d%s w!~");
    EXPECT_EQ(again.proxy_credential, "dSVzOnAlZCVzIHchfg==");  // Base64 of "u%s:p%d%s w!~"
    EXPECT_EQ(again.xhost, (std::vector<std::string>{"https://h.example:8133", "http://old.example:1"}));
    EXPECT_EQ(again.background_image.name, "sky blue.jpg");
    EXPECT_EQ(again.background_image.adjust[11], 12);
    EXPECT_TRUE(again.background_image.apply_to_text);
    EXPECT_EQ(GetTestActivate(), 2);
    ASSERT_TRUE(again.WriteIni2());
    EXPECT_EQ(ktest::read_file(ini), first);
    SetTestActivate(0);
}

TEST_F(ConfigFile, GatewayAccountPagesAreEntriesEmptyByDefault) {
    Read("host http://h.example\n");
    for (const std::string* page : {&c.icq_account_page, &c.msn_account_page, &c.aim_account_page, &c.yahoo_account_page})
        EXPECT_TRUE(page->empty());
    std::string text = c.IniText();
    for (const char* key : {"icq_account_page", "msn_account_page", "aim_account_page", "yahoo_account_page"})
        EXPECT_NE(text.find(std::string("\r\n") + key + " \r\n"), std::string::npos) << key << "\n" << text;
    Read("icq_account_page https://icq.example/new\nyahoo_account_page https://y.example/?a=1&b=2\n");
    EXPECT_EQ(c.icq_account_page, "https://icq.example/new");
    EXPECT_EQ(c.yahoo_account_page, "https://y.example/?a=1&b=2");
    ASSERT_TRUE(c.WriteIni2());
    TConfig again;
    again.ReadIni();
    EXPECT_EQ(again.icq_account_page, "https://icq.example/new");
    EXPECT_EQ(again.yahoo_account_page, "https://y.example/?a=1&b=2");
    EXPECT_TRUE(again.msn_account_page.empty());
    // A reading of a file without them gives them empty again.
    Read("host http://h.example\n");
    EXPECT_TRUE(c.icq_account_page.empty());
}

TEST_F(ConfigFile, OverlongOrBrokenValuesAreLeftOutAndTheRestStays) {
    Read("host http://h.example\nport 8132\ndone_switch_to_ssl 1\n");
    for (int i = 0; i < 100; i++) c.custom_proxy.exceptions.push_back("host" + std::to_string(100 + i) + ".ex");
    c.alt_login_user = "two\r\nrun_process evil";
    std::string log = PathFile("t.log");
    LogSetPath(log);
    LogBegin(true);
    ASSERT_TRUE(c.WriteIni2());
    std::string text = ktest::read_file(ini);
    EXPECT_GT(ProxyExceptionString(c.custom_proxy.exceptions, false).size(), 1000u);
    EXPECT_EQ(text.find("proxy_exceptions"), std::string::npos);
    EXPECT_EQ(text.find("alt_login_user"), std::string::npos);
    EXPECT_EQ(text.find("evil"), std::string::npos);
    EXPECT_NE(text.find("\r\ntime_out 120\r\n"), std::string::npos);
    EXPECT_NE(ktest::read_file(log).find("Value of proxy_exceptions not written"), std::string::npos);
}

TEST_F(ConfigFile, AFailedWriteIsLoggedAndReported) {
    ASSERT_TRUE(ktest::write_file(PathFile("plain"), "x"));
    std::string log = PathFile("t.log");
    LogSetPath(log);
    LogBegin(true);
    const char* argv[] = {"MivraClient", "-ini", nullptr};
    std::string bad = PathFile("plain/Kestrum.ini");
    argv[2] = bad.c_str();
    c.SetArguments(3, argv);
    c.ReadIni();
    EXPECT_EQ(c.GetIniName(), bad);
    EXPECT_FALSE(c.WriteIni2());
    EXPECT_NE(ktest::read_file(log).find("Could not write to " + bad), std::string::npos);
}

TEST_F(ConfigFile, SecretsReachNoLogLine) {
    ktest::TempDir program;
    ASSERT_TRUE(ktest::write_file(program.file("config.ini"), "default_user u1\ndefault_pass topsecret1\n"));
    ConfigIniReadIn(program.path() + "/");
    EXPECT_EQ(DefaultPassword(), "topsecret1");
    const char* argv[] = {"MivraClient", "-log", nullptr};
    std::string log = PathFile("d.log");
    argv[2] = log.c_str();
    c.SetArguments(3, argv);
    Read("proxy_user bob\nproxy_password " + EncryptPassword2("bob", "hidden77", false) +
         "\nproxy_authentication 1\nhost http://h.example\nport 8132\n");
    EXPECT_EQ(c.proxy_password, "hidden77");
    EXPECT_EQ(LogLevel(), 3);
    std::string text = ktest::read_file(log);
    EXPECT_NE(text.find("Got {proxy_user}={bob}"), std::string::npos);
    for (const std::string& secret : std::vector<std::string>{"hidden77", "topsecret1", c.proxy_credential,
                                                               EncryptPassword2("bob", "hidden77", false)})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(ConfigFile, LogLevelOfTheFileAndInstallOnce) {
    const char* argv[] = {"MivraClient", "-INSTALL", "-install", "-login"};
    c.SetArguments(4, argv);
    int runs = InstallRuns();
    Read("log_level 3\n");
    EXPECT_EQ(LogLevel(), 0);
    c.ReadIni();
    EXPECT_EQ(InstallRuns(), runs + 1);
    EXPECT_EQ(c.login_requested, 1);
    Read("log_level 0\n");
    EXPECT_EQ(LogLevel(), 3);
    const char* letters[] = {"MivraClient", "-log_level", "e", "-log"};  // -log last: ignored
    c.SetArguments(4, letters);
    Read("log_level 0\n");
    EXPECT_EQ(LogLevel(), 1);
    EXPECT_TRUE(c.cmd_log_path.empty());
}

TEST_F(ConfigFile, SecureSwitchOnceLocalhostNeverAndTheHostKey) {
    struct Row {
        const char* file;
        const char* host;
        int port;
        bool saved;
    };
    const Row rows[] = {
        {"host http://kestrum.example\nport 8132\n", "https://kestrum.example", 8133, true},
        {"host kestrum.example\nport 8132\ndone_switch_to_ssl 1\n", "http://kestrum.example", 8132, false},
        {"host http://localhost\nport 8132\n", "http://localhost", 8132, false},
        {"host 127.0.0.1\nport 8132\n", "http://127.0.0.1", 8132, false},
    };
    for (const auto& r : rows) {
        Read(r.file);
        std::string before = ktest::read_file(ini);
        EXPECT_EQ(c.host, r.host) << r.file;
        EXPECT_EQ(c.port, r.port) << r.file;
        EXPECT_EQ(c.GetHostMatch(), TConfig::HttpStrip(r.host) + ":8132") << r.file;
        EXPECT_EQ(c.xhost.front(), std::string(r.host) + ":" + std::to_string(r.port));
        EXPECT_EQ(before.find("done_switch_to_ssl") != std::string::npos, r.saved || std::string(r.file).find("done") != std::string::npos);
        // The next reading changes nothing.
        c.ReadIni();
        EXPECT_EQ(ktest::read_file(ini), before) << r.file;
        EXPECT_EQ(c.host, r.host);
    }
    ASSERT_FALSE(cltest::MivraHostCalls().empty());
    EXPECT_EQ(cltest::MivraHostCalls().back().host, "http://127.0.0.1");
    EXPECT_EQ(cltest::MivraHostCalls().back().settings.program, "/kestrum");
}

TEST_F(ConfigFile, AReadingHandsTheLanguageHostImagesAndFontsOn) {
    LooksReset();
    LangReset();
    static int font_checks;
    font_checks = 0;
    SetFontChangeChecker([] {
        font_checks++;
        return false;
    });
    // The secure port keeps the plain port's language key; a new key loads the language from its cache.
    ASSERT_TRUE(SaveFile(LangCacheFile("kestrum.example,8132", "Deutsch"),
                         "xlt_name Deutsch\r\nxlt_version 3\r\nxlt Login:Anmelden\r\n"));
    Read("host https://kestrum.example\nport 8133\nhttp_port_match 8132\nhttps_port_match 8133\ndone_switch_to_ssl 1\nlanguage Deutsch\nbackground_image 1 sky.jpg\n");
    EXPECT_EQ(lang_current(), "Deutsch");
    EXPECT_STREQ(lang_get("Login"), "Anmelden");
    std::string args;
    lang_add_args(args);
    EXPECT_EQ(args, "&lang_Deutsch=3");
    EXPECT_EQ(ColorSchemeGetBackgroundImage().name, c.background_image.name);
    EXPECT_GE(font_checks, 1);
    SetFontChangeChecker(nullptr);
    // The same server again: the language table keeps what it has.
    lang_htable_add("Extra", "Zusatz");
    c.ReadIni();
    EXPECT_STREQ(lang_get("Extra"), "Zusatz");
    EXPECT_EQ(lang_current(), "Deutsch");
    LooksReset();
    LangReset();
}

TEST_F(ConfigFile, HistoryMovesToTheFrontAndTheSecureBoxFollows) {
    Read("host http://a.example\nport 1\nxhost http://b.example:2\nxhost http://c.example:3\ndone_switch_to_ssl 1\n");
    c.controls.t_host = "http://c.example:3";
    c.WriteIni(false);
    EXPECT_EQ(c.xhost, (std::vector<std::string>{"http://c.example:3", "http://a.example:1", "http://b.example:2"}));
    EXPECT_EQ(c.host, "http://c.example");
    EXPECT_EQ(c.port, 3);
    c.ReadIni();
    EXPECT_EQ(c.xhost.front(), "http://c.example:3");
    EXPECT_EQ(c.xhost.size(), 3u);
    // Checking the secure box: the secure port of the port match.
    c.http_port_match = 8132;
    c.https_port_match = 8133;
    c.controls.t_host = "h.example:5";
    c.controls.UseSecureCheckbox = true;
    c.UseSecureCheckboxClick();
    EXPECT_EQ(c.controls.t_host, "https://h.example:8133");
    EXPECT_TRUE(c.controls.UseSecureCheckbox);
    c.controls.UseSecureCheckbox = false;
    c.UseSecureCheckboxClick();
    EXPECT_EQ(c.controls.t_host, "http://h.example:8132");
    EXPECT_EQ(c.HostCheckHttps("http://h.example:8132", false), "");
    c.ParseHostPort("HTTPS://h.example");
    EXPECT_EQ(c.port, 8133);
    c.ParseHostPort("h.example:80x");
    EXPECT_EQ(c.host, "h.example");
    EXPECT_EQ(c.port, 80);
}

TEST_F(ConfigFile, ProxyChoiceKeepsTheEditedCustomValues) {
    Read("use_proxy 1\nproxy_host p.example\nproxy_port 3128\nproxy_exceptions a.example;<local>;b.example\n"
         "done_switch_to_ssl 1\n");
    EXPECT_TRUE(c.proxy_use_custom);
    EXPECT_FALSE(c.controls.UseExplorer_enabled);
    EXPECT_FALSE(c.custom_proxy.over_ride_local);  // the list does not set the bypass flag
    EXPECT_EQ(c.controls.ProxyExceptions, "a.example;b.example");
    EXPECT_TRUE(c.controls.proxy_details_enabled);
    c.controls.p_port = "abc";
    c.controls.p_name = "http://q.example";
    c.WriteIni(false);
    EXPECT_EQ(c.custom_proxy.port, 8080);
    EXPECT_EQ(c.custom_proxy.host, "q.example");
    EXPECT_EQ(ReadIniValue("proxy_port"), "8080");
    EXPECT_EQ(ReadIniValue("version"), "105");
}

TEST_F(ConfigFile, StartupRadioButtonsRoundTrip) {
    Read("auto_login 0\nauto_login_repeat 1\nauto_login_repeat_interval 30\ndone_switch_to_ssl 1\n");
    EXPECT_EQ(c.auto_login_repeat_interval, 30);
    EXPECT_EQ(c.controls.startup_choice, 2);
    c.WriteIni(false);
    EXPECT_TRUE(c.auto_login);
    EXPECT_EQ(c.auto_login_repeat_interval, 10);
    c.controls.startup_choice = 4;
    c.WriteIni(false);
    c.ReadIni();
    EXPECT_TRUE(c.show_login_window);
    EXPECT_FALSE(c.auto_login || c.auto_login_repeat || c.ping_server);
    EXPECT_EQ(c.controls.startup_choice, 4);
}

TEST(StartConfig, FileOrderAndTheNameMarker) {
    ktest::TempDir p;
    std::string dir = p.path() + "/";
    auto run = [&] {
        ConfigIniReset();
        ConfigIniReadIn(dir);
    };
    run();
    EXPECT_EQ(ProgramName(), "Kestrum");
    EXPECT_EQ(ConfigIniDefaultSSLPort(), 8133);
    EXPECT_TRUE(ConfigIniUseSSL());
    ASSERT_TRUE(ktest::write_file(dir + "name_______________x Acme.dat", ""));
    run();
    EXPECT_EQ(ProgramName(), "Kestrum");  // a value that begins with a blank
    ::unlink((dir + "name_______________x Acme.dat").c_str());
    ASSERT_TRUE(ktest::write_file(dir + "name_______________xAcme_1.dat", ""));
    run();
    EXPECT_EQ(ProgramName(), "Acme");
    ASSERT_TRUE(ktest::write_file(dir + "config0.ini", "language German\nprogram_name Zed\ndefault_ssl_port 99\n"));
    ASSERT_TRUE(ktest::write_file(dir + "config1.ini", "language Dutch\r\nno_server_change TRUE\n"));
    ASSERT_TRUE(ktest::write_file(dir + "config.ini",
                                  "language French\nprogram_name\ndefault_ssl_port abc\ndefault_use_ssl 0\n"
                                  "default_user_data_in_profile_directory yes\nhost_port  h.example 1\n"
                                  "default_set_windows_user_name 0\ndefault_background_image 2 sky.jpg\n"));
    run();
    EXPECT_EQ(ConfigIniDefaultLang(), "French");
    EXPECT_EQ(ProgramName(), "Zed");  // a key alone is ignored
    EXPECT_EQ(ConfigIniDefaultSSLPort(), 8133);
    EXPECT_FALSE(ConfigIniUseSSL());
    EXPECT_FALSE(NoServerChange());
    EXPECT_TRUE(DefaultUserDataInProfileDirectory());
    EXPECT_FALSE(DefaultSetWindowsUserName());
    EXPECT_EQ(ConfigIniDefaultHostPort(), " h.example 1");
    EXPECT_EQ(DefaultBackgroundImage(), "1 sky.jpg");
    SetProgramName("Acme");
    EXPECT_EQ(ProgramNameReplace("Kestrum and Kestrum"), "Acme and Acme");
    SetProgramName(std::string(120, 'n'));
    EXPECT_EQ(ProgramName().size(), 99u);
    ConfigIniReset();
}

TEST(DataPaths, UserFilesHandOverAndInstallFolders) {
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    FileUserReset();
    Config.user_data_in_profile_directory = true;
    std::string path = FileUser("users\\bob\\cache.dat");
    EXPECT_EQ(path, GetPath() + "users/bob/cache.dat");
    EXPECT_TRUE(lib_is_dir((GetPath() + "users/bob").c_str()));
    EXPECT_EQ(FileUser("x\\y.dat"), GetPath() + "x/y.dat");
    EXPECT_FALSE(lib_is_dir((GetPath() + "x").c_str()));  // only at the first call
    Config.user_data_in_profile_directory = false;
    EXPECT_EQ(FileUser("Users.dat"), GetPath() + "Users.dat");
    ASSERT_TRUE(SetInstallDirectory());
    EXPECT_EQ(GetInstallDirectory(), GetExePath());
    EXPECT_EQ(GetInstallDirectory(), "");
    EXPECT_FALSE(InstallDirectoryOK("/"));
    EXPECT_TRUE(InstallDirectoryOK(GetPath() + "a/b/"));
    EXPECT_TRUE(lib_is_dir((GetPath() + "a/b").c_str()));
    ASSERT_TRUE(ktest::write_file(FileWindows("jf3f3m42.a3m"), "old"));
    ASSERT_TRUE(ktest::write_file(FilePath("ProxyHosts.dat"), "new"));
    ASSERT_TRUE(ktest::write_file(FileWindows("KestrumHosts.dat"), "old"));
    UpgradeMoveFileWindows();
    EXPECT_EQ(ktest::read_file(FilePath("Users.dat")), "old");
    EXPECT_EQ(ktest::read_file(FilePath("ProxyHosts.dat")), "new");  // never replaced
    EXPECT_TRUE(ktest::file_exists(FileWindows("KestrumHosts.dat")));
}

TEST(ConfigProgram, StartFilesNameTheDataFolderAndTheFirstRunSwitchesOnce) {
    ktest::TempDir p, d;
    for (const char* name : {"MivraClient", "mivra-probe"})
        ASSERT_EQ(symlink(ktest::bin_path(name).c_str(), p.file(name).c_str()), 0);
    ASSERT_TRUE(ktest::write_file(p.file("config.ini"),
                                  "program_name Testname\ndefault_ssl_port 8143\ndefault_user user1\ndefault_pass pw1234\n"));
    ASSERT_EQ(mkdir(d.file("Testname").c_str(), 0700), 0);
    std::string ini = d.file("Testname/Kestrum.ini");
    ASSERT_TRUE(ktest::write_file(ini, "version 105\r\nhost http://kestrum.invalid\r\nport 8132\r\n"));
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = d.path();
    auto r = ktest::run_program({p.file("MivraClient"), "-stop", "-elog"}, opt);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ktest::read_file(ini);
    EXPECT_EQ(mode_of(ini), 0600);
    EXPECT_EQ(text.substr(0, 13), "version 105\r\n");
    for (const char* line : {"host https://kestrum.invalid", "port 8143", "http_port_match 8132", "https_port_match 8143",
                             "done_switch_to_ssl 1"})
        EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
    std::string log = ktest::read_file(d.file("Testname/elog.txt"));
    EXPECT_NE(log.find("Testname Version"), std::string::npos);
    EXPECT_EQ(log.find("pw1234"), std::string::npos);
    r = ktest::run_program({p.file("MivraClient"), "-stop"}, opt);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ktest::read_file(ini), text);
    r = ktest::run_program({p.file("mivra-probe"), "hostcheck", "http://h.example:8132", "1"}, opt);
    EXPECT_EQ(r.out, "https://h.example:8143\n");
    r = ktest::run_program({ktest::bin_path("mivra-probe"), "hostcheck", "https://h.example:8133", "0"}, opt);
    EXPECT_EQ(r.out, "http://h.example:8132\n");
}
