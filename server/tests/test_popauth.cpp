// The password check queue: checks handed to the process pool (acctgate and
// scripted processes) and POP3 sessions with dovecot, each answered once
// through the answer function, with refusals counted only when they are real.
#include "auth_fixture.h"
#include "chan.h"
#include "ex_auth.h"
#include "net_fixture.h"
#include "popauth.h"
#include "ssl.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>

namespace {

// One call of the answer function. The message is held as a string of its own, so tests can
// compare it long after the call; a null message is recorded as "" and cannot be told from an
// empty one.
struct Answer {
    int chan_id, wait_id, ok;
    std::string message;
};
// Both lists stand outside the fixture because the two callbacks are plain functions without a
// context argument. They outlive a test, so SetUp empties them.
std::vector<Answer> answers;
std::vector<std::string> refusals; // "address name"

void record(int chan_id, int wait_id, int ok, const char* message) {
    answers.push_back({chan_id, wait_id, ok, message ? message : ""});
}
void count(const char* address, const char* name) { refusals.push_back(std::string(address) + " " + name); }

// Runs the queue inside the test's own event loop, with one real client connection for the checks
// to wait on. Nothing happens in the background: processes and sockets progress only while a test
// calls auth_run, chan_run or one of the pump helpers, and time-outs are reached by moving the
// clock with advance.
class PopAuth : public nettest::Net {
protected:
    int cid = 0; // an accepted connection, the one the checks wait on
    std::unique_ptr<nettest::Client> client;

    void SetUp() override {
        nettest::Net::SetUp();
        answers.clear();
        refusals.clear();
        auth_set_answer(record);
        auth_set_fail_counter(count);
        client = std::make_unique<nettest::Client>(port);
        // The connection is accepted by the loop, so its id is known only after pumping. The list
        // holds other channels too, such as the client's end; only an incoming one is taken, and 0
        // means none was found yet.
        ASSERT_TRUE(pump_until([&] {
            for (chan* c = chan_getlist(); c; c = c->next)
                if (c->incoming) cid = c->id;
            return cid != 0;
        }));
    }
    void TearDown() override {
        // The checks go first, while both callbacks are set and the connection they refer to still
        // exists. Only then are the callbacks cleared, the client closed and the network taken
        // down.
        auth_free();
        auth_set_answer(nullptr);
        auth_set_fail_counter(nullptr);
        client.reset();
        nettest::Net::TearDown();
    }
    // Settings alone change nothing; auth_ini_loaded applies them and starts the pool. A script
    // must therefore exist, with any file it opens at its start, before this is called.
    void use_processes(const std::string& command, int n = 1) {
        nettest::set("authent_process", command);
        nettest::set("authent_process_num", std::to_string(n));
        auth_ini_loaded();
        ASSERT_TRUE(auth_pool_active());
    }
    // Runs the loop (and its collection of answers) until n answers are in.
    bool await_answers(size_t n) {
        // The count is of all answers since the list was last cleared, so a test's second wait
        // asks for 2, not 1. auth_run serves the processes and chan_run the sockets, which lets
        // the same wait work for both kinds of check.
        return ktest::wait_until(
            [&] {
                auth_run();
                chan_run(10);
                chan_idle();
                return answers.size() >= n;
            },
            std::chrono::seconds(15));
    }
    // Until every request the processes hold has come back (answered or not).
    static bool await_collected() {
        // This waits on the pool's own state and not on the answers, because a request that has
        // timed out is already answered while its process still holds it. It says nothing of POP3
        // checks, which auth_waiting leaves out.
        return ktest::wait_until(
            [] {
                auth_run();
                return !auth_waiting();
            },
            std::chrono::seconds(10));
    }
};

TEST_F(PopAuth, ChecksAndLookupsAgainstAcctgate) {
    std::string command, why;
    if (!authtest::acctgate_setup(dir, &command, &why)) GTEST_SKIP() << why;
    use_processes(command, 2);
    EXPECT_EQ(auth_ex_cmd("set carol carolpw name=\"Carol\"", "carol"), 1);
    // The other process could check carol before this one has written her.
    ASSERT_TRUE(await_collected());
    struct {
        const char* name;
        const char* pass;
        int lookup;
        int ok;
        const char* message;
        bool counted;
    } cases[] = {
        {"alice", "alicepw", 0, 1, "", false},
        {"alice", "wrong", 0, 0, "-ERR alice not found or password incorrect", true},
        {"ghost", "pw", 0, 0, "-ERR ghost not found or password incorrect", true},
        {"alice", "", 1, 1, "", false},
        {"ghost", "", 1, 0, "-ERR ghost not found", false},
        {"carol", "carolpw", 0, 1, "name=\"Carol\"", false},
    };
    int wait = 0;
    for (const auto& c : cases) {
        answers.clear();
        refusals.clear();
        // A fresh wait id for each case shows that the answer belongs to this request and is not
        // left over from the one before.
        ++wait;
        ASSERT_EQ(c.lookup ? auth_ex_lookup(c.name, cid, wait) : auth_check_que(c.name, c.pass, cid, "127.0.0.1", wait),
                  1);
        ASSERT_TRUE(await_answers(1)) << c.name;
        EXPECT_EQ(answers[0].chan_id, cid);
        EXPECT_EQ(answers[0].wait_id, wait);
        EXPECT_EQ(answers[0].ok, c.ok) << c.name << " " << c.pass;
        EXPECT_EQ(answers[0].message, c.message) << c.name << " " << c.pass;
        // Only a failed password check counts as a refusal. A look-up of the same unknown name
        // fails too, but nobody tried a password, so the list must stay empty.
        EXPECT_EQ(refusals, c.counted ? std::vector<std::string>{std::string("127.0.0.1 ") + c.name}
                                      : std::vector<std::string>{})
            << c.name;
    }
    EXPECT_EQ(auth_waiting(), 0);
}

TEST_F(PopAuth, AnswersMustNameTheRequest) {
    // The process gives the canned answers in turn; @ID@ stands for the connection number.
    const std::string canned = dir.file("canned");
    // With cookie 0 the answer must repeat the requested name, in either case, followed by two
    // more fields; what comes after those is the message. With cookie 1 the name is not known
    // beforehand, so the answer must repeat the connection number instead, and the message begins
    // with the name found.
    struct {
        std::string answer;
        int cookie;
        int ok;
        std::string message;
    } cases[] = {
        {"+OK anne config 5", 0, 1, ""},
        {"+OK ANNE config 5 email=\"a@b\" x=\"1\"", 0, 1, "email=\"a@b\" x=\"1\""},
        {"+OK bob config 5", 0, 0, "Authentication module out of sync"},
        {"+OK anne", 0, 0, "Invalid authentication response"},
        {"+OK anne config", 0, 0, "Invalid authentication response"},
        {"-ERR no such user", 0, 0, "-ERR no such user"},
        {"+OKAY anne config 5", 0, 0, "+OKAY anne config 5"},
        {"+OK " + std::to_string(cid) + " x anne", 1, 1, "anne"},
        {"+OK " + std::to_string(cid) + " x anne email=\"a@b\"", 1, 1, "anne email=\"a@b\""},
        {"+OK " + std::to_string(cid + 1) + " x anne", 1, 0, "Authentication module out of sync"},
        {"-ERR bad cookie", 1, 0, "-ERR bad cookie"},
    };
    std::string text;
    // One process takes one line of this text for each request, so the answers must stand in the
    // order of the cases and each case must send exactly one request. A case refused before
    // sending would shift all later answers.
    for (const auto& c : cases) text += c.answer + "\n";
    ASSERT_TRUE(ktest::write_file(canned, text));
    // The process opens the answers as it starts: they must be there first.
    use_processes(authtest::script(dir, "canned.sh", "exec 3< " + canned +
                                                         "\nwhile read l; do IFS= read -r a <&3; echo \"$a\"; done\n"));
    for (const auto& c : cases) {
        answers.clear();
        ASSERT_EQ(auth_ex_check_que2(c.cookie ? "c00kie" : "anne", "pw", cid, "", c.cookie, 0), 1);
        ASSERT_TRUE(await_answers(1)) << c.answer;
        EXPECT_EQ(answers[0].ok, c.ok) << c.answer;
        EXPECT_EQ(answers[0].message, c.message) << c.answer;
    }
    // Refusals count; a refused cookie counts without its value.
    EXPECT_EQ(refusals, (std::vector<std::string>{"127.0.0.1 anne", "127.0.0.1 "}));
}

TEST_F(PopAuth, OutOfSyncAnswerNeverCompletesASecondRequest) {
    // Each answer names the request before it.
    use_processes(authtest::script(dir, "behind.sh",
                                   "p=nobody\nwhile read w n r; do echo \"+OK $p config 1\"; p=$n; done\n"));
    // The script starts with the name nobody, so alice is answered "+OK nobody config 1" and bob
    // then gets "+OK alice config 1". Both begin with +OK; only the comparison of names keeps bob
    // from being logged in by the answer to alice.
    ASSERT_EQ(auth_check_que("alice", "pw", cid, "", 1), 1);
    ASSERT_TRUE(await_answers(1));
    ASSERT_EQ(auth_check_que("bob", "pw", cid, "", 2), 1);
    ASSERT_TRUE(await_answers(2));
    for (const auto& a : answers) {
        EXPECT_EQ(a.ok, 0) << a.wait_id;
        EXPECT_EQ(a.message, "Authentication module out of sync");
    }
    EXPECT_TRUE(refusals.empty());
}

TEST_F(PopAuth, LateAnswerNeverCompletesASecondCheck) {
    // The name slow makes its process sleep for a real second before it answers. Two processes are
    // needed so that bob can be served by the other one meanwhile.
    use_processes(authtest::script(dir, "slow.sh", "while read w n r; do [ \"$n\" = slow ] && sleep 1; "
                                                   "echo \"+OK $n config 1\"; done\n"),
                  2);
    ASSERT_EQ(auth_check_que("slow", "pw", cid, "", 1), 1);
    // Only the test's clock jumps, so the check times out while the process is still asleep and
    // its answer is still to come. A single auth_run is enough to deliver the time-out.
    advance(ini_get_time(INI_auth_pop_timeout) + 1);
    auth_run();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].wait_id, 1);
    EXPECT_EQ(answers[0].ok, 0);
    EXPECT_EQ(answers[0].message, "No reply from the authenticating process");
    // The same connection now waits for another login.
    ASSERT_EQ(auth_check_que("bob", "pw", cid, "", 2), 1);
    ASSERT_TRUE(await_answers(2));
    EXPECT_EQ(answers[1].wait_id, 2);
    EXPECT_EQ(answers[1].ok, 1);
    // The slow answer comes and is collected, but answers nobody.
    ASSERT_TRUE(await_collected());
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(PopAuth, FieldsThatWouldBreakTheLineAreRefusedBeforeAnythingIsSent) {
    const std::string got = dir.file("got");
    use_processes(authtest::script(dir, "log.sh", "while IFS= read -r l; do echo \"$l\" >> " + got +
                                                      "; echo '-ERR no'; done\n"));
    struct {
        const char* name;
        const char* pass;
    } cases[] = {{"a b", "pw"}, {"a\r", "pw"}, {"a\nlookup b", "pw"}, {"a", "p w"},
                 {"a", "p\r"},  {"a", "p\nexit"}, {"", "x\ny"}};
    // The name, password and address are fields of one line, so a blank would shift the fields and
    // a line break would start a second command. Such a request returns 0 at once and gets no
    // answer later. The look-up sends no password, so it is refused only for its name.
    for (const auto& c : cases) {
        EXPECT_EQ(auth_check_que(c.name, c.pass, cid, ""), 0) << c.name << "/" << c.pass;
        EXPECT_EQ(auth_ex_lookup(c.name, cid), strpbrk(c.name, " \r\n") ? 0 : 1) << c.name;
    }
    EXPECT_EQ(auth_ex_check_que("a", "pw", cid, "1.2.3.4 x"), 0) << "the address splits too";
    EXPECT_EQ(auth_ex_cmd("set a (NULL) name=\"x\nexit\"", "a"), 0);
    EXPECT_EQ(auth_ex_cmd("set a (NULL) name=\"x\r\"", "a"), 0);
    // Only the look-ups of names without a line break or blank went out.
    ASSERT_TRUE(await_answers(4));
    // The names "a", "a", "a" and "" of the last four cases pass, which gives four lines, the last
    // with nothing after its blank. One process writes them in order, and it logs each line before
    // answering, so four answers mean that the log is complete.
    EXPECT_EQ(ktest::read_file(got), "lookup a\nlookup a\nlookup a\nlookup \n");
    EXPECT_TRUE(refusals.empty()) << "look-ups never count";
}

TEST_F(PopAuth, CancelsAndPoolFailuresAreNotCounted) {
    use_processes(authtest::script(dir, "silent.sh", "while read l; do :; done\n"), 2);
    ASSERT_EQ(auth_check_que("alice", "pw", cid, "", 1), 1);
    // The pool's own time-out fails the request.
    advance(ini_get_time(INI_authent_process_timeout) + 1);
    ASSERT_TRUE(await_answers(1));
    EXPECT_EQ(answers[0].ok, 0);
    EXPECT_EQ(answers[0].message, "-ERR External process failed");
    // The failed request has to leave the pool before bob is queued, so that the reload below
    // finds bob's check as the only one pending.
    ASSERT_TRUE(await_collected());
    // A settings change stops the pool: what is pending fails with "-ERR Aborted".
    ASSERT_EQ(auth_check_que("bob", "pw", cid, "", 2), 1);
    nettest::set("authent_process_num", "3");
    auth_ini_loaded();
    // No loop runs between the reload and this line: the pending check is answered inside
    // auth_ini_loaded, before the new pool of three is in use.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].wait_id, 2);
    EXPECT_EQ(answers[1].message, "-ERR Aborted");
    EXPECT_EQ(auth_waiting(), 0);
    EXPECT_EQ(ex_n(), 3);
    EXPECT_TRUE(refusals.empty());
}

// A POP3 host takes precedence over the processes: no pool runs and the command reads as empty,
// though the number set is still reported. Without a host, both a command and a number above 0 are
// needed for a pool. The number is capped twice: 250 is reported as 100, while the pool itself
// stops at 19, so 25 is reported as 25 but gives 19 processes.
TEST_F(PopAuth, WhichAuthorityIsInForce) {
    const std::string cmd = authtest::script(dir, "idle.sh", "while read l; do :; done\n");
    struct {
        const char* pop_host;
        std::string process;
        const char* num;
        int pop, pool, pool_size, got_num;
    } cases[] = {
        {"", cmd, "2", 0, 1, 2, 2},
        {"127.0.0.1", cmd, "2", 1, 0, 0, 2},
        {"", cmd, "0", 0, 0, 0, 0},
        {"", cmd, "25", 0, 1, 19, 25},
        {"", cmd, "250", 0, 1, 19, 100},
        {"", "", "2", 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        nettest::set("auth_pop_host", c.pop_host);
        nettest::set("authent_process", c.process);
        nettest::set("authent_process_num", c.num);
        auth_ini_loaded();
        EXPECT_EQ(auth_is_pop(), c.pop) << c.pop_host << " " << c.num;
        EXPECT_EQ(auth_pool_active(), c.pool) << c.pop_host << " " << c.num;
        EXPECT_EQ(ex_n(), c.pool_size) << c.pop_host << " " << c.num;
        EXPECT_EQ(authent_get_num(), c.got_num);
        EXPECT_EQ(std::string(authent_get_process()), c.pop_host[0] ? "" : c.process);
    }
}

// Without a port the default follows the kind of connection, 110 plain and 995 with TLS; a port
// given wins over both. Blanks around the setting are dropped, but one inside it is refused, as
// are an empty host, an empty port, trailing characters and a port outside 1 to 65535.
TEST_F(PopAuth, PopHostAndPort) {
    struct {
        const char* setting;
        int tls;
        int ok;
        const char* host;
        int port;
    } cases[] = {
        {"mail.example.org", 0, 1, "mail.example.org", 110},
        {"mail.example.org", 1, 1, "mail.example.org", 995},
        {"mail.example.org:1110", 0, 1, "mail.example.org", 1110},
        {" 127.0.0.1:995 ", 1, 1, "127.0.0.1", 995},
        {"", 0, 0, "", 110},
        {"host:", 0, 0, "", 110},
        {":110", 0, 0, "", 110},
        {"host:0", 0, 0, "", 110},
        {"host:65536", 0, 0, "", 110},
        {"host:12a", 0, 0, "", 110},
        {"host:1:2", 0, 0, "", 110},
        {"host other", 0, 0, "", 110},
    };
    for (const auto& c : cases) {
        char host[100];
        int port = -1;
        EXPECT_EQ(pop_host_port(c.setting, c.tls, host, sizeof host, &port), c.ok) << c.setting;
        // After a refusal the host and port are not looked at, so the values in those rows of the
        // table mean nothing.
        if (!c.ok) continue;
        EXPECT_STREQ(host, c.host) << c.setting;
        EXPECT_EQ(port, c.port) << c.setting;
    }
}

// ---- POP3 ----

class Pop3 : public PopAuth {
protected:
    authtest::Dovecot dovecot;
    void TearDown() override {
        tcp_ssl_set_verify(nullptr, 1); // the checks as the process starts: no folder of a test's trusted
        PopAuth::TearDown();
    }
    // The port is read from dovecot at the moment of the call, so the tests start the server
    // first. Other settings that should take effect, such as auth_append, have to be set before
    // this too, since the reload happens here.
    void use_pop(int tls = 0) {
        nettest::set("auth_pop_host", "127.0.0.1:" + std::to_string(dovecot.port));
        nettest::set("auth_pop_ssl", tls ? "true" : "false");
        auth_ini_loaded();
        ASSERT_TRUE(auth_is_pop());
    }
};

TEST_F(Pop3, GoodAndWrongPasswords) {
    if (std::string why = dovecot.start(); !why.empty()) GTEST_SKIP() << why;
    use_pop();
    // Queued together: one session after the other.
    ASSERT_EQ(auth_check_que("mbox", "mboxpw", cid, "", 1), 1);
    ASSERT_EQ(auth_check_que("mbox", "wrong", cid, "", 2), 1);
    ASSERT_EQ(auth_check_que("nobody", "x y", cid, "", 3), 1) << "a blank belongs to a POP3 password";
    ASSERT_TRUE(await_answers(3)) << dovecot.log();
    EXPECT_EQ(answers[0].wait_id, 1);
    EXPECT_EQ(answers[0].ok, 1);
    EXPECT_EQ(answers[0].message, "mboxpw") << "the accepted password, for the caller's cache";
    // Answers 1 and 2 are the wrong password and the unknown mailbox. The server's own words
    // follow the prefix, so only the start of the message is compared.
    for (int i : {1, 2}) {
        EXPECT_EQ(answers[i].wait_id, i + 1);
        EXPECT_EQ(answers[i].ok, 0);
        EXPECT_EQ(answers[i].message.rfind("authentication server said: -ERR", 0), 0u) << answers[i].message;
    }
    EXPECT_EQ(refusals, (std::vector<std::string>{"127.0.0.1 mbox", "127.0.0.1 nobody"}));
    EXPECT_EQ(auth_pending(), 0);
    EXPECT_FALSE(auth_waiting()) << "POP3 checks are driven by their connection";
}

TEST_F(Pop3, AppendedDomainGoesWithTheUserName) {
    if (std::string why = dovecot.start(); !why.empty()) GTEST_SKIP() << why;
    nettest::set("auth_append", "@example.org");
    use_pop();
    ASSERT_EQ(auth_check_que("mbox", "domainpw", cid, "", 1), 1);
    ASSERT_EQ(auth_check_que("mbox@example.org", "domainpw", cid, "", 2), 1) << "sent as it is";
    ASSERT_EQ(auth_check_que("mbox", "mboxpw", cid, "", 3), 1);
    ASSERT_TRUE(await_answers(3)) << dovecot.log();
    EXPECT_EQ(answers[0].ok, 1);
    EXPECT_EQ(answers[1].ok, 1);
    EXPECT_EQ(answers[2].ok, 0) << "the bare mailbox is not asked";
}

TEST_F(Pop3, StoppedServerGetsNoReplyAfterTheTimeOut) {
    if (std::string why = dovecot.start(); !why.empty()) GTEST_SKIP() << why;
    use_pop();
    // A stopped process still has its listening socket, so the kernel completes the connection but
    // no greeting follows. This tests a silent server, not an unreachable one.
    dovecot.stop_all(SIGSTOP);
    ASSERT_EQ(auth_check_que("mbox", "mboxpw", cid, "", 1), 1);
    pump(20);
    pop_idle();
    // Before the time-out pop_idle must leave the check alone; only the clock moved past the limit
    // makes the same call answer it.
    EXPECT_TRUE(answers.empty());
    advance(ini_get_time(INI_auth_pop_timeout) + 1);
    pop_idle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, 0);
    EXPECT_EQ(answers[0].message, "No reply from the authenticating POP server");
    // When the server wakes, the check is still carried out, and its answer is dropped.
    dovecot.stop_all(SIGCONT);
    // The timed-out check was answered but stays pending until its session ends. Waiting for 0
    // makes sure that the late result has really come in before the answers are counted again.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            pump(1);
            return auth_pending() == 0;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(Pop3, RefusedFieldsOpenNoConnection) {
    nettest::set("auth_pop_host", "127.0.0.1:1");
    auth_ini_loaded();
    int before = chan_get_num_chans();
    // In POP3 the name and password go in lines of their own, so a line break in either would
    // begin another command. The blank is tried only in the name, because a password may contain
    // one.
    for (auto [name, pass] : {std::pair{"a b", "pw"}, {"a\r\nQUIT", "pw"}, {"a", "pw\r\nQUIT"}, {"a", "p\n"}})
        EXPECT_EQ(auth_check_que(name, pass, cid, ""), 0) << name;
    // An equal channel count shows that the refusal comes before any connection is made, not after
    // a failed one.
    EXPECT_EQ(chan_get_num_chans(), before);
    EXPECT_EQ(auth_pending(), 0);
}

// A POP3 server played by the test: it greets every connection with a refusal.
TEST_F(PopAuth, BadGreetingWaitsForTheRetry) {
    int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the kernel picks a free one and getsockname below reads which.
    ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    listen(ls, 10);
    // accept must return at once when nobody is waiting; otherwise the loop in serve would block
    // the test, which runs client and server in the same thread.
    fcntl(ls, F_SETFL, O_NONBLOCK);
    nettest::set("auth_pop_host", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    auth_ini_loaded();
    int accepted = 0;
    auto serve = [&] {
        for (int fd; (fd = accept(ls, nullptr, nullptr)) >= 0; accepted++) {
            (void)!write(fd, "-ERR not now\r\n", 14);
            close(fd);
        }
    };
    ASSERT_EQ(auth_check_que("mbox", "pw", cid, ""), 1);
    // The condition never becomes true, so the loop runs for its whole bound while the server side
    // is served. That gives a reconnect made too early the time to show up in the count.
    pump_until([&] {
        serve();
        return false;
    }, 100);
    EXPECT_EQ(accepted, 1) << "no reconnect at once";
    // Called directly in place of waiting for the timer. The refused greeting concerns the server
    // and not the password, so the check is kept for this second try and nobody is answered.
    pop_open(); // the 10-second retry
    pump_until([&] {
        serve();
        return false;
    }, 100);
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(auth_pending(), 1) << "still queued";
    EXPECT_TRUE(answers.empty());
    close(ls);
    // Without a POP3 server after a reload, the queued check is answered and dropped.
    nettest::set("auth_pop_host", "");
    auth_ini_loaded();
    // The reload answers the check itself, without a turn of the loop, and removes it from the
    // queue.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].message, "No reply from the authenticating POP server");
    EXPECT_EQ(auth_pending(), 0);
}

// POP3 over TLS: the certificate must be trusted and name the host.
TEST_F(Pop3, TlsChecksCertificateAndHost) {
    char err[500];
    ASSERT_EQ(tcp_ssl_init(err, sizeof err - 1), 1) << err;
    // The second case has the right address but no trust, the third has trust but another host's
    // name. Each thus fails for one reason only, and both checks must hold for the first to pass.
    struct {
        const char* san;
        bool trusted;
        bool ok;
    } cases[] = {
        {"IP:127.0.0.1", true, true},
        {"IP:127.0.0.1", false, false},
        {"DNS:other.example", true, false},
    };
    for (const auto& c : cases) {
        ktest::TempDir certs;
        const std::string key = certs.file("key.pem"), cert = certs.file("cert.pem");
        ASSERT_TRUE(authtest::make_certificate(key, cert, c.san, "kestrum-test-" + std::to_string(&c - cases)));
        // Trust is a setting of the whole process, so what an earlier case trusted is taken back
        // before the next server starts.
        tcp_ssl_set_verify(nullptr, 1);
        authtest::Dovecot server;
        if (std::string why = server.start(key, cert); !why.empty()) GTEST_SKIP() << why;
        if (c.trusted) {
            ktest::TempDir trusted;
            ASSERT_TRUE(ktest::write_file(trusted.file("pop.pem"), ktest::read_file(cert)));
            tcp_ssl_set_verify(trusted.path().c_str(), 1);
        }
        nettest::set("auth_pop_host", "127.0.0.1:" + std::to_string(server.port));
        nettest::set("auth_pop_ssl", "true");
        auth_ini_loaded();
        answers.clear();
        ASSERT_EQ(auth_check_que("mbox", "mboxpw", cid, "", 1), 1);
        if (c.ok) {
            ASSERT_TRUE(await_answers(1)) << c.san << server.log();
            EXPECT_EQ(answers[0].ok, 1) << c.san;
        } else {
            // A failed certificate check gives no verdict on the password: the check stays
            // unanswered until its time-out, and the server's log must show that no login took
            // place.
            pump(100);
            EXPECT_TRUE(answers.empty()) << c.san << " " << answers[0].message;
            EXPECT_EQ(server.log().find("Login: user=<mbox>"), std::string::npos) << c.san;
            advance(ini_get_time(INI_auth_pop_timeout) + 1);
            pop_idle();
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].message, "No reply from the authenticating POP server");
        }
        // The failed cases leave a check behind; it is dropped here, before this case's server and
        // certificates go away and the next case begins.
        auth_free();
    }
}

} // namespace

namespace {

// The running server starts the processes after loading its settings and sends each "exit" when it stops.
TEST(AuthServer, StartsItsProcessesAndSendsExitAtShutdown) {
    ktest::TempDir d;
    const std::string pids = d.file("pids"), exits = d.file("exits");
    // Each process writes its own number on starting and again when it reads "exit", then ends.
    // Any other request gets an error and keeps it running.
    const std::string cmd = authtest::script(d, "gate.sh", "echo $$ >> " + pids +
                                                               "\nwhile read w r; do [ \"$w\" = exit ] && echo $$ >> " +
                                                               exits + " && exit 0; echo \"-ERR no\"; done\n");
    ktest::ServerRun server;
    ASSERT_TRUE(server.start("authent_process " + cmd + "\nauthent_process_num 3\n"));
    // All three must have written their number before the stop, or the list of those started would
    // be incomplete.
    ASSERT_TRUE(ktest::wait_until([&] { return authtest::pids_in(pids).size() == 3; }, std::chrono::seconds(10)));
    server.stop();
    auto started = authtest::pids_in(pids), stopped = authtest::pids_in(exits);
    // The processes append in no fixed order, so both lists are sorted. Their equality then means
    // that each process got "exit" exactly once.
    std::sort(started.begin(), started.end());
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ(stopped, started);
    // Having read "exit" is not enough: the processes must also be gone once the server has
    // stopped.
    for (int pid : started) EXPECT_TRUE(authtest::ended(pid)) << pid;
}

} // namespace
