// The slave page's list reader and save request.
#include "core/admin_slaves.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Joins the seven fields of a row with bars and ends the row with a semicolon. An empty field
// therefore shows as two bars side by side, and a value carried over from an earlier group would
// show up in the comparison.
std::string Rows(const slaves_listing& l) {
    std::string out;
    for (const slave_values& s : l.slaves)
        out += s.hid + "|" + s.host + "|" + s.password + "|" + s.maxgroups + "|" + s.ip + "|" + s.port + "|" + s.program +
               ";";
    return out;
}

// The second group names only a host id, an address and a program, so its other four fields must
// come out empty instead of repeating the first group's. The group without a host id is counted in
// skipped, and its host and port must not leak into host id 7.
TEST(AdminSlaves, GroupsCloseOnProgramAndFieldsDoNotCarryIntoTheNext) {
    const slaves_listing l = ParseSlaves(
        "result success\r\nhid 3\r\nhost a.example\r\npassword ********\r\nmaxgroups 2\r\nip 10.0.0.3\r\nport 8132\r\n"
        "program /kestrum\r\nhid 5\r\nhost b.example\r\nprogram /k5\r\n"
        "host orphan.example\r\nport 9\r\nprogram /nohid\r\n"  // no host id: left out
        "hid 7\r\npassword\r\nip\r\nprogram /k7\r\n"
        "next_hid 8\r\ndefault_host d.example\r\ndefault_password\r\ndefault_ip 10.1.1.1\r\ndefault_maxgroups 10\r\n"
        "default_port 8132\r\ndefault_program /kestrum\r\nslave_pending 9:x:1:/k::1\r\n",
        1, slave_values{});
    EXPECT_EQ(Rows(l), "3|a.example|********|2|10.0.0.3|8132|/kestrum;5|b.example|||||/k5;7||||||/k7;");
    EXPECT_EQ(l.skipped, 1);
    // The reply's own line wins over the 1 passed in as the starting value.
    EXPECT_EQ(l.next_hid, 8);
    EXPECT_EQ(l.defaults.host + "|" + l.defaults.password + "|" + l.defaults.ip + "|" + l.defaults.maxgroups + "|" +
                  l.defaults.port + "|" + l.defaults.program,
              "d.example||10.1.1.1|10|8132|/kestrum");
}

TEST(AdminSlaves, NextHidAndDefaultsChangeOnlyWhereALineNamesThem) {
    slave_values last;
    last.port = "8132";
    last.program = "/old";
    slaves_listing l = ParseSlaves("result success\r\ndefault_program /new\r\n", 12, last);
    EXPECT_EQ(l.next_hid, 12);
    EXPECT_EQ(l.defaults.port, "8132");
    EXPECT_EQ(l.defaults.program, "/new");
    // A line whose value is no number gives 1, not the 12 passed in; only a missing line keeps the
    // 12.
    EXPECT_EQ(ParseSlaves("result success\r\nnext_hid six\r\n", 12, last).next_hid, 1);
}

slave_values Slave(const std::string& hid, const std::string& host) {
    return {hid, host, "********", "2", "", "8132", "/kestrum"};
}

// The placeholder as a request carries it.
std::string Stars(const std::string& password) {
    // Only the star is escaped, which is enough for the placeholder. A password with other special
    // characters would need a literal expectation, as in the encoding test below.
    std::string out;
    for (char c : password) out += c == '*' ? std::string("%2A") : std::string(1, c);
    return out;
}

// Writes the expected group by hand, so the request is not checked against the encoder it uses.
// The program must not be empty and must start with a slash: substr(1) drops that slash after %2F
// is written, and it throws on an empty string.
std::string Group(int n, const slave_values& v) {
    const std::string i = std::to_string(n);
    return "&c_i_" + i + "=" + i + "&c_hid_" + i + "=" + v.hid + "&c_host_" + i + "=" + v.host + "&c_password_" + i +
           "=" + Stars(v.password) + "&c_maxgroups_" + i + "=" + v.maxgroups + "&c_ip_" + i + "=" + v.ip + "&c_port_" + i +
           "=" + v.port + "&c_program_" + i + "=%2F" + v.program.substr(1);
}

// A deletion carries just its index, the host id and the ON mark, so it adds no password pair to
// the count in the loop below.
std::string Deleted(int n, int hid) {
    const std::string i = std::to_string(n);
    return "&c_i_" + i + "=" + i + "&c_hid_" + i + "=" + std::to_string(hid) + "&c_del_" + i + "=ON";
}

// Indexes run on from rows to deletions to the add row, and a row left out still uses up its
// index: with the bad id at 1, the next row is sent as 2. Deletions go out from the highest
// position down. With row 3 present, the list 3, 5, 7 loses its 3, the last entry 7 moves into
// that place, and the list ends as 7, 5.
TEST(AdminSlaves, TheSaveTable) {
    const slave_values s3 = Slave("3", "a.example"), s5 = Slave("5", "b.example"), s6 = Slave("6", "new.example");
    const slave_values empty_add = Slave("6", "");
    const slave_values bad = Slave("x1", "c.example");
    const std::string head = "&cmd_slave_save=cmd_slave_save";
    const struct {
        const char* what;
        std::vector<slave_values> rows;
        std::vector<int> deleted;
        slave_values add;
        std::string args;
        std::vector<int> deleted_after;
    } cases[] = {
        {"3 deleted, the add row has an address", {s5}, {3}, s6,
         head + Group(0, s5) + Deleted(1, 3) + Group(2, s6), {3}},
        {"5 deleted then re-added", {s3, s5}, {5}, empty_add, head + Group(0, s3) + Group(1, s5), {}},
        {"an add row without an address is not sent", {s3}, {}, empty_add, head + Group(0, s3), {}},
        {"a host id that is no number keeps its place", {s3, bad, s5}, {}, empty_add,
         head + Group(0, s3) + Group(2, s5), {}},
        {"a re-used host id gives way to the last deletion", {s3}, {3, 5, 7}, empty_add,
         head + Group(0, s3) + Deleted(1, 7) + Deleted(2, 5), {7, 5}},
        {"nothing at all", {}, {}, empty_add, head, {}},
    };
    for (const auto& c : cases) {
        // The call edits this list in place, so each case works on its own copy, which is compared
        // afterwards.
        std::vector<int> deleted = c.deleted;
        std::vector<std::string> secret;
        EXPECT_EQ(SlavesSaveArgs(c.rows, deleted, c.add, &secret), c.args) << c.what;
        EXPECT_EQ(deleted, c.deleted_after) << c.what;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        for (const std::string& name : secret) EXPECT_EQ(name.rfind("c_password_", 0), 0u) << c.what;
        size_t sent = 0;
        // Counts the password pairs in the expected request. The first case has groups 0 and 2, so
        // two names must be reported as secret.
        for (size_t at = c.args.find("&c_password_"); at != std::string::npos; at = c.args.find("&c_password_", at + 1))
            ++sent;
        EXPECT_EQ(secret.size(), sent) << c.what;
    }
}

TEST(AdminSlaves, ValuesAreEncodedInTheRequest) {
    // Must be a named variable, since the save request changes the deletions it is given.
    std::vector<int> none;
    slave_values v = {"4", "h.example", "p&w=1 x", "", "", "", "/k"};
    EXPECT_EQ(SlavesSaveArgs({v}, none, slave_values{}),
              "&cmd_slave_save=cmd_slave_save&c_i_0=0&c_hid_0=4&c_host_0=h.example&c_password_0=p%26w%3D1+x"
              "&c_maxgroups_0=&c_ip_0=&c_port_0=&c_program_0=%2Fk");
}

}  // namespace
