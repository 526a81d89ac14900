// The admin path against a real kestrumsvr: Basic login, the address
// filter, the lockout, changing commands only by POST from the server's own
// pages, the first-run password and the management command line.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "server_cli.h"
#include "xlate.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

class AdminPath : public testing::Test {
protected:
    ktest::ServerRun s;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(s.port); }
    // Headers and body as curl received them.
    std::string curl(const std::string& path, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "10", "-D", "-"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(base() + path);
        return ktest::run_program(argv).out;
    }
    // The server's clock moved on n seconds, one scheduler pass each.
    bool tick(int n) {
        const std::string path = s.dir.file("work/kestrum.tick"), part = path + ".part";
        return ktest::write_file(part, std::to_string(n) + "\n") && rename(part.c_str(), path.c_str()) == 0 &&
               ktest::wait_until([&] { return !ktest::file_exists(path); }, std::chrono::seconds(30));
    }
    std::vector<std::string> post(const std::string& form, bool origin = true) const {
        std::vector<std::string> a = {"-u", "qopel:pw-0", "--data", form};
        if (origin) a.insert(a.end(), {"-H", "Origin: " + base()});
        return a;
    }
    void with_users() {
        // The clock moves only when a test says so, once it first does.
        s.env["KESTRUM_TEST_CLOCK"] = "1";
        ASSERT_TRUE(s.start()) << s.proc.out();
        ASSERT_EQ(servercli::kestrum(s, {"-set_admin", "pw-0"}).status, 0);
        ASSERT_EQ(servercli::kestrum(s, {"-set_user", "admin", "pw-a"}).status, 0);
        ASSERT_EQ(servercli::kestrum(s, {"-set_user", "alice", "pw-b"}).status, 0);
    }
};

TEST_F(AdminPath, BasicLoginAddressAndLockout) {
    with_users();
    std::string dat = ktest::read_file(s.dir.file("admin.dat"));
    EXPECT_EQ(dat.rfind("$", 0), 0u) << dat; // a hash, not the password
    EXPECT_FALSE(has(dat, "pw-0"));
    struct stat st;
    ASSERT_EQ(stat(s.dir.file("admin.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string r = curl("/admin?cmd=cmd_manager_commands");
    EXPECT_EQ(r.rfind("HTTP/1.1 401", 0), 0u) << r;
    EXPECT_TRUE(has(r, "WWW-Authenticate: Basic realm=")) << r;

    r = curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"});
    EXPECT_EQ(r.rfind("HTTP/1.1 200", 0), 0u) << r;
    EXPECT_EQ(count_of(r, "<tr class=\"manager_command\">"), 22) << r;
    size_t last = r.rfind("<tr class=\"manager_command\">");
    ASSERT_NE(last, std::string::npos);
    EXPECT_TRUE(has(r.substr(last), "Clear last slave-id")) << r;
    // Reports are links back to the admin path, actions posted forms.
    EXPECT_TRUE(has(r, "<form method=\"post\" action=\"admin\"><input type=\"hidden\" name=\"tok\" value=\"\">"
                       "<input type=\"hidden\" name=\"cmd\" value=\"cmd_slave_id_clear\">"))
        << r;
    EXPECT_TRUE(has(r, "<a href=\"admin?&amp;cmd=cmd_status\">Kestrum Status</a>")) << r;

    // No command word: the quick setup page.
    r = curl("/admin", {"-u", "qopel:pw-0"});
    EXPECT_TRUE(has(r, "<h1>Quick setup</h1>")) << r;
    EXPECT_TRUE(has(r, "name=\"cmd_quick_config_save\"")) << r;

    // Another user name, or a caller outside admin_from, gets nowhere.
    EXPECT_EQ(curl("/admin?cmd=cmd_manager_commands", {"-u", "root:pw-0"}).rfind("HTTP/1.1 401", 0), 0u);
    r = curl("/admin?cmd=cmd_manager_commands", {"--interface", "127.0.0.2", "-u", "qopel:pw-0"});
    EXPECT_EQ(r.rfind("HTTP/1.1 403", 0), 0u) << r;
    EXPECT_TRUE(has(r, "Administrator commands can't be performed from your ip address [127.0.0.2]")) << r;
    EXPECT_FALSE(has(r, s.dir.path())) << r;

    // Changing commands: POST from this server's own page only.
    r = curl("/admin?cmd=cmd_slave_id_clear", {"-u", "qopel:pw-0"});
    EXPECT_TRUE(has(r, "-ERROR Changes are made with a form of this server's pages")) << r;
    r = curl("/admin", post("cmd=cmd_slave_id_clear", false));
    EXPECT_TRUE(has(r, "-ERROR Changes are made")) << r;
    r = curl("/admin", {"-u", "qopel:pw-0", "--data", "cmd=cmd_slave_id_clear", "-H", "Origin: http://evil.example"});
    EXPECT_TRUE(has(r, "-ERROR Changes are made")) << r;
    r = curl("/admin", {"-u", "qopel:pw-0", "--data", "cmd=cmd_slave_id_clear", "-H",
                        "Referer: " + base() + "/admin?cmd=cmd_manager_commands"});
    // A browser gets the listing page again, with the answer.
    EXPECT_TRUE(has(r, "<p class=\"message\">Cleared last slave id OK</p>")) << r;
    r = curl("/admin", post("cmd=cmd_slave_id_clear"));
    EXPECT_TRUE(has(r, "<p class=\"message\">Cleared last slave id OK</p>")) << r;

    // Ten wrong logins lock the address, even for the right password (the
    // wrong user name above was the first).
    for (int i = 0; i < 9; i++) {
        r = curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:wrong"});
        EXPECT_EQ(r.rfind("HTTP/1.1 401", 0), 0u) << i << r;
    }
    r = curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"});
    EXPECT_EQ(r.rfind("HTTP/1.1 429", 0), 0u) << r;
    EXPECT_TRUE(has(r, "Too many recent failed logins. Try again in 10 minutes or restart the server.")) << r;
    EXPECT_FALSE(has(r, "manager_command\"")) << r;

    // Ten minutes after the last refusal the right password works again.
    ASSERT_TRUE(tick(0));
    ASSERT_TRUE(tick(601));
    r = curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"});
    EXPECT_TRUE(has(r, "Clear last slave-id")) << r;
}

// An administrator's address on the plain port is refused, with the
// refusal's status: the password would cross the network in clear.
TEST_F(AdminPath, ThePlainPortIsRefusedToAnotherAddress) {
    s.env["KESTRUM_TEST_CLOCK"] = "1";
    ASSERT_TRUE(s.start("admin_from 127.0.0.*\n")) << s.proc.out();
    ASSERT_EQ(servercli::kestrum(s, {"-set_admin", "pw-0"}).status, 0);
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "admin", "pw-a"}).status, 0);
    const std::string r = curl("/admin?cmd=cmd_manager_commands", {"--interface", "127.0.0.2", "-u", "qopel:pw-0"});
    EXPECT_EQ(r.rfind("HTTP/1.1 403", 0), 0u) << r;
    EXPECT_TRUE(has(r, "The administration pages are reached on the secure port")) << r;
    EXPECT_EQ(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"}).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(AdminPath, PasswordChangedFromTheCommandLineCountsAtOnce) {
    with_users();
    ASSERT_TRUE(has(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"}), "Clear last slave-id"));
    ASSERT_EQ(servercli::kestrum(s, {"-set_admin", "pw-1"}).status, 0);
    EXPECT_TRUE(has(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-1"}), "Clear last slave-id"));
    EXPECT_EQ(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"}).rfind("HTTP/1.1 401", 0), 0u);
}

TEST_F(AdminPath, OlderScrambledPasswordIsReplacedByItsHash) {
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "admin", "pw-a"}).status, 0);
    // As an older server wrote it: scrambled under the key word, one line.
    char old[] = "pw-0";
    ASSERT_EQ(encrypt_pass(old, "qopel"), 1);
    ktest::write_file(s.dir.file("admin.dat"), std::string(old) + "\n");
    EXPECT_TRUE(has(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"}), "Clear last slave-id"));
    std::string dat = ktest::read_file(s.dir.file("admin.dat"));
    EXPECT_EQ(dat.rfind("$", 0), 0u) << dat;
    EXPECT_TRUE(has(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:pw-0"}), "Clear last slave-id"));
}

TEST_F(AdminPath, FirstRunOnlyFromThisMachineOrAdminFrom) {
    ASSERT_TRUE(s.start()) << s.proc.out();
    std::string r = curl("/admin", {"--interface", "127.0.0.2"});
    EXPECT_EQ(r.rfind("HTTP/1.1 403", 0), 0u) << r;
    EXPECT_TRUE(has(r, "can't be performed from your ip address [127.0.0.2]")) << r;
    EXPECT_FALSE(has(r, "name=\"password2\"")) << r;
    r = curl("/admin");
    EXPECT_TRUE(has(r, "name=\"password2\"")) << r;
    EXPECT_TRUE(has(r, "<b>qopel</b>")) << r;
    const std::string origin = "Origin: " + base();
    // The save: from a stranger, without the page's origin, or with differing fields it saves nothing.
    r = curl("/kestrum", {"--interface", "127.0.0.2", "-H", origin, "--data",
                          "cmd=admin_set_password&password=x1&password2=x1"});
    EXPECT_FALSE(ktest::file_exists(s.dir.file("admin.dat"))) << r;
    r = curl("/kestrum", {"--data", "cmd=admin_set_password&password=x1&password2=x1"});
    EXPECT_FALSE(ktest::file_exists(s.dir.file("admin.dat"))) << r;
    r = curl("/kestrum", {"-H", origin, "--data", "cmd=admin_set_password&password=x1&password2=x2"});
    EXPECT_TRUE(has(r, "Password confirmation did not match password")) << r;
    r = curl("/kestrum", {"-H", origin, "--data", "cmd=admin_set_password&password=&password2="});
    EXPECT_TRUE(has(r, "Enter a password")) << r;
    EXPECT_FALSE(ktest::file_exists(s.dir.file("admin.dat")));
    r = curl("/kestrum", {"-H", origin, "--data", "cmd=admin_set_password&password=x1&password2=x1"});
    EXPECT_TRUE(has(r, "The password is saved.")) << r;
    EXPECT_EQ(ktest::read_file(s.dir.file("admin.dat")).rfind("$", 0), 0u);
    // Once set, the form is gone and Basic is asked for.
    r = curl("/kestrum", {"-H", origin, "--data", "cmd=admin_set_password&password=x3&password2=x3"});
    EXPECT_FALSE(has(r, "The password is saved.")) << r;
    EXPECT_EQ(curl("/admin").rfind("HTTP/1.1 401", 0), 0u);
    EXPECT_TRUE(has(curl("/admin?cmd=cmd_manager_commands", {"-u", "qopel:x1"}), "Clear last slave-id"));
}

// An admin.dat the server cannot read (here a folder in its place) is
// logged once with the reason, and is neither a first run nor a login.
TEST_F(AdminPath, AnUnreadablePasswordFileIsLoggedAndRefused) {
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(mkdir(s.dir.file("admin.dat").c_str(), 0700), 0);
    const std::string origin = "Origin: " + base();
    std::string r = curl("/admin");
    EXPECT_FALSE(has(r, "name=\"password2\"")) << r;
    EXPECT_EQ(r.rfind("HTTP/1.1 401", 0), 0u) << r;
    r = curl("/kestrum", {"-H", origin, "--data", "cmd=admin_set_password&password=x1&password2=x1"});
    EXPECT_FALSE(has(r, "The password is saved.")) << r;
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "admin", "pw-a"}).status, 0);
    for (const char* pass : {"qopel:x1", "qopel:"}) {
        r = curl("/admin?cmd=cmd_manager_commands", {"-u", pass});
        EXPECT_EQ(r.rfind("HTTP/1.1 401", 0), 0u) << pass << "\n" << r;
    }
    const std::string log = ktest::read_file(s.dir.file("log/error.log"));
    EXPECT_EQ(count_of(log, "Can't read " + s.dir.file("admin.dat") + " (Is a directory): administration logins are "
                            "refused until the server's user can read it"),
              1)
        << log;
}

TEST_F(AdminPath, SetIniFromTheCommandLine) {
    with_users();
    auto r = servercli::kestrum(s, {"-cmd", "cmd_set_ini_max_chans-900"});
    EXPECT_TRUE(has(r.out, "\nAssigning setting=\"max_chans\"=\"900\"\n+OK OK\n"
                           "+OK Successfully did command [cmd_set_ini_max_chans-900]\n"))
        << r.out;
    std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    EXPECT_EQ(count_of(ini, "\nmax_chans 900\n"), 1) << ini;
    EXPECT_EQ(ini, ktest::read_file(s.dir.file("kestrumsvr.ini.backup")));
    auto lines = servercli::lines_of(ini);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("path ", 0), 0u) << ini;

    r = servercli::kestrum(s, {"-cmd", "cmd_set_ini_nosuch-1"});
    EXPECT_TRUE(has(r.out, "-ERROR Unknown setting (nosuch)")) << r.out;
    EXPECT_FALSE(has(r.out, "+OK Successfully")) << r.out;

    r = servercli::kestrum(s, {"-cmd", "cmd_set_ini_smtp_pass-s3cret"});
    EXPECT_FALSE(has(r.out, "s3cret")) << r.out;
    EXPECT_TRUE(has(r.out, "+OK OK")) << r.out;
    EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(s.dir.file("log/info.log")), "smtp_pass"); },
                                  std::chrono::seconds(10)));
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("log/info.log")), "s3cret"));

    r = servercli::kestrum(s, {"-set_ini", "max_chans", "901", "-reload"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count_of(ktest::read_file(s.dir.file("kestrumsvr.ini")), "\nmax_chans 901\n"), 1);
}

// A setting of several lines takes no single value by command: it is
// refused, and the lines it had stay in the file a restart reads.
TEST_F(AdminPath, SetIniRefusesASettingOfSeveralValues) {
    s.env["KESTRUM_TEST_CLOCK"] = "1";
    ASSERT_TRUE(s.start("phone_gateway sms.one.example 44\nphone_gateway sms.two.example 33\n")) << s.proc.out();
    const std::string before = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    ASSERT_EQ(count_of(before, "\nphone_gateway "), 2) << before;
    auto r = servercli::kestrum(s, {"-set_ini", "phone_gateway", "sms.three.example 49"});
    EXPECT_NE(r.status, 0) << r.out << r.err;
    r = servercli::kestrum(s, {"-cmd", "cmd_set_ini_Phone_Gateway-sms.three.example 49"});
    EXPECT_TRUE(has(r.out, "-ERROR Setting Phone_Gateway holds several values")) << r.out;
    EXPECT_FALSE(has(r.out, "+OK")) << r.out;
    // The file a restart reads is as it was, and so is the running server's next save.
    EXPECT_EQ(ktest::read_file(s.dir.file("kestrumsvr.ini")), before);
    r = servercli::kestrum(s, {"-set_ini", "max_chans", "900"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string after = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    EXPECT_TRUE(has(after, "\nphone_gateway sms.one.example 44\nphone_gateway sms.two.example 33\n")) << after;
    EXPECT_FALSE(has(after, "sms.three.example")) << after;
}

} // namespace
