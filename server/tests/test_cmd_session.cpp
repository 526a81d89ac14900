// Session checks on real loopback requests through the request driver: the
// token table, the address and cookie confirmations, a name and password
// with the request (and become_user), users of other servers, the host
// command user_lookup, cmd_token_user and the query-text reader.
#include "cmd_session.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_wait.h"
#include "dmalloc.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "auth_fixture.h"
#include "net_fixture.h"
#include "server_store.h"
#include "popauth.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "safe.h"
#include "server_cli.h"
#include "user_login.h"
#include "vars.h"

#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Who the request belongs to once the chains run.
int row_whoami(chan* c, int) {
    // A row prints its state into the page because the tests only read reply text. cur_inf can be
    // null, hence the "-". The session field tells whether the channel holds a token number, so a
    // request let in by name and password alone prints session=0 although cur_uid is set.
    hprintf("[who %d:%d %s local=%d session=%d]", cur_hid, cur_uid, cur_inf ? uinfo_gets(cur_inf, field_user) : "-",
            cur_local, c->token_num != 0);
    return 1;
}
// The table is handed to cmd_chain_set_rows without a length, so the end row has to stay last.
const chain_row who_rows[] = {
    {chain_rule::exact, "whoami", row_whoami},
    {chain_rule::end, nullptr, nullptr},
};

// The local check's own outcome, asked before any chain.
int row_probe(chan* c, int) {
    // The check gets its own statement because the arguments printed below read what it leaves
    // behind (cur_uid, token_num, bad_hid, the template values). Inside the hprintf argument list
    // the order of evaluation would be unspecified, and some fields could be read before the check
    // had run.
    int r = cmd_isloggedin(c);
    hprintf("[probe r=%d uid=%d session=%d bad=%d:%d bad_cookie=%s no_cookie=%s held=%d]", r, cur_uid,
            c->token_num != 0, bad_hid, bad_uid, tpl_get("bad_cookie"), tpl_get("no_cookie"), user_chan_login(c) != nullptr);
    return 1;
}
const chain_row probe_rows[] = {
    {chain_rule::exact, "probe", row_probe},
    {chain_rule::end, nullptr, nullptr},
};

// Writes an account of host 1, the id SetUp gives this server. The local uinfo is freed after the
// save, and tests look the account up again by its ids. The function must return void, since
// ASSERT_EQ returns from it on failure; that return does not stop the caller.
void save_user(int uid, const char* name, const char* pass, bool root) {
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    uinfo_sets(u, field_display, name);
    uinfo_set_password(u, pass);
    if (root) uinfo_setf(u, f_root, 1);
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
}

// Gives the text a browser sends as tok: host id, user id and token number joined by "_", for
// example 1_2_ and then the number. Two ints and a 64-bit number fit well within 64 bytes, and the
// text is copied into the returned string before the buffer goes out of scope.
std::string tok_of(const loggedin* r) {
    char bf[64];
    return user_token_text(bf, r->hid, r->uid, r->token);
}

// Host 1 with admin (1, administrator), alice (2) and bob (3), the shipped
// templates and languages, and the chain row whoami.
class Session : public nettest::Net {
protected:
    void SetUp() override {
        nettest::Net::SetUp();
        mkdir(dir.file("work").c_str(), 0700);
        ktest::copy_templates(dir.path());
        mkdir(dir.file("lang").c_str(), 0700);
        // Captured and thrown away so that whatever loading the languages prints stays out of the
        // test output.
        testing::internal::CaptureStdout();
        lang_init_do("English");
        testing::internal::GetCapturedStdout();
        for (int n = 0; n < lang_num_languages(); n++) lang_init_tpl_sets(n, "Standard");
        vars_defaults();
        set_host_id(1);
        cur_chan = nullptr; // accounts are made from the console, not from an earlier test's request
        // The users file has to exist before uinfo_hash_load, and the hash has to be loaded before
        // save_user adds the three accounts.
        ASSERT_TRUE(ktest::write_file(dir.file("users.dat"), "100\n"));
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_user(1, "admin", "adminpw", true);
        save_user(2, "alice", "alicepw", false);
        save_user(3, "bob", "bobpw", false);
        // whoami sits on the any-user chain, which runs only for a request that has a user. A
        // reply without "[who" therefore shows that the command was not run, and many tests rely
        // on that.
        cmd_chain_set_rows(chain_any_user, who_rows);
        // These two are globals that the session check writes, so they are cleared here to keep
        // one test's refused token out of the next.
        bad_hid = bad_uid = 0;
    }
    void TearDown() override {
        // Only the any-user and no-user chains are emptied here. A test that puts rows on another
        // chain has to take them off itself.
        cmd_chain_set_rows(chain_any_user, nullptr);
        cmd_chain_set_rows(chain_no_user, nullptr);
        cmd_wait_free();
        remote_user_free();
        user_exit();
        imsg_close();
        imsg_set_enabled(0);
        lang_free();
        users_file_close();
        uinfo_hash_free();
        vars_defaults();
        nettest::Net::TearDown(); // the request context goes with the channels
        ini_apply();
    }
    // Logs a user in without a request and returns the live session record. Tests read token,
    // cookie_token and client_ip through this pointer after later requests; it must not be used
    // after user_exit(), so the token is copied out before that call.
    loggedin* login(int uid) { return user_login_complete(uinfo_find(1, uid, 0), "", 0, ""); }

    // One request on a fresh connection; its whole reply.
    std::string ask(const std::string& query, const std::string& cookie = "") {
        // The parameters travel in the request line, so the caller must escape spaces, line ends
        // and any "&" inside a value. EXPECT is used because ASSERT cannot return from a function
        // with a result; on a timeout the caller gets whatever has arrived.
        nettest::Client a(port);
        // Posted, as a page's form: the test's row words count as changes.
        std::string head = "POST /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n";
        if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
        a.send_text(head + "\r\n");
        EXPECT_TRUE(await_replies(a, 1)) << query;
        // Keeps the server running a little after the first reply so that late output is collected
        // too.
        pump(5);
        a.drain();
        return a.got();
    }
    void debug_log_on() { nettest::debug_log_on(); }
    std::string debug_log() { return nettest::debug_log(dir); }
};

TEST_F(Session, TokenTable) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    const std::string t = tok_of(r);
    // Flipping the lowest bit gives a number that is certain to differ and cannot overflow: 12
    // becomes 13, and 13 becomes 12.
    const std::string wrong = "1_2_" + std::to_string(r->token ^ 1);
    struct {
        std::string tok;
        bool in;
        // The ids the check should leave in the globals of the same names. They are filled in for
        // an accepted token too (1:2), and stay 0:0 when the text is not read as a token of this
        // host.
        int bad_hid, bad_uid;
    } rows[] = {
        {t, true, 1, 2},
        {t + "_1700000000", true, 1, 2}, // a browser's time suffix is ignored
        {t + "x", true, 1, 2},
        {wrong, false, 1, 2},
        {"1_2", false, 0, 0},             // one "_": no look-up
        {"x1_2_" + std::to_string(r->token), false, 0, 0}, // no number first
        {"7_2_" + std::to_string(r->token), false, 0, 0},  // another host's
        {"1_3_" + std::to_string(r->token), false, 1, 3},  // bob has no session
        {"1_2_99999999999999999999999", false, 1, 2},      // past 64 bits
        {"", false, 0, 0},
    };
    // The probe goes on the no-user chain because it has to run for refused tokens as well; it
    // performs the session check itself.
    cmd_chain_set_rows(chain_no_user, probe_rows);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tok);
        // Preset to a value that no row expects, so an expected 0:0 proves that the check wrote
        // the globals and did not merely leave them alone.
        bad_hid = bad_uid = -1;
        const std::string got = ask("cmd=probe&tok=" + row.tok);
        if (row.in) {
            EXPECT_TRUE(has(got, "[probe r=1 uid=2 session=1 bad=1:2")) << got;
            EXPECT_TRUE(has(got, "held=1")) << got;
        } else {
            EXPECT_TRUE(has(got, "[probe r=0 uid=0 session=0 bad=" + std::to_string(row.bad_hid) + ":" +
                                     std::to_string(row.bad_uid)))
                << got;
            EXPECT_TRUE(has(got, "held=0")) << got;
        }
    }
}

TEST_F(Session, DriverRunsTheCommandAsTheSessionsUserOrShowsRelogin) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    // The full path for a good token: the driver confirms it, sets the current user and then walks
    // the any-user chain, where whoami reports alice as a local user with a session.
    EXPECT_TRUE(has(ask("cmd=whoami&tok=" + tok_of(r)), "[who 1:2 alice local=1 session=1]"));
    // A stale token of a user logged in under another token: the relogin page says so.
    std::string stale = ask("cmd=whoami&tok=1_2_" + std::to_string(r->token + 1));
    EXPECT_FALSE(has(stale, "[who")) << stale;
    EXPECT_TRUE(has(stale, "You are logged in from another window or computer.")) << stale;
    // Bob is not logged in at all.
    stale = ask("cmd=whoami&tok=1_3_5");
    EXPECT_TRUE(has(stale, "Your session has ended")) << stale;
    EXPECT_FALSE(has(stale, "another window")) << stale;
}

// Rows of every chain that write which chain ran and the command name the
// walk gave (a button row's is the request's word); the administrator
// chain's row says whether the user has the right.
template <const char* Chain>
int row_ran(chan*, int) {
    hprintf("@@%s:%s@@", Chain, mivra_get_cmd());
    return 1;
}
// Alice reaches this row as well and gets root=0, so being on the administrator chain does not
// imply the right; a row there has to look at isroot2.
int row_admin(chan*, int) {
    hprintf("@@admin:%s root=%d@@", mivra_get_cmd(), isroot2);
    return 1;
}
// These are named arrays at namespace scope because a string literal cannot be a template argument
// of type const char*.
constexpr char none_chain[] = "none", any_chain[] = "any", head_chain[] = "head", tail_chain[] = "tail";
// Some names are put on two chains on purpose: "shared" is on any and head, "l_word" on head and
// tail. The chain named in the reply then shows which of the two is walked first.
const chain_row marked_none[] = {
    {chain_rule::either, "n_word", row_ran<none_chain>},
    {chain_rule::button, "n_button", row_ran<none_chain>},
    {chain_rule::end, nullptr, nullptr},
};
const chain_row marked_any[] = {
    {chain_rule::either, "shared", row_ran<any_chain>},
    {chain_rule::either, "a_word", row_ran<any_chain>},
    {chain_rule::exact, "a_exact", row_ran<any_chain>},
    {chain_rule::end, nullptr, nullptr},
};
const chain_row marked_head[] = {
    {chain_rule::either, "shared", row_ran<head_chain>},
    {chain_rule::either, "l_word", row_ran<head_chain>},
    {chain_rule::end, nullptr, nullptr},
};
const chain_row marked_admin[] = {
    {chain_rule::either, "ad_word", row_admin},
    {chain_rule::end, nullptr, nullptr},
};
const chain_row marked_tail[] = {
    {chain_rule::either, "l_word", row_ran<tail_chain>},
    {chain_rule::either, "t_word", row_ran<tail_chain>},
    {chain_rule::button, "t_button", row_ran<tail_chain>},
    {chain_rule::end, nullptr, nullptr},
};

// Which row runs a request, by its word, its buttons and its user (none,
// one without rights, the administrator), whether the rows are looked up by
// word or asked in turn.
TEST_F(Session, TheRowThatRunsARequest) {
    cmd_chain_set_rows(chain_no_user, marked_none);
    cmd_chain_set_rows(chain_any_user, marked_any);
    cmd_chain_set_rows(chain_local_head, marked_head);
    cmd_chain_set_rows(chain_admin, marked_admin);
    cmd_chain_set_rows(chain_local_tail, marked_tail);
    loggedin* alice = login(2);
    loggedin* admin = login(1);
    ASSERT_TRUE(alice && admin);
    const std::string users[] = {"", "&tok=" + tok_of(alice), "&tok=" + tok_of(admin)};
    // The values index users[] above, so both must keep the same order: no token, alice's, the
    // administrator's.
    enum { nobody, user, root };
    // The cases separate the three rules. An exact row answers to cmd=a_exact but not to a field
    // a_exact=Go. A button row answers to t_button=Go or t_button.x=1 but not to cmd=t_button. An
    // either row takes both forms, yet a field with an empty value, as in t_word=, does not count.
    // With no cmd at all the reported word is empty, which gives "tail:".
    const struct {
        const char* query;
        int who;
        const char* ran; // empty: no row (the login page for nobody)
    } cases[] = {
        {"cmd=n_word", nobody, "none:n_word"},
        {"cmd=n_word", user, "none:n_word"}, // the no-login chain comes first for everyone
        {"cmd=x&n_button=Go", user, "none:x"},
        {"cmd=a_word", nobody, ""},
        {"cmd=a_word", user, "any:a_word"},
        {"cmd=shared", user, "any:shared"}, // the any-user chain before the local user's
        {"cmd=x&shared.x=3", root, "any:shared"},
        {"cmd=l_word", user, "head:l_word"},
        {"cmd=t_word&l_word.x=2", user, "head:l_word"},
        {"cmd=t_word", user, "tail:t_word"},
        {"cmd=ad_word", user, "admin:ad_word root=0"},
        {"cmd=ad_word", root, "admin:ad_word root=1"},
        {"cmd=t_word&ad_word=Go", root, "admin:ad_word root=1"}, // before the tail
        {"cmd=a_exact&t_button.x=1", user, "any:a_exact"},
        {"a_exact=Go&t_button=Go", user, "tail:"},
        {"a_exact=Go", user, ""},
        {"cmd=t_button", user, ""},
        {"cmd=nothing&t_word=", user, ""},
    };
    // The same cases run under both ways of finding a row, so a difference between the quick
    // look-up and the plain walk shows up as a failure in one of the two passes.
    for (int plain : {1, 0}) {
        cmd_chain_plain_walks(plain);
        for (const auto& k : cases) {
            const std::string q = k.query + users[k.who];
            SCOPED_TRACE(q + (plain ? " in turn" : " looked up"));
            const std::string got = ask(q);
            const size_t at = got.find("@@");
            // Cuts out the text between the first two "@@" marks. For "@@any:a_word@@" at position
            // 0 the second mark is at 12, so 12 - 0 - 2 = 10 characters are taken: "any:a_word".
            // Without a mark no row ran and the result is empty, which matches the cases that
            // expect "".
            const std::string ran = at == std::string::npos ? "" : got.substr(at + 2, got.find("@@", at + 2) - at - 2);
            EXPECT_EQ(ran, k.ran) << got.substr(0, 300);
        }
    }
    cmd_chain_plain_walks(0);
    // These three chains are not emptied by TearDown, so their marked rows would stay in place for
    // later tests.
    for (chain_table t : {chain_local_head, chain_admin, chain_local_tail}) cmd_chain_set_rows(t, nullptr);
}

TEST_F(Session, SessionComesBackFromItsFileAfterARestart) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    const std::string t = tok_of(r);
    // Copied now because user_exit() drops the login that r points to.
    const uint64_t token = r->token;
    user_exit(); // the logins in memory are gone, u_login.dat stays
    ASSERT_EQ(loggedin_user_find(1, 2), nullptr);
    EXPECT_STREQ(cmd_user_from_token(t.c_str()), "") << "a session only on disk does not count";
    // The wrong number has to be tried while the session is only on disk. It must neither be
    // accepted nor bring the session into memory, which the next line checks. After the good token
    // has loaded the session, the same request would meet a user who is logged in.
    EXPECT_TRUE(has(ask("cmd=whoami&tok=1_2_" + std::to_string(token + 1)), "Your session has ended"));
    EXPECT_EQ(loggedin_user_find(1, 2), nullptr);
    EXPECT_TRUE(has(ask("cmd=whoami&tok=" + t), "[who 1:2 alice local=1 session=1]"));
    ASSERT_NE(loggedin_user_find(1, 2), nullptr);
    EXPECT_EQ(loggedin_user_find(1, 2)->token, token);
    EXPECT_STREQ(cmd_user_from_token(t.c_str()), "alice");
}

TEST_F(Session, CookieBinding) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    const std::string q = "cmd=probe&tok=" + tok_of(r);
    cmd_chain_set_rows(chain_no_user, probe_rows);
    // A client without cookies keeps working while none was recorded.
    EXPECT_TRUE(has(ask(q), "[probe r=1")) << "no cookie, none recorded";
    EXPECT_TRUE(has(ask(q, "TOKEN_3=77"), "[probe r=1")) << "another user's cookie is not read";
    // Neither a request without a cookie nor one with only another user's cookie binds the
    // session; 0 stands for "none recorded". The cookie name carries the user id, so uid 2 is
    // matched against TOKEN_2 alone.
    EXPECT_EQ(r->cookie_token, 0u);
    // The first cookie seen binds the session.
    EXPECT_TRUE(has(ask(q, "TOKEN_2=18446744073709551615"), "[probe r=1"));
    // This is the largest unsigned 64-bit number, so the comparison also shows that the cookie
    // value is read at full width without a sign.
    EXPECT_EQ(r->cookie_token, 18446744073709551615ull);
    // From here on the session is bound, and each request must bring the recorded number. A
    // different number sets bad_cookie, while a missing or unreadable one sets no_cookie, so the
    // two refusals can be told apart.
    struct {
        const char* cookie;
        const char* outcome;
    } rows[] = {
        {"TOKEN_2=18446744073709551615", "[probe r=1 uid=2 session=1 bad=1:2 bad_cookie= no_cookie= held=1]"},
        {"LANG=English; TOKEN_2=18446744073709551615", "[probe r=1"},
        {"TOKEN_2=18446744073709551614", "[probe r=0 uid=0 session=0 bad=1:2 bad_cookie=true no_cookie= held=0]"},
        {"", "[probe r=0 uid=0 session=0 bad=1:2 bad_cookie= no_cookie=true held=0]"},
        {"TOKEN_2=abc", "no_cookie=true"},
    };
    for (const auto& row : rows) EXPECT_TRUE(has(ask(q, row.cookie), row.outcome)) << row.cookie;
    // The refused requests above must not have replaced or cleared the recorded number.
    EXPECT_EQ(r->cookie_token, 18446744073709551615ull);
}

TEST_F(Session, LocalUsersFromBindsTheAddress) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    const std::string q = "cmd=probe&tok=" + tok_of(r);
    // The test's requests come from 127.0.0.1. A session recorded at "other" therefore sees a
    // change of address, and one recorded at "here" sees none.
    const uint32_t other = lib_ip_to_int("10.1.2.3"), here = lib_ip_to_int("127.0.0.1");
    cmd_chain_set_rows(chain_no_user, probe_rows);
    struct {
        const char* list;
        uint32_t recorded;
        bool in;
        uint32_t after;
    } rows[] = {
        {"", other, true, other},                // empty: sessions move freely, nothing recorded
        {"10.*", other, false, other},           // a new address outside the list
        {"10.*", here, true, here},              // the recorded address keeps working
        {"127.0.0.*", other, true, here},        // a new address in the list moves the session
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        nettest::set("local_users_from", row.list);
        r->client_ip = row.recorded;
        EXPECT_TRUE(has(ask(q), row.in ? "[probe r=1" : "[probe r=0"));
        EXPECT_EQ(r->client_ip, row.after);
    }
}

TEST_F(Session, PasswordWithTheRequestRunsOneCommandWithoutASession) {
    loggedin* r = login(3); // bob's own session must not be what the request gets
    ASSERT_NE(r, nullptr);
    // The second row sends alice's password together with bob's valid token: the password decides
    // and the token is not used, hence session=0. An unknown name and a wrong password get the
    // same message, so the reply does not reveal which names exist.
    struct {
        std::string query;
        const char* outcome;
    } rows[] = {
        {"auth_user=alice&auth_pass=alicepw", "[who 1:2 alice local=1 session=0]"},
        {"auth_user=alice&auth_pass=alicepw&tok=" + tok_of(r), "[who 1:2 alice local=1 session=0]"},
        {"auth_user=alice&auth_pass=wrong", "<p>Invalid user or password</p>"},
        {"auth_user=nobody&auth_pass=x", "<p>Invalid user or password</p>"},
        // become_user: an administrator only, from an allowed address, of a user that exists.
        {"auth_user=admin&auth_pass=adminpw&become_user=bob", "[who 1:3 bob local=1 session=0]"},
        {"auth_user=alice&auth_pass=alicepw&become_user=bob",
         "You must be an administrator to impersonate other users"},
        {"auth_user=admin&auth_pass=wrong&become_user=bob", "<p>Invalid user or password</p>"},
        {"auth_user=admin&auth_pass=adminpw&become_user=carol", "Can not become non-existant user (carol)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        const std::string got = ask("cmd=whoami&" + row.query);
        EXPECT_TRUE(has(got, row.outcome)) << got;
        if (!has(row.outcome, "[who")) {
            EXPECT_FALSE(has(got, "[who")) << got;
            if (has(row.outcome, "Invalid user")) {
                // The page of a refused request must not carry a token of host 1 in its links or
                // forms.
                EXPECT_FALSE(has(got, "tok=1_")) << "a refused request is nobody's";
            }
        }
    }
    EXPECT_EQ(loggedin_user_find(1, 2), nullptr) << "no login was made";
    nettest::set("admin_from", "10.0.0.*");
    const std::string got = ask("cmd=whoami&auth_user=admin&auth_pass=adminpw&become_user=bob");
    EXPECT_TRUE(has(got, "Administrator commands can't be performed from your ip address")) << got;
    EXPECT_FALSE(has(got, "[who")) << got;
}

TEST_F(Session, PendingOutsideCheckSendsNothingUntilItEnds) {
    // A POP3 server that accepts and never greets.
    const int pop_port = ktest::free_port();
    const int held = ktest::hold_port(pop_port);
    ASSERT_GE(held, 0);
    nettest::set("auth_pop_host", "127.0.0.1:" + std::to_string(pop_port));
    auth_ini_loaded();
    save_user(4, "carol", "", false); // her password is the POP3 server's
    nettest::Client a(port);
    // Sent by hand and not through ask(), which would wait for a reply that must not come yet.
    a.send_text("GET /?cmd=whoami&auth_user=carol&auth_pass=secret4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    pump(50);
    a.drain();
    EXPECT_EQ(a.replies(), 0) << a.got();
    bool parked = false;
    // An incoming channel that is marked as waiting shows that the request is parked, so the
    // silence above does not just mean that the request was lost.
    for (chan* c = chan_getlist(); c; c = c->next) parked |= c->incoming && c->waiting;
    EXPECT_TRUE(parked);
    // Goes past the configured POP3 limit, so the check ends by timeout and the parked request
    // gets its error page.
    advance(ini_get_time(INI_auth_pop_timeout) + 6);
    ASSERT_TRUE(await_replies(a, 1));
    EXPECT_FALSE(has(a.got(), "[who")) << a.got();
    EXPECT_TRUE(has(a.got(), "No reply from")) << a.got();
    // Still one reply in total: the end of the check must not answer the request twice.
    EXPECT_EQ(a.replies(), 1);
    close(held);
    // The setting takes effect through auth_ini_loaded(), so it is cleared first and then applied,
    // leaving later tests without the outside check.
    nettest::set("auth_pop_host", "");
    auth_ini_loaded();
    auth_free();
}

TEST_F(Session, OutsideCheckAnswerRunsTheParkedCommand) {
    save_user(4, "carol", "", false); // her password is the authentication process's
    struct {
        const char* answer;
        const char* outcome;
    } rows[] = {{"+OK $n config 1001", "[who 1:4 carol local=1 session=0]"},
                {"-ERR $n not found or password incorrect", "carol not found or password incorrect"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        // The script answers each line it reads. The row's text stands in double quotes, so the
        // shell replaces $n with the second word of the request, here the user name. The 1001 in
        // the good answer does not become carol's id; the command still runs as 1:4.
        const std::string body = std::string("while read w n r; do echo \"") + row.answer + "\"; done\n";
        nettest::set("authent_process", authtest::script(dir, "auth.sh", body));
        nettest::set("authent_process_num", "1");
        auth_ini_loaded();
        ASSERT_TRUE(auth_pool_active());
        nettest::Client a(port);
        a.send_text("GET /?cmd=whoami&auth_user=carol&auth_pass=carolpw HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The answer comes from a real child process, so the loop turns the server's parts by hand
        // until the reply arrives. The limit is generous for a slow machine.
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                auth_run();
                chan_run(10);
                chan_idle();
                a.drain();
                return a.replies() >= 1;
            },
            std::chrono::seconds(15)));
        EXPECT_TRUE(has(a.got(), row.outcome)) << a.got();
        if (row.answer[0] == '-') {
            EXPECT_FALSE(has(a.got(), "[who")) << a.got();
        }
        // Done inside the loop so that the next row gets a process running its own script.
        auth_free();
    }
    nettest::set("authent_process", "");
    auth_ini_loaded();
}

TEST_F(Session, ImpersonationIsLoggedAndNoTokenNumberIs) {
    debug_log_on();
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    const std::string number = std::to_string(r->token);
    ask("cmd=whoami&tok=" + tok_of(r));
    // The appended digit makes a wrong token that still contains the real number, so the one
    // search for that number below covers this request as well.
    ask("cmd=whoami&tok=" + tok_of(r) + "1");
    ask("cmd=whoami&tok=7_2_" + number);
    ask("cmd=whoami&auth_user=admin&auth_pass=adminpw&become_user=bob");
    const std::string log = debug_log();
    EXPECT_TRUE(has(log, "Check if local logged in 1_2_***")) << log;
    EXPECT_TRUE(has(log, "Check if remote logged in 7_2_***")) << log;
    EXPECT_TRUE(has(log, "Administrator admin becomes user bob")) << log;
    EXPECT_FALSE(has(log, number)) << log;
    EXPECT_FALSE(has(log, "adminpw")) << log;
}

TEST_F(Session, RemoteTokenAsksTheHomeServerOnceCached) {
    // No other server is known yet: the home server cannot be asked.
    const std::string got = ask("cmd=whoami&tok=7_4_12345");
    EXPECT_TRUE(has(got, "Could not authenticate you with your home")) << got;
    EXPECT_TRUE(has(got, "No such host 7")) << got;
    EXPECT_FALSE(has(got, "[who")) << got;
    // No channel may stay parked, since a lookup that cannot even be sent has no completion to
    // wake it.
    for (chan* c = chan_getlist(); c; c = c->next) EXPECT_EQ(c->waiting, 0);

    // A confirmed user of host 7 is served from the cache.
    uinfo* u = uinfo_new();
    u->hid = 7;
    u->uid = 4;
    uinfo_sets(u, field_user, "dora");
    uinfo_sets(u, field_display, "Dora");
    // The account is freed right after this call and the next request is still served from the
    // cache, so the cache does not depend on the caller's object.
    remote_user_set(7, 4, u, 12345);
    uinfo_free(u);
    EXPECT_TRUE(has(ask("cmd=whoami&tok=7_4_12345"), "[who 7:4 dora local=0 session=1]"));
    // Another token number of that user is asked of the home server again.
    EXPECT_TRUE(has(ask("cmd=whoami&tok=7_4_12346"), "No such host 7"));
}

// The home server's answer as the host-command link hands it to the
// completion (answer at once, so the completion sends).
int row_home_answer(chan* c, int) {
    // The form stands in for the link: ok tells whether the exchange worked, saved is the query
    // text naming the user who was asked about, and answer is the server's line or the error text.
    // The channel is passed by id, not by pointer.
    remote_user_lookup_cb(form_find_int("ok"), c->id, 0, form_find("saved"), form_find("answer"));
    return 1;
}
// The host command user_lookup, reached directly: no host passes the origin check yet.
int row_user_lookup(chan*, int) {
    cmd_remote_user_lookup();
    return 1;
}
const chain_row remote_rows[] = {
    {chain_rule::exact, "home_answer", row_home_answer},
    {chain_rule::exact, "user_lookup", row_user_lookup},
    {chain_rule::end, nullptr, nullptr},
};

// Builds an account line such as a home server sends after "1 ". The text is held in a string
// before the account is freed.
std::string user_line(int hid, int uid, const char* name) {
    uinfo* u = uinfo_new();
    u->hid = hid;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    uinfo_sets(u, field_display, name);
    std::string line = uinfo_to_file(u, 1);
    uinfo_free(u);
    return line;
}

// Percent-encodes everything but letters and digits: "hid=7" becomes "hid%3D7". Without it the "&"
// and "=" inside saved would split into separate form items, and the line end in an answer would
// break the request line. The unsigned char keeps bytes above 127 from turning negative in isalnum
// and %02X.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        if (isalnum(ch)) out += static_cast<char>(ch);
        else {
            char bf[4];
            snprintf(bf, sizeof bf, "%%%02X", ch);
            out += bf;
        }
    }
    return out;
}

TEST_F(Session, HomeServerAnswerMakesTheRemoteUser) {
    cmd_chain_set_rows(chain_no_user, remote_rows);
    const std::string saved = "&saved=" + escaped("hid=7&uid=4&tok=12345");
    struct {
        int ok;
        std::string answer;
        const char* outcome;
    } rows[] = {
        {1, "0 User lookup failed (either invalid user, not loggedin, or invalid token)\r\n",
         "server - User lookup failed (either invalid user, not loggedin, or invalid token)"},
        {1, "garbage", "server - Could not parse result"},
        {0, "No reply from remote server", "server - No reply from remote server"},
        // The home server speaks only for the user it was asked about.
        {1, "1 " + user_line(1, 2, "mallory") + "\r\n", "server - Could not parse result"},
        {1, "1 " + user_line(7, 5, "mallory") + "\r\n", "server - Could not parse result"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const std::string got = ask("cmd=home_answer&ok=" + std::to_string(row.ok) + saved +
                                    "&answer=" + escaped(row.answer) + "&tok=7_4_12345");
        EXPECT_TRUE(has(got, "Could not authenticate you with your home")) << got;
        EXPECT_TRUE(has(got, row.outcome)) << got;
        // Neither the user who was asked about nor the one the answer names may be cached.
        // Otherwise a home server could answer for host 7 and have its user taken as 1:2, a user
        // of this host.
        EXPECT_EQ(remote_user_get(7, 4, 12345), nullptr);
        EXPECT_EQ(remote_user_get(1, 2, 12345), nullptr);
    }
    const std::string got = ask("cmd=home_answer&ok=1" + saved + "&answer=" +
                                escaped("1 " + user_line(7, 4, "dora") + "\r\n") + "&tok=7_4_12345");
    EXPECT_FALSE(has(got, "Could not authenticate")) << got;
    uinfo* cached = remote_user_get(7, 4, 12345);
    ASSERT_NE(cached, nullptr);
    EXPECT_STREQ(uinfo_gets(cached, field_user), "dora");
    // The flag tells a fresh answer from a reused one: it is 0 right after the home server's
    // answer and 1 once a later request has been served from the cache.
    EXPECT_EQ(uinfo_getf2(cached, f_is_cached), 0);
    // The next request with that token is served from the cache, and only by the any-user chain.
    EXPECT_TRUE(has(ask("cmd=whoami&tok=7_4_12345"), "[who 7:4 dora local=0 session=1]"));
    EXPECT_EQ(uinfo_getf2(cached, f_is_cached), 1);
    // A new answer for the same user replaces the copy in place and takes the new token.
    ask("cmd=home_answer&ok=1&saved=" + escaped("hid=7&uid=4&tok=999") + "&answer=" +
        escaped("1 " + user_line(7, 4, "dora2") + "\r\n") + "&tok=7_4_999");
    EXPECT_EQ(remote_user_get(7, 4, 12345), nullptr);
    // The same pointer as before shows that the entry was updated and not replaced, and the old
    // token number no longer finds it.
    EXPECT_EQ(remote_user_get(7, 4, 999), cached);
    EXPECT_STREQ(uinfo_gets(cached, field_user), "dora2");
}

// A handler that wants fresh details of the request's user (a remote user of host 7, or alice).
int row_refetch(chan* c, int) {
    uinfo* u = form_def("remote") ? remote_user_get(7, 4, 12345) : uinfo_find(1, 2, 0);
    // The no-user chain runs without a user, so the row puts one on the channel and makes the
    // channel current before it asks for the refetch.
    cmd_set_chan_user(c, u, 12345);
    cmd_set_cur_chan(c);
    hprintf("[refetch %d]", cmd_remote_user_refetch_details());
    return 1;
}

TEST_F(Session, RefetchAsksTheHomeServerOfARemoteUserOnly) {
    const chain_row rows[] = {{chain_rule::exact, "refetch", row_refetch}, {chain_rule::end, nullptr, nullptr}};
    cmd_chain_set_rows(chain_no_user, rows);
    uinfo* u = uinfo_new();
    u->hid = 7;
    u->uid = 4;
    uinfo_sets(u, field_user, "dora");
    remote_user_set(7, 4, u, 12345);
    uinfo_free(u);
    // Alice is a local user, so there is no home server to ask and the call returns 0 without
    // sending anything.
    EXPECT_TRUE(has(ask("cmd=refetch"), "[refetch 0]"));
    // Host 7 is not known: the lookup fails at once and says so.
    const std::string got = ask("cmd=refetch&remote=1");
    EXPECT_TRUE(has(got, "No such host 7")) << got;
    EXPECT_FALSE(has(got, "[refetch 0]")) << got;
    for (chan* c = chan_getlist(); c; c = c->next) EXPECT_EQ(c->waiting, 0);
}

TEST_F(Session, UserLookupAnswersForItsSessions) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    cmd_chain_set_rows(chain_no_user, remote_rows);
    const std::string no = "0 User lookup failed (either invalid user, not loggedin, or invalid token)\r\n";
    struct {
        // The third row pairs bob's id with alice's token: the number must belong to the user who
        // is named. A missing tok fails with the same text as a wrong one.
        std::string form;
        std::string begins;
    } rows[] = {
        {"uid=2&tok=" + std::to_string(r->token) + "&host_id=7", "1 "},
        {"uid=2&tok=" + std::to_string(r->token + 1) + "&host_id=7", no},
        {"uid=3&tok=" + std::to_string(r->token) + "&host_id=7", no},
        {"uid=2&host_id=7", no},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        const std::string got = ask("cmd=user_lookup&" + row.form);
        const size_t body = got.find("\r\n\r\n");
        ASSERT_NE(body, std::string::npos) << got;
        EXPECT_EQ(got.substr(body + 4, row.begins.size()), row.begins) << got;
        if (row.begins == "1 ") {
            // The offset skips the blank line (4) and the "1 " before the account line (2).
            uinfo* u = uinfo_parse(got.substr(body + 6).c_str());
            ASSERT_NE(u, nullptr) << got;
            EXPECT_EQ(u->hid, 1);
            EXPECT_EQ(u->uid, 2);
            EXPECT_STREQ(uinfo_gets(u, field_user), "alice");
            EXPECT_TRUE(uinfo_gets(u, field_pass)[0] == 0) << "no password goes to another server";
            uinfo_free(u);
        }
    }
    // A session only on disk is brought back by the lookup.
    const uint64_t token = r->token;
    user_exit();
    const std::string got = ask("cmd=user_lookup&uid=2&host_id=7&tok=" + std::to_string(token));
    EXPECT_TRUE(has(got, "\r\n\r\n1 ")) << got;
    EXPECT_NE(loggedin_user_find(1, 2), nullptr);
}

TEST_F(Session, HostCommandsFromOtherServersAreRefusedWithoutAHostTable) {
    // The address is checked before the host command word is looked at: even the command
    // "nonsense" gets the address error and not a complaint about the command.
    struct {
        const char* query;
        const char* outcome;
    } rows[] = {
        {"cmd=host_cmd&host_id=7&host_cmd=user_lookup&uid=2&tok=1", "0 Invalid originating ip address 127.0.0.1 for host 7"},
        {"cmd=host_cmd&host_id=0&host_cmd=nonsense", "0 Invalid originating ip address"},
    };
    for (const auto& row : rows) EXPECT_TRUE(has(ask(row.query), row.outcome)) << row.query;
    EXPECT_FALSE(has(ask("cmd=host_cmdx&host_id=7"), "Invalid originating")) << "the word is taken exactly";
}

TEST_F(Session, TokenUserForAdministrators) {
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    const std::string t = tok_of(r);
    // Over the web nobody is an administrator before the session check.
    EXPECT_TRUE(has(ask("cmd_token_user=" + t), "You must be an administrator to do that"));
    // Called directly, the function does no administrator check. It accepts the time suffix too,
    // and gives an empty string, not null, for a token it does not know.
    EXPECT_STREQ(cmd_user_from_token(t.c_str()), "alice");
    EXPECT_STREQ(cmd_user_from_token((t + "_99").c_str()), "alice");
    for (const std::string& bad : std::vector<std::string>{"1_2", "7_2_" + std::to_string(r->token), "1_2_" + std::to_string(r->token + 1),
                                  "1_3_" + std::to_string(r->token), std::string("")})
        EXPECT_STREQ(cmd_user_from_token(bad.c_str()), "") << bad;
}

TEST(SessionQueryText, ValFind) {
    // An absent name and an empty value both give "", and val_findi gives 0 for an absent name, so
    // a caller cannot tell these cases apart. In the first item of the third row, "+" becomes a
    // space and %21 becomes "!".
    struct {
        const char* query;
        const char* name;
        const char* value;
    } rows[] = {
        {"hid=7&uid=4&tok=12345", "uid", "4"},
        {"hid=7&uid=4&tok=12345", "tok", "12345"},
        {"a=x+y%21&b=2", "a", "x y!"},
        {"A=1&a=2", "a", "2"},   // names are case-sensitive
        {"a&a=3", "a", "3"},     // an item without a value is passed over
        {"a=&a=3", "a", ""},     // an empty value is a value
        {"ab=1", "a", ""},
        {"", "a", ""},
        {"&&a=5&&", "a", "5"},
    };
    for (const auto& row : rows) EXPECT_STREQ(val_find(row.query, row.name), row.value) << row.query << " " << row.name;
    EXPECT_EQ(val_findi("hid=7&uid=4", "uid"), 4);
    EXPECT_EQ(val_findi("hid=7", "uid"), 0);
    // At most 190 items are read.
    std::string many;
    for (int i = 0; i < 200; i++) many += "n" + std::to_string(i) + "=" + std::to_string(i) + "&";
    // The items run from n0 to n199. With a limit of 190 the last one read is n189, and n190 is
    // treated as absent.
    EXPECT_STREQ(val_find(many.c_str(), "n189"), "189");
    EXPECT_STREQ(val_find(many.c_str(), "n190"), "");
}

} // namespace

namespace {

// Posts the form with the real curl program. The time limit turns a server that hangs into a
// non-zero status and not a stuck test.
ktest::RunResult curl(const std::string& form, const std::string& url) {
    return ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "10", "-H", "Pragma: no-cache", "-d", form, url});
}

TEST(SessionServer, RealServerRefusesWhatItCannotConfirm) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto made = servercli::kestrum(s, {"-set_user", "alice", "alicepw"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string u = s.url("/kestrum");
    struct {
        const char* form;
        const char* outcome;
    } rows[] = {
        {"tok=7_4_12345&cmd=nothing",
         "Could not authenticate you with your home Kestrum server - No such host 7"},
        {"cmd=host_cmd&host_id=7&host_cmd=user_lookup&uid=2&tok=5",
         "0 Invalid originating ip address 127.0.0.1 for host 7"},
        {"auth_user=alice&auth_pass=wrong&cmd=nothing", "Invalid user or password"},
        {"cmd_token_user=1_2_5", "You must be an administrator to do that"},
    };
    for (const auto& row : rows) {
        auto r = curl(row.form, u);
        // Status 0 only says that a reply arrived; a refusal is an ordinary page to curl, so its
        // text is checked separately.
        EXPECT_EQ(r.status, 0) << row.form;
        EXPECT_TRUE(has(r.out, row.outcome)) << row.form << "\n" << r.out;
    }
    // The right password is let through to the command (which nobody takes here).
    auto r = curl("auth_user=alice&auth_pass=alicepw&cmd=nothing", u);
    EXPECT_FALSE(has(r.out, "Invalid user or password")) << r.out;
}

} // namespace

namespace {

using serverstore::client_ask;

TEST(SessionServer, LoginTokenWorksAgainAfterARestartAndOnlyIt) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "alice", "alicepw"}).status, 0);
    const std::string login = client_ask(s, "v1=2.5a&r_login=1&user=alice&pass=alicepw");
    const size_t at = login.find("user_data 1:1:alice:Alice:");
    ASSERT_NE(at, std::string::npos) << login;
    // 26 is the length of the text searched for, "user_data 1:1:alice:Alice:", so rest begins at
    // the token, which runs up to the next colon. Changing the search text means changing this
    // number.
    const std::string rest = login.substr(at + 26);
    const std::string t = rest.substr(0, rest.find(':'));
    const size_t last = t.rfind('_');
    ASSERT_NE(last, std::string::npos) << t;
    std::string other = t;
    // Changes the first digit of the token number while keeping its length: 4 becomes 5 and 9
    // becomes 1. The host and user ids stay the same, so only the number is wrong.
    other[last + 1] = other[last + 1] == '9' ? '1' : static_cast<char>(other[last + 1] + 1);
    auto check = [&](const std::string& tok) { return client_ask(s, "v1=2.5a&tok=" + tok + "&cmd=login_check"); };
    EXPECT_TRUE(has(check(t), "message YES"));
    EXPECT_TRUE(has(check(other), "relogin true"));
    s.stop();
    // Removes the first run's pid file, so that one found afterwards belongs to the second run.
    std::remove(s.dir.file("work/kestrum.pid").c_str());
    ASSERT_TRUE(s.start()) << s.proc.out();
    // Waits until the restarted server answers, so that a failed check below is about the token
    // and not about a server that is still starting.
    ASSERT_TRUE(ktest::wait_until([&] { return has(client_ask(s, "v1=2.5a&cmd=ping"), "result success"); },
                                  std::chrono::seconds(20)));
    EXPECT_TRUE(has(check(other), "relogin true")) << "a wrong number does not bring the login back";
    EXPECT_TRUE(has(check(t), "message YES")) << "the session comes back from u_login.dat";
    // Tried once more because the session is now in memory, where the number is compared on a
    // different path than when it was only on disk.
    EXPECT_TRUE(has(check(other), "relogin true"));
}

} // namespace
