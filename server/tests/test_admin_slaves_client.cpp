// The desktop client's slaves page on a real server: each slave as its
// hid, host, password, maxgroups, ip, port and program lines with the
// password only as the placeholder, the add row's defaults, and a save in
// the client's numbered groups (a placeholder sent back keeps the password;
// a refused save is a failure).
#include <gtest/gtest.h>
#include <string>

#include "group_fixture.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The reply's lines with their CR dropped, so that a test reads them as written.
std::string plain(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

class AdminSlavesClient : public GroupServerTest {
protected:
    std::string admin;
    void SetUp() override {
        start("hid 1\n");
        admin = "v1=2.6b&tok=" + token("admin");
    }
    std::string slaves_dat() { return ktest::read_file(s.dir.file("slaves.dat")); }
};

TEST_F(AdminSlavesClient, ListsInTheClientsLinesAndSavesItsNumberedGroups) {
    ASSERT_TRUE(ktest::write_file(s.dir.file("slaves.dat"),
                                  "hid 3\nhost 127.0.0.3\npassword three-pw\nport 9003\nprogram /kestrum\nmax_groups 2\n"
                                  "hid 5\nhost 127.0.0.5\npassword five-pw\nport 9005\nprogram /k5\nmax_groups 4\n"));
    const std::string list = plain(post(admin + "&cmd_slaves_reload=cmd_slaves_reload"));
    EXPECT_EQ(list.rfind("result success\n", 0), 0u) << list;
    EXPECT_TRUE(has(list, "\nhid 3\nhost 127.0.0.3\npassword ********\nmaxgroups 2\nip \nport 9003\nprogram /kestrum\n"
                          "hid 5\nhost 127.0.0.5\npassword ********\nmaxgroups 4\nip \nport 9005\nprogram /k5\n"
                          "next_hid 6\ndefault_host \ndefault_password \ndefault_ip \ndefault_maxgroups "))
        << list;
    EXPECT_TRUE(has(list, "\ndefault_port 8132\ndefault_program /kestrum\n")) << list;
    EXPECT_FALSE(has(list, "three-pw") || has(list, "five-pw")) << list;
    EXPECT_FALSE(has(list, "<")) << "no markup";

    // Slave 3 deleted, 5 edited with its placeholder sent back, 6 added.
    const std::string saved = plain(post(
        admin + "&cmd_slave_save=cmd_slave_save"
                "&c_i_0=0&c_hid_0=5&c_host_0=127.0.0.5&c_password_0=********&c_maxgroups_0=4&c_ip_0=&c_port_0=9015"
                "&c_program_0=%2Fk5&c_i_1=1&c_hid_1=3&c_del_1=ON"
                "&c_i_2=2&c_hid_2=6&c_host_2=127.0.0.6&c_password_2=six-pw&c_maxgroups_2=1&c_ip_2=&c_port_2=9006"
                "&c_program_2=%2Fkestrum"));
    EXPECT_EQ(saved.rfind("result success\nmessage Slave changes saved OK\nhid 5\n", 0), 0u) << saved;
    EXPECT_TRUE(has(saved, "\nhid 6\nhost 127.0.0.6\npassword ********\n")) << saved;
    EXPECT_FALSE(has(saved, "\nhid 3\n")) << saved;
    EXPECT_TRUE(has(saved, "\nnext_hid 7\n")) << saved;
    const std::string file = slaves_dat();
    EXPECT_TRUE(has(file, "hid 5\nhost 127.0.0.5\npassword five-pw\nport 9015\n")) << file;
    EXPECT_TRUE(has(file, "hid 6\nhost 127.0.0.6\npassword six-pw\nport 9006\n")) << file;
    EXPECT_FALSE(has(file, "hid 3\n")) << file;
    EXPECT_FALSE(has(saved, "six-pw"));

    // A refused value stores nothing and answers a failure with the list as stored.
    const std::string refused = plain(post(
        admin + "&cmd_slave_save=cmd_slave_save&c_i_0=0&c_hid_0=5&c_host_0=bad+host&c_password_0=********"
                "&c_maxgroups_0=4&c_ip_0=&c_port_0=9015&c_program_0=%2Fk5"));
    EXPECT_EQ(refused.rfind("result failure\nmessage Slave changes not saved - a value of slave 5 was refused\n", 0),
              0u)
        << refused;
    EXPECT_TRUE(has(refused, "\nhid 5\nhost 127.0.0.5\n")) << refused;
    EXPECT_EQ(slaves_dat(), file);
    // Only the administrator is answered.
    EXPECT_TRUE(has(post("v1=2.6b&tok=" + token("alice") + "&cmd_slaves=cmd_slaves"),
                    "You must be an administrator to do that"));
}

// A slave written into slaves.dat by hand and not yet reloaded is listed
// from the file: the offered host id is above it, and its placeholder sent
// back keeps the password the file holds.
TEST_F(AdminSlavesClient, AHandEditNotYetReloadedKeepsItsPassword) {
    ASSERT_TRUE(ktest::write_file(s.dir.file("slaves.dat"),
                                  "hid 8\nhost 127.0.0.8\npassword eight-pw\nport 9008\nprogram /kestrum\nmax_groups 2\n"));
    const std::string list = plain(post(admin + "&cmd_slaves=cmd_slaves"));
    EXPECT_TRUE(has(list, "\nhid 8\nhost 127.0.0.8\npassword ********\n")) << list;
    EXPECT_TRUE(has(list, "\nnext_hid 9\n")) << list;
    const std::string saved = plain(post(
        admin + "&cmd_slave_save=cmd_slave_save&c_i_0=0&c_hid_0=8&c_host_0=127.0.0.8&c_password_0=********"
                "&c_maxgroups_0=2&c_ip_0=&c_port_0=9018&c_program_0=%2Fkestrum"));
    EXPECT_EQ(saved.rfind("result success\n", 0), 0u) << saved;
    EXPECT_TRUE(has(slaves_dat(), "hid 8\nhost 127.0.0.8\npassword eight-pw\nport 9018\n")) << slaves_dat();
}

}  // namespace
