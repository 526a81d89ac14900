// Logins and logouts against a real kestrumsvr: the desktop client's login
// data and token, logins brought back after a restart, saved logins by a
// remember-me token, the session cookies, the client's clock, the group
// windows opened at login, logout pages and refused clients.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "auth_fixture.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

using servercli::kestrum;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Login : public testing::Test {
protected:
    ktest::ServerRun s;

    void start(const std::string& extra = "", bool users = true) {
        ASSERT_TRUE(s.start(extra)) << s.proc.out();
        for (const char* u : {"admin", "alice", "bob"}) {
            if (!users) break;
            auto r = kestrum(s, {"-set_user", u, std::string(u) + "pw"});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
    }
    void restart(const std::string& extra = "") {
        s.stop();
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        ASSERT_TRUE(s.start(extra)) << s.proc.out();
    }
    // Headers and body of a POST to the program's path.
    std::string post(const std::string& body, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-D", "-", "-H", "Pragma: no-cache"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"-d", body, s.url("/kestrum")});
        return ktest::run_program(argv).out;
    }
    std::string get(const std::string& path, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-D", "-"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(s.url(path));
        return ktest::run_program(argv).out;
    }
    // The token of the user_data line of a desktop-client login reply; "" when none.
    static std::string token_of(const std::string& reply) {
        std::smatch m;
        if (!std::regex_search(reply, m, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):"))) return "";
        return m[1];
    }
    static std::string cookie_line(const std::string& reply, const std::string& name) {
        std::smatch m;
        if (!std::regex_search(reply, m, std::regex("Set-Cookie: " + name + "=[^\\r\\n]*"))) return "";
        return m[0];
    }
    static std::string cookie_value(const std::string& reply, const std::string& name) {
        std::smatch m;
        if (!std::regex_search(reply, m, std::regex("Set-Cookie: " + name + "=([^;\\r\\n]*)"))) return "";
        return m[1];
    }
    std::string client_login(const std::string& user, const std::string& pass, const std::string& more = "") const {
        return post("v1=2.5a&r_login=1&user=" + user + "&pass=" + pass + more);
    }
    bool token_valid(const std::string& token) const {
        return has(post("v1=2.5a&tok=" + token + "&cmd=login_check"), "message YES");
    }
    // The integer field n of the user's line in users.dat (its newest line).
    int user_int(const std::string& name, int n) const {
        int v = -999;
        for (const std::string& line : servercli::lines_of(ktest::read_file(s.dir.file("users.dat")))) {
            if (!has(line, "|0:" + name + "|")) continue;
            std::smatch m;
            if (std::regex_search(line, m, std::regex("\\|" + std::to_string(n) + "=(-?\\d+)\\|"))) v = std::stoi(m[1]);
            else v = 0;
        }
        return v;
    }
};

TEST_F(Login, ClientLoginTokenSurvivesARestart) {
    start();
    std::string r = client_login("alice", "alicepw");
    EXPECT_TRUE(has(r, "result success\r\n")) << r;
    EXPECT_TRUE(has(r, "user_data 1:2:alice:")) << r;
    const std::string t = token_of(r);
    ASSERT_FALSE(t.empty()) << r;
    EXPECT_EQ(t.rfind("1_2_", 0), 0u) << t;
    EXPECT_TRUE(has(r, "my_uid 2\n")) << r;
    EXPECT_FALSE(has(r, "Set-Cookie: TOKEN")) << r; // the desktop client never gets the session cookies
    EXPECT_EQ(std::filesystem::file_size(s.dir.file("users/u0/2/u_login.dat")), 676u);
    restart();
    EXPECT_TRUE(token_valid(t));
    std::string other = t;
    other.back() = other.back() == '1' ? '2' : '1';
    EXPECT_FALSE(token_valid(other));
}

TEST_F(Login, WrongPasswordAndRefusedClients) {
    start("use_web_browser_interface false\n");
    std::string r = client_login("alice", "nope");
    EXPECT_TRUE(has(r, "result failure\nmessage Sorry - login failed - user or password incorrect\n")) << r;
    EXPECT_TRUE(token_of(r).empty());
    r = post("r_login=1&user=alice&pass=alicepw");
    EXPECT_TRUE(has(r, "Web browser login is not available on this server")) << r;
    EXPECT_FALSE(has(r, "Set-Cookie: TOKEN")) << r;
    restart("use_windows_client false\n");
    r = client_login("alice", "alicepw");
    EXPECT_TRUE(has(r, "result failure\nmessage Sorry - login failed - Windows client login is not available on this server"))
        << r;
}

TEST_F(Login, BrowserFailuresShowTheLoginPageOrTheBareReason) {
    start("local_users_from 10.1.1.1\n");
    // Not from local_users_from: the login page, and no login.
    std::string r = post("r_login=1&user=alice&pass=alicepw");
    EXPECT_TRUE(cookie_line(r, "TOKEN_2").empty()) << r;
    EXPECT_TRUE(has(r, "name=\"user\"")) << r;
    restart();
    struct {
        const char* form;
        const char* shows;
        bool login_page;
    } refused[] = {
        {"r_login=1&user=alice&pass=bad", "<p id=\"message\">Sorry - login failed - user or password incorrect</p>", true},
        {"r_login=1&user=alice&pass=alicepw&Login=NoJavaScript", "You need JavaScript enabled to login", true},
        {"r_login=1&user=alice&pass=bad&hide_menu_and_friends=1", "<p>user or password incorrect</p>", false},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.form);
        r = post(k.form);
        EXPECT_TRUE(cookie_line(r, "TOKEN_2").empty()) << r;
        EXPECT_TRUE(has(r, k.shows)) << r;
        EXPECT_EQ(has(r, "name=\"user\""), k.login_page) << r;
    }
}

TEST_F(Login, SecondLoginReplacesTheToken) {
    start();
    const std::string first = token_of(client_login("bob", "bobpw"));
    const std::string second = token_of(client_login("bob", "bobpw"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_FALSE(token_valid(first));
    EXPECT_TRUE(token_valid(second));
}

TEST_F(Login, BrowserSessionCookiesAreHttpOnly) {
    start("require_cookies true\n");
    std::string r = post("r_login=1&user=alice&pass=alicepw");
    const std::string tok = cookie_line(r, "TOKEN"), per_user = cookie_line(r, "TOKEN_2");
    ASSERT_FALSE(tok.empty()) << r;
    ASSERT_FALSE(per_user.empty()) << r;
    EXPECT_TRUE(has(tok, "; HttpOnly")) << tok;
    EXPECT_TRUE(has(per_user, "; HttpOnly")) << per_user;
    EXPECT_FALSE(has(tok, "Secure")) << tok; // not over SSL
    EXPECT_EQ(cookie_value(r, "TOKEN"), cookie_value(r, "TOKEN_2"));
    EXPECT_TRUE(cookie_line(r, "ks_user").empty()) << r; // no saved-login choice sent
    // Over SSL the login cookies are kept to SSL.
    std::smatch m;
    const std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
    ASSERT_TRUE(std::regex_search(ini, m, std::regex("ssl_port (\\d+)")));
    const std::string https = "https://127.0.0.1:" + std::string(m[1]) + "/kestrum";
    r = ktest::run_program({"/usr/bin/curl", "-s", "-k", "-m", "15", "-D", "-", "-d",
                            "r_login=1&user=alice&pass=alicepw&save_name=pass", https}).out;
    for (const char* name : {"TOKEN", "TOKEN_2", "ks_pass"})
        EXPECT_TRUE(has(cookie_line(r, name), "; HttpOnly; Secure")) << name << "\n" << r;
}

TEST_F(Login, SavedLoginUsesARememberMeToken) {
    start("log_debug on 1MB 2 flush\nlog_users on 1MB 2 flush\n");
    std::string r = post("r_login=1&user=alice&pass=alicepw&save_name=pass");
    EXPECT_EQ(cookie_value(r, "ks_user"), "alice") << r;
    const std::string token = cookie_value(r, "ks_pass");
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << r;
    EXPECT_TRUE(has(cookie_line(r, "ks_pass"), "HttpOnly"));
    const std::string kept = ktest::read_file(s.dir.file("users/u0/2/u_remember.dat"));
    EXPECT_FALSE(kept.empty());
    EXPECT_FALSE(has(kept, token)) << kept; // only its hash
    // A bare visit with the saved cookies logs in; a changed token or any form value does not.
    const std::string jar = "ks_user=alice; ks_pass=" + token;
    std::string again = get("/kestrum", {"-H", "Cookie: " + jar});
    EXPECT_FALSE(cookie_line(again, "TOKEN_2").empty()) << again;
    std::string bad = token;
    bad[0] = bad[0] == 'a' ? 'b' : 'a';
    EXPECT_TRUE(cookie_line(get("/kestrum", {"-H", "Cookie: ks_user=alice; ks_pass=" + bad}), "TOKEN_2").empty());
    EXPECT_TRUE(cookie_line(get("/kestrum", {"-H", "Cookie: ks_user=bob; ks_pass=" + token}), "TOKEN_3").empty());
    EXPECT_TRUE(cookie_line(get("/kestrum?cmd=ping", {"-H", "Cookie: " + jar}), "TOKEN_2").empty());
    // The saved name alone empties the token; no choice leaves the cookies alone.
    r = post("r_login=1&user=alice&pass=alicepw&save_name=name");
    EXPECT_EQ(cookie_value(r, "ks_user"), "alice") << r;
    EXPECT_FALSE(cookie_line(r, "ks_pass").empty()) << r;
    EXPECT_EQ(cookie_value(r, "ks_pass"), "") << r;
    r = post("r_login=1&user=alice&pass=alicepw&save_name=");
    EXPECT_TRUE(cookie_line(r, "ks_user").empty()) << r;
    EXPECT_TRUE(cookie_line(r, "ks_pass").empty()) << r;
    r = post("r_login=1&user=alice&pass=alicepw&save_name=forget");
    EXPECT_EQ(cookie_value(r, "ks_user"), "") << r;
    EXPECT_FALSE(cookie_line(r, "ks_user").empty()) << r;
    // No file of the data folder, the debug log included, holds the token or a cookie number.
    const std::string number = cookie_value(again, "TOKEN_2");
    ASSERT_FALSE(number.empty());
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.path()))
        if (e.is_regular_file()) {
            const std::string text = ktest::read_file(e.path().string());
            EXPECT_FALSE(has(text, token)) << e.path();
            EXPECT_FALSE(has(text, number)) << e.path();
            EXPECT_FALSE(has(text, "alicepw")) << e.path();
        }
}

TEST_F(Login, ClientClockDifferenceMovesOnlyBeyondFiveSeconds) {
    start();
    auto login_with_diff = [&](int diff) {
        time_t t = time(nullptr) + diff;
        tm lt{};
        localtime_r(&t, &lt);
        char more[200];
        snprintf(more, sizeof more, "&u_day=%d&u_hour=%d&u_min=%d&u_sec=%d", lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
        ASSERT_FALSE(token_of(client_login("alice", "alicepw", more)).empty());
    };
    // A slow login makes the measured difference smaller than sent: the steps
    // keep clear of the five-second edge by more than that.
    login_with_diff(30);
    const int first = user_int("alice", 13);
    EXPECT_NEAR(first, 30, 3);
    login_with_diff(33);
    EXPECT_EQ(user_int("alice", 13), first);
    login_with_diff(39);
    EXPECT_NEAR(user_int("alice", 13), 39, 3);
}

TEST_F(Login, UserDataLineFollowsTheClientVersion) {
    start();
    std::string old = post("v1=2.0a&r_login=1&user=alice&pass=alicepw");
    EXPECT_FALSE(has(old, "user_data ")) << old;
    EXPECT_TRUE(has(old, "my_uid 2\n")) << old;
    std::string now = post("v1=2.0g&r_login=1&user=alice&pass=alicepw");
    const size_t ok = now.find("result success\r\nuser_data 1:2:alice:Alice:");
    EXPECT_NE(ok, std::string::npos) << now;
    EXPECT_LT(ok, now.find("my_uid 2\n")) << now;
    // A client that listens still gets its login data first.
    std::string listens = post("v1=2.5a&halvex_listen=true&r_login=1&user=alice&pass=alicepw");
    EXPECT_TRUE(has(listens, "user_data 1:2:alice:")) << listens;
}

TEST_F(Login, GroupWindowsOpenedAtLogin) {
    start("client_open_group_window 5 1 0 *\nclient_open_group_window 6 0 0 10.9.9.9\n"
          "client_open_group_window 7 1 2 *\nclient_open_group_window 8 1 0\n"
          "win_client_web_page 300 1 5.5 0 * http://example.com/a b\n");
    std::string r = client_login("alice", "alicepw");
    EXPECT_TRUE(has(r, "open_group 5:1\r\n")) << r;
    EXPECT_FALSE(has(r, "open_group 6:")) << r; // another address
    EXPECT_FALSE(has(r, "open_group 7:")) << r; // user group 2 has no members yet
    EXPECT_FALSE(has(r, "open_group 8:")) << r; // a value missing
    EXPECT_TRUE(has(r, "web_page_info 300:1:5.5:http\\c//example.com/a b\r\n")) << r;
}

TEST_F(Login, LogoutShowsThePageChosenAtLogin) {
    start();
    // A browser login; its session token comes in the links of the main frame.
    auto browser_logout = [&](const std::string& more) {
        std::string r = post("r_login=1&user=alice&pass=alicepw" + more);
        std::smatch m;
        if (!std::regex_search(r, m, std::regex("tok=([0-9_]+)"))) return "no token in " + r;
        const std::string cookie = "TOKEN_2=" + cookie_value(r, "TOKEN_2");
        return post("tok=" + std::string(m[1]) + "&cmd=cmd_logout", {"-H", "Cookie: " + cookie});
    };
    std::string r = browser_logout("&after_logout_page=blank.htm");
    EXPECT_TRUE(has(r, "\r\n\r\n<html></html>\n")) << r;
    EXPECT_FALSE(std::filesystem::exists(s.dir.file("users/u0/2/u_login.dat")));
    r = browser_logout("");
    EXPECT_TRUE(has(r, "name=\"user\"")) << r; // the login page
    // The desktop client: the translated result, and the token ends.
    const std::string t = token_of(client_login("alice", "alicepw"));
    r = post("v1=2.5a&tok=" + t + "&cmd=cmd_logout");
    EXPECT_TRUE(has(r, "message You are logged out")) << r;
    EXPECT_FALSE(token_valid(t));
    // Logging out once more with the token that ended: reply lines the client reads, not a page.
    for (const char* form : {"&cmd=cmd_logout", "&cmd_logout=1"}) {
        r = post("v1=2.5a&tok=" + t + form);
        EXPECT_TRUE(has(r, "result success")) << form << "\n" << r;
        EXPECT_TRUE(has(r, "message You are logged out")) << form << "\n" << r;
        EXPECT_FALSE(has(r, "<html")) << form << "\n" << r;
    }
}

TEST_F(Login, RejectIfOnlineRefusesWhileOnlineOrJustGone) {
    start();
    // Only a login from another address than the last one is refused: alice's
    // own logins (and the requests of her session) come from a second loopback address.
    auto login_elsewhere = [&] {
        return token_of(post("v1=2.5a&r_login=1&user=alice&pass=alicepw", {"--interface", "127.0.0.2"}));
    };
    const std::string t = login_elsewhere();
    ASSERT_FALSE(t.empty());
    EXPECT_TRUE(has(client_login("alice", "alicepw", "&reject_if_online=-1"), "message reject_if_online"));
    EXPECT_FALSE(token_of(client_login("bob", "bobpw", "&reject_if_online=-1")).empty()); // offline
    post("v1=2.5a&tok=" + t + "&cmd=cmd_logout");
    EXPECT_FALSE(token_of(client_login("alice", "alicepw", "&reject_if_online=-1")).empty());
    const std::string again = login_elsewhere();
    post("v1=2.5a&tok=" + again + "&cmd=cmd_logout", {"--interface", "127.0.0.2"});
    EXPECT_TRUE(has(client_login("alice", "alicepw", "&reject_if_online=600"), "message reject_if_online"));
    EXPECT_FALSE(token_of(client_login("alice", "alicepw", "&reject_if_online=0")).empty());
}

TEST_F(Login, TenFailuresLockTheAddressOutForThatName) {
    start();
    for (int i = 0; i < 10; i++) EXPECT_TRUE(token_of(client_login("alice", "wrong")).empty());
    std::string r = client_login("alice", "alicepw");
    EXPECT_TRUE(has(r, "Too many recent failed logins. Try again in 10 minutes")) << r;
    EXPECT_TRUE(token_of(r).empty());
    r = post("v1=2.5a&r_login=1&user=alice&pass=alicepw", {"--interface", "127.0.0.2"});
    EXPECT_TRUE(has(r, "user_data 1:2:alice:")) << r;
}

// A user only in acctgate's passwd file: the login makes the account, which holds no password.
TEST_F(Login, AcctgateUserGetsAnAccountWithoutPassword) {
    ktest::TempDir gate;
    std::string command, why;
    if (!authtest::acctgate_setup(gate, &command, &why)) GTEST_SKIP() << why;
    start("authent_process " + command + "\nauthent_process_num 1\n", false);
    std::string r = client_login("alice", "nope");
    EXPECT_TRUE(has(r, "result failure")) << r;
    r = client_login("alice", "alicepw");
    ASSERT_TRUE(has(r, "user_data 1:")) << r;
    EXPECT_TRUE(token_valid(token_of(r)));
    std::string line;
    for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("users.dat"))))
        if (has(l, "|0:alice|")) line = l;
    ASSERT_FALSE(line.empty());
    EXPECT_FALSE(has(line, "$")) << line; // no hash
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.path()))
        if (e.is_regular_file()) {
            EXPECT_FALSE(has(ktest::read_file(e.path().string()), "alicepw")) << e.path();
        }
}

// While the only helper sits on a check, other requests are still answered.
TEST_F(Login, StalledHelperLeavesOtherRequestsAnswered) {
    ktest::TempDir d;
    const std::string helper = authtest::script(d, "stall.sh", "read line\nsleep 30\n");
    start("authent_process " + helper + "\nauthent_process_num 1\nauth_pop_timeout 3 seconds\n");
    ktest::Process waiting;
    const std::string answer = d.file("answer");
    ASSERT_TRUE(waiting.start({"/usr/bin/curl", "-s", "-m", "20", "-H", "Pragma: no-cache", "-o", answer, "-d",
                               "v1=2.5a&r_login=1&user=carol&pass=c1", s.url("/kestrum")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(has(post("v1=2.5a&cmd=ping"), "result success")) << "ping while the check waits";
    ASSERT_TRUE(waiting.wait(std::chrono::seconds(20)));
    EXPECT_TRUE(has(ktest::read_file(answer), "No reply from the authenticating process")) << ktest::read_file(answer);
}

TEST_F(Login, PopServerChecksPasswords) {
    authtest::Dovecot dovecot;
    const std::string why = dovecot.start();
    if (!why.empty()) GTEST_SKIP() << why;
    start("auth_pop_host 127.0.0.1:" + std::to_string(dovecot.port) + "\nauth_pop_timeout 3 seconds\n", false);
    std::string r = client_login("mbox", "mboxpw");
    EXPECT_TRUE(has(r, "user_data 1:")) << r;
    r = client_login("mbox", "wrong");
    EXPECT_TRUE(has(r, "authentication server said\\c")) << r;
    dovecot.stop_all(SIGSTOP);
    r = client_login("mbox", "wrong2");
    dovecot.stop_all(SIGCONT);
    EXPECT_TRUE(has(r, "No reply from the authenticating POP server")) << r;
}

// The cached POP3 password is checked by the hashing threads: a match logs in
// with the POP3 server away; a miss asks the POP3 server, and the password it
// accepts is cached for the next login.
TEST_F(Login, CachedPopPasswordIsCheckedBesideTheLoop) {
    authtest::Dovecot dovecot;
    const std::string why = dovecot.start();
    if (!why.empty()) GTEST_SKIP() << why;
    start("auth_pop_host 127.0.0.1:" + std::to_string(dovecot.port) + "\nauth_pop_timeout 2 seconds\nhash_threads 2\n",
          false);
    std::string r = client_login("mbox", "mboxpw");
    ASSERT_TRUE(has(r, "user_data 1:")) << r;
    // A stale cache: the POP3 server decides, and its yes replaces the cache.
    auto set = kestrum(s, {"-set_user", "mbox", "stalepw"});
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    r = client_login("mbox", "mboxpw");
    EXPECT_TRUE(has(r, "user_data 1:")) << r;
    dovecot.stop_all(SIGSTOP);
    r = client_login("mbox", "mboxpw");
    const std::string wrong = client_login("mbox", "stalepw");
    dovecot.stop_all(SIGCONT);
    EXPECT_TRUE(has(r, "user_data 1:")) << r;
    EXPECT_TRUE(has(wrong, "No reply from the authenticating POP server")) << wrong;
    const std::string info = ktest::read_file(s.dir.file("log/info.log"));
    EXPECT_TRUE(has(info, "Using cached pop password"));
    EXPECT_TRUE(has(info, "Password hashes are checked by 2 threads"));
}

} // namespace
