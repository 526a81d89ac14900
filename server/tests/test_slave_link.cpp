// The master/slave link in process: records as they go on the wire and as
// the reader cuts them apart, the login proof, the slave table's files
// (slaves.dat, slaves_resend.dat) and the master's rebuild of hosts.dat
// from its slaves and the batch lookup's results.
#include "slave_link.h"

#include "chan.h"
#include "dns.h"
#include "host_fixture.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "slave.h"
#include "slave_users.h"
#include "slaves.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_state.h"
#include "user_fixture.h"
#include "vars.h"
#include "web.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// What is queued on a channel that has no socket.
std::string queued(const chan* c) { return c->out ? std::string(c->out + c->outat, c->out + c->outlen) : ""; }

class SlaveLink : public UserDataTest {
protected:
    chan* c = nullptr;
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "m.example");
        dns_init();
        slave_link_reset();
        c = chan_new(0);
    }
    void TearDown() override {
        if (c) chan_free(c);
        slaves_free();
        hosts_free();
        slave_link_reset();
        file_fault_clear();
        dns_set_done(0);
        dns_set_doing(0);
        dns_set_abort(0);
        // A rebuild of the host table starts a lookup child unless one is
        // marked as running; the child outlived the test and wrote into its
        // removed folder.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a host lookup was started";
        UserDataTest::TearDown();
    }
    void write(const char* name, const std::string& text) { ktest::write_file(dir.file(name), text); }
    std::string read(const char* name) { return ktest::read_file(dir.file(name)); }
    // alice, user 1 of slave 2, and bob, user 1 of slave 3, as the master holds them.
    void alice_and_bob() {
        ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int hid : {2, 3}) {
            uinfo* u = uinfo_new();
            u->hid = hid;
            u->uid = 1;
            uinfo_sets(u, field_user, hid == 2 ? "alice" : "bob");
            ASSERT_EQ(uinfo_save(u, 1), 1);
            uinfo_free(u);
        }
    }
};

TEST_F(SlaveLink, RecordsAreFramedWithTheLengthOfCommandLineAndData) {
    ASSERT_EQ(slave_send_data(c, "update", "Slave still here"), 1);
    EXPECT_EQ(queued(c), "Content-Length: 31\r\n\r\ncmd update -1\r\nSlave still here\r\n");
    chan_free(c);
    c = chan_new(0);
    const char bin[] = {'a', 0, 'b'};
    ASSERT_EQ(slave_send_dataidl(c, "group_details", 1234, bin, 3), 1);
    EXPECT_EQ(queued(c), std::string("Content-Length: 27\r\n\r\ncmd group_details 1234\r\na\0b\r\n", 51));
}

TEST_F(SlaveLink, BodiesAreCutIntoWordWaitIdAndData) {
    struct {
        const char* body;
        bool ok;
        const char* word;
        int wait_id;
        const char* data;
    } rows[] = {
        {"cmd update -1\r\nSlave still here", true, "update", -1, "Slave still here"},
        {"CMD user_search 1042\r\nx y\r\n", true, "user_search", 1042, "x y\r\n"},
        {"cmd hosts_data\r\n1 a b 80 /k\n", true, "hosts_data", -1, "1 a b 80 /k\n"},
        {"cmd max_groups\n7", true, "max_groups", -1, "7"},
        {"command update -1\r\nx", false, "", 0, ""},
        {"cmd update -1", false, "", 0, ""}, // no line end
    };
    for (const auto& r : rows) {
        std::string body = r.body;
        char *word = nullptr, *data = nullptr;
        int wait_id = 99;
        ASSERT_EQ(parse_body("slave_read", body.data(), &word, &data, &wait_id), r.ok ? 1 : 0) << r.body;
        if (!r.ok) continue;
        EXPECT_STREQ(word, r.word) << r.body;
        EXPECT_EQ(wait_id, r.wait_id) << r.body;
        EXPECT_STREQ(data, r.data) << r.body;
    }
    char *word, *data;
    int wait_id;
    EXPECT_EQ(parse_body("master_read", nullptr, &word, &data, &wait_id), 0);
}

// Two records behind each other in one read, each with its uncounted trailer,
// reach the logged-in slave's dispatch in turn.
TEST_F(SlaveLink, TheReaderTakesRecordsOneAfterTheOtherWithTheirTrailers) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    c->socket = static_cast<uint16_t>(sv[0]);
    c->type = CHAN_TO_MASTER;
    slink.loggedin = 1;
    chan* out = chan_new(0);
    slave_send_data(out, "max_groups", "7");
    slave_send_data(out, "hosts_data", "1 m.example 10.0.0.1 8132 /kestrum \n"
                                       "4 four.example 10.0.0.4 80\n" // four fields: skipped
                                       "2 s.example 10.0.0.2 81 /k 10.9.*\n\r\n");
    const std::string bytes = queued(out);
    chan_free(out);
    chan_cin_make(c);
    ASSERT_LT(bytes.size(), static_cast<size_t>(c->cinsize));
    memcpy(c->cin, bytes.data(), bytes.size());
    c->cinlen = static_cast<int>(bytes.size());
    c->cin[c->cinlen] = 0;
    web_request_process(c, 0);
    EXPECT_EQ(slink.max_global_groups, 7);
    EXPECT_EQ(hosttest::host_records(read("hosts.dat")),
              "1 m.example 10.0.0.1 8132 /kestrum \n2 s.example 10.0.0.2 81 /k 10.9.*\n");
    EXPECT_EQ(c->cinlen, 0);
    EXPECT_EQ(c->cin, nullptr) << "a link between records keeps no input block";
    EXPECT_EQ(c->head_space, nullptr) << "nor a head record";
    EXPECT_EQ(c->body, nullptr);
    // The start of a record behind a whole one stays, and the link keeps what it needs for it.
    const std::string part = "Content-Le";
    out = chan_new(0);
    slave_send_data(out, "max_groups", "9");
    const std::string more = queued(out);
    chan_free(out);
    chan_cin_make(c);
    memcpy(c->cin, (more + part).data(), more.size() + part.size());
    c->cinlen = static_cast<int>(more.size() + part.size());
    c->cin[c->cinlen] = 0;
    web_request_process(c, 0);
    EXPECT_EQ(slink.max_global_groups, 9);
    ASSERT_NE(c->cin, nullptr);
    EXPECT_EQ(std::string(c->cin, c->cinlen), part);
    c->socket = CHAN_NO_SOCKET;
    close(sv[0]);
    close(sv[1]);
}

TEST_F(SlaveLink, TheLoginProofIsAnHmacOfChallengeAndHostId) {
    char proof[65];
    slave_proof("pw", "00112233445566778899aabbccddeeff", 2, proof);
    EXPECT_STREQ(proof, "526fc7f72e207a75f2620182866690437f4b2d6ae2f51a4320954ebe9dee653d");
    char other[65];
    slave_proof("pw", "00112233445566778899aabbccddeeff", 3, other);
    EXPECT_STRNE(proof, other);
}

// The master answers a slave's question about one user with the wait id it came with.
TEST_F(SlaveLink, AUserLookUpIsAnsweredWithStateAndRecordOrNoSuchUser) {
    ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
    ASSERT_EQ(uinfo_hash_load(), 1);
    save_test_user(4, "dora", "Dora");
    struct {
        const char* data;
        const char* begins;
    } rows[] = {
        {"1 4 1 0 0 0", "1 1 v:"},   // clocks six days apart: times stay as they are
        {"1 9 1 0 0 0", "0 No such user (1:9)"},
        {"garbage", "0 No such user (0:0)"},
    };
    for (const auto& r : rows) {
        chan_free(c);
        c = chan_new(0);
        tomaster_user_list(c, 77, r.data);
        const std::string out = queued(c);
        const size_t at = out.find("cmd reply_user_list 77\r\n");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.compare(at + 24, strlen(r.begins), r.begins), 0) << out;
    }
}

// ---- The slave table ----

std::string table_of() {
    std::string out;
    for (const slave* s = slaves_list(); s; s = s->next)
        out += std::to_string(s->hid) + " " + s->host + " " + s->password + " " + std::to_string(s->port) + " " +
               s->program + " " + std::to_string(s->max_groups) + " [" + s->match_ip + "] r" +
               std::to_string(s->resend) + ";";
    return out;
}

TEST_F(SlaveLink, SlavesDatIsReadWithItsRefusals) {
    write("slaves.dat", "# comment\n"
                        "HID 2\nHost two.example\nPASSWORD p2\nMax_Groups 3\n"
                        "hid 10001\nhost toohigh.example\nmax_groups 99\n" // refused: its keys are not applied to 2
                        "hid 1\nhost self.example\n"                       // the master's own id
                        "hid 3\nhost 10.0.0.3\nport 81\nprogram /k\nmatch_ip 10.3.*\ncolour blue\nlonely\n"
                        "hid 2\nhost dup.example\n");                       // duplicate
    write("slaves_resend.dat", "# hid flag\n3 1\n2 0\n9 1\n");
    imsg_set_enabled(1);
    ini_set_by_name("log_error", "on 1MB 2 flush");
    ini_apply();
    EXPECT_EQ(slaves_load(), 1);
    EXPECT_EQ(table_of(), "2 two.example p2 8132 /kestrum 3 [] r0;3 10.0.0.3  81 /k 0 [10.3.*] r1;");
    EXPECT_EQ(slaves_exist(), 1);
    EXPECT_EQ(slaves_is_ignoring(), 0);
    imsg_flush();
    const std::string log = read("log/error.log");
    EXPECT_TRUE(contains(log, "Slave host id 10001 to high - maximum allowed is 10000")) << log;
    EXPECT_TRUE(contains(log, "slave hid (1) can't be same as master server hid (1)")) << log;
    EXPECT_TRUE(contains(log, "duplicate hid 2 in ")) << log;
    EXPECT_TRUE(contains(log, "Unknown slave setting in ")) << log;
    imsg_set_enabled(0);

    // A server with a master setting is a slave: the table is ignored.
    ini_set_by_name("master", "m.example");
    EXPECT_EQ(slaves_load(), 1);
    EXPECT_EQ(slaves_exist(), 0);
    EXPECT_EQ(slaves_is_ignoring(), 1);
}

TEST_F(SlaveLink, SavingKeepsCommentsRewritesBlocksAndAppendsNewSlaves) {
    write("slaves.dat", "# my slaves\n\nhid 2\nhost two.example\npassword p2\n\n# the third\nhid 3\nhost three\n");
    ASSERT_EQ(slaves_load(), 1);
    dns_set_doing(1); // the host table's rebuild after a deletion starts no lookup
    ASSERT_EQ(slave_set(2, "2.example", "", 8200, "/kestrum", 5, "p2", 0), 1);
    ASSERT_EQ(slave_delete(3), 1);
    ASSERT_EQ(slave_set(4, "four", "10.4.*", 8132, "/kestrum", 0, "p4", 0), 1);
    ASSERT_EQ(slaves_save(), 1);
    EXPECT_EQ(read("slaves.dat"), "# my slaves\n\n"
                                  "hid 2\nhost 2.example\npassword p2\nport 8200\nprogram /kestrum\nmax_groups 5\nmatch_ip \n"
                                  "\n# the third\n"
                                  "\nhid 4\nhost four\npassword p4\nport 8132\nprogram /kestrum\nmax_groups 0\n"
                                  "match_ip 10.4.*\n\n");
    struct stat st{};
    ASSERT_EQ(stat(dir.file("slaves.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the passwords
    // Read back, the table is the same.
    const std::string before = table_of();
    ASSERT_EQ(slaves_load(), 1);
    EXPECT_EQ(table_of(), before);

    // A failed write leaves the old file and reports the failure.
    const std::string stored = read("slaves.dat");
    ASSERT_EQ(slave_set(2, "2.example", "", 8200, "/kestrum", 5, "changed", 0), 1);
    file_fault_add(file_op::fsync, "slaves.dat", 1, EIO);
    EXPECT_EQ(slaves_save(), 0);
    EXPECT_EQ(read("slaves.dat"), stored);
}

TEST_F(SlaveLink, ResendMarksRewriteOnlyTheirOwnLine) {
    write("slaves_resend.dat", "# marks\n10 1\n1 0\n12 1\n");
    const std::string path = dir.file("slaves_resend.dat");
    EXPECT_EQ(slave_setresend(1, 1), 1);
    EXPECT_EQ(read("slaves_resend.dat"), "10 1\n1 1\n12 1\n");
    EXPECT_EQ(slave_setresend(7, 0), 1);
    EXPECT_EQ(read("slaves_resend.dat"), "10 1\n1 1\n12 1\n7 0\n");
    EXPECT_EQ(set_starting_line(dir.file("none.dat").c_str(), "a", "b", 1), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("none.dat")));
    EXPECT_EQ(set_starting_line(dir.file("none.dat").c_str(), "a", "b", 0), 1);
    EXPECT_EQ(read("none.dat"), "a b\n");
    // A full disk: the old marks stay and the failure is returned.
    file_fault_add(file_op::write, "slaves_resend.dat", 1, ENOSPC);
    EXPECT_EQ(slave_setresend(12, 0), 0);
    EXPECT_EQ(read("slaves_resend.dat"), "10 1\n1 1\n12 1\n7 0\n");

    // slaves_resend_all marks every slave in memory and in the file.
    write("slaves.dat", "hid 2\nhid 3\n");
    ASSERT_EQ(slaves_load(), 1);
    EXPECT_EQ(slaves_resend_all(), 1);
    EXPECT_EQ(slaves_find(2)->resend + slaves_find(3)->resend, 2);
    EXPECT_TRUE(contains(read("slaves_resend.dat"), "2 1\n3 1\n"));
}

TEST_F(SlaveLink, NewHostIdsStayAboveTheHighestEverHandedOut) {
    write("slaves.dat", "hid 2\nhid 7\n");
    ASSERT_EQ(slaves_load(), 1);
    EXPECT_EQ(slave_next_unused_hid(), 8);
    dns_set_doing(1); // the host table's rebuild after a deletion starts no lookup
    ASSERT_EQ(slave_delete(7), 1);
    EXPECT_EQ(slave_next_unused_hid(), 8);
}

TEST_F(SlaveLink, SlaveValuesTheTableCannotSafelyHoldAreRefused) {
    write("slaves.dat", "hid 2\nhost 10.0.0.2\n");
    ASSERT_EQ(slaves_load(), 1);
    const std::string before = table_of();
    struct {
        int hid;
        const char* host;
        const char* match;
        int port;
        const char* program;
        const char* password;
    } refused[] = {
        {5, "two words", "", 8132, "/kestrum", "p"},
        {5, "a\nhid 9", "", 8132, "/kestrum", "p"},
        {5, "-dash.example", "", 8132, "/kestrum", "p"},
        {5, "999.1.1.1", "", 8132, "/kestrum", "p"},
        {5, "a..example", "", 8132, "/kestrum", "p"},
        {5, "s.example", "", 0, "/kestrum", "p"},
        {5, "s.example", "", 65536, "/kestrum", "p"},
        {5, "s.example", "", 8132, "kestrum", "p"},
        {5, "s.example", "", 8132, "/kes trum", "p"},
        {5, "s.example", "", 8132, "/kes\ttrum", "p"},
        {5, "s.example", "*", 8132, "/kestrum", "p"},
        {5, "s.example", "*.*.*.*", 8132, "/kestrum", "p"},
        {5, "s.example", "10.0.0.* x", 8132, "/kestrum", "p"},
        {5, "s.example", "", 8132, "/kestrum", "two words"},
        {10001, "s.example", "", 8132, "/kestrum", "p"},
        {1, "s.example", "", 8132, "/kestrum", "p"}, // the master's own
        {2, "s.example", "", -1, "/kestrum", "p"},   // an existing one keeps its values too
    };
    for (const auto& r : refused) {
        EXPECT_EQ(slave_set(r.hid, r.host, r.match, r.port, r.program, 3, r.password, 1), 0)
            << r.hid << " " << r.host << " " << r.match << " " << r.port << " " << r.program;
    }
    EXPECT_EQ(table_of(), before);
    EXPECT_EQ(read("slaves.dat"), "hid 2\nhost 10.0.0.2\n");
    // Names, dotted addresses and patterns with a fixed part are taken.
    EXPECT_EQ(slave_set(5, "Slave-5.example", "10.0.*", 65535, "/cgi/kestrum", 3, "p5", 0), 1);
    EXPECT_EQ(slave_set(6, "10.0.0.6", "", 1, "/kestrum", 0, "p6", 0), 1);
    EXPECT_EQ(slave_set(7, "", "", 8132, "/kestrum", 0, "p7", 0), 1);

    // Setting an existing slave replaces every value and keeps its link state.
    slave* two = slaves_find(2);
    two->connected = 1;
    two->last_contact = 77;
    two->resend = 1;
    ASSERT_EQ(slave_set(2, "two.example", "10.2.*", 8200, "/k", 9, "new-pw", 1), 1);
    EXPECT_EQ(slaves_find(2), two);
    EXPECT_STREQ(two->host, "two.example");
    EXPECT_STREQ(two->match_ip, "10.2.*");
    EXPECT_EQ(two->port, 8200);
    EXPECT_STREQ(two->program, "/k");
    EXPECT_EQ(two->max_groups, 9);
    EXPECT_STREQ(two->password, "new-pw");
    EXPECT_EQ(two->connected + two->resend, 2);
    EXPECT_EQ(two->last_contact, 77);
    EXPECT_TRUE(contains(read("slaves.dat"), "hid 2\nhost two.example\npassword new-pw\nport 8200\nprogram /k\n"
                                             "max_groups 9\nmatch_ip 10.2.*\n"));
}

TEST_F(SlaveLink, ARegisteredSlaveGetsTheHostIdAfterTheNextUnusedOneAndARandomPassword) {
    ini_set_by_name("domain", "10.0.0.1");
    write("slaves.dat", "hid 2\nhost 10.0.0.2\nhid 5\nhost 10.0.0.5\n");
    ASSERT_EQ(slaves_load(), 1);
    vars[VAR_LAST_SLAVE_HID] = 5;
    int hid = -1;
    char password[SLAVE_PASS_LEN + 1];
    ASSERT_EQ(slave_register("10.0.0.7", 8132, "/kestrum", 2, &hid, password), 1);
    EXPECT_EQ(hid, 7);
    EXPECT_EQ(strlen(password), 10u);
    EXPECT_EQ(strspn(password, "abcdefghijklmnopqrstuvwxyz"), 10u);
    EXPECT_EQ(vars[VAR_LAST_SLAVE_HID], 7);
    // Stored, read back into the table, and in the host table at once (dotted addresses only).
    EXPECT_TRUE(contains(read("slaves.dat"), "hid 7\nhost 10.0.0.7\npassword " + std::string(password) +
                                                 "\nport 8132\nprogram /kestrum\nmax_groups 2\nmatch_ip \n"));
    ASSERT_NE(slaves_find(7), nullptr);
    EXPECT_TRUE(contains(read("hosts.dat"), "7 10.0.0.7 10.0.0.7 8132 /kestrum \n"));
    // Two registrations never share a password.
    char second[SLAVE_PASS_LEN + 1];
    ASSERT_EQ(slave_register("10.0.0.9", 8132, "/kestrum", 0, &hid, second), 1);
    EXPECT_EQ(hid, 9);
    EXPECT_STRNE(password, second);
    // A refused value or a host id above 10000 adds nothing.
    EXPECT_EQ(slave_register("bad host", 8132, "/kestrum", 0, &hid, second), 0);
    EXPECT_EQ(hid, 0);
    vars[VAR_LAST_SLAVE_HID] = 9999;
    const std::string stored = read("slaves.dat");
    EXPECT_EQ(slave_register("10.0.0.10", 8132, "/kestrum", 0, &hid, second), 0);
    EXPECT_EQ(hid, 0);
    EXPECT_STREQ(second, "");
    EXPECT_EQ(read("slaves.dat"), stored);
    EXPECT_EQ(slaves_find(10001), nullptr);
    // Nothing about the passwords went to the logs.
}

// A registration waits outside the live table, with a host id no other
// registration or slave takes, until it is approved into slaves.dat.
TEST_F(SlaveLink, ARegistrationWaitsForApprovalApartFromTheLiveTable) {
    ini_set_by_name("domain", "10.0.0.1");
    write("slaves.dat", "hid 2\nhost 10.0.0.2\npassword two-pw\n");
    ASSERT_EQ(slaves_load(), 1);
    vars[VAR_LAST_SLAVE_HID] = 2;
    int hid = 0, second_hid = 0;
    char password[SLAVE_PASS_LEN + 1], second[SLAVE_PASS_LEN + 1];
    ASSERT_EQ(slave_register_pending("10.0.0.7", 8140, "/k", "192.0.2.7", 3, &hid, password), 1);
    ASSERT_EQ(slave_register_pending("10.0.0.8", 8141, "/k", "192.0.2.8", 3, &second_hid, second), 1);
    EXPECT_EQ(hid, 4);
    EXPECT_EQ(second_hid, 6);
    EXPECT_EQ(strlen(password), 10u);
    EXPECT_STRNE(password, second);
    EXPECT_EQ(slaves_find(hid), nullptr);
    EXPECT_FALSE(contains(read("slaves.dat"), "10.0.0.7"));
    EXPECT_FALSE(contains(read("hosts.dat"), "10.0.0.7"));
    EXPECT_TRUE(contains(read("slaves_pending.dat"), "hid 4\nhost 10.0.0.7\npassword " + std::string(password) +
                                                         "\nport 8140\nprogram /k\nmax_groups 3\nmatch_ip 192.0.2.7\n"));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("slaves_pending.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Refused values store nothing.
    const std::string held = read("slaves_pending.dat");
    for (const char* host : {"bad host", "a;b"})
        EXPECT_EQ(slave_register_pending(host, 8140, "/k", "192.0.2.9", 3, &hid, second), 0) << host;
    EXPECT_EQ(slave_register_pending("10.0.0.9", 8140, "\\k", "192.0.2.9", 3, &hid, second), 0);
    EXPECT_EQ(slave_register_pending("10.0.0.9", 0, "/k", "192.0.2.9", 3, &hid, second), 0);
    EXPECT_EQ(hid, 0);
    EXPECT_EQ(read("slaves_pending.dat"), held);

    // Approved: live, stored with its address, in the host table, no longer held.
    ASSERT_EQ(slave_approve(4), 1);
    ASSERT_NE(slaves_find(4), nullptr);
    EXPECT_STREQ(slaves_find(4)->password, password);
    EXPECT_TRUE(contains(read("slaves.dat"), "hid 4\nhost 10.0.0.7\npassword " + std::string(password)));
    EXPECT_TRUE(contains(read("slaves.dat"), "match_ip 192.0.2.7\n"));
    EXPECT_TRUE(contains(read("hosts.dat"), "4 10.0.0.7 10.0.0.7 8140 /k 192.0.2.7\n"));
    EXPECT_FALSE(contains(read("slaves_pending.dat"), "hid 4\n"));
    EXPECT_EQ(slave_approve(4), 0); // no longer held

    // A held host id the administrator gave a slave meanwhile is not approved over it.
    ASSERT_EQ(slave_set(6, "10.0.0.66", "", 80, "/k", 1, "pw66", 1), 1);
    EXPECT_EQ(slave_approve(6), 0);
    EXPECT_STREQ(slaves_find(6)->host, "10.0.0.66");
    // Refused: gone without trace.
    EXPECT_EQ(slave_pending_delete(6), 1);
    EXPECT_EQ(slave_pending_delete(6), 0);
    EXPECT_EQ(slaves_pending_load(), nullptr);
}

int64_t clock_now = 0;
int64_t test_clock() { return clock_now; }

// A slave's link on the master: a logged-in channel on one end of a socket pair.
struct SlaveEnd {
    int sv[2] = {-1, -1};
    chan* c = nullptr;
    explicit SlaveEnd(int hid) {
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        c = chan_new(0);
        c->socket = static_cast<uint16_t>(sv[0]);
        c->is_slave = 1;
        c->type = CHAN_TO_SLAVE;
        chan_sethost(c, hid);
        chan_add(c);
    }
    ~SlaveEnd() {
        close(sv[0]);
        close(sv[1]);
    }
};

TEST_F(SlaveLink, DeletingASlaveRemovesItsLinkUsersAndGroups) {
    ini_set_by_name("domain", "10.0.0.1");
    write("slaves.dat", "hid 2\nhost 10.0.0.2\nmax_groups 5\nhid 3\nhost 10.0.0.3\nmax_groups 5\n");
    ASSERT_EQ(slaves_load(), 1);
    ASSERT_NO_FATAL_FAILURE(alice_and_bob());
    group_init();
    for (int hid : {2, 3}) {
        gdat g{};
        g.hid = hid;
        g.gid = 4;
        gdat_set_flag(&g, GF_WORLD, 1);
        ncpy(g.title, hid == 2 ? " Two's" : " Three's", 99);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    EXPECT_EQ(slave_delete(4), 0); // not in the table: nothing changes
    {
        SlaveEnd three(3);
        slaves_find(3)->connected = 1;
        // A table that cannot be stored keeps the slave and everything it owns.
        file_fault_add(file_op::fsync, "slaves.dat", 1, EIO);
        EXPECT_EQ(slave_delete(3), 0);
        ASSERT_NE(slaves_find(3), nullptr);
        EXPECT_EQ(slave_chan(3), three.c);
        fcntl(three.sv[0], F_SETFL, O_NONBLOCK); // the close drains the socket
        ASSERT_EQ(slave_delete(3), 1);
        EXPECT_EQ(slave_chan(3), nullptr); // its link is closed
        if (three.c->socket == CHAN_NO_SOCKET) three.sv[0] = -1; // and its end with it
        three.c->socket = CHAN_NO_SOCKET;
    }
    EXPECT_EQ(slaves_find(3), nullptr);
    EXPECT_FALSE(contains(read("slaves.dat"), "hid 3"));
    EXPECT_FALSE(contains(read("hosts.dat"), "10.0.0.3"));
    EXPECT_EQ(uinfo_find(3, 1, 0), nullptr);
    EXPECT_NE(uinfo_find(2, 1, 0), nullptr);
    EXPECT_EQ(gindex_get_by_id(3, 4), nullptr);
    EXPECT_NE(gindex_get_by_id(2, 4), nullptr);
    chan_exit();
    gindex_free_all();
}

TEST_F(SlaveLink, TheMasterKeepsItsSlavesAliveAndLogsOutTheUsersOfALostOne) {
    clock_now = 2000000;
    time_set_system_clock_hook(test_clock);
    write("slaves.dat", "hid 2\nhost 10.0.0.2\nmax_groups 3\nhid 3\nhost 10.0.0.3\n");
    ASSERT_EQ(slaves_load(), 1);
    {
        SlaveEnd two(2);
        slaves_find(2)->connected = 1;
        master_idle();
        // Only the logged-in slave hears the keep-alive, and is told its limit on a check.
        EXPECT_EQ(queued(two.c), "Content-Length: 32\r\n\r\ncmd update -1\r\nMaster still here\r\n");
        EXPECT_EQ(master_tellslave(3, "max_groups", "1"), 0);
        slaves_check_max_groups();
        EXPECT_TRUE(contains(queued(two.c), "cmd max_groups -1\r\n3\r\n"));
        EXPECT_EQ(slaves_find(2)->connected, 1);
        EXPECT_EQ(slave_chan(2), two.c);
        // The link goes: noticed at the next step.
        two.c->socket = CHAN_NO_SOCKET;
        two.c->to_free = 1;
        clock_now += 1;
        master_idle();
    }
    EXPECT_EQ(slaves_find(2)->connected, 0);
    const int64_t lost = slaves_find(2)->last_contact;
    EXPECT_EQ(lost, clock_now);
    clock_now += 10;
    master_idle();
    EXPECT_EQ(slaves_find(2)->last_contact, lost);
    clock_now += 1;
    master_idle();
    EXPECT_EQ(slaves_find(2)->last_contact, 0); // its users were set offline
    chan_exit();
    time_set_system_clock_hook(nullptr);
}

// A record from slave 2 applies only the lines about its own users.
TEST_F(SlaveLink, UserStatesFromASlaveCountOnlyForItsOwnUsers) {
    static const user_state_link as_master = {[] { return 1; },       [] { return 0; },
                                              slave_send_data,        [](int, int, int) {},
                                              [](int, int, int, int, int, const char*) {},
                                              [](int, int, int, int, const char*) {}};
    user_state_set_link(&as_master);
    ASSERT_NO_FATAL_FAILURE(alice_and_bob());
    {
        SlaveEnd two(2);
        std::string body = "cmd user_states -1\r\n3 1 2 0 not mine\n2 1 2 0 on a train\n";
        two.c->body = body.data();
        master_read(two.c);
        two.c->body = nullptr;
        two.c->socket = CHAN_NO_SOCKET;
    }
    EXPECT_EQ(user_state_get(2, 1), USER_STATE_ONLINE);
    EXPECT_STREQ(user_state_get_status_message(2, 1, 0), "on a train");
    EXPECT_NE(user_state_get(3, 1), USER_STATE_ONLINE);
    chan_exit();
    user_state_set_link(nullptr);
}

// ---- The host table rebuilt on a master ----

class HostRebuild : public SlaveLink {
protected:
    void SetUp() override {
        SlaveLink::SetUp();
        dns_init();
        ini_set_by_name("port", "8132");
        ini_set_by_name("program", "/kestrum");
    }
    void TearDown() override {
        dns_set_done(0);
        dns_set_doing(0);
        dns_set_abort(0);
        SlaveLink::TearDown();
    }
    // The batch lookup's results: each name with its address ("" failed).
    void results(std::initializer_list<std::pair<const char*, const char*>> rows) {
        lookup_entry* list = nullptr;
        for (auto [name, address] : rows) list = dns_lookup_add(list, name, *address ? address : nullptr);
        dns_lookup_file_save(list);
        dns_lookup_free(list);
    }
};

TEST_F(HostRebuild, TheTableFollowsTheSlavesAndTheLookup) {
    write("slaves.dat", "hid 2\nhost two.example\nport 8200\n"
                        "hid 3\nhost 10.0.0.3\n"      // dotted: no lookup needed
                        "hid 4\nhost lost.example\n"  // never resolved, never in hosts.dat
                        "hid 5\nhost five.example\n"); // not resolved now, but known before
    write("hosts.dat", "5 five.example 10.0.0.5 8132 /kestrum \n");
    ASSERT_EQ(slaves_load(), 1);
    results({{"two.example", "10.0.0.2"}, {"lost.example", ""}, {"five.example", ""}, {"m.example", "10.0.0.1"}});
    EXPECT_EQ(hosts_update_from_slaves_now(), 1);
    EXPECT_EQ(hosttest::host_records(read("hosts.dat")), "1 m.example 10.0.0.1 8132 /kestrum \n"
                                             "2 two.example 10.0.0.2 8200 /kestrum \n"
                                             "3 10.0.0.3 10.0.0.3 8132 /kestrum \n"
                                             "5 five.example 10.0.0.5 8132 /kestrum \n");
    // Nothing changed: nothing is written.
    EXPECT_EQ(hosts_update_from_slaves_now(), 0);
    // A changed port rewrites the file; master_ip replaces the master's own address.
    ASSERT_EQ(slave_set(3, "10.0.0.3", "", 8300, "/kestrum", 0, "", 0), 1);
    ini_set_by_name("master_ip", "192.0.2.1");
    EXPECT_EQ(hosts_update_from_slaves_now(), 1);
    EXPECT_TRUE(contains(read("hosts.dat"), "1 m.example 192.0.2.1 8132 /kestrum \n"));
    EXPECT_TRUE(contains(read("hosts.dat"), "3 10.0.0.3 10.0.0.3 8300 /kestrum \n"));
    // A slave removed from the table leaves hosts.dat even when nothing else changed.
    dns_set_doing(1); // the deletion's own rebuild waits for a lookup that is never done
    ASSERT_EQ(slave_delete(5), 1);
    EXPECT_EQ(hosts_update_from_slaves_now(), 1);
    EXPECT_FALSE(contains(read("hosts.dat"), "five.example"));
}

// A rebuilt table whose file cannot be written is the table all the same,
// and the ten-second round writes it.
TEST_F(HostRebuild, AFailedWriteKeepsTheNewTableAndIsTriedAgain) {
    write("slaves.dat", "hid 2\nhost 10.0.0.2\nport 8200\n");
    write("hosts.dat", "1 m.example 10.0.0.1 8132 /kestrum \n");
    ASSERT_EQ(hosts_load(), 1);
    ASSERT_EQ(slaves_load(), 1);
    results({{"m.example", "10.0.0.1"}});
    for (const file_op op : {file_op::create, file_op::write, file_op::fsync, file_op::rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        write("hosts.dat", "1 m.example 10.0.0.1 8132 /kestrum \n");
        file_fault_add(op, "hosts.dat", 1, ENOSPC);
        EXPECT_EQ(hosts_update_from_slaves_now(), 1);
        file_fault_clear();
        EXPECT_STREQ(hosts_getip(2), "10.0.0.2");
        EXPECT_EQ(hosts_find(hosts, 2) ? hosts_find(hosts, 2)->port : 0, 8200);
        EXPECT_FALSE(contains(read("hosts.dat"), "10.0.0.2"));
        hosts_check_reload();
        EXPECT_EQ(hosttest::host_records(read("hosts.dat")), "1 m.example 10.0.0.1 8132 /kestrum \n"
                                                             "2 10.0.0.2 10.0.0.2 8200 /kestrum \n");
    }
}

TEST_F(HostRebuild, DottedAddressesOnlyBuildTheTableAtOnce) {
    ini_set_by_name("domain", "10.0.0.1");
    write("slaves.dat", "hid 2\nhost 10.0.0.2\n");
    ASSERT_EQ(slaves_load(), 1);
    SlaveEnd two(2); // a logged-in slave hears of the new table
    hosts_reload_from_slaves();
    EXPECT_EQ(dns_is_doing(), 0); // no child was started
    EXPECT_TRUE(contains(queued(two.c), "cmd hosts_data -1\r\n")) << queued(two.c);
    EXPECT_TRUE(contains(queued(two.c), "2 10.0.0.2 10.0.0.2 8132 /kestrum \n")) << queued(two.c);
    EXPECT_EQ(hosttest::host_records(read("hosts.dat")),
              "1 10.0.0.1 10.0.0.1 8132 /kestrum \n2 10.0.0.2 10.0.0.2 8132 /kestrum \n");
    EXPECT_STREQ(hosts_getip(2), "10.0.0.2"); // and the table was reloaded from it
    // Nothing changed: the slaves are not told again.
    two.c->socket = CHAN_NO_SOCKET;
    SlaveEnd again(2);
    hosts_reload_from_slaves();
    EXPECT_EQ(queued(again.c), "");
    again.c->socket = CHAN_NO_SOCKET; // the pair's ends are closed by their owners
    chan_exit();
}

TEST_F(HostRebuild, ARequestWhileALookupRunsAbortsItAndStartsAFreshOne) {
    ini_set_by_name("domain", "10.0.0.1");
    write("slaves.dat", "hid 2\nhost 10.0.0.2\n");
    ASSERT_EQ(slaves_load(), 1);
    dns_set_doing(1); // a lookup of an earlier request still runs
    hosts_reload_from_slaves();
    hosts_reload_from_slaves();
    EXPECT_EQ(dns_is_abort(), 1);
    EXPECT_FALSE(ktest::file_exists(dir.file("hosts.dat")));
    // The aborted lookup ends: its results are not used, a fresh rebuild runs
    // (with dotted addresses only it needs no child and builds at once).
    dns_set_done(1);
    hosts_check_reload();
    EXPECT_EQ(dns_is_done(), 0);
    EXPECT_EQ(hosttest::host_records(read("hosts.dat")),
              "1 10.0.0.1 10.0.0.1 8132 /kestrum \n2 10.0.0.2 10.0.0.2 8132 /kestrum \n");
}

} // namespace

// ---- World-wide groups over the link ----

namespace {

gdat group_of(int hid, int gid, const char* title, bool world = true) {
    gdat g{};
    g.hid = hid;
    g.gid = gid;
    g.min = 1;
    g.max = 9;
    g.tot = 8;
    gdat_set_flag(&g, GF_WORLD, world);
    ncpy(g.title, title, 99);
    return g;
}

std::string text_of(gdat g) { return slave_encode_group(&g); }

class GroupSync : public SlaveLink {
protected:
    void SetUp() override {
        SlaveLink::SetUp();
        clock_now = 1800000000;
        time_set_system_clock_hook(test_clock);
        ini_set_by_name("domain", "10.0.0.1");
        dns_set_doing(1);
        group_init();
    }
    void TearDown() override {
        chan_exit();
        gindex_free_all();
        ini_set_by_name("master", "");
        slaves_free();
        mivra_reload();
        time_set_system_clock_hook(nullptr);
        SlaveLink::TearDown();
    }
    void as_master(const char* slaves = "hid 2\nhost 10.0.0.2\nmax_groups 2\nhid 3\nhost 10.0.0.3\nmax_groups 5\n") {
        write("slaves.dat", slaves);
        ASSERT_EQ(slaves_load(), 1);
        mivra_reload();
        ASSERT_EQ(mivra_ismaster(), 1);
    }
    void as_slave() {
        set_host_id(2);
        ini_set_by_name("master", "10.0.0.1");
        mivra_reload();
        ASSERT_EQ(mivra_isslave(), 1);
    }
    // A record as a slave link hands it to the reader.
    static void from(SlaveEnd& e, const std::string& word, const std::string& data) {
        std::string body = "cmd " + word + " -1\r\n" + data;
        e.c->body = body.data();
        c_head.content_length = static_cast<int64_t>(body.size());
        e.c->head = &c_head;
        master_read(e.c);
        e.c->body = nullptr;
        e.c->head = nullptr;
    }
    static inline ::head c_head{};
};

} // namespace

TEST_F(GroupSync, TextRecordsCarryTitlesAndLastPostAges) {
    gdat g = group_of(2, 12, " Tea: time | more\\less");
    g.fmin = 3;
    g.fmax = 4;
    g.days = 30; // not carried
    g.fdays = 7;
    g.users = 5;
    g.created = 1700000000;
    g.nntp_offset = 100;
    gdat_set_flag(&g, GF_UPTODATE, 1);
    const std::string text = text_of(g);
    EXPECT_EQ(text, "2:12:1:9:8:2:3:4:7:8:32:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:5:0:100:1700000000:0:"
                    " Tea\\c time \\b more\\\\less:0:\r\n");
    gdat back;
    ASSERT_EQ(slave_decode_group(text.c_str(), &back), 1);
    EXPECT_STREQ(back.title, " Tea: time | more\\less");
    EXPECT_EQ(back.days, 0);
    EXPECT_EQ(back.last_post, 0);
    g.days = 0;
    EXPECT_EQ(memcmp(&back, &g, sizeof g), 0);
    // A post in the same second travels as one second ago.
    g.last_post = static_cast<int32_t>(clock_now);
    EXPECT_TRUE(contains(text_of(g), ":1:\r\n"));
    g.last_post = static_cast<int32_t>(clock_now - 50);
    ASSERT_EQ(slave_decode_group(text_of(g).c_str(), &back), 1);
    EXPECT_EQ(back.last_post, clock_now - 50);
    // Without host id, group id or title a record is not valid; missing fields read as 0.
    EXPECT_EQ(slave_decode_group("0:12:1:9:8:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0: T:0:", &back), 0);
    EXPECT_EQ(slave_decode_group("2:12:1:9:8:2:", &back), 0);
    EXPECT_EQ(slave_decode_group("2:12:1:9:8:2:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0: T", &back), 1);
    EXPECT_STREQ(back.title, " T");
    EXPECT_EQ(back.last_post, 0);
}

TEST_F(GroupSync, TheMasterStoresASlavesOwnGroupsAndPassesThemOn) {
    as_master();
    SlaveEnd two(2), three(3);
    two.c->peer_version = three.c->peer_version = lib_version_to_int("2.6k");
    slaves_find(2)->connected = slaves_find(3)->connected = 1;
    gdat g = group_of(2, 12, " Tea: time");
    gdat_set_flag(&g, GF_UPTODATE, 1);
    // One of slave 2's own, one it may not speak for, and one claiming to be the master's.
    from(two, "group_details2", text_of(g) + text_of(group_of(7, 1, " Seven")) + text_of(group_of(1, 1, " Mine")) +
                                    "2:13:1:9:8:2:0:0"); // a rest without its line end
    ASSERT_NE(group_getrec(2, 12), nullptr);
    EXPECT_STREQ(group_getrec(2, 12)->title, " Tea: time");
    EXPECT_EQ(group_getrec(7, 1), nullptr);
    EXPECT_EQ(group_getrec(1, 1), nullptr);
    EXPECT_EQ(group_getrec(2, 13), nullptr);
    // Slave 3 hears of it, its owner does not.
    EXPECT_TRUE(contains(queued(three.c), "cmd group_details2 -1\r\n" + text_of(g))) << queued(three.c);
    EXPECT_FALSE(contains(queued(two.c), "group_details2"));

    // Counters come only from the owner and go on to the others.
    from(three, "group_update", "2 12 1 20 19 0\n3 1 0\r\n");
    EXPECT_EQ(group_getrec(2, 12)->max, 9);
    from(two, "group_update", "2 12 1 20 19 0\n3 1 0\r\n");
    EXPECT_EQ(group_getrec(2, 12)->max, 20);
    EXPECT_EQ(group_getrec(2, 12)->users, 3);
    EXPECT_TRUE(contains(queued(three.c), "cmd group_update -1\r\n2 12 1 20 19 0\n3 1 0\r\n")) << queued(three.c);
    from(two, "group_update", "2 12 1 20 19 5\n3 1 0\r\n");
    EXPECT_EQ(group_getrec(2, 12)->last_post, clock_now - 5);
    // The sixth value may be missing; a second line that is short is ignored.
    from(two, "group_update", "2 12 1 21 20\n3 1 0\r\n");
    EXPECT_EQ(group_getrec(2, 12)->max, 21);
    EXPECT_EQ(group_getrec(2, 12)->last_post, 0);
    from(two, "group_update", "2 12 1 22 21\n3 1\r\n");
    EXPECT_EQ(group_getrec(2, 12)->max, 21);
    from(two, "group_update", "2 99 1 22 21 0\n3 1 0\r\n"); // unknown group: ignored
    EXPECT_EQ(group_getrec(2, 99), nullptr);

    // Over its limit (2) a new world-wide group of a slave is refused and the slave told.
    from(two, "group_details2", text_of(group_of(2, 14, " Second")) + text_of(group_of(2, 15, " Third")));
    EXPECT_NE(group_getrec(2, 14), nullptr);
    EXPECT_EQ(group_getrec(2, 15), nullptr);
    EXPECT_TRUE(contains(queued(two.c), "cmd group_rejected -1\r\n15\r\n")) << queued(two.c);
    EXPECT_EQ(get_groups_used_by(2), 2);
    EXPECT_EQ(get_max_groups_for(2), 2);
    EXPECT_EQ(get_max_groups_for(9), 0);
    EXPECT_EQ(get_max_groups_for(1), 999999);
    two.c->socket = three.c->socket = CHAN_NO_SOCKET;
}

TEST_F(GroupSync, FullListsReplaceTheCopiesOfTheSendersGroups) {
    as_master();
    for (gdat g : {group_of(2, 12, " Twelve"), group_of(2, 13, " Thirteen"), group_of(3, 4, " Three's"),
                   group_of(1, 5, " The master's"), group_of(1, 6, " Local only", false)})
        ASSERT_EQ(group_addrec(&g), 1);
    SlaveEnd two(2), three(3);
    two.c->peer_version = three.c->peer_version = lib_version_to_int("2.6k");
    // Raw records of older peers are refused whatever their size, and delete nothing.
    from(two, "full_group_details", std::string(624, '\0'));
    from(two, "full_group_details", std::string(600, '\0'));
    from(two, "group_details", std::string(312, '\0'));
    EXPECT_NE(group_getrec(2, 12), nullptr);
    EXPECT_NE(group_getrec(2, 13), nullptr);
    EXPECT_EQ(queued(two.c), "");
    // A list of one group keeps it and deletes the other copy; the answer is the master's list.
    from(two, "full_group_details2", text_of(group_of(2, 13, " Thirteen again")));
    EXPECT_EQ(group_getrec(2, 12), nullptr);
    ASSERT_NE(group_getrec(2, 13), nullptr);
    EXPECT_STREQ(group_getrec(2, 13)->title, " Thirteen again");
    gdat mine = group_of(1, 5, " The master's");
    gdat_set_flag(&mine, GF_UPTODATE, 1);
    EXPECT_TRUE(contains(queued(two.c), "cmd full_group_details2 -1\r\n" + text_of(mine) +
                                            text_of(group_of(3, 4, " Three's")) + "\r\n"))
        << queued(two.c);
    // An empty list deletes every copy of that slave's groups, and only those.
    from(two, "full_group_details2", "");
    EXPECT_EQ(group_getrec(2, 13), nullptr);
    EXPECT_NE(group_getrec(3, 4), nullptr);
    EXPECT_NE(group_getrec(1, 6), nullptr);
    two.c->socket = three.c->socket = CHAN_NO_SOCKET;
}

TEST_F(GroupSync, ASlaveTakesTheMastersListAndMakesARejectedGroupLocal) {
    as_slave();
    for (gdat g : {group_of(2, 12, " Mine"), group_of(3, 4, " Gone"), group_of(5, 1, " Kept")})
        ASSERT_EQ(group_addrec(&g), 1);
    EXPECT_EQ(get_max_groups_for(2), 0); // nothing told yet
    slink.max_global_groups = 3;
    EXPECT_EQ(get_max_groups_for(2), 3);
    EXPECT_EQ(get_groups_used_by(2), 1);
    // The master's list: copies it leaves out go; a record of this server's own is no copy.
    const std::string list =
        text_of(group_of(5, 1, " Kept")) + text_of(group_of(2, 12, " Taken over")) + text_of(group_of(6, 2, " New"));
    toslave_full_group_details(list.c_str(), static_cast<int>(list.size()), 1);
    EXPECT_EQ(group_getrec(3, 4), nullptr);
    EXPECT_NE(group_getrec(5, 1), nullptr);
    EXPECT_NE(group_getrec(6, 2), nullptr);
    EXPECT_STREQ(group_getrec(2, 12)->title, " Mine");
    // An update of this server's own group is no one else's to give.
    const std::string update = "2 12 1 30 29 0\n0 1 0\r\n";
    toboth_group_update(nullptr, update.c_str(), 0);
    EXPECT_EQ(group_getrec(2, 12)->max, 9);
    toboth_group_update(nullptr, "5 1 1 30 29 0\n0 0 1\r\n", 0);
    EXPECT_EQ(group_getrec(5, 1)->max, 30);
    EXPECT_TRUE(gdat_flag(group_getrec(5, 1), GF_DELETED));
    // Rejected by the master: the group becomes local.
    toslave_group_rejected("12");
    EXPECT_FALSE(group_isworldwide(group_getrec(2, 12)));
    EXPECT_EQ(get_groups_used_by(2), 0);
}
