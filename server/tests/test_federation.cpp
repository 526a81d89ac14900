// A master and two slaves as real servers on loopback: the slaves log in
// with their password proof, get their group limit and the master's host
// table, and keep the link alive; a wrong password and an old version are
// refused with their texts.
#include "host_fixture.h"
#include "group.h"
#include "ini.h"
#include "chan.h"
#include "user_register.h"
#include "user.h"
#include "uinfo.h"
#include "mivra.h"
#include "hosts.h"
#include "listen_peer.h"
#include "lib.h"
#include "net_fixture.h"
#include "slave.h"
#include "slave_link.h"
#include "user_state.h"
#include "vars.h"
#include "server_cli.h"
#include "testsupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A form body as text: "+" is a blank, %XX the byte.
std::string decoded(const std::string& form) {
    std::string out;
    for (size_t i = 0; i < form.size(); i++) {
        if (form[i] == '+') out += ' ';
        else if (form[i] == '%' && i + 2 < form.size()) {
            out += static_cast<char>(std::stoi(form.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += form[i];
    }
    return out;
}

std::string info_log(const ktest::ServerRun& s) { return ktest::read_file(s.dir.file("log/info.log")); }

std::string slaves_dat(int p2, int p3, const std::string& host) {
    return "# slaves of this master\n"
           "hid 2\nhost " + host + "\npassword two-secret-pw\nport " + std::to_string(p2) +
           "\nprogram /kestrum\nmax_groups 4\n\n"
           "hid 3\nhost " + host + "\npassword three-secret-pw\nport " + std::to_string(p3) +
           "\nprogram /kestrum\nmax_groups 6\n";
}

std::string host_lines(const std::string& name, int p1, int p2, int p3) {
    std::string out;
    for (auto [hid, port] : {std::pair{1, p1}, {2, p2}, {3, p3}})
        out += std::to_string(hid) + " " + name + " 127.0.0.1 " + std::to_string(port) + " /kestrum \n";
    return out;
}


std::string records_in(const ktest::ServerRun& s) {
    return hosttest::host_records(ktest::read_file(s.dir.file("hosts.dat")));
}

struct Federation {
    ktest::ServerRun master, two, three;
    int p1 = ktest::free_port(), p2 = ktest::free_port(), p3 = ktest::free_port();
    std::string name = "localhost";

    bool start_master() {
        master.fixed_port = p1;
        master.domain = name;
        ktest::write_file(master.dir.file("slaves.dat"), slaves_dat(p2, p3, name));
        return master.start("hid 1\njabber_gateways_enabled false\n");
    }
    bool start_slave(ktest::ServerRun& s, int hid, int port, const std::string& pass) {
        s.fixed_port = port;
        s.domain = name;
        return s.start("hid " + std::to_string(hid) + "\nmaster 127.0.0.1:" + std::to_string(p1) +
                       "\nslave_pass " + pass + "\njabber_gateways_enabled false\n");
    }
    std::string expected() const { return host_lines(name, p1, p2, p3); }
    bool master_table_built(std::chrono::milliseconds limit) {
        return ktest::wait_until([&] { return records_in(master) == expected(); }, limit);
    }
};

TEST(Federation, SlavesLogInGetTheHostTableAndRegisterTheirUsers) {
    Federation f;
    // Slave 3 still owes the master its users.
    ktest::write_file(f.master.dir.file("slaves_resend.dat"), "3 1\n");
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    // The master's table comes from the batch lookup of "localhost", polled every 10 seconds.
    ASSERT_TRUE(f.master_table_built(15s)) << ktest::read_file(f.master.dir.file("hosts.dat")) << info_log(f.master);
    ASSERT_TRUE(f.start_slave(f.two, 2, f.p2, "two-secret-pw")) << f.two.proc.out();
    ASSERT_TRUE(f.start_slave(f.three, 3, f.p3, "three-secret-pw")) << f.three.proc.out();
    for (ktest::ServerRun* s : {&f.two, &f.three}) {
        EXPECT_TRUE(ktest::wait_until([&] { return records_in(*s) == f.expected(); }, 30s))
            << ktest::read_file(s->dir.file("hosts.dat")) << info_log(*s);
        const std::string log = info_log(*s);
        EXPECT_TRUE(contains(log, "Login status (OK, Login successful)")) << log;
        // The group limit comes first, then the host table; no resend was asked for.
        const size_t limit = log.find("slave cmd=max_groups"), table = log.find("slave cmd=hosts_data");
        EXPECT_NE(limit, std::string::npos) << log;
        EXPECT_NE(table, std::string::npos) << log;
        EXPECT_LT(limit, table);
        const size_t resend = log.find("slave cmd=resend_users");
        if (s == &f.two) EXPECT_EQ(resend, std::string::npos);
        else EXPECT_LT(table, resend) << log;
    }
    // The answer to the resend clears the mark.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return ktest::read_file(f.master.dir.file("slaves_resend.dat")) == "3 0\n"; }, 10s))
        << ktest::read_file(f.master.dir.file("slaves_resend.dat")) << info_log(f.master);
    // Users made on the slaves reach the master, which confirms them.
    EXPECT_EQ(servercli::kestrum(f.two, {"-set_user", "alice", "alice-pw-1"}).status, 0);
    EXPECT_EQ(servercli::kestrum(f.three, {"-set_user", "bob", "bob-pw-1"}).status, 0);
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            const std::string users = ktest::read_file(f.master.dir.file("users.dat"));
            return contains(users, "h:2|u:1|") && contains(users, "alice") && contains(users, "h:3|u:1|") &&
                   contains(users, "bob");
        },
        20s))
        << info_log(f.master);
    EXPECT_TRUE(ktest::wait_until([&] { return contains(info_log(f.two), "slave cmd=user_details_confirm"); }, 10s));
    // bob's search on slave 3 goes to the master and finds alice of slave 2.
    auto found = ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "25", "-H", "Pragma: no-cache", "-d",
                                     "auth_user=bob&auth_pass=bob-pw-1&cmd=r_search_user&search_for=alice&"
                                     "second_search=true&age_to=999",
                                     f.three.url("/kestrum")});
    EXPECT_TRUE(contains(found.out, "hid=2&amp;uid=1&amp;")) << found.out;
    EXPECT_TRUE(contains(found.out, "<td>alice</td>")) << found.out;
    EXPECT_TRUE(contains(info_log(f.master), "tomaster_user_search"));
    const std::string log = info_log(f.master);
    EXPECT_TRUE(contains(log, "Successfully sent login status OK, Login successful to slave")) << log;
    for (ktest::ServerRun* s : {&f.master, &f.two, &f.three}) {
        const std::string all = info_log(*s) + ktest::read_file(s->dir.file("log/error.log")) + s->proc.out();
        EXPECT_FALSE(contains(all, "two-secret-pw"));
        EXPECT_FALSE(contains(all, "three-secret-pw"));
    }
}

TEST(Federation, DottedAddressesBuildTheTableAtOnce) {
    Federation f;
    f.name = "127.0.0.1";
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    // No lookup is needed, so the table is there when the server says it runs.
    EXPECT_EQ(records_in(f.master), f.expected()) << info_log(f.master);
    EXPECT_FALSE(contains(info_log(f.master), "dns_lookup_spawn"));
}

// The master's first write of hosts.dat fails: the table it built is used
// all the same, the slaves log in at once, and the file follows on a retry.
TEST(Federation, AFailedFirstWriteOfTheHostTableLeavesTheLinkUp) {
    Federation f;
    f.name = "127.0.0.1";
    f.master.env["KESTRUM_FAIL"] = "create:hosts.dat:1:ENOSPC";
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    ASSERT_TRUE(f.start_slave(f.two, 2, f.p2, "two-secret-pw")) << f.two.proc.out();
    ASSERT_TRUE(f.start_slave(f.three, 3, f.p3, "three-secret-pw")) << f.three.proc.out();
    for (ktest::ServerRun* s : {&f.two, &f.three}) {
        EXPECT_TRUE(ktest::wait_until([&] { return records_in(*s) == f.expected(); }, 10s))
            << ktest::read_file(s->dir.file("hosts.dat")) << info_log(*s) << info_log(f.master);
        EXPECT_TRUE(contains(info_log(*s), "Login status (OK, Login successful)")) << info_log(*s);
    }
    EXPECT_FALSE(contains(info_log(f.master), "Invalid originating ip address")) << info_log(f.master);
    EXPECT_TRUE(contains(f.master.logs(), "Injected ")) << f.master.logs();
    // The save is tried again on the ten-second round.
    EXPECT_TRUE(f.master_table_built(15s)) << ktest::read_file(f.master.dir.file("hosts.dat")) << f.master.logs();
}

TEST(Federation, AWrongPasswordOrAnOldVersionIsRefused) {
    Federation f;
    f.name = "127.0.0.1";
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    ASSERT_TRUE(f.start_slave(f.two, 2, f.p2, "not-the-password")) << f.two.proc.out();
    EXPECT_TRUE(ktest::wait_until(
        [&] { return contains(info_log(f.two), "Login status (ERR, Slave login failed (Bad hash code))"); }, 20s))
        << info_log(f.two);
    EXPECT_FALSE(contains(info_log(f.master) + info_log(f.two), "not-the-password"));

    // A slave too old, and one that wants a newer master.
    struct {
        const char* form;
        const char* reason;
    } rows[] = {
        {"cmd=tomaster_login_request&thishid=3&my_version=1.5r&master_version_required=1.5s&",
         "reason=Your version (1.5r) is to old. Need at least version 1.5s&"},
        {"cmd=tomaster_login_request&thishid=3&my_version=2.6k&master_version_required=9.0a&",
         "reason=This master server (version 2.6k) is to old. Your version 2.6k requires a master server of at "
         "least version 9.0a&"},
    };
    for (const auto& row : rows) {
        auto r = ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "10", "-d", row.form, f.master.url("/kestrum")});
        const std::string body = decoded(r.out);
        EXPECT_TRUE(contains(body, "cmd=toslave_cant_login&")) << body;
        EXPECT_TRUE(contains(body, row.reason)) << body;
    }
    // A proof without a challenge on that connection.
    auto r = ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "10", "-d",
                                 "cmd=tomaster_login_now&thishid=3&pass=00&", f.master.url("/kestrum")});
    EXPECT_TRUE(contains(decoded(r.out), "status=ERR, login_request not sent\n&")) << r.out;
}

// The record of group (hid, gid) in a server's groups.dat; zeros when absent.
gdat stored_group(const ktest::ServerRun& s, int hid, int gid) {
    const std::string f = ktest::read_file(s.dir.file("groups.dat"));
    gdat g{};
    for (size_t at = 4; at + GDAT_SIZE <= f.size(); at += GDAT_SIZE) {
        gdat_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &g);
        if (g.hid == hid && g.gid == gid) return g;
    }
    return gdat{};
}

std::string post(ktest::ServerRun& s, const std::string& form) {
    return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d", form,
                               s.url("/kestrum")})
        .out;
}

// The state field of the friend line of (hid, uid) in a client's friend list; -1 when absent.
int friend_state(const std::string& lines, int hid, int uid) {
    std::smatch m;
    const std::string key = "\nf " + std::to_string(hid) + ":" + std::to_string(uid) + ":(\\d+):";
    return std::regex_search(lines, m, std::regex(key)) ? std::stoi(m[1].str()) : -1;
}

// Users and groups across the federation on real servers. It waits out the
// master's ten seconds before it logs out a lost slave's users.
TEST(Federation, WorldWideGroupsAndRemoteFriendsFollowTheLink) {
    Federation f;
    f.name = "127.0.0.1";
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    ASSERT_TRUE(f.start_slave(f.two, 2, f.p2, "two-secret-pw")) << f.two.proc.out();
    ASSERT_TRUE(f.start_slave(f.three, 3, f.p3, "three-secret-pw")) << f.three.proc.out();
    for (ktest::ServerRun* s : {&f.two, &f.three})
        ASSERT_TRUE(ktest::wait_until([&] { return contains(info_log(*s), "Login status (OK, Login successful)"); }, 20s))
            << info_log(*s);
    // The first account made from the console administers its server.
    ASSERT_EQ(servercli::kestrum(f.two, {"-set_user", "alice", "alice-pw-1"}).status, 0);
    ASSERT_EQ(servercli::kestrum(f.three, {"-set_user", "bob", "bob-pw-1"}).status, 0);

    // A world-wide group made on slave 2 reaches the master and slave 3, the colon of its title kept.
    const std::string made = post(f.two, "auth_user=alice&auth_pass=alice-pw-1&cmd=r_newgroup&gid=&title=Tea%3A+time"
                                         "&days=30&isworld=on&defaultpost=on");
    ASSERT_TRUE(contains(made, "succeeded")) << made;
    const gdat own = stored_group(f.two, 2, 1);
    ASSERT_EQ(own.hid, 2) << made;
    for (ktest::ServerRun* s : {&f.master, &f.three}) {
        EXPECT_TRUE(ktest::wait_until([&] { return stored_group(*s, 2, 1).hid == 2; }, 10s)) << info_log(*s);
        const gdat copy = stored_group(*s, 2, 1);
        EXPECT_STREQ(copy.title, own.title);
        EXPECT_TRUE(contains(copy.title, "Tea: time")) << copy.title;
        EXPECT_TRUE(group_isworldwide(&copy));
    }

    // bob on slave 3 follows alice of slave 2; she logs in and he sees her online.
    const std::string bob = session_token(post(f.three, "v1=2.5a&r_login=1&user=bob&pass=bob-pw-1"));
    ASSERT_FALSE(bob.empty());
    auto bobs_list = [&] { return post(f.three, "v1=2.5a&tok=" + bob + "&cmd=r_friends_add"); };
    EXPECT_TRUE(contains(post(f.three, "v1=2.5a&tok=" + bob + "&cmd=u_friends_add&hid=2&uid=1&display=Alice"),
                         "result success"));
    EXPECT_NE(friend_state(bobs_list(), 2, 1), USER_STATE_ONLINE);
    const std::string alice = session_token(post(f.two, "v1=2.5a&r_login=1&user=alice&pass=alice-pw-1"));
    ASSERT_FALSE(alice.empty());
    EXPECT_TRUE(ktest::wait_until([&] { return friend_state(bobs_list(), 2, 1) == USER_STATE_ONLINE; }, 10s))
        << bobs_list() << info_log(f.master);

    // Slave 2 dies: the master logs its users out after more than ten seconds, and bob hears of it.
    f.two.proc.kill_now();
    EXPECT_TRUE(ktest::wait_until([&] { return contains(info_log(f.master), "lost connection to slave 2"); }, 5s));
    EXPECT_TRUE(ktest::wait_until([&] { return contains(info_log(f.master), "expiring users on slave 2"); }, 15s))
        << info_log(f.master);
    EXPECT_TRUE(ktest::wait_until([&] { return friend_state(bobs_list(), 2, 1) != USER_STATE_ONLINE; }, 5s))
        << bobs_list();
}

// The port a started server's settings file gives for a setting.
int setting_port(const ktest::ServerRun& s, const std::string& name) {
    const std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    const size_t at = ini.find("\n" + name + " ");
    return at == std::string::npos ? 0 : std::stoi(ini.substr(at + name.size() + 2));
}

TEST(Federation, TheLinkRunsOverVerifiedTls) {
    Federation f;
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    ASSERT_TRUE(f.master_table_built(15s)) << info_log(f.master);
    const std::string tls_master = "\nmaster localhost:" + std::to_string(setting_port(f.master, "ssl_port"));
    // The slaves look the master's name up through the real helper.
    for (ktest::ServerRun* s : {&f.two, &f.three})
        ASSERT_EQ(symlink(ktest::bin_path("kestrumdns").c_str(), s->dir.file("kestrumdns").c_str()), 0);
    // Without the master's certificate among the trusted ones the link is never made.
    f.three.fixed_port = f.p3;
    ASSERT_TRUE(f.three.start("hid 3\nslave_pass three-secret-pw\nmaster_ssl true" + tls_master)) << f.three.proc.out();
    // With it, the slave logs in over TLS.
    ASSERT_EQ(mkdir(f.two.dir.file("trusted").c_str(), 0700), 0);
    ktest::write_file(f.two.dir.file("trusted/master.pem"),
                      ktest::read_file(f.master.dir.file("certificate_localhost.pem")));
    f.two.fixed_port = f.p2;
    ASSERT_TRUE(f.two.start("hid 2\nslave_pass two-secret-pw\nmaster_ssl true" + tls_master)) << f.two.proc.out();
    EXPECT_TRUE(ktest::wait_until([&] { return contains(info_log(f.two), "Login status (OK, Login successful)"); }, 20s))
        << info_log(f.two);
    EXPECT_TRUE(ktest::wait_until(
        [&] { return contains(info_log(f.three), "Failed to connect to master - waiting 30 seconds"); }, 20s))
        << info_log(f.three);
    EXPECT_FALSE(contains(info_log(f.three), "Login status"));
}

// A peer that knows the password but speaks from an address that is not its host's.
TEST(Federation, ALoginFromAnotherAddressIsRefused) {
    Federation f;
    f.name = "127.0.0.1";
    ASSERT_TRUE(f.start_master()) << f.master.proc.out();
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(f.p1));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    timeval tv{10, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Sends one form and reads until its body has come.
    auto ask = [&](const std::string& body) {
        const std::string req = "POST /kestrum HTTP/1.0 200\r\nConnection: keep-alive\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
        EXPECT_EQ(send(sock, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
        std::string got;
        char bf[4096];
        for (;;) {
            const size_t head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t cl = got.find("Content-Length: ");
                if (cl != std::string::npos && got.size() >= head + 4 + std::stoul(got.substr(cl + 16))) break;
            }
            const ssize_t n = recv(sock, bf, sizeof bf, 0);
            if (n <= 0) break;
            got.append(bf, static_cast<size_t>(n));
        }
        return decoded(got);
    };
    const std::string first = ask("cmd=tomaster_login_request&thishid=2&my_version=2.6k&master_version_required=1.5s&");
    const size_t at = first.find("code=");
    ASSERT_NE(at, std::string::npos) << first;
    const std::string code = first.substr(at + 5, 32);
    char proof[65];
    slave_proof("two-secret-pw", code.c_str(), 2, proof);
    const std::string second = ask("cmd=tomaster_login_now&thishid=2&pass=" + std::string(proof) + "&");
    EXPECT_TRUE(contains(second, "status=ERR, Slave login failed (Invalid originating ip address 127.0.0.2 for host 2 "
                                 "(expected 127.0.0.1))&"))
        << second;
    close(sock);
}

// ---- The slave's side in process, its clock moved by the hook ----

class SlaveClock : public nettest::Net {
protected:
    void TearDown() override {
        hosts_free();
        slave_link_reset();
        set_host_id(1);
        users_file_close();
        uinfo_hash_free();
        nettest::Net::TearDown();
        mivra_reload();
    }
    // Master channels that are not closing.
    int master_chans() {
        int n = 0;
        for (const chan* c = chan_getlist(); c; c = c->next)
            if (c->type == CHAN_TO_MASTER && !c->to_free) n++;
        return n;
    }
    void as_slave(int hid, const std::string& master, const std::string& pass) {
        set_host_id(hid);
        nettest::set("master", master);
        nettest::set("slave_pass", pass);
    }
    // A real master on dotted addresses, and this process its slave 2 with that password.
    void with_master(Federation& f, const std::string& pass) {
        f.name = "127.0.0.1";
        ASSERT_TRUE(f.start_master()) << f.master.proc.out();
        as_slave(2, "127.0.0.1:" + std::to_string(f.p1), pass);
    }
    // One idle second: the clock moves on and the slave's step runs.
    void tick(int64_t secs) {
        advance(secs);
        slave_idle();
        pump(2);
    }
};

TEST_F(SlaveClock, AFailedConnectWaitsThirtySeconds) {
    as_slave(2, "127.0.0.1:" + std::to_string(ktest::free_port()), "pw");
    slave_idle();
    ASSERT_EQ(master_chans(), 1);
    ASSERT_TRUE(pump_until([] { return slink.slave_wait != 0; }));
    const int64_t wait = slink.slave_wait;
    EXPECT_EQ(wait, nettest::fake_now + 30);
    pump(2);
    tick(29);
    EXPECT_EQ(master_chans(), 0);
    EXPECT_EQ(slink.slave_wait, wait);
    // The next attempt fails too and waits again.
    tick(2);
    EXPECT_TRUE(pump_until([] { return slink.slave_wait == nettest::fake_now + 30; }));
}

TEST_F(SlaveClock, ANewMasterSettingClosesTheLinkAndTheNextOneGoesToTheNewMaster) {
    const int old_port = ktest::free_port(), new_port = ktest::free_port();
    const int held = ktest::hold_port(old_port); // takes the connection, never answers
    ASSERT_GE(held, 0);
    as_slave(2, "127.0.0.1:" + std::to_string(old_port), "pw");
    slave_recheck_ini_vals();
    EXPECT_STREQ(reinterpret_cast<const char*>(&vars[VAR_MASTER_NAME]), ("127.0.0.1:" + std::to_string(old_port)).c_str());
    slave_idle();
    ASSERT_TRUE(pump_until([&] { return master_chans() == 1 && slink.sent_login_request; }));
    const int first = chan_getlist()->id;
    nettest::set("master", "127.0.0.1:" + std::to_string(new_port));
    slave_recheck_ini_vals();
    EXPECT_STREQ(reinterpret_cast<const char*>(&vars[VAR_MASTER_NAME]), ("127.0.0.1:" + std::to_string(new_port)).c_str());
    pump(2);
    EXPECT_EQ(master_chans(), 0);
    EXPECT_EQ(slink.slave_wait, 0); // not a failed connect: no wait
    slave_idle();
    EXPECT_EQ(master_chans(), 1);
    EXPECT_NE(chan_getlist()->id, first);
    EXPECT_STREQ(slink.master_name, ("127.0.0.1:" + std::to_string(new_port)).c_str());
    close(held);
}

TEST_F(SlaveClock, ARefusedLoginWaitsTwoMinutesThenTheLinkIsKeptAlive) {
    Federation f;
    ASSERT_NO_FATAL_FAILURE(with_master(f, "a-wrong-password"));
    slave_idle();
    ASSERT_TRUE(pump_until([] { return slink.slave_wait != 0; }, 1000)) << info_log(f.master);
    EXPECT_EQ(slink.slave_wait, nettest::fake_now + 120);
    EXPECT_TRUE(contains(info_log(f.master), "ERR, Slave login failed (Bad hash code)"));
    pump(2);
    tick(119);
    EXPECT_EQ(master_chans(), 0);

    // The next try, two minutes on, with the right password.
    nettest::set("slave_pass", "two-secret-pw");
    tick(2);
    EXPECT_EQ(master_chans(), 1);
    ASSERT_TRUE(pump_until([] { return slink.loggedin != 0; }, 1000)) << info_log(f.master);
    ASSERT_TRUE(pump_until([] { return hosts_exists(3); }, 1000));
    EXPECT_NE(get_master_chan(), nullptr);

    // Keep-alive: when more than 30 seconds have passed since the last one.
    tick(0);
    const int64_t sent = slink.last_update_send_time;
    EXPECT_EQ(sent, nettest::fake_now);
    tick(30);
    EXPECT_EQ(slink.last_update_send_time, sent);
    tick(1);
    EXPECT_EQ(slink.last_update_send_time, sent + 31);
    EXPECT_TRUE(ktest::wait_until([&] { return contains(info_log(f.master), "data={Slave still here}"); }, 10s));

    // The master goes: remote users are expired more than 10 seconds later.
    f.master.stop();
    ASSERT_TRUE(pump_until([] { return slink.loggedin == 0; }, 1000));
    const int64_t lost = slink.last_master_contact_time;
    EXPECT_EQ(lost, nettest::fake_now);
    slink.slave_wait = nettest::fake_now + 1000; // no new link meanwhile
    tick(10);
    EXPECT_EQ(slink.last_master_contact_time, lost);
    tick(1);
    EXPECT_EQ(slink.last_master_contact_time, 0);
}

// The registration job over a real link: a hundred users a step, and no
// step while more than 5000 bytes wait to go to the master.
TEST_F(SlaveClock, TheRegistrationJobWaitsForTheLinkToDrain) {
    Federation f;
    ASSERT_NO_FATAL_FAILURE(with_master(f, "two-secret-pw"));
    ini_apply();
    set_host_id(2);
    mivra_reload();
    ASSERT_EQ(mivra_isslave(), 1);
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
    ktest::write_file(dir.file("users.dat"), "100\n");
    ASSERT_EQ(uinfo_hash_load(), 1);
    for (int uid = 1; uid <= 250; uid++) {
        uinfo* u = uinfo_new();
        u->hid = 2;
        u->uid = uid;
        uinfo_sets(u, field_user, ("user" + std::to_string(uid)).c_str());
        ASSERT_EQ(uinfo_save(u, 1), 1);
        uinfo_free(u);
    }
    vars[VAR_LAST_UID] = 250;
    auto received = [&] {
        const std::string log = info_log(f.master);
        size_t n = 0;
        for (size_t at = log.find("to_master_user_details("); at != std::string::npos;
             at = log.find("to_master_user_details(", at + 1))
            n++;
        return n;
    };
    slave_idle();
    ASSERT_TRUE(pump_until([] { return slink.loggedin != 0; }, 1000)) << info_log(f.master);
    ASSERT_EQ(user_register_running(), 1); // begun by the login
    ASSERT_EQ(user_register_all_continue(), 1);
    EXPECT_EQ(user_register_next_uid(), 101);
    chan* m = get_master_chan();
    ASSERT_NE(m, nullptr);
    EXPECT_GT(chan_out_size(m), 5000);
    EXPECT_EQ(user_register_all_continue(), 0); // held back
    EXPECT_EQ(user_register_next_uid(), 101);
    ASSERT_TRUE(pump_until([&] { return chan_out_size(get_master_chan()) <= 5000; }, 1000));
    EXPECT_EQ(user_register_all_continue(), 1);
    EXPECT_EQ(user_register_next_uid(), 201);
    ASSERT_TRUE(pump_until([&] { return chan_out_size(get_master_chan()) <= 5000; }, 1000));
    EXPECT_EQ(user_register_all_continue(), 1);
    EXPECT_EQ(user_register_running(), 0);
    // The master confirms every one, and got each once.
    auto confirmed = [] {
        int n = 0;
        for (int uid = 1; uid <= 250; uid++) n += uinfo_getf(uinfo_find(2, uid, 0), f_master_ok) == 1;
        return n;
    };
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            pump(1);
            return confirmed() == 250;
        },
        30s))
        << confirmed() << " confirmed, " << received() << " received";
    EXPECT_TRUE(ktest::wait_until([&] { return received() == 250; }, 10s)) << received();
}

} // namespace
