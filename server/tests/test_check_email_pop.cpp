// The new-mail checker against dovecot: bob's mailbox is checked while he is
// online, on the faked server clock; each new message that his rules pass
// becomes one instant message in his store, and nothing is reported twice.
#include "check_email.h"
#include "check_email_int.h"

#include "auth_fixture.h"
#include "chan.h"
#include "ini.h"
#include "msg_fixture.h"
#include "ssl.h"
#include "tcplib.h"
#include "timer.h"
#include "umsg.h"
#include "user_prefs.h"
#include "user_state.h"

#include <ifaddrs.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Server time for the fixture's tests, moved by hand. An interval passes when a test adds to it,
// and it stands still while the loop runs.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// The user number whose preferences and messages the fixture's tests read and write.
constexpr int BOB = 3;

// A local address that is not loopback, "" when the machine has none.
std::string outside_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null ifa_addr, so the null
        // test must come before the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char bf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, bf, sizeof bf);
        // A loopback address leaves found empty, so the loop goes on; the first other IPv4 address
        // fills it and ends the loop.
        if (strncmp(bf, "127.", 4) != 0) found = bf;
    }
    freeifaddrs(list);
    return found;
}

// Lines end in a bare LF here, while POP3 sends CRLF, which is why the whole-message test expects
// "\r\n" in the text that arrives.
std::string mail(const std::string& subject, const std::string& body = "body\n") {
    return "From: carol@example.org\nTo: mbox@example.org\nSubject: " + subject + "\n\n" + body;
}

// Runs the checker inside the test process. A typical test calls start(), brings bob online with
// check_email_state_change, moves fake_now and calls check_now(), which turns the channel loop
// itself. Results are read from bob's message store and from his stored account value.
class CheckEmailPop : public LoopUsersTest {
protected:
    authtest::Dovecot dovecot;
    std::string host; // the account's host:port

    void SetUp() override {
        LoopUsersTest::SetUp();
        fake_now = 1000000;
        // The hook goes in before the loop starts, so the loop runs on the faked time from its
        // first round.
        time_set_system_clock_hook(fake_clock);
        listen_on();
        start_loop();
    }
    void TearDown() override {
        // Checks still open at the end of a test are dropped while the loop and bob's data still
        // exist.
        check_email_free_all();
        tcp_ssl_set_verify(nullptr, 1); // no test's trusted folder outlives it
        end_loop();
        LoopUsersTest::TearDown();
        check_email_ini_loaded();
    }
    // Starts dovecot and gives bob an account on it; the reason when dovecot cannot run.
    std::string start(const std::string& key = "", const std::string& cert = "") {
        if (std::string why = dovecot.start(key, cert); !why.empty()) return why;
        host = dovecot.listen + ":" + std::to_string(dovecot.port);
        // The checker tries no port outside this list, so dovecot's own port has to be added. With
        // port 2110 the value becomes "110 995 2110".
        ini_set_by_name("check_email_ports", ("110 995 " + std::to_string(dovecot.port)).c_str());
        ini_apply();
        check_email_ini_loaded();
        // Needs host, which was filled in above, because the address is written into the stored
        // value.
        set_account("");
        return "";
    }
    void set_account(const std::string& rules, int send_full = 0) {
        const std::string v =
            "2|1|0|10|0|0|" + std::to_string(send_full) + "|" + host + "|mbox|mboxpw|0|" + rules + "|";
        user_value_set(BOB, "check_email_1", v.c_str());
    }
    static int last_mid() { return umsg_get_summary(BOB)->last_mid; }
    // The check that is due now, to its end; false when none started or it did not end.
    bool check_now() {
        check_email_do();
        // Exactly one check must have started. With two accounts due and two free connections this
        // would return false as well.
        if (check_email_open(BOB) != 1) return false;
        // The rounds are bounded so that a silent server fails the test instead of hanging it.
        // fake_now does not move here, so a time-out measured on the server clock cannot end the
        // check.
        for (int i = 0; i < 1500 && check_email_open(BOB); i++) {
            chan_run(10);
            chan_idle();
        }
        // A finished check puts its account back in the queue, even when the login failed. The
        // test is for at least one because a user may have several accounts waiting.
        return check_email_open(BOB) == 0 && check_email_queued(BOB) >= 1;
    }
    // The texts of the messages bob got after mid.
    static std::vector<std::string> messages_after(int mid) {
        std::vector<std::string> out;
        for (int m = mid + 1; m <= last_mid(); m++) {
            umsg* u = umsg_read(BOB, m);
            // Numbers without a readable message are skipped, so the size of the result counts
            // messages and not the distance between the numbers.
            if (!u) continue;
            // A null subject or text becomes an empty string, giving for example "|hello" for a
            // message without a subject.
            out.push_back(std::string(u->subject ? u->subject : "") + "|" + (u->message ? u->message : ""));
            umsg_free(u);
        }
        return out;
    }
    // The whole stored value, including what the checks have written back to it, not just the part
    // about seen mail.
    std::string seen_pref() { return user_value_get(BOB, "check_email_1"); }
};

// One long session in which every step builds on the mail and the seen list of the steps before.
// before is taken ahead of the login, so messages_after(before) counts all that bob receives
// during the test.
TEST_F(CheckEmailPop, FirstCheckIsQuietThenEachNewMailOnce) {
    if (std::string why = start(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(dovecot.deliver("mbox", "1.m1", mail("waiting before login")));
    const int before = last_mid();
    check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
    ASSERT_EQ(check_email_queued(BOB), 1);
    ASSERT_TRUE(check_now()) << dovecot.log();
    EXPECT_EQ(last_mid(), before) << "the first check after going online is quiet";
    EXPECT_TRUE(has(seen_pref(), "|1|")) << seen_pref();

    ASSERT_TRUE(dovecot.deliver("mbox", "2.m2", mail("second")));
    // The mail is already there but the clock has not moved since the first check, so
    // check_email_do starts nothing and check_now returns false at once.
    EXPECT_FALSE(check_now()) << "not due before the interval";
    fake_now += 10;
    ASSERT_TRUE(check_now()) << dovecot.log();
    auto got = messages_after(before);
    ASSERT_EQ(got.size(), 1u) << dovecot.log();
    EXPECT_TRUE(has(got[0], "You have new email at mbox@" + host)) << got[0];
    EXPECT_TRUE(has(got[0], "second")) << got[0];
    EXPECT_TRUE(has(seen_pref(), "|2|")) << seen_pref();

    fake_now += 10;
    ASSERT_TRUE(check_now());
    EXPECT_EQ(messages_after(before).size(), 1u) << "the next check reports nothing";

    // A rule that does not match: handled, not reported.
    {
        // The stored value with a rule: the seen list stays.
        check_email_account* a = check_email_from_pref(seen_pref().c_str());
        // set_account would lose what the checks have stored, so the current value is parsed,
        // given a rule and saved again.
        ncpy(a->match, "Subject: invoice", sizeof a->match - 1);
        // The account was parsed from the text alone, which holds neither its user nor its number;
        // saving needs both to reach bob's check_email_1.
        a->uid = BOB;
        a->num = 1;
        check_email_disk_save(a);
        check_email_free(a);
    }
    // Makes the checker take up the saved rule, and makes the account due at once: the check below
    // starts although fake_now has not moved since the last one.
    check_email_prefs_updated(BOB, 2);
    ASSERT_TRUE(dovecot.deliver("mbox", "3.m3", mail("holiday pictures")));
    ASSERT_TRUE(check_now()) << dovecot.log();
    EXPECT_EQ(messages_after(before).size(), 1u) << "the rule does not match";
    // Mail that the rules turn down still counts as seen, so a later change of rules does not
    // bring it back.
    EXPECT_TRUE(has(seen_pref(), "|3|")) << seen_pref();
    ASSERT_TRUE(dovecot.deliver("mbox", "4.m4", mail("your invoice 42")));
    fake_now += 10;
    ASSERT_TRUE(check_now());
    got = messages_after(before);
    ASSERT_EQ(got.size(), 2u);
    // The rule "Subject: invoice" matches "Subject: your invoice 42", so the word may stand
    // anywhere in the subject.
    EXPECT_TRUE(has(got[1], "invoice 42")) << got[1];

    // Going offline during a check closes its channel at once.
    fake_now += 10;
    // No loop round follows, so the check is still under way when bob goes offline, and the counts
    // below must drop without the loop's help.
    check_email_do();
    ASSERT_EQ(check_email_open(BOB), 1);
    check_email_state_change(BOB, 2, USER_STATE_OFFLINE);
    EXPECT_EQ(check_email_open(BOB), 0);
    EXPECT_EQ(check_email_queued(BOB), 0);
    EXPECT_EQ(check_email_chans(), 0);
}

// A first check that never got the listing (here: a server that stopped answering) leaves the next one quiet.
TEST_F(CheckEmailPop, FailedFirstCheckKeepsTheNextQuiet) {
    if (std::string why = start(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(dovecot.deliver("mbox", "1.m1", mail("old one")));
    ASSERT_TRUE(dovecot.deliver("mbox", "2.m2", mail("old two")));
    const int before = last_mid();
    // Stopped processes keep their listening socket and the kernel still completes connections, so
    // the checker connects but never gets a greeting.
    dovecot.stop_all(SIGSTOP);
    check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
    check_email_do();
    ASSERT_EQ(check_email_open(BOB), 1);
    // Lets the connection come up before the clock jumps, so that the idle time-out is what ends
    // it.
    for (int i = 0; i < 20; i++) {
        chan_run(10);
        chan_idle();
    }
    // The idle time-out closes it; the close that waits for the silent peer ends 10 s later.
    fake_now += ini_get_time(INI_socket_expire) + 1;
    for (int i = 0; i < 200 && check_email_open(BOB); i++) {
        chan_run(10);
        chan_idle();
        // Done once, after 20 rounds in which the time-out can begin the close; 11 is just past
        // the 10 s that the close waits.
        if (i == 20) fake_now += 11;
    }
    ASSERT_EQ(check_email_open(BOB), 0) << "cut off by the idle time-out";
    dovecot.stop_all(SIGCONT);
    fake_now += 10;
    ASSERT_TRUE(check_now()) << dovecot.log();
    // Both old mails are still unrecorded at this point. Were the failed check counted as the
    // first, they would be reported here as two new messages.
    EXPECT_EQ(last_mid(), before) << "still quiet";
    ASSERT_TRUE(dovecot.deliver("mbox", "3.m3", mail("new")));
    fake_now += 10;
    ASSERT_TRUE(check_now());
    EXPECT_EQ(messages_after(before).size(), 1u);
}

// Nothing listens: the check ends and the account waits for the interval; a port not allowed is never tried.
TEST_F(CheckEmailPop, RefusedConnectionAndPortNotAllowed) {
    // Dovecot is not started in this test; the port just has to be one where nothing answers.
    const int closed_port = ktest::free_port();
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        host = "127.0.0.1:" + std::to_string(closed_port);
        // The temporary string lives until the end of the whole statement, so its c_str() stays
        // valid during the call.
        ini_set_by_name("check_email_ports", allowed ? std::to_string(closed_port).c_str() : "110 995");
        check_email_ini_loaded();
        set_account("");
        check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
        check_email_do();
        // Where no connection was opened the condition is false at the start and the loop does not
        // run.
        for (int i = 0; i < 300 && check_email_open(BOB); i++) {
            chan_run(10);
            chan_idle();
        }
        EXPECT_EQ(check_email_open(BOB), 0);
        EXPECT_EQ(check_email_chans(), 0);
        EXPECT_EQ(check_email_queued(BOB), 1) << "checked again later";
        check_email_do();
        EXPECT_EQ(check_email_open(BOB), 0) << "not before the interval";
        // Empties the queue, so the second pass starts with a login of its own and a newly read
        // account.
        check_email_state_change(BOB, 2, USER_STATE_OFFLINE);
    }
}

TEST_F(CheckEmailPop, ChecksWaitForAFreeConnection) {
    if (std::string why = start(); !why.empty()) GTEST_SKIP() << why;
    ini_set_by_name("check_email_max_chans", "1");
    check_email_ini_loaded();
    // Two more accounts beside the one from start(): the second is complete, the third has an
    // empty password field.
    user_value_set(BOB, "check_email_2", ("2|1|0|10|0|0|0|" + host + "|mbox|mboxpw|0||").c_str());
    user_value_set(BOB, "check_email_3", ("2|1|0|10|0|0|0|" + host + "|mbox||0||").c_str());
    check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
    EXPECT_EQ(check_email_queued(BOB), 2) << "an account without a password is never queued";
    check_email_do();
    EXPECT_EQ(check_email_open(BOB), 1);
    // A running check is not counted as queued, so the two usable accounts show up as one open and
    // one waiting.
    EXPECT_EQ(check_email_queued(BOB), 1) << "the other waits";
    for (int i = 0; i < 1500 && check_email_open(BOB); i++) {
        chan_run(10);
        chan_idle();
    }
    // fake_now has not moved, so the account just checked is not due again and exactly one check
    // starts, that of the waiting account.
    ASSERT_TRUE(check_now()) << "the waiting one starts once a connection is free";
    EXPECT_EQ(check_email_queued(BOB), 2);
}

TEST_F(CheckEmailPop, WholeMessageAndWrongPassword) {
    if (std::string why = start(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(dovecot.deliver("mbox", "1.m1", mail("seen")));
    // Replaces the value written by start(), with send_full on, before the login makes the checker
    // read it.
    set_account("", 1);
    check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
    ASSERT_TRUE(check_now());
    const int before = last_mid();
    // POP3 doubles a dot at the start of a line, so ".dotted line" travels as "..dotted line" and
    // the checker has to take one dot off again. A line with a single dot would end the message.
    ASSERT_TRUE(dovecot.deliver("mbox", "2.m2", mail("full", "first line\n.dotted line\nlast\n")));
    fake_now += 10;
    ASSERT_TRUE(check_now()) << dovecot.log();
    auto got = messages_after(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "first line\r\n.dotted line\r\nlast")) << got[0];
    EXPECT_FALSE(has(got[0], "You have new email")) << got[0];
    // Words and text of other sets come to the user in UTF-8.
    ASSERT_TRUE(dovecot.deliver("mbox", "3.m3",
                                "From: =?ISO-8859-1?Q?J=FCrgen?= <j@example.org>\nTo: mbox@example.org\n"
                                "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus =?koi8-r?B?8NLJ18XU?=\n"
                                "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n"
                                "\ncaf=E9 cr=E8me\n"));
    fake_now += 10;
    ASSERT_TRUE(check_now()) << dovecot.log();
    got = messages_after(before);
    ASSERT_EQ(got.size(), 2u);
    // The first literal is split after \x9f because a hex escape takes all hex digits that follow,
    // and the "e" would become part of it. In the second, the Latin-1 byte E9 must arrive as the
    // UTF-8 pair C3 A9.
    for (const char* shown : {"Gr\xc3\xbc\xc3\x9f" "e aus \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                              "caf\xc3\xa9 cr\xc3\xa8me"})
        EXPECT_TRUE(has(got[1], shown)) << shown << "\n" << got[1];

    // Going offline and online again around the change makes the checker read the new value.
    check_email_state_change(BOB, 2, USER_STATE_OFFLINE);
    user_value_set(BOB, "check_email_1", ("2|1|0|10|0|1|0|" + host + "|mbox|wrong|0|||").c_str());
    check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
    ASSERT_TRUE(check_now());
    // Dovecot may write its log after the check has ended, so the line is waited for.
    EXPECT_TRUE(ktest::wait_until([&] { return has(dovecot.log(), "auth failed"); }, std::chrono::seconds(5)))
        << dovecot.log();
    // A refused login sends bob no message; the account merely waits for its next turn.
    EXPECT_EQ(messages_after(before).size(), 2u);
    EXPECT_FALSE(has(dovecot.log(), "wrong"));
    check_email_do();
    EXPECT_EQ(check_email_open(BOB), 0);
    fake_now += 10;
    check_email_do();
    EXPECT_EQ(check_email_open(BOB), 1) << "tried again after the interval";
    check_email_state_change(BOB, 2, USER_STATE_OFFLINE);
}

// Over STLS the certificate must be trusted and name the host; the password never goes before it.
TEST_F(CheckEmailPop, StlsIsUsedWhenOfferedAndVerified) {
    char err[500];
    ASSERT_EQ(tcp_ssl_init(err, sizeof err - 1), 1) << err;
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        ktest::TempDir certs;
        const std::string key = certs.file("key.pem"), cert = certs.file("cert.pem");
        ASSERT_TRUE(authtest::make_certificate(key, cert, "IP:127.0.0.1", std::string("kestrum-ce-") +
                                                                               (trusted ? "t" : "u")));
        ktest::TempDir folder;
        if (trusted) {
            ASSERT_TRUE(ktest::write_file(folder.file("pop.pem"), ktest::read_file(cert)));
        }
        // The untrusted pass sets an empty folder with checking still on, so the server's
        // certificate has nothing to be verified against.
        tcp_ssl_set_verify(folder.path().c_str(), 1);
        // A server for this pass, used in place of the fixture's dovecot. start() is bypassed, so
        // host, the port list and the account are set by hand below.
        authtest::Dovecot server;
        server.stls = true;
        if (std::string why = server.start(key, cert); !why.empty()) GTEST_SKIP() << why;
        host = "127.0.0.1:" + std::to_string(server.port);
        ini_set_by_name("check_email_ports", std::to_string(server.port).c_str());
        check_email_ini_loaded();
        set_account("");
        check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
        // Holds in both passes: a refused certificate also ends the check and leaves the account
        // queued. The server's log tells the two apart.
        ASSERT_TRUE(check_now()) << server.log();
        if (trusted) {
            // dovecot's log process may write the login line after the check has ended.
            EXPECT_TRUE(ktest::wait_until([&] { return has(server.log(), "Login: user=<mbox>"); },
                                          std::chrono::seconds(10)))
                << server.log();
            EXPECT_TRUE(has(server.log(), "TLS")) << server.log();
        } else {
            EXPECT_FALSE(has(server.log(), "Login: user=<mbox>")) << server.log();
        }
        check_email_state_change(BOB, 2, USER_STATE_OFFLINE);
    }
}

// Without TLS the password goes only to a server on this machine, unless check_email_clear_auth allows it.
TEST_F(CheckEmailPop, ClearPasswordOnlyToLoopbackUnlessAllowed) {
    const std::string address = outside_address();
    if (address.empty()) GTEST_SKIP() << "no address besides loopback";
    // Must be set before start(), which passes it to the server and builds the account's host from
    // it.
    dovecot.listen = address;
    if (std::string why = start(); !why.empty()) GTEST_SKIP() << why;
    check_email_state_change(BOB, USER_STATE_OFFLINE, 2);
    ASSERT_TRUE(check_now()) << dovecot.log();
    EXPECT_FALSE(has(dovecot.log(), "Login: user=<mbox>")) << dovecot.log();
    // Bob stays online and check_email_ini_loaded is not called, so the setting has to take effect
    // at the next check by itself.
    ini_set_by_name("check_email_clear_auth", "true");
    fake_now += 10;
    ASSERT_TRUE(check_now()) << dovecot.log();
    EXPECT_TRUE(ktest::wait_until([&] { return has(dovecot.log(), "Login: user=<mbox>"); }, std::chrono::seconds(10)))
        << dovecot.log();
}

} // namespace

namespace {

// At login the password goes into the default account only when the user ticks that it may.
TEST(CheckEmailLogin, LoginPasswordOnlyWhenTicked) {
    // Uses a running server and real requests instead of the fixture, so neither the fake clock
    // nor the loop helpers apply here.
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", "check_email_default_server 1 1 1 127.0.0.1:1\n"));
    auto post = [&](const std::string& body) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum")})
            .out;
    };
    const std::string page =
        ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", s.url("/kestrum?cmd=cmd_login")}).out;
    EXPECT_TRUE(has(page, "name=\"ce_login_pass\"")) << page;
    // Finds the line of info.dat that starts with "97 " and returns the rest of it, or "" when
    // there is none. The 4 skips the newline and "97 ": in "\n97 abc\n" the match is at 0, the
    // next newline at 7, and 7 - 0 - 4 = 3 characters are taken.
    auto account = [&](int uid) {
        const std::string info = ktest::read_file(s.dir.file("users/u0/" + std::to_string(uid) + "/info.dat"));
        const size_t at = info.find("\n97 ");
        return at == std::string::npos ? std::string() : info.substr(at + 4, info.find('\n', at + 1) - at - 4);
    };
    EXPECT_TRUE(has(post("v1=2.5a&r_login=1&user=alice&pass=alicepw"), "result success"));
    EXPECT_EQ(account(2), "") << "not ticked: no account that would take the password";
    EXPECT_TRUE(has(post("v1=2.5a&r_login=1&user=bob&pass=bobpw&ce_login_pass=1"), "result success"));
    const std::string bob = account(3);
    // rfind with position 0 tests for a prefix. The file holds a backslash and b between the
    // fields, not a | sign.
    EXPECT_EQ(bob.rfind("2\\b1\\b1\\b", 0), 0u) << bob;
    EXPECT_TRUE(has(bob, "127.0.0.1\\\\c1\\bbob\\b")) << bob;
    EXPECT_FALSE(has(bob, "bobpw")) << "scrambled on disk";
}

} // namespace

namespace {

// The running server: a login that hands its password over makes the account and checks it at once.
TEST(CheckEmailLogin, LoginStartsTheCheck) {
    // Started before the server because its port goes into the server's settings, both as default
    // account and as allowed port.
    authtest::Dovecot dovecot;
    if (std::string why = dovecot.start(); !why.empty()) GTEST_SKIP() << why;
    ktest::ServerRun s;
    const std::string pop = "127.0.0.1:" + std::to_string(dovecot.port);
    // The user is called mbox because the account takes over the login name and password, and
    // these must be the mailbox's own mbox and mboxpw.
    ASSERT_TRUE(start_with_users(s, {"admin", "mbox"}, "pw",
                                 "check_email_default_server 1 1 1 " + pop + "\ncheck_email_ports " +
                                     std::to_string(dovecot.port) + "\n"));
    const std::string r = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                              "v1=2.5a&r_login=1&user=mbox&pass=mboxpw&ce_login_pass=1",
                                              s.url("/kestrum")})
                              .out;
    ASSERT_TRUE(has(r, "result success")) << r;
    // No further request is sent, so the login alone must have set off the check. It runs on the
    // real clock, hence the wait.
    EXPECT_TRUE(ktest::wait_until([&] { return has(dovecot.log(), "Login: user=<mbox>"); }, std::chrono::seconds(10)))
        << dovecot.log();
}

} // namespace
