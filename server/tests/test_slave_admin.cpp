// The master's slave administration on real servers: the slaves page on the
// admin path and its save, and self-registration by another server's
// administrator, held until approved, after which a real slave logs in with
// the password the registration gave it.
#include <gtest/gtest.h>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "server_cli.h"
#include "testsupport.h"

namespace {

using namespace std::chrono_literals;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int setting_port(const ktest::ServerRun& s, const std::string& name) {
    const std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    const size_t at = ini.find("\n" + name + " ");
    return at == std::string::npos ? 0 : std::stoi(ini.substr(at + name.size() + 2));
}

std::string info_log(const ktest::ServerRun& s) { return ktest::read_file(s.dir.file("log/info.log")); }

class SlaveAdmin : public testing::Test {
protected:
    ktest::ServerRun m;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m.port); }
    void start(const std::string& extra) {
        ASSERT_TRUE(m.start(extra)) << m.proc.out();
        ASSERT_EQ(servercli::kestrum(m, {"-set_admin", "pw-0"}).status, 0);
    }
    std::string curl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "10"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv).out;
    }
    // A form of the admin path, as the administrator's browser posts it.
    std::string admin(const std::string& form) const {
        return curl({"-u", "qopel:pw-0", "-H", "Origin: " + base(), "--data", form, base() + "/admin"});
    }
    std::string slaves_dat() const { return ktest::read_file(m.dir.file("slaves.dat")); }
};

TEST_F(SlaveAdmin, ThePageAddsEditsRefusesAndDeletesSlavesWithoutShowingPasswords) {
    start("hid 5\n");
    // No slaves yet: only the new-slave row, its host id above this server's own.
    std::string page = curl({"-u", "qopel:pw-0", base() + "/admin?cmd=cmd_slaves"});
    EXPECT_TRUE(has(page, "<h1>Slave servers</h1>")) << page;
    EXPECT_FALSE(has(page, "name=\"c_i_")) << page;
    EXPECT_TRUE(has(page, "name=\"new_hid\" value=\"6\"")) << page;
    EXPECT_TRUE(has(page, "name=\"new_port\" value=\"8132\"")) << page;
    EXPECT_TRUE(has(page, "name=\"new_program\" value=\"/kestrum\"")) << page;

    page = admin("cmd=cmd_slave_save&new_hid=6&new_host=127.0.0.1&new_port=9006&new_program=%2Fkestrum&new_ip="
                 "&new_maxgroups=4&new_password=six-secret-pw");
    EXPECT_TRUE(has(page, "<p id=\"message\">Slave changes saved OK</p>")) << page;
    EXPECT_TRUE(has(slaves_dat(), "hid 6\nhost 127.0.0.1\npassword six-secret-pw\nport 9006\n")) << slaves_dat();
    EXPECT_TRUE(has(page, "name=\"c_host_0\" value=\"127.0.0.1\"")) << page;
    EXPECT_TRUE(has(page, "(stored - leave empty to keep it)")) << page;
    EXPECT_FALSE(has(page, "six-secret-pw"));

    // An edited row with an empty password field keeps the stored password.
    const std::string row = "cmd=cmd_slave_save&c_i_0=1&c_hid_0=6&c_port_0=9016&c_program_0=%2Fkestrum&c_ip_0="
                            "&c_maxgroups_0=2&c_password_0=&c_host_0=";
    page = admin(row + "127.0.0.1");
    EXPECT_TRUE(has(page, "Slave changes saved OK")) << page;
    EXPECT_TRUE(has(slaves_dat(), "hid 6\nhost 127.0.0.1\npassword six-secret-pw\nport 9016\nprogram /kestrum\n"
                                  "max_groups 2\n"))
        << slaves_dat();

    // A refused value changes nothing, and the page says so.
    const std::string before = slaves_dat();
    for (const std::string& bad : {row + "bad+host", row + "127.0.0.1&new_hid=5&new_host=127.0.0.9&new_port=80"
                                                      "&new_program=%2Fk&new_maxgroups=1"}) {
        page = admin(bad);
        EXPECT_TRUE(has(page, "Slave changes not saved - a value of slave ")) << bad << "\n" << page;
        EXPECT_FALSE(has(page, "Slave changes saved OK"));
        EXPECT_EQ(slaves_dat(), before);
    }

    page = admin(row + "127.0.0.1&c_del_0=ON");
    EXPECT_TRUE(has(page, "Slave changes saved OK")) << page;
    EXPECT_FALSE(has(slaves_dat(), "hid 6\n")) << slaves_dat();
    EXPECT_FALSE(has(page, "name=\"c_i_")) << page;

    // A slave written into the file by hand shows after the reload.
    ktest::write_file(m.dir.file("slaves.dat"), "hid 7\nhost 127.0.0.1\npassword seven-pw\nport 9007\n");
    page = admin("cmd=cmd_slaves_reload");
    EXPECT_TRUE(has(page, "slaves.dat&quot; reloaded") || has(page, "slaves.dat\" reloaded")) << page;
    EXPECT_TRUE(has(page, "name=\"c_hid_0\" value=\"7\"")) << page;
    EXPECT_FALSE(has(page, "seven-pw"));
    EXPECT_FALSE(has(m.proc.out() + info_log(m), "six-secret-pw"));
}

// Registration by another server's administrator: refused where it is not
// allowed or not secure, held for approval, then usable by a real slave.
TEST_F(SlaveAdmin, ARegistrationIsHeldForApprovalThenTheSlaveLogsIn) {
    const int p1 = ktest::free_port();
    m.fixed_port = p1;
    // A dotted domain: the host table is rebuilt at once, without a lookup.
    m.domain = "127.0.0.1";
    start("hid 1\nslave_auto_register true\njabber_gateways_enabled false\n");
    const std::string reg = base() + "/kestrum";

    // From another address on the plain port the password would travel in clear.
    std::string r = curl({"--interface", "127.0.0.2", reg + "?cmd=cmd_slave_register"});
    EXPECT_TRUE(has(r, "Slave Registration is made on the secure port")) << r;
    r = curl({"--interface", "127.0.0.2", "--data", "cmd=r_slave_register&host=127.0.0.1&port=9002", reg});
    EXPECT_TRUE(has(r, "Slave Registration is made on the secure port")) << r;
    EXPECT_FALSE(ktest::file_exists(m.dir.file("slaves_pending.dat")));

    // Over TLS it is allowed, and the form's own address field is not taken.
    const std::string tls = "https://127.0.0.1:" + std::to_string(setting_port(m, "ssl_port")) + "/kestrum";
    r = curl({"-k", "--interface", "127.0.0.2", tls + "?cmd=cmd_slave_register"});
    EXPECT_TRUE(has(r, "name=\"program\" value=\"/kestrum\"")) << r;
    EXPECT_TRUE(has(r, "<b id=\"caller_ip\">127.0.0.2</b>")) << r;
    r = curl({"-k", "--interface", "127.0.0.2", "--data",
              "cmd=r_slave_register&host=127.0.0.1&port=9003&program=kestrum&match_ip=*", tls});
    EXPECT_TRUE(has(r, "<td id=\"match_ip\">127.0.0.2</td>")) << r;
    EXPECT_TRUE(has(r, "<td id=\"program\">/kestrum</td>")) << r;

    // The desktop client's form of the same: reply lines.
    // (Pragma: no-cache asks for a plain HTTP head, which curl reads.)
    r = curl({"-k", "--interface", "127.0.0.2", "-H", "Pragma: no-cache", "--data", "v1=2.5a&cmd=cmd_slave_register",
              tls});
    EXPECT_TRUE(has(r, "result success\n")) << r;
    EXPECT_TRUE(has(r, "\ndefault_program /kestrum\n")) << r;
    EXPECT_TRUE(has(r, "\ncaller_ip 127.0.0.2\n")) << r;
    r = curl({"-k", "--interface", "127.0.0.2", "-H", "Pragma: no-cache", "--data",
              "v1=2.5a&cmd=r_slave_register&host=127.0.0.1&port=9005", tls});
    EXPECT_TRUE(has(r, "result success\n")) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("\nhid [0-9]+\n"))) << r;
    EXPECT_TRUE(std::regex_search(r, std::regex("\nslave_pass [a-z]{10}\n"))) << r;
    EXPECT_TRUE(has(r, "\nmatch_ip 127.0.0.2\n")) << r;
    // Values are line-escaped as in every reply line (":" as "\c").
    EXPECT_TRUE(has(r, "\nmaster 127.0.0.1\\c" + std::to_string(p1) + "\n")) << r;
    EXPECT_TRUE(has(r, "waits for the approval")) << r;
    EXPECT_FALSE(has(r, "Unable to read")) << r;

    // The program path's forms, and the refusals.
    struct {
        const char* form;
        const char* shows;
    } rows[] = {
        {"host=127.0.0.1&port=9004&program=", "<td id=\"program\">/kestrum</td>"},
        {"host=127.0.0.1&port=9004&program=k2", "<td id=\"program\">/k2</td>"},
        {"host=127.0.0.1&port=9004&program=%2Fk3", "<td id=\"program\">/k3</td>"},
        // A backslash path stays as given, which a slave entry never holds.
        {"host=127.0.0.1&port=9004&program=%5Ck4", "Failed to generate new slave"},
        {"host=&port=9004&program=k", "You must specify a server host"},
        {"host=bad+host&port=9004", "Failed to generate new slave"},
    };
    for (const auto& row : rows) {
        r = curl({"--data", std::string("cmd=r_slave_register&") + row.form, reg});
        EXPECT_TRUE(has(r, row.shows)) << row.form << "\n" << r;
    }

    // The last good registration, from this machine, for the slave below.
    r = curl({"--data", "cmd=r_slave_register&host=127.0.0.1&port=" + std::to_string(ktest::free_port()), reg});
    std::smatch hid_m, pass_m;
    ASSERT_TRUE(std::regex_search(r, hid_m, std::regex("settings\">hid ([0-9]+)\n"))) << r;
    ASSERT_TRUE(std::regex_search(r, pass_m, std::regex("\nslave_pass ([a-z]+)</pre>"))) << r;
    EXPECT_TRUE(has(r, "master 127.0.0.1:" + std::to_string(p1))) << r;
    EXPECT_TRUE(has(r, "waits for the approval")) << r;
    const std::string hid = hid_m[1], pass = pass_m[1];
    // Held: not a slave yet, and the page lists it for approval.
    EXPECT_FALSE(has(slaves_dat(), pass));
    EXPECT_TRUE(has(ktest::read_file(m.dir.file("slaves_pending.dat")), "password " + pass));
    EXPECT_FALSE(has(info_log(m), pass));
    const std::string page = curl({"-u", "qopel:pw-0", base() + "/admin?cmd=cmd_slaves"});
    EXPECT_TRUE(has(page, "<h2>Registrations awaiting approval</h2>")) << page;
    EXPECT_TRUE(has(page, "id=\"register_ref\"")) << page;
    EXPECT_FALSE(has(page, pass));

    // A slave with the issued password is refused until the approval.
    const std::string slave_settings =
        "hid " + hid + "\nmaster 127.0.0.1:" + std::to_string(p1) + "\nslave_pass " + pass +
        "\nslave_auto_register true\njabber_gateways_enabled false\n";
    {
        ktest::ServerRun early;
        ASSERT_TRUE(early.start(slave_settings)) << early.proc.out();
        EXPECT_TRUE(ktest::wait_until([&] { return has(info_log(early), "Login status (ERR"); }, 20s))
            << info_log(early);
        // A slave takes no registrations itself.
        r = curl({"--data", "cmd=r_slave_register&host=127.0.0.1&port=9009", early.url("/kestrum")});
        EXPECT_TRUE(has(r, "Slave Registration not permitted on this server")) << r;
    }

    // Approving what is not held changes nothing; a refused registration goes.
    const std::string before = slaves_dat(), held = ktest::read_file(m.dir.file("slaves_pending.dat"));
    r = admin("cmd=cmd_slave_save&new_hid=30&new_host=127.0.0.30&new_port=80&new_program=%2Fk&new_maxgroups=1"
              "&p_i_0=1&p_hid_0=999&p_ok_0=ON");
    EXPECT_TRUE(has(r, "Slave changes not saved - slave 999 could not be approved")) << r;
    EXPECT_EQ(slaves_dat(), before);
    EXPECT_EQ(ktest::read_file(m.dir.file("slaves_pending.dat")), held);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(page, first, std::regex("name=\"p_hid_0\" value=\"([0-9]+)\""))) << page;
    ASSERT_NE(first[1].str(), hid);
    r = admin("cmd=cmd_slave_save&p_i_0=1&p_hid_0=" + first[1].str() + "&p_del_0=ON");
    EXPECT_TRUE(has(r, "Slave changes saved OK")) << r;
    EXPECT_FALSE(has(ktest::read_file(m.dir.file("slaves_pending.dat")), "hid " + first[1].str() + "\n"));

    // Approved (the pending rows are numbered like the others).
    int row = -1;
    const std::regex pending_row("name=\"p_hid_([0-9]+)\" value=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), pending_row); it != std::sregex_iterator(); ++it)
        if ((*it)[2] == hid) row = std::stoi((*it)[1]);
    ASSERT_GE(row, 0) << page;
    const std::string n = std::to_string(row);
    r = admin("cmd=cmd_slave_save&p_i_" + n + "=1&p_hid_" + n + "=" + hid + "&p_ok_" + n + "=ON");
    EXPECT_TRUE(has(r, "Slave changes saved OK")) << r;
    EXPECT_TRUE(has(slaves_dat(), "hid " + hid + "\nhost 127.0.0.1\npassword " + pass)) << slaves_dat();
    EXPECT_TRUE(has(slaves_dat(), "match_ip 127.0.0.1\n")) << slaves_dat();
    EXPECT_FALSE(has(ktest::read_file(m.dir.file("slaves_pending.dat")), "hid " + hid + "\n"));

    ktest::ServerRun slave;
    ASSERT_TRUE(slave.start(slave_settings)) << slave.proc.out();
    EXPECT_TRUE(ktest::wait_until([&] { return has(info_log(slave), "Login status (OK, Login successful)"); }, 20s))
        << info_log(slave) << info_log(m);
    slave.stop();

    // With registration switched off the form is refused too.
    ASSERT_EQ(servercli::kestrum(m, {"-set_ini", "slave_auto_register", "false", "-reload"}).status, 0);
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(curl({reg + "?cmd=cmd_slave_register"}), "Slave Registration not permitted on this server"); },
        10s));
}

} // namespace
