// The remote host table: reading and writing hosts.dat, setting records and
// the look-ups by id and name; the origin check of host commands on real
// loopback connections from several local addresses; the cache of users of
// other servers with its expiry by the clock hook.
#include "hosts.h"

#include "ini.h"
#include "lib.h"
#include "mivra.h"
#include "tcplib.h"
#include "timer.h"
#include "uinfo.h"
#include "user_fixture.h"

#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives the host table and the cache of remote users through their public calls and compares the
// result with literal text. Tests fill the table from a hosts.dat they write or by hosts_set, then
// read it back with table() or as file bytes. The table, the settings and the clock hook are
// shared by the whole process, so SetUp gives this server the name a.example, which several
// look-ups expect, and TearDown empties what a test left. The origin tests add real sockets
// through Conn, and the last test asks a separate server process the same questions.
class Hosts : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "a.example");
    }
    void TearDown() override {
        // These three undo global state while the base fixture is still standing. A record or a
        // hooked clock left behind would change what the next test in this process sees.
        hosts_free();
        remote_user_free();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    std::string file() { return dir.file("hosts.dat"); }
    // Binary mode keeps the "\r\n" that one test needs. The temporary stream closes at the end of
    // the statement, so the text is complete on disk before hosts_load opens it.
    void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The table as "id name ip port program [match]" from the front.
std::string table() {
    std::string out;
    // The walk follows the list from its head, so the order of records is part of each comparison.
    // The brackets keep an empty match list visible as [].
    for (const host* h = hosts; h; h = h->next)
        out += std::to_string(h->hid) + " " + h->name + " " + h->ip + " " + std::to_string(h->port) + " " +
               h->program + " [" + h->match_ip + "];";
    return out;
}

// Loading puts each record in front of the ones before it, so the expected table runs backwards
// through the file: the last line, whose id "x" reads as 0, comes first and host 2 comes last. Ids
// 4 and 5 are absent, being a comment and a line one field short.
TEST_F(Hosts, ReadsGoodLinesAndSkipsCommentsAndShortLines) {
    write("# Do not modify this file - it is created and updated by Kestrum\n"
          "2 b.example 10.0.0.2 8132 /kestrum 10.1.*,!10.1.0.9\n"
          "#4 commented 10.0.0.4 80 /k\n"
          "3 c.example 10.0.0.3 80 /k\n"          // five fields: no match list
          "5 short 10.0.0.5 80\n"                 // four fields
          "\n"
          "6\td.example  10.0.0.6\t 81 /d x y\r\n" // blanks, tabs, CR; fields after the sixth ignored
          "x e.example 10.0.0.7 port /e\n");     // no numbers: 0
    // Skipped lines do not make the load fail: 1 means that records were found.
    EXPECT_EQ(hosts_load(), 1);
    EXPECT_EQ(table(), "0 e.example 10.0.0.7 0 /e [];6 d.example 10.0.0.6 81 /d [x];3 c.example 10.0.0.3 80 /k [];"
                       "2 b.example 10.0.0.2 8132 /kestrum [10.1.*,!10.1.0.9];");
}

// The table is filled first, so a load that cleared it before finding a usable record would show.
TEST_F(Hosts, AFileWithoutRecordsOrNoFileKeepsTheTable) {
    // The final 0 leaves the file unwritten, which is why the load that follows finds none.
    ASSERT_EQ(hosts_set(9, "z.example", "10.0.0.9", 80, "/z", "", 0), 1);
    const std::string before = table();
    EXPECT_EQ(hosts_load(), 0); // no file
    EXPECT_EQ(table(), before);
    write("# Do not modify this file - it is created and updated by Kestrum\n");
    EXPECT_EQ(hosts_load(), 0);
    EXPECT_EQ(table(), before);
    // Four fields are one short of a record, so this file counts as empty although it has a line
    // that is no comment.
    write("1 only four 80\n");
    EXPECT_EQ(hosts_load(), 0);
    EXPECT_EQ(table(), before);
}

// One save and load turns the order round, two restore it. The file 2, 3 loads as 3, 2 and is
// saved that way; that loads as 2, 3, is saved again, and then loads as 3, 2, the first table.
TEST_F(Hosts, SavingReversesTheFileAndLoadingThatRestoresTheOrder) {
    write("2 b.example 10.0.0.2 8132 /kestrum 10.1.*\n3 c.example 10.0.0.3 80 /k\n");
    ASSERT_EQ(hosts_load(), 1);
    const std::string first = table();
    ASSERT_EQ(hosts_save(), 1);
    const std::string saved = read();
    // The slice includes the newline, so the first line must be exactly this comment. Loading
    // skips it because of its "#".
    EXPECT_EQ(saved.substr(0, saved.find('\n') + 1),
              "# Do not modify this file - it is created and updated by " + std::string(mivra_program_name()) + "\n");
    // An empty match list still leaves the blank before it, hence "/k " at the end of the line.
    // The round trip below shows that such a line loads with an empty list again.
    EXPECT_EQ(saved.substr(saved.find('\n') + 1), "3 c.example 10.0.0.3 80 /k \n2 b.example 10.0.0.2 8132 /kestrum 10.1.*\n");
    ASSERT_EQ(hosts_load(), 1);
    EXPECT_NE(table(), first);
    ASSERT_EQ(hosts_save(), 1);
    ASSERT_EQ(hosts_load(), 1);
    EXPECT_EQ(table(), first);
    // Nothing but hosts.dat is left in the data root.
    EXPECT_EQ(access(dir.file("hosts.tmp").c_str(), F_OK), -1);
}

TEST_F(Hosts, SetReplacesInPlaceAndRefusesFieldsTheFileCannotHold) {
    ASSERT_EQ(hosts_set(2, "b.example", "10.0.0.2", 80, "/b", "", 0), 1);
    ASSERT_EQ(hosts_set(3, "c.example", "10.0.0.3", 80, "/c", "", 0), 1);
    // Host 2 exists already, so its fields change where it stands: the table stays 3, 2. The final
    // 1 also writes the file, which is read back below.
    ASSERT_EQ(hosts_set(2, "b2.example", "10.0.0.22", 81, "/b2", "10.*", 1), 1);
    EXPECT_EQ(table(), "3 c.example 10.0.0.3 80 /c [];2 b2.example 10.0.0.22 81 /b2 [10.*];");
    EXPECT_EQ(read().substr(read().find('\n') + 1), "3 c.example 10.0.0.3 80 /c \n2 b2.example 10.0.0.22 81 /b2 10.*\n");
    struct row {
        const char *name, *ip, *program, *match;
    };
    // Blanks separate fields and line ends separate records, so a space, tab, CR or newline inside
    // a value would be read back as something else. Name, address and program may not be empty
    // either, since the fields after them would move up; only the match list may be.
    const row bad[] = {
        {"", "10.0.0.4", "/d", ""},        {"d example", "10.0.0.4", "/d", ""}, {"d.example", "", "/d", ""},
        {"d.example", "10.0.0.4\n", "/d", ""}, {"d.example", "10.0.0.4", "", ""},  {"d.example", "10.0.0.4", "/d", "a\tb"},
        {"d.example", "10.0.0.4", "/d\r", ""},
    };
    for (const row& r : bad) {
        SCOPED_TRACE(std::string(r.name) + "|" + r.ip + "|" + r.program + "|" + r.match);
        EXPECT_EQ(hosts_set(4, r.name, r.ip, 80, r.program, r.match, 0), 0);
        // No earlier call used id 4, so a null here shows that the refused call added nothing.
        EXPECT_EQ(hosts_find(hosts, 4), nullptr);
    }
}

// The file is removed first and the list follows only on success. Otherwise memory would be empty
// while the records on disk came back with the next load.
TEST_F(Hosts, DeleteAllEmptiesTheTableOnlyWhenTheFileGoes) {
    ASSERT_EQ(hosts_set(2, "b.example", "10.0.0.2", 80, "/b", "", 0), 1);
    EXPECT_EQ(hosts_delete_all(), 0); // no file to remove
    EXPECT_NE(hosts, nullptr);
    ASSERT_EQ(hosts_save(), 1);
    EXPECT_EQ(hosts_delete_all(), 1);
    EXPECT_EQ(hosts, nullptr);
    EXPECT_EQ(access(file().c_str(), F_OK), -1);
}

// Id 1 is this server, and the settings win over its record: name, port and program come from them
// although the record says self.example, 80 and /self. Only getip reads the record's 10.0.0.1. An
// unknown id such as 7 gives an empty string.
TEST_F(Hosts, LookUpsById) {
    ini_set_by_name("program", "/kestrum");
    ini_set_by_name("port", "8132");
    ASSERT_EQ(hosts_set(1, "self.example", "10.0.0.1", 80, "/self", "", 0), 1);
    ASSERT_EQ(hosts_set(2, "b.example", "10.0.0.2", 80, "/b", "10.2.*", 0), 1);
    ASSERT_EQ(hosts_set(3, "c.example", "10.0.0.3", 8132, "/c", "", 0), 1);
    struct row {
        const char* what;
        int hid;
        std::string want;
    };
    // Links leave out port 80 but name others, as hosts 2 and 3 show. For this server "get" gives
    // the bare path, while "full" adds scheme, name and port.
    const row rows[] = {
        {"getname", 1, "a.example"},     {"getname", 2, "b.example"},       {"getname", 7, ""},
        {"getip", 1, "10.0.0.1"},        {"getip", 3, "10.0.0.3"},          {"getip", 7, ""},
        {"name_port", 3, "c.example:8132"}, {"name_port", 7, ""},
        {"info", 3, "c.example"},        {"match", 2, "10.2.*"},            {"match", 3, ""},
        {"domain", 1, "a.example"},      {"domain", 2, "10.0.0.2"},         {"domain", 7, ""},
        {"data", 1, "1:a.example:8132:/kestrum"}, {"data", 3, "3:c.example:8132:/c"}, {"data", 7, ""},
        {"get", 1, "/kestrum"},          {"get", 2, "http://b.example/b"},  {"get", 3, "http://c.example:8132/c"},
        {"get", 7, ""},                  {"full", 1, "http://a.example:8132/kestrum"}, {"full", 2, "http://b.example/b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " " + std::to_string(r.hid));
        const std::string w = r.what;
        // A word not listed falls through to hosts_get_full, so a misspelt "what" in a row would
        // test that function instead.
        const char* got = w == "getname"     ? hosts_getname(r.hid)
                          : w == "getip"     ? hosts_getip(r.hid)
                          : w == "name_port" ? hosts_getname_port(r.hid)
                          : w == "info"      ? hosts_get_info(r.hid)
                          : w == "match"     ? hosts_get_match_ip(r.hid)
                          : w == "domain"    ? hosts_domain(r.hid)
                          : w == "data"      ? hosts_get_data(r.hid)
                          : w == "get"       ? hosts_get(r.hid)
                                             : hosts_get_full(r.hid);
        // The wanted value is a std::string, so this compares text and not pointers. It also means
        // that a look-up must not return null.
        EXPECT_EQ(got, r.want);
    }
    // The addresses stand for the names with remote_use_ip, and visual_debug shows ports.
    ini_set_by_name("remote_use_ip", "true");
    ini_set_by_name("visual_debug", "true");
    EXPECT_STREQ(hosts_get(3), "http://10.0.0.3:8132/c");
    EXPECT_STREQ(hosts_get_data(2), "2:10.0.0.2:80:/b");
    // The name stays here in spite of remote_use_ip, which changed the link and the data above.
    // Only the port is new: the same call gave plain c.example before.
    EXPECT_STREQ(hosts_get_info(3), "c.example:8132");
}

TEST_F(Hosts, FindsHostIdsByName) {
    // Hosts 5, 6 and 8 have numbers for names, to set a look-up by name against one by id.
    write("2 b.example 10.0.0.2 80 /b\n3 dup.example 10.0.0.3 80 /c\n4 dup.example 10.0.0.4 80 /d\n"
          "5 0 10.0.0.5 80 /e\n6 -3 10.0.0.6 80 /f\n8 77 10.0.0.8 80 /g\n");
    ASSERT_EQ(hosts_load(), 1);
    struct row {
        const char* text;
        int want;
    };
    // Host 4 wins for dup.example because the later line stands nearer the front of the list. "77"
    // is nobody's id, so it finds host 8 by name, while "9" is neither. Ids and the name of this
    // server need no record: "1" and "a.example" both give 1. Names are matched with their case.
    const row rows[] = {
        {"2", 2},          {"1", 1},           {"a.example", 1},  {"b.example", 2}, {"B.example", -1},
        {"dup.example", 4}, {"0", 5},          {"-3", 6},         {"77", 8},        {"9", -1},
        {"", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(host_find_name(r.text), r.want);
    }
}

TEST_F(Hosts, LinksToThisServer) {
    ini_set_by_name("program", "/kestrum");
    struct row {
        const char *https, *port;
        std::string want;
    };
    // A port is left out only when it is the default of the scheme in use: 80 for http, 443 for
    // https. Port 80 with https therefore stays in the link.
    const row rows[] = {
        {"false", "80", "http://a.example/p"},       {"false", "8132", "http://a.example:8132/p"},
        {"true", "443", "https://a.example/p"},      {"true", "8132", "https://a.example:8132/p"},
        {"true", "80", "https://a.example:80/p"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.https) + " " + r.port);
        ini_set_by_name("using_https", r.https);
        ini_set_by_name("port", r.port);
        EXPECT_EQ(hosts_get_local_full_append("/p"), r.want);
    }
    // The loop ended with https on port 80, so both settings are put back before the next links
    // are built.
    ini_set_by_name("using_https", "false");
    ini_set_by_name("port", "8132");
    EXPECT_STREQ(hosts_get_local(), "/kestrum");
    EXPECT_STREQ(hosts_get_local_full(), "http://a.example:8132/kestrum");
    char bf[5000];
    EXPECT_STREQ(hosts_ref(bf, 0, "h", 80), "http://h");
    EXPECT_STREQ(hosts_ref(bf, 0, "h", 443), "http://h:443");
    EXPECT_STREQ(hosts_ref(bf, 1, "h", 443), "https://h");
    EXPECT_STREQ(hosts_ref(bf, 1, "h", 80), "https://h:80");
    // An https link to this server takes ssl_port and a plain one keeps port. With ssl_port 0
    // there is no https port to name, so the call falls back to the http link although https was
    // asked for.
    ini_set_by_name("ssl_port", "8133");
    EXPECT_STREQ(hosts_self_ref(bf, 1), "https://a.example:8133");
    EXPECT_STREQ(hosts_self_ref(bf, 0), "http://a.example:8132");
    ini_set_by_name("ssl_port", "0");
    EXPECT_STREQ(hosts_self_ref(bf, 1), "http://a.example:8132");
}

// An accepted loopback connection whose peer is the given local address.
class Conn {
public:
    explicit Conn(const char* from) {
        lis_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // Binding with port 0 lets the kernel choose a free port. getsockname writes it back into
        // a, which the connect below needs.
        if (bind(lis_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lis_, 1) != 0 ||
            getsockname(lis_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        cli_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from, &src.sin_addr);
        // The bind before the connect is what sets the peer address the server side will see. The
        // kernel completes the handshake through the listen backlog, so connect returns before
        // anything has accepted.
        if (bind(cli_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            connect(cli_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return;
        // Through the network layer, as the server takes a connection: it
        // keeps addresses by descriptor number, and one taken past it kept
        // what an earlier test left for that number (a refused origin).
        srv_ = tcp_accept(lis_);
    }
    // The network layer remembers addresses by descriptor: it closes ours.
    ~Conn() {
        if (srv_ >= 0) socket_close(srv_);
        for (int fd : {cli_, lis_})
            if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptors a second time, possibly after the numbers had been
    // given to other sockets.
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    int fd() const { return srv_; }

private:
    // The value -1 marks a descriptor that was never opened, so the destructor can run after a
    // constructor that stopped half way.
    int lis_ = -1, cli_ = -1, srv_ = -1;
};

// A host may call from its recorded address or from one its match list allows. Hosts 2 and 4 have
// no list, so only the exact address passes; host 3 adds a range with one exception.
TEST_F(Hosts, OriginCheck) {
    ASSERT_EQ(hosts_set(2, "b.example", "127.0.0.2", 80, "/b", "", 0), 1);
    ASSERT_EQ(hosts_set(3, "c.example", "10.0.0.3", 80, "/c", "127.0.1.*,!127.0.1.9", 0), 1);
    ASSERT_EQ(hosts_set(4, "d.example", "127.0.0.1", 80, "/d", "", 0), 1);
    struct row {
        int hid;
        const char* from;
        std::string refusal; // "" when accepted
    };
    const row rows[] = {
        {2, "127.0.0.2", ""},
        {2, "127.0.0.3", "Invalid originating ip address 127.0.0.3 for host 2 (expected 127.0.0.2)"},
        {2, "127.0.0.1", "Invalid originating ip address 127.0.0.1 for host 2 (expected 127.0.0.2)"},
        {4, "127.0.0.1", ""},
        {3, "127.0.1.5", ""},
        {3, "127.0.1.9",
         "Invalid originating ip address 127.0.1.9 for host 3 (expected 10.0.0.3 or 127.0.1.*,!127.0.1.9)"},
        {3, "127.0.2.1",
         "Invalid originating ip address 127.0.2.1 for host 3 (expected 10.0.0.3 or 127.0.1.*,!127.0.1.9)"},
        {7, "127.0.0.1", "Invalid originating ip address 127.0.0.1 for host 7 (expected )"},
        {7, "127.0.0.5", "Invalid originating ip address 127.0.0.5 for host 7 (expected )"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.hid) + " from " + r.from);
        Conn c(r.from);
        ASSERT_GE(c.fd(), 0);
        char why[5000] = "";
        EXPECT_EQ(host_from_ip_ok(r.hid, c.fd(), why), r.refusal.empty() ? 1 : 0) << why;
        if (!r.refusal.empty()) {
            EXPECT_EQ(std::string(why), r.refusal);
        }
    }
}

// Time stands still until a test moves this value, so ages are exact to the second.
int64_t clock_now = 1000000;
int64_t test_clock() { return clock_now; }

// The caller owns the record and frees it with uinfo_free.
uinfo* user(int hid, int uid, const char* name) {
    uinfo* u = uinfo_new();
    u->hid = hid;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    return u;
}

TEST_F(Hosts, RemoteUserCacheKeepsOneEntryPerUser) {
    time_set_system_clock_hook(test_clock);
    uinfo* dora = user(7, 4, "dora");
    uinfo* eve = user(7, 5, "eve");
    // The result points to the cache's own entry. The test keeps it to recognise that entry later
    // and must not free it.
    uinfo* held = remote_user_set(7, 4, dora, 11);
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, dora); // a copy
    EXPECT_EQ(remote_user_set(7, 5, eve, 11) == held, false);
    EXPECT_EQ(remote_user_get(7, 4, 11), held);
    EXPECT_EQ(remote_user_get(7, 4, 12), nullptr); // another token
    // This variant asks for no token, so it finds the entry whatever the last one was.
    EXPECT_EQ(remote_user_get2(7, 4), held);
    EXPECT_EQ(remote_user_get(8, 4, 11), nullptr);
    EXPECT_EQ(remote_user_get2(8, 4), nullptr);
    // A new confirmation replaces the record in place and takes the new token.
    uinfo_sets(dora, field_user, "dora2");
    // The same pointer comes back, so code that holds the entry sees the new name through it.
    EXPECT_EQ(remote_user_set(7, 4, dora, 12), held);
    EXPECT_STREQ(uinfo_gets(held, field_user), "dora2");
    EXPECT_EQ(remote_user_get(7, 4, 11), nullptr);
    EXPECT_EQ(remote_user_get(7, 4, 12), held);
    EXPECT_EQ(remote_user_set(7, 4, nullptr, 13), nullptr);
    uinfo_free(dora);
    uinfo_free(eve);
}

// Half of 24 hours is 12. At the first expiry dora has been unused for 13 hours and goes, while
// eve was looked up 2 hours in, has been unused for 11, and stays.
TEST_F(Hosts, RemoteUsersUnusedForHalfTheReloginTimeExpire) {
    ini_set_by_name("relogin_expire", "24 hours");
    // The clock variable is shared by the tests, so it is set back before the first entry takes
    // its time.
    clock_now = 1000000;
    time_set_system_clock_hook(test_clock);
    uinfo* u = user(7, 4, "dora");
    remote_user_set(7, 4, u, 11);
    uinfo_free(u);
    u = user(7, 5, "eve");
    remote_user_set(7, 5, u, 11);
    uinfo_free(u);
    clock_now += 2 * 3600;
    ASSERT_NE(remote_user_get(7, 5, 11), nullptr); // eve used 2 hours later
    clock_now += 11 * 3600;                         // dora 13 hours unused, eve 11
    remote_users_expire();
    EXPECT_EQ(remote_user_get2(7, 4), nullptr);
    ASSERT_NE(remote_user_get2(7, 5), nullptr);
    // Only a look-up with the right token counts as use.
    remote_user_get(7, 5, 99);
    remote_user_get2(7, 5);
    // Eve's last counted use was at hour 2 and it is now hour 15 and one second. Had either
    // look-up above counted, she would have been idle for just over 2 hours and would survive the
    // expiry below.
    clock_now += 2 * 3600 + 1; // eve 13 hours unused
    remote_users_expire();
    EXPECT_EQ(remote_user_get2(7, 5), nullptr);
}

} // namespace

namespace {

// A real server with a host table: host commands pass only from the address
// of the host they name.
TEST(HostsServer, HostCommandsAreCheckedAgainstTheHostTable) {
    ktest::ServerRun s;
    // The table is written before the start, so that the server finds it when it comes up.
    std::ofstream(s.dir.file("hosts.dat")) << "2 b.localhost 127.0.0.1 8140 /kestrum\n3 c.example 10.0.0.3 80 /k\n";
    ASSERT_TRUE(s.start()) << s.proc.out();
    struct {
        const char* form;
        // An answer about the unknown command shows that the origin check let the request through,
        // since the refusals in the other rows name the address instead.
        const char* answer;
    } rows[] = {
        {"cmd=host_cmd&host_id=2&host_cmd=nosuch", "0 Invalid remote host command [nosuch]\r\n"},
        {"cmd=host_cmd&host_id=7&host_cmd=nosuch", "0 Invalid originating ip address 127.0.0.1 for host 7 (expected )\r\n"},
        {"cmd=host_cmd&host_id=3&host_cmd=nosuch",
         "0 Invalid originating ip address 127.0.0.1 for host 3 (expected 10.0.0.3)\r\n"},
    };
    for (const auto& row : rows) {
        auto r = ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "10", "-d", row.form, s.url("/kestrum")});
        EXPECT_EQ(r.status, 0) << row.form;
        EXPECT_NE(r.out.find(row.answer), std::string::npos) << row.form << "\n" << r.out;
    }
}

} // namespace
