// Parked requests on real loopback connections: the request driver sends
// nothing while a request waits, and it is answered once, by its answer, by
// its deadline or by an immediate failure, with its own request values.
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_wait.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "net_fixture.h"
#include "safe.h"
#include "tpl.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// Continuations write raw text, so a reply shows which one ran and with what.
void on_answer(chan*, int ok, const char* text) { hprintf("[answer %d %s x=%s]", ok, text, form_find("x")); }

int on_host_result(int ok, int tag, int send, const char* saved, const char* answer) {
    hprintf("[host %d %d %d saved=%s %s x=%s]", ok, tag, send, saved ? saved : "(none)", answer, form_find("x"));
    return 1;
}

int row_park_remote(chan* c, int) {
    cmd_wait_park(c, WAIT_REMOTE, d_strdup("kept"), on_answer, 0);
    return 1;
}
int row_park_auth(chan* c, int) {
    cmd_wait_park(c, WAIT_AUTH, nullptr, on_answer, 0);
    return 1;
}
int row_park_host(chan* c, int) {
    host_wait_command(c, 5, 42, "user_lookup", "user=bob", on_host_result, 0);
    return 1;
}
int row_park_host_redo(chan* c, int) {
    host_wait_command(c, 6, 43, "user_lookup", "user=bob", on_host_result, 1);
    return 1;
}
int row_park_master(chan* c, int) {
    master_wait_command(c, 7, "user_search", d_strdup("name=b*"), on_host_result, 0);
    return 1;
}

// A continuation that runs as a user, the way a login's does once its
// password is checked: it sets that user's context with an administrator's
// right, then by tag parks the request again (a login's answer held for
// its record), also saying to send, or answers on its own.
int on_resumed_as_user(int, int tag, int, const char*, const char*) {
    chan* c = cmd_cur_chan();
    cur_hid = 1;
    cur_uid = 7;
    isroot = 1;
    ncpy(cur_token, "1_7_99", 4999);
    tpl_set("who", "seven");
    if (tag == 3) {
        static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nown!";
        chan_send(c, answer, static_cast<int>(sizeof answer - 1));
        return 0;
    }
    cmd_wait_park(c, WAIT_REMOTE, nullptr, on_answer, 0);
    return tag == 2;
}
int row_park_as_user(chan* c, int) {
    cmd_wait_park_result(c, WAIT_AUTH, form_find_int("tag"), nullptr, on_resumed_as_user, 0);
    return 1;
}
// Who the request runs as.
int row_who(chan*, int) {
    hprintf("[who hid=%d uid=%d root=%d inf=%d token=%s value=%s x=%s]", cur_hid, cur_uid, isroot,
            cur_inf != nullptr, cur_token, tpl_get("who"), form_find("x"));
    return 1;
}

const chain_row rows[] = {
    {chain_rule::exact, "park_remote", row_park_remote},
    {chain_rule::exact, "park_auth", row_park_auth},
    {chain_rule::exact, "park_host", row_park_host},
    {chain_rule::exact, "park_host_redo", row_park_host_redo},
    {chain_rule::exact, "park_master", row_park_master},
    {chain_rule::exact, "park_as_user", row_park_as_user},
    {chain_rule::exact, "who", row_who},
    {chain_rule::end, nullptr, nullptr},
};

class Parked : public nettest::Net {
protected:
    void SetUp() override {
        nettest::Net::SetUp();
        ktest::copy_templates(dir.path());
        mkdir(dir.file("lang").c_str(), 0700);
        testing::internal::CaptureStdout();
        lang_init_do("English");
        testing::internal::GetCapturedStdout();
        for (int n = 0; n < lang_num_languages(); n++) lang_init_tpl_sets(n, "Standard");
        cmd_chain_set_rows(chain_no_user, rows);
    }
    void TearDown() override {
        cmd_chain_set_rows(chain_no_user, nullptr);
        cmd_wait_free();
        imsg_close();
        imsg_set_enabled(0);
        lang_free();
        nettest::Net::TearDown();
        ini_apply();
    }
    static std::string get(const std::string& query) {
        return "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    }
    // The server's end of the client's connection, once its request is parked there.
    chan* parked() {
        chan* found = nullptr;
        pump_until([&] {
            for (chan* c = chan_getlist(); c; c = c->next)
                if (c->incoming && c->waiting) found = c;
            return found != nullptr;
        });
        return found;
    }
    void debug_log_on() { nettest::debug_log_on(); }
    std::string debug_log() { return nettest::debug_log(dir); }
};

TEST_F(Parked, ParkedRequestIsAnsweredByItsAnswerWithItsOwnValues) {
    nettest::Client a(port);
    a.send_text(get("cmd=park_remote&x=first"));
    chan* c = parked();
    ASSERT_NE(c, nullptr);
    pump(20);
    a.drain();
    EXPECT_EQ(a.replies(), 0) << "nothing is sent while the request waits";

    // Another request uses the request state meanwhile.
    nettest::Client b(port);
    b.send_text(get("cmd=nothing_here&x=second"));
    ASSERT_TRUE(await_replies(b, 1));

    const int id = c->id, n = cmd_wait_number(c);
    ASSERT_GT(n, 0);
    wait_command_results(id, n, 1, 1, "from afar");
    EXPECT_EQ(c->waiting, 0);
    ASSERT_TRUE(await_replies(a, 1));
    EXPECT_NE(a.got().find("[answer 1 from afar x=first]"), std::string::npos) << a.got();
    EXPECT_EQ(a.replies(), 1);
}

TEST_F(Parked, DeadlineAnswersNoReplyFromRemoteServer) {
    struct {
        const char* setting; // remote_server_timeout, null: the default
        int64_t seconds;
    } cases[] = {{nullptr, 20}, {"5", 5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.seconds);
        if (k.setting) nettest::set("remote_server_timeout", k.setting);
        nettest::Client a(port);
        a.send_text(get("cmd=park_remote&x=slow"));
        ASSERT_NE(parked(), nullptr);
        advance(k.seconds - 1);
        pump(20);
        a.drain();
        EXPECT_EQ(a.replies(), 0);
        advance(1);
        ASSERT_TRUE(await_replies(a, 1));
        EXPECT_NE(a.got().find("[answer 0 No reply from remote server x=slow]"), std::string::npos) << a.got();
    }
}

TEST_F(Parked, LateAnswerNeverCompletesTheNextRequestOfTheConnection) {
    nettest::set("keep_client_message_connections_open", "true");
    nettest::Client a(port);
    a.send_text(get("cmd=park_remote&x=one"));
    chan* c = parked();
    ASSERT_NE(c, nullptr);
    const int id = c->id, first = cmd_wait_number(c);
    advance(21);
    ASSERT_TRUE(await_replies(a, 1));

    a.send_text(get("cmd=park_remote&x=two"));
    ASSERT_EQ(parked(), c) << "the same kept-alive connection parks again";
    const int second = cmd_wait_number(c);
    EXPECT_NE(second, first);

    wait_command_results(id, first, 1, 1, "late");
    EXPECT_EQ(c->waiting, 1);
    pump(20);
    a.drain();
    EXPECT_EQ(a.replies(), 1);
    EXPECT_EQ(a.got().find("late"), std::string::npos);

    wait_command_results(id, second, 1, 1, "right");
    ASSERT_TRUE(await_replies(a, 2));
    EXPECT_NE(a.got().find("[answer 1 right x=two]"), std::string::npos) << a.got();
    // And the time-out of a wait that has ended finds nothing to do.
    advance(30);
    pump(20);
    a.drain();
    EXPECT_EQ(a.replies(), 2);
}

TEST_F(Parked, OtherServersFailAtOnceAndTheReplyGoesOutOnce) {
    struct {
        const char* query;
        const char* body;
    } cases[] = {
        {"cmd=park_host&x=h", "[host 0 5 0 saved=user=bob No such host 42 x=h]"},
        // redo: the page values are rebuilt and the reply is sent from the resumption.
        {"cmd=park_host_redo&x=r", "[host 0 6 1 saved=user=bob No such host 43 x=r]"},
        {"cmd=park_master&x=m", "[host 0 7 0 saved=name=b* Master server could not be contacted x=m]"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.query);
        nettest::Client a(port);
        a.send_text(get(k.query));
        ASSERT_TRUE(await_replies(a, 1));
        pump(20);
        a.drain();
        EXPECT_EQ(a.replies(), 1) << a.got();
        EXPECT_NE(a.got().find(k.body), std::string::npos) << a.got();
        for (chan* c = chan_getlist(); c; c = c->next) EXPECT_EQ(c->waiting, 0);
    }
}

TEST_F(Parked, PasswordCheckAnswerNeverReachesTheDebugLog) {
    debug_log_on();
    nettest::Client a(port);
    a.send_text(get("cmd=park_auth&x=login"));
    chan* c = parked();
    ASSERT_NE(c, nullptr);
    // The check answers its own time-out first; the parking only backs it up.
    EXPECT_GT(c->wait_deadline, time_now() + ini_get_time(INI_auth_pop_timeout));
    const int id = c->id, n = cmd_wait_number(c);
    wait_command_results(id, n, 1, 1, "Qz7secretPw");
    ASSERT_TRUE(await_replies(a, 1));
    wait_command_results(id, n, 1, 1, "Late7secret"); // dropped, and not shown either
    EXPECT_NE(a.got().find("[answer 1 Qz7secretPw x=login]"), std::string::npos) << a.got();
    const std::string log = debug_log();
    EXPECT_NE(log.find("wait_command_results("), std::string::npos);
    EXPECT_EQ(log.find("Qz7secretPw"), std::string::npos) << log;
    EXPECT_EQ(log.find("Late7secret"), std::string::npos) << log;
    EXPECT_NE(log.find("channel no longer waiting for results"), std::string::npos);
}

// A resumed request whose continuation ran as a user and did not answer
// through the resumption (parked again, or answered on its own) leaves no
// one behind: the next request, with no session, runs as no one.
TEST_F(Parked, ResumptionThatDoesNotAnswerLeavesNoUserBehind) {
    struct {
        int tag;
        const char* what;
        bool parked_again;
    } cases[] = {
        {1, "parked again", true},
        {2, "parked again, asking to send", true},
        {3, "answered on its own", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        nettest::Client a(port);
        a.send_text(get("cmd=park_as_user&x=first&tag=" + std::to_string(k.tag)));
        chan* c = parked();
        ASSERT_NE(c, nullptr);
        const int id = c->id;
        wait_command_results(id, cmd_wait_number(c), 1, 1, "");
        EXPECT_EQ(c->waiting, k.parked_again ? 1 : 0);
        EXPECT_EQ(isroot, 0);
        EXPECT_EQ(cur_uid, 0);

        nettest::Client b(port);
        b.send_text(get("cmd=who&x=second"));
        ASSERT_TRUE(await_replies(b, 1));
        EXPECT_NE(b.got().find("[who hid=0 uid=0 root=0 inf=0 token= value= x=second]"), std::string::npos)
            << b.got();
        if (!k.parked_again) {
            ASSERT_TRUE(await_replies(a, 1));
            EXPECT_NE(a.got().find("own!"), std::string::npos) << a.got();
            continue;
        }
        // The request parked again is answered by its own answer, once.
        pump(20);
        a.drain();
        EXPECT_EQ(a.replies(), 0);
        wait_command_results(id, cmd_wait_number(c), 1, 1, "later");
        ASSERT_TRUE(await_replies(a, 1));
        EXPECT_NE(a.got().find("[answer 1 later x=first]"), std::string::npos) << a.got();
        EXPECT_EQ(a.replies(), 1);
    }
}

} // namespace
