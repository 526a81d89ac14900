// The master/slave link in process: records as they go on the wire and as
// the reader cuts them apart, the login proof, the slave table's files
// (slaves.dat, slaves_resend.dat) and the master's rebuild of hosts.dat
// from its slaves and the batch lookup's results.
#include "slave_link.h"

#include "chan.h"
#include "dns.h"
#include "host_fixture.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "mfile.h"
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
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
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
        slave_link_reset();
        c = chan_new(0);
    }
    void TearDown() override {
        if (c) chan_free(c);
        slaves_free();
        hosts_free();
        slave_link_reset();
        file_fault_clear();
        UserDataTest::TearDown();
    }
    void write(const char* name, const std::string& text) { ktest::write_file(dir.file(name), text); }
    std::string read(const char* name) { return ktest::read_file(dir.file(name)); }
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
    c->cin = c->cin_small;
    c->cinsize = CHAN_CIN_SMALL - 1;
    ASSERT_LT(bytes.size(), static_cast<size_t>(c->cinsize));
    memcpy(c->cin, bytes.data(), bytes.size());
    c->cinlen = static_cast<int>(bytes.size());
    c->cin[c->cinlen] = 0;
    web_request_process(c, 0);
    EXPECT_EQ(slink.max_global_groups, 7);
    EXPECT_EQ(hosttest::host_records(read("hosts.dat")),
              "1 m.example 10.0.0.1 8132 /kestrum \n2 s.example 10.0.0.2 81 /k 10.9.*\n");
    EXPECT_EQ(c->cinlen, 0);
    c->cin = nullptr;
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
    ASSERT_EQ(slave_set(2, nullptr, "2.example", 8200, nullptr, 5, nullptr), 1);
    ASSERT_EQ(slave_delete(3), 1);
    ASSERT_EQ(slave_set(4, "p4", "four", 0, nullptr, -1, "10.4.*"), 1);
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

    // A value the file cannot hold, an id out of range or the master's own are refused.
    EXPECT_EQ(slave_set(5, "two words", nullptr, 0, nullptr, -1, nullptr), 0);
    EXPECT_EQ(slave_set(5, nullptr, "a\nhid 9", 0, nullptr, -1, nullptr), 0);
    EXPECT_EQ(slave_set(10001, "p", nullptr, 0, nullptr, -1, nullptr), 0);
    EXPECT_EQ(slave_set(1, "p", nullptr, 0, nullptr, -1, nullptr), 0);

    // A failed write leaves the old file and reports the failure.
    const std::string stored = read("slaves.dat");
    ASSERT_EQ(slave_set(2, "changed", nullptr, 0, nullptr, -1, nullptr), 1);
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
    ASSERT_EQ(slave_delete(7), 1);
    EXPECT_EQ(slave_next_unused_hid(), 8);
    EXPECT_EQ(slave_register("p8", "eight", 0, nullptr, 2), 8);
    EXPECT_EQ(slave_next_unused_hid(), 9);
    EXPECT_EQ(vars[VAR_LAST_SLAVE_HID], 8);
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
    ASSERT_EQ(slave_set(3, nullptr, nullptr, 8300, nullptr, -1, nullptr), 1);
    ini_set_by_name("master_ip", "192.0.2.1");
    EXPECT_EQ(hosts_update_from_slaves_now(), 1);
    EXPECT_TRUE(contains(read("hosts.dat"), "1 m.example 192.0.2.1 8132 /kestrum \n"));
    EXPECT_TRUE(contains(read("hosts.dat"), "3 10.0.0.3 10.0.0.3 8300 /kestrum \n"));
    // A slave removed from the table leaves hosts.dat even when nothing else changed.
    ASSERT_EQ(slave_delete(5), 1);
    EXPECT_EQ(hosts_update_from_slaves_now(), 1);
    EXPECT_FALSE(contains(read("hosts.dat"), "five.example"));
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
