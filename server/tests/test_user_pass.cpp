// Login and password checks on real loopback requests: local accounts, the
// failed-login lockout, and checks handed to acctgate or a dovecot POP3
// server that resume the parked request with the name and the answer.
#include "auth_fixture.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_wait.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "net_fixture.h"
#include "popauth.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_pass.h"
#include "vars.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- The failed-login table ----

int64_t table_now = 0;
// Stands in for the system clock, so a test lets ten minutes pass by adding 600 to table_now
// instead of waiting.
int64_t table_clock() { return table_now; }

// Tests the table alone, with no listener and no accounts, on a clock that moves only when a test
// moves it.
class PassFail : public testing::Test {
protected:
    void SetUp() override {
        table_now = 5000000;
        time_set_system_clock_hook(table_clock);
        imsg_set_enabled(0);
    }
    // The table is global and so is the clock hook. Left in place, the counts would leak into
    // later tests and the time they read would stand still.
    void TearDown() override {
        pass_fail_free();
        time_set_system_clock_hook(nullptr);
    }
    // An ASSERT in here leaves only this helper: a refused add is reported as a failure, but the
    // calling test goes on.
    static void fail(const char* address, const char* name, int times) {
        for (int i = 0; i < times; i++) ASSERT_EQ(pass_fail_add(address, name), 1);
    }
};

// The steps share one table and build on each other, so a step put in the middle changes what the
// later ones mean. The two long names differ only in their last character: a key cut short would
// lock both, and the final step would see it.
TEST_F(PassFail, LockoutTable) {
    const std::string long_name(120, 'n');
    const std::string other_long = long_name + "x";
    // Steps on one table: fail n times (n > 0), let seconds pass (n < 0), or ask (n == 0) and expect.
    struct {
        const char* address;
        const char* name;
        // The sign picks the kind of step. Address and name are unused when seconds pass, and
        // locked is compared only when the step asks.
        int n;
        int locked;
    } steps[] = {
        {"10.0.0.1", "alice", 9, 0},
        {"10.0.0.1", "alice", 0, 0},  // nine are not enough
        {"10.0.0.1", "alice", 1, 0},
        {"10.0.0.1", "alice", 0, 1},  // the tenth locks
        {"10.0.0.2", "alice", 0, 0},  // another address is not locked
        {"10.0.0.1", "bob", 0, 0},    // nor another name
        {"", "", -599, 0},
        {"10.0.0.1", "alice", 0, 1},  // 599 s later still locked, and the attempt renews it
        {"", "", -599, 0},
        {"10.0.0.1", "alice", 0, 1},
        {"", "", -600, 0},
        {"10.0.0.1", "alice", 0, 0},  // quiet for 600 s: free again
        {"10.0.0.1", "alice", 1, 0},
        {"", "", -601, 0},
        {"10.0.0.1", "alice", 9, 0},  // the failure after the quiet started a new count at 1
        {"10.0.0.1", "alice", 0, 0},
        {"10.0.0.1", "alice", 1, 0},
        {"10.0.0.1", "alice", 0, 1},
        {"10.0.0.3", long_name.c_str(), 10, 0},
        {"10.0.0.3", long_name.c_str(), 0, 1},  // a long key counts, under its hash
        {"10.0.0.3", other_long.c_str(), 0, 0}, // and its hash is its own
    };
    int i = 0;
    for (const auto& s : steps) {
        // The trace prints the step's index, counted from 0, because the same address and name
        // occur in many steps.
        SCOPED_TRACE(i++);
        // The renewal shows in the sums: two waits of 599 s put the second question 1198 s after
        // the last failure, and the name is still locked because the first question restarted the
        // wait. Later a single failure, 601 s of quiet and nine more failures make ten in all, yet
        // only nine count.
        if (s.n > 0) fail(s.address, s.name, s.n);
        else if (s.n < 0) table_now += -s.n;
        else EXPECT_EQ(pass_fail_recent(s.address, s.name), s.locked) << s.address << " " << s.name;
    }
}

TEST_F(PassFail, TheThousandAndFirstKeyPushesTheOldestOut) {
    fail("10.0.0.1", "first", 10);
    fail("10.0.0.1", "second", 10);
    // With the two names above this fills the table exactly: 2 + (PASS_FAIL_MAX - 2) keys. The
    // address is the same throughout, so it is the differing name that makes each of these a key
    // of its own.
    for (int i = 0; i < PASS_FAIL_MAX - 2; i++) fail("10.0.1.1", ("u" + std::to_string(i)).c_str(), 1);
    EXPECT_EQ(pass_fail_recent("10.0.0.1", "first"), 1) << "a thousand keys fit";
    // The question just before found "first" locked, but asking did not move it back in the queue:
    // it is still the oldest and makes room, while "second" stays.
    fail("10.0.1.1", "one-more", 1);
    EXPECT_EQ(pass_fail_recent("10.0.0.1", "first"), 0);
    EXPECT_EQ(pass_fail_recent("10.0.0.1", "second"), 1);
    fail("10.0.0.1", "second", 1); // counted again it keeps its place, the oldest
    fail("10.0.1.1", "yet-another", 1);
    EXPECT_EQ(pass_fail_recent("10.0.0.1", "second"), 0);
}

// ---- Checks on real requests ----

int on_full(int ok, int tag, int send, const char* saved, const char* text) {
    // Prints the arguments in a fixed order, so "[full 1 0 1 alice ]" reads ok 1, tag 0, send 1,
    // the name alice and an empty text. In these tests send is 0 when the answer came during the
    // call and 1 when it came from an outside check. A null name shows as (none), a null text as
    // nothing.
    hprintf("[full %d %d %d %s %s]", ok, tag, send, saved ? saved : "(none)", text ? text : "");
    return 1;
}
void on_short(chan*, int ok, const char* text) { hprintf("[short %d %s]", ok, text ? text : ""); }

// Shows the state right after user_login returns: the account or "none", the error text, and
// whether the channel now waits for an outside check. The error is printed on success too, so the
// row relies on user_login filling it, if only with an empty string.
int row_login(chan* c, int) {
    char err[5000];
    uinfo* u = user_login(form_find("user"), form_find("pass"), c, err);
    hprintf("[login %s err=%s parked=%d]", u ? uinfo_gets(u, field_user) : "none", err, c->waiting);
    return 1;
}
// With full=1 in the query both callbacks are passed and on_full gets the answer; without it
// on_short does. The dereference relies on form_find giving an empty string for a field that was
// not sent.
int row_check(chan* c, int) {
    user_password_check(form_find("user"), form_find("pass"), c, 1, *form_find("full") ? on_full : nullptr,
                        on_short);
    return 1;
}
// Asks about a name without any password, so the answer says only whether the outside check knows
// it.
int row_lookup(chan* c, int) {
    ext_auth_lookup(form_find("user"), c, 0, nullptr, on_short);
    return 1;
}

// Commands for requests without a logged-in user, put into that chain by SetUp. The array is
// passed without a length, so the end row has to stay last.
const chain_row rows[] = {
    {chain_rule::exact, "try_login", row_login},
    {chain_rule::exact, "try_check", row_check},
    {chain_rule::exact, "try_lookup", row_lookup},
    {chain_rule::end, nullptr, nullptr},
};

// A null password leaves the account without one. The outside marker is written by the plain field
// setter, not by uinfo_set_password, so that the field holds the marker itself. Other passwords
// take the normal way.
void save_user(int uid, const char* name, const char* password) {
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    if (password && !strcmp(password, UINFO_OUTSIDE_PASS)) {
        uinfo_set_num(u, field_pass, password);
    } else if (password) {
        ASSERT_EQ(uinfo_set_password(u, password), 1);
    }
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
}

// Works on a duplicate that this function must free; uinfo_save is what carries the change over to
// the account. The accounts have two sets of flags: zero in flag2 picks the first, as for
// f_banned, and non-zero the second, as for f_internal_auth_user.
void set_flag(int uid, int flag2, int n) {
    uinfo* u = uinfo_find_dup(1, uid, 0);
    ASSERT_NE(u, nullptr);
    if (flag2) {
        uinfo_setf2(u, n, 1);
    } else {
        uinfo_setf(u, n, 1);
    }
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
}

// Host 1 with admin (1), alice (2, alicepw) and bob (3, bobpw) behind a plain listener.
class PassCheck : public nettest::Net {
protected:
    // The order matters: the base class comes first because it provides dir, the folders and
    // templates are there before the languages load, and users.dat is written before the user
    // table is loaded and the accounts are saved into it.
    void SetUp() override {
        nettest::Net::SetUp();
        pass_fail_free(); // failed logins another test counted from this address
        ktest::copy_templates(dir.path());
        mkdir(dir.file("lang").c_str(), 0700);
        mkdir(dir.file("work").c_str(), 0700);
        // Captured and thrown away, so what the language loading prints does not mix with the test
        // output.
        testing::internal::CaptureStdout();
        lang_init_do("English");
        testing::internal::GetCapturedStdout();
        for (int n = 0; n < lang_num_languages(); n++) lang_init_tpl_sets(n, "Standard");
        cmd_chain_set_rows(chain_no_user, rows);
        cur_chan = nullptr; // the channel of an earlier test's request is gone
        vars_defaults();
        set_host_id(1);
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_user(1, "admin", "adminpw");
        save_user(2, "alice", "alicepw");
        save_user(3, "bob", "bobpw");
        user_pass_init();
    }
    // The command rows and the fail counter are unhooked and the modules freed before the base
    // class goes. The settings are reset after it, so that a limit or an outside server set by one
    // test does not reach the next.
    void TearDown() override {
        cmd_chain_set_rows(chain_no_user, nullptr);
        cur_chan = nullptr;
        auth_free();
        auth_set_fail_counter(nullptr);
        cmd_wait_free();
        pass_fail_free();
        user_exit();
        users_file_close();
        uinfo_hash_free();
        imsg_close();
        imsg_set_enabled(0);
        lang_free();
        nettest::Net::TearDown();
        ini_apply();
        vars_defaults();
    }
    // "Connection: close" makes the server end the connection after its reply, which ask() waits
    // for.
    static std::string get(const std::string& query) {
        return "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    }
    // The reply body of one request, answered at once or after its check.
    std::string ask(const std::string& query) {
        // The server runs inside the test itself: nothing moves unless this loop turns it.
        // auth_run brings in the answers of outside checks and chan_run the network traffic, so
        // both are needed for a parked request to finish. The wait ends when a whole reply has
        // arrived and the connection is closed, or after 15 seconds.
        nettest::Client a(port);
        a.send_text(get(query));
        bool done = ktest::wait_until(
            [&] {
                auth_run();
                chan_run(10);
                chan_idle();
                a.drain();
                return a.replies() >= 1 && a.closed();
            },
            std::chrono::seconds(15));
        EXPECT_TRUE(done) << query;
        const std::string& got = a.got();
        size_t body = got.find("\r\n\r\n");
        // The body begins four characters after the start of the blank line's CR LF CR LF. A reply
        // without one is returned whole, so that the failed comparison shows it.
        return body == std::string::npos ? got : got.substr(body + 4);
    }
    // The settings alone change nothing until auth_ini_loaded reads them; the assertion then shows
    // that the process pool is really in use. An ASSERT here leaves only the helper.
    void use_processes(const std::string& command) {
        nettest::set("authent_process", command);
        nettest::set("authent_process_num", "1");
        auth_ini_loaded();
        ASSERT_TRUE(auth_pool_active());
    }
    void use_pop(int pop_port) {
        nettest::set("auth_pop_host", "127.0.0.1:" + std::to_string(pop_port));
        auth_ini_loaded();
        ASSERT_TRUE(auth_is_pop());
    }
    // Messages are off while the new log settings are applied and on again afterwards.
    void debug_log_on() {
        nettest::set("log_debug", "on 1MB 2 flush");
        nettest::set("log_info", "on 1MB 2 flush");
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
    }
    // Flushed first, since lines still in memory would not be in the files, and the tests below
    // draw conclusions from what the logs do not contain.
    std::string logs() {
        imsg_flush();
        return ktest::read_file(dir.file("log/debug.log")) + ktest::read_file(dir.file("log/info.log"));
    }
};

// A listener that takes connections and never says a word: POP3 checks stay queued.
class SilentListener {
public:
    int port = 0;
    // The address is zeroed, so bind gets port 0 and the system picks a free one; getsockname then
    // tells which. The kernel completes connections up to the backlog without an accept, so a
    // client connects and then waits for a greeting that does not come.
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 64);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd_); }

private:
    int fd_ = -1;
};

// The login finds ALICE and reports the stored name alice, while the check hands back the name as
// it was typed, Alice. A refused login leaves the error empty here; the check gives a text.
// Nothing is parked, as no outside check is set.
TEST_F(PassCheck, LocalAccounts) {
    struct {
        const char* query;
        const char* body;
    } cases[] = {
        {"cmd=try_login&user=alice&pass=alicepw", "[login alice err= parked=0]"},
        {"cmd=try_login&user=ALICE&pass=alicepw", "[login alice err= parked=0]"},
        {"cmd=try_login&user=alice&pass=wrong", "[login none err= parked=0]"},
        {"cmd=try_login&user=ghost&pass=x", "[login none err= parked=0]"},
        {"cmd=try_login&user=alice&pass=", "[login none err= parked=0]"},
        {"cmd=try_check&user=alice&pass=alicepw", "[short 1 Password OK]"},
        {"cmd=try_check&user=Alice&pass=alicepw&full=1", "[full 1 0 0 Alice alicepw]"},
        {"cmd=try_check&user=alice&pass=wrong", "[short 0 Invalid user or password]"},
        {"cmd=try_check&user=ghost&pass=x&full=1", "[full 0 0 0 ghost Invalid user or password]"},
        // Without an outside check a blank is just a wrong password.
        {"cmd=try_check&user=bob&pass=bob%20pw", "[short 0 Invalid user or password]"},
    };
    for (const auto& k : cases) EXPECT_EQ(ask(k.query), k.body) << k.query;
}

TEST_F(PassCheck, UnknownNamesAreCountedOnlyByThePasswordCheck) {
    for (int i = 0; i < PASS_FAIL_LOCK; i++) ask("cmd=try_login&user=ghost&pass=x");
    // Ten logins with an unknown name leave no count, neither under the name nor under the blank.
    // This has to be asked before the checks below, which do fill the blank key.
    EXPECT_EQ(pass_fail_recent("127.0.0.1", ""), 0);
    EXPECT_EQ(pass_fail_recent("127.0.0.1", "ghost"), 0);
    for (int i = 0; i < PASS_FAIL_LOCK; i++) ask("cmd=try_check&user=ghost&pass=x");
    EXPECT_EQ(pass_fail_recent("127.0.0.1", ""), 1) << "the key is the address and a blank";
}

// Nine failed logins and one failed check make ten, so both ways count under the same key. The
// tenth attempt still gets the ordinary refusal; the lock shows from the next one on, with the
// right password.
TEST_F(PassCheck, TenFailuresLockTheNameOutEvenWithTheRightPassword) {
    for (int i = 0; i < PASS_FAIL_LOCK - 1; i++) ask("cmd=try_login&user=alice&pass=wrong");
    EXPECT_EQ(ask("cmd=try_check&user=alice&pass=wrong"), "[short 0 Invalid user or password]");
    const std::string locked = "Too many recent failed logins. Try again in 10 minutes";
    EXPECT_EQ(ask("cmd=try_login&user=alice&pass=alicepw"), "[login none err=" + locked + " parked=0]");
    EXPECT_EQ(ask("cmd=try_check&user=alice&pass=alicepw"), "[short 0 " + locked + "]");
    EXPECT_EQ(ask("cmd=try_login&user=bob&pass=bobpw"), "[login bob err= parked=0]");
    EXPECT_EQ(pass_fail_recent("127.0.0.2", "alice"), 0) << "another address may try";
    // The ban comes first; the check of a caller that leaves bans out sees the lock.
    set_flag(2, 0, f_banned);
    // Alice is now both locked and banned, and the ban is the message she gets.
    EXPECT_EQ(ask("cmd=try_login&user=alice&pass=alicepw"),
              "[login none err=You have been banned from " + std::string(lib_program_name()) + " parked=0]");
    advance(PASS_FAIL_WINDOW);
    EXPECT_EQ(ask("cmd=try_login&user=bob&pass=bobpw"), "[login bob err= parked=0]");
    set_flag(3, 0, f_banned);
    EXPECT_NE(ask("cmd=try_login&user=bob&pass=bobpw").find("You have been banned from"), std::string::npos);
}

// Bob is put online directly, without a request. With a limit of 1 he fills it and alice is
// refused despite her right password; with 2 there is one place left. The new limit applies to the
// next login without a restart.
TEST_F(PassCheck, OnlineLimit) {
    nettest::set("max_online_users", "1");
    ASSERT_NE(user_login_complete(uinfo_find(1, 3, 0), "", 0, ""), nullptr);
    EXPECT_EQ(ask("cmd=try_login&user=alice&pass=alicepw"),
              "[login none err=Only 1 users are allowed online at a time and that many are already online parked=0]");
    nettest::set("max_online_users", "2");
    EXPECT_EQ(ask("cmd=try_login&user=alice&pass=alicepw"), "[login alice err= parked=0]");
}

// %20, %0A and %0D arrive as a blank, a line feed and a carriage return. POP3 is a protocol of
// lines, so a password "pw", a line feed and "QUIT" would reach the server as two commands. The
// listener is silent, so a name or password that got through would leave its request waiting
// instead of answered.
TEST_F(PassCheck, LineBreaksAndBlanksNeverReachAnOutsideCheck) {
    SilentListener pop;
    use_pop(pop.port);
    struct {
        const char* user;
        const char* pass;
        const char* why;
    } cases[] = {
        {"al%20ice", "pw", "User name contains invalid characters"},
        {"al%0Dice", "pw", "User name contains invalid characters"},
        {"alice%0A", "pw", "User name contains invalid characters"},
        {"carol", "p%20w", "Password contains invalid characters"},
        {"carol", "p%0Dw", "Password contains invalid characters"},
        {"carol", "pw%0AQUIT", "Password contains invalid characters"},
    };
    for (const auto& k : cases) {
        const std::string q = std::string("&user=") + k.user + "&pass=" + k.pass;
        EXPECT_EQ(ask("cmd=try_login" + q), std::string("[login none err=") + k.why + " parked=0]") << q;
        EXPECT_EQ(ask("cmd=try_check" + q), std::string("[short 0 ") + k.why + "]") << q;
    }
    // Twelve requests were refused, two for each of the six cases, and none of them left a check
    // in the queue.
    EXPECT_EQ(auth_pending(), 0);
    EXPECT_EQ(ask("cmd=try_lookup&user=al%20ice"), "[short 0 User name can not contain spaces]");
}

// The silent server finishes no check, so the loop can fill the queue: POP_QUEUE_MAX + 1 checks
// are accepted and the next one is refused. Each form of the call must then answer within the
// request itself.
TEST_F(PassCheck, RefusedQueueAnswersAtOnce) {
    SilentListener pop;
    use_pop(pop.port);
    for (int i = 0; i <= POP_QUEUE_MAX; i++)
        ASSERT_EQ(auth_check_que("filler", "pw", 0, "", 0, [](int, int, int, const char*) {}), 1);
    EXPECT_EQ(ask("cmd=try_login&user=carol&pass=pw"),
              "[login none err=Too many pending authentications parked=0]");
    EXPECT_EQ(ask("cmd=try_check&user=carol&pass=pw&full=1"), "[full 0 0 0 carol Too many pending authentications]");
    EXPECT_EQ(ask("cmd=try_check&user=carol&pass=pw"), "[short 0 Too many pending authentications]");
    // A refused check has no answer to come, so a channel still marked as waiting would hang.
    for (chan* c = chan_getlist(); c; c = c->next) EXPECT_EQ(c->waiting, 0);
}

// The POP3 server says nothing, so each answer that does arrive was decided from the account's own
// data: carol by her stored password, bob by the flag that makes him an internal user.
TEST_F(PassCheck, CachedPopPasswordAndAccountsOfTheServerItself) {
    SilentListener pop;
    use_pop(pop.port);
    save_user(4, "carol", "carolpw");
    save_user(5, "dave", UINFO_OUTSIDE_PASS);
    set_flag(3, 1, f_internal_auth_user);
    EXPECT_EQ(ask("cmd=try_login&user=carol&pass=carolpw"), "[login carol err= parked=0]");
    EXPECT_EQ(ask("cmd=try_check&user=carol&pass=carolpw&full=1"), "[full 1 0 0 carol carolpw]");
    EXPECT_EQ(ask("cmd=try_login&user=bob&pass=bobpw"), "[login bob err= parked=0]") << "the server's own account";
    // For an internal account a wrong password is final: it is refused at once and not passed on,
    // as the empty queue below confirms.
    EXPECT_EQ(ask("cmd=try_login&user=bob&pass=wrong"), "[login none err= parked=0]");
    EXPECT_EQ(auth_pending(), 0);
    EXPECT_STREQ(user_get_pass(uinfo_find(1, 5, 0)), "") << "the marker is no password";
    // The marker never matches, and a wrong password goes to the POP3 server.
    for (const char* q : {"cmd=try_check&user=dave&pass=mugqktpgd", "cmd=try_check&user=carol&pass=other"}) {
        // No answer will come, so ask() would only run into its time limit. The request is sent by
        // hand and the test waits until one check is pending.
        nettest::Client a(port);
        a.send_text(get(q));
        ASSERT_TRUE(pump_until([&] { return auth_pending() == 1; })) << q;
        // Drops the pending check and sets POP3 up again, so that the next round counts from 0.
        auth_free();
        use_pop(pop.port);
    }
    nettest::set("pass_disk_cache", "false");
    nettest::Client a(port);
    a.send_text(get("cmd=try_check&user=carol&pass=carolpw"));
    // The same name and password were accepted at once above; only the setting has changed.
    EXPECT_TRUE(pump_until([&] { return auth_pending() == 1; })) << "no cache: the POP3 server decides";
}

TEST_F(PassCheck, AcctgateAnswersResumeTheParkedRequest) {
    std::string command, why;
    if (!authtest::acctgate_setup(dir, &command, &why)) GTEST_SKIP() << why;
    use_processes(command);
    debug_log_on();
    // The send flag is 1 because the answer arrives after the request was parked. The text is
    // empty here, whereas the POP3 check hands the password back in the same place.
    EXPECT_EQ(ask("cmd=try_check&user=alice&pass=alicepw&full=1"), "[full 1 0 1 alice ]");
    EXPECT_EQ(ask("cmd=try_check&user=alice&pass=alicepw"), "[short 1 Password OK]");
    EXPECT_EQ(ask("cmd=try_lookup&user=alice"), "[short 1 ]");
    EXPECT_EQ(ask("cmd=try_lookup&user=ghost"), "[short 0 -ERR ghost not found]");
    // The earlier successes and look-ups do not count towards the lock, so it takes the full
    // PASS_FAIL_LOCK refusals. They are counted although the outside process, not the server,
    // turned them down.
    for (int i = 0; i < PASS_FAIL_LOCK; i++)
        EXPECT_EQ(ask("cmd=try_check&user=alice&pass=Wq8wrongPw&full=1"),
                  "[full 0 0 1 alice -ERR alice not found or password incorrect]");
    // Bob's password is right for his local account, yet the process's refusal is what the login
    // reports.
    const std::string login = ask("cmd=try_login&user=bob&pass=bobpw");
    EXPECT_NE(login.find("-ERR bob not found or password incorrect"), std::string::npos)
        << "the login goes on in its continuation: " << login;
    EXPECT_EQ(pass_fail_recent("127.0.0.1", "alice"), 1) << "the process's refusals count";
    EXPECT_EQ(pass_fail_recent("127.0.0.1", "ghost"), 0) << "a look-up is no refusal";
    EXPECT_EQ(ask("cmd=try_check&user=alice&pass=alicepw"),
              "[short 0 Too many recent failed logins. Try again in 10 minutes]");
    // The line about the login must be there first: with an empty log the two checks that follow
    // would pass without showing anything.
    const std::string log = logs();
    EXPECT_NE(log.find("auth login on chan"), std::string::npos);
    EXPECT_EQ(log.find("alicepw"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wq8wrongPw"), std::string::npos) << log;
}

// The name mbox is not among the accounts SetUp saves, so the yes can come only from the POP3
// server. The test is skipped when dovecot can't be started.
TEST_F(PassCheck, PopAnswersResumeTheParkedRequest) {
    authtest::Dovecot dovecot;
    if (std::string why = dovecot.start(); !why.empty()) GTEST_SKIP() << why;
    use_pop(dovecot.port);
    debug_log_on();
    EXPECT_EQ(ask("cmd=try_check&user=mbox&pass=mboxpw&full=1"), "[full 1 0 1 mbox mboxpw]") << dovecot.log();
    EXPECT_EQ(ask("cmd=try_check&user=mbox&pass=mboxpw"), "[short 1 Password OK]");
    const std::string wrong = ask("cmd=try_check&user=mbox&pass=Wq8wrongPw");
    // Only the beginning is compared, because the rest is the POP3 server's own wording.
    EXPECT_EQ(wrong.rfind("[short 0 authentication server said:", 0), 0u) << wrong;
    const std::string log = logs();
    // Covers the accepted and the refused password alike, since the logs are read after all three
    // requests.
    EXPECT_EQ(log.find("mboxpw"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wq8wrongPw"), std::string::npos) << log;
}

} // namespace
