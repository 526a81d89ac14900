// Hand-off logins: the scrambler of hand-off files, one-time hand-off
// tokens, the sweep of old files and the auto_login entries in process;
// handing a user over, redeeming hand-off files and cookie logins through a
// scripted authentication process against a real kestrumsvr.
#include <filesystem>
#include <map>
#include <pwd.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

#include "auth_fixture.h"
#include "cmd_auto_login.h"
#include "ini.h"
#include "server_cli.h"
#include "testsupport.h"
#include "timer.h"
#include "user_fixture.h"
#include "user_remember.h"
#include "xlate.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sets the modification time of path to age seconds ago.
void age_file(const std::string& path, int age) {
    const time_t t = time(nullptr) - age;
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

std::string scrambled(const std::string& text, const std::string& key) {
    std::string s = text;
    encrypt_pass(s.data(), key.c_str());
    return s;
}

TEST(HandoffScrambler, ReversibleOneLineAndKeyed) {
    const char* texts[] = {"alicepw", "a b\"c<d>&'%", "\xc3\xa9t\xc3\xa9 pass", "0123456789abcdef0123456789abcdef", "x"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        std::string s = t;
        ASSERT_EQ(encrypt_pass(s.data(), "alice"), 1);
        EXPECT_EQ(s.size(), strlen(t));
        EXPECT_EQ(s.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
        if (strlen(t) > 3) {
            EXPECT_NE(s, t);
        }
        EXPECT_NE(s, scrambled(t, "bob"));
        ASSERT_EQ(decrypt_pass(s.data(), "alice"), 1);
        EXPECT_EQ(s, t);
    }
    // Every printable byte stays printable: the scrambled text is one line of a file.
    std::string all;
    for (int ch = 32; ch < 127; ch++) all += static_cast<char>(ch);
    const std::string s = scrambled(all, "k");
    for (unsigned char ch : s) EXPECT_TRUE(ch >= 32 && ch < 127) << int(ch);
    char text[] = "abc";
    EXPECT_EQ(encrypt_pass(nullptr, "k"), 0);
    EXPECT_EQ(encrypt_pass(text, ""), 0);
    EXPECT_EQ(decrypt_pass(text, nullptr), 0);
    EXPECT_STREQ(text, "abc");
}

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

TEST(HandoffToken, TakenOnceByItsUserWithinItsLife) {
    fake_now = 1800000000;
    time_set_system_clock_hook(fake_clock);
    char a[64], b[64], c[64];
    ASSERT_EQ(user_handoff_make(2, a, sizeof a), 1);
    ASSERT_EQ(user_handoff_make(2, b, sizeof b), 1);
    ASSERT_EQ(user_handoff_make(3, c, sizeof c), 1);
    EXPECT_EQ(strlen(a), 32u);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(user_handoff_take(3, a), 0); // another user's
    EXPECT_EQ(user_handoff_take(2, "alicepw"), 0);
    fake_now += HANDOFF_LIFETIME - 1;
    EXPECT_EQ(user_handoff_take(2, a), 1);
    EXPECT_EQ(user_handoff_take(2, a), 0); // once only
    fake_now += 2;
    EXPECT_EQ(user_handoff_take(2, b), 0); // expired
    EXPECT_EQ(user_handoff_take(3, c), 0);
    user_handoff_free();
    time_set_system_clock_hook(nullptr);
}

class AutoLoginFiles : public UserDataTest {};

TEST_F(AutoLoginFiles, SweepRemovesOnlyOldPfAndPFiles) {
    struct {
        const char* name;
        int age;
        bool stays;
    } files[] = {
        {"pf_old.tmp", 901, false}, {"pf_young.tmp", 100, true}, {"p_old.tmp", 5000, false},
        {"sv_old.tmp", 5000, true}, {"pf_old.txt", 5000, true},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(ktest::write_file(dir.file(std::string("work/") + f.name), "x\n"));
        age_file(dir.file(std::string("work/") + f.name), f.age);
    }
    cmd_del_old_auto_logins();
    for (const auto& f : files)
        EXPECT_EQ(std::filesystem::exists(dir.file(std::string("work/") + f.name)), f.stays) << f.name;
}

TEST_F(AutoLoginFiles, EntriesByIdWithOptionalExtraText) {
    ini_clear_multi(INI_auto_login);
    ini_add_multi(INI_auto_login, "1 http://a/x $(workarea)");
    ini_add_multi(INI_auto_login, "2\thttp://b/y\n/srv/y\tshow=passwd.tpl");
    ini_add_multi(INI_auto_login, "3 http://c/z");
    ini_add_multi(INI_auto_login, "2 http://second/ /never");
    struct {
        int id;
        int found;
        const char *ref, *folder, *extra;
    } cases[] = {
        {1, 1, "http://a/x", "$(workarea)", ""},
        {2, 1, "http://b/y", "/srv/y", "show=passwd.tpl"}, // the first entry of an id wins
        {3, 0, "", "", ""},                               // no work folder
        {4, 0, "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        char ref[5000] = "", folder[5000] = "", extra[5000] = "";
        ASSERT_EQ(cmd_find_auto_login(k.id, ref, folder, extra), k.found);
        if (!k.found) continue;
        EXPECT_STREQ(ref, k.ref);
        EXPECT_STREQ(folder, k.folder);
        EXPECT_STREQ(extra, k.extra);
    }
    ini_clear_multi(INI_auto_login);
}

class AutoLogin : public testing::Test {
protected:
    ktest::ServerRun s;

    void start(const std::string& extra = "") {
        ASSERT_TRUE(s.start(extra)) << s.proc.out();
        ASSERT_TRUE(make_users(s, {"admin", "alice"}, "pw"));
    }
    std::string post(const std::string& body, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-D", "-", "-H", "Pragma: no-cache"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"-d", body, s.url("/kestrum")});
        return ktest::run_program(argv).out;
    }
    std::string work(const std::string& ref) const { return s.dir.file("work/" + ref + ".tmp"); }
    // A private hand-off file holding text as it stands.
    void put_raw(const std::string& ref, const std::string& text, int age = 0) const {
        ASSERT_TRUE(ktest::write_file(work(ref), text));
        ASSERT_EQ(chmod(work(ref).c_str(), 0600), 0);
        if (age) age_file(work(ref), age);
    }
    // A pass file of alice: her scrambled password.
    void put(const std::string& ref, const std::string& line, int age = 0, const std::string& end = "\n") const {
        put_raw(ref, scrambled(line, "alice") + end, age);
    }
    // A cookie login request whose hand-off file holds the cookie value.
    std::string cookie_login(const std::string& value) const {
        static int n = 0;
        const std::string ref = "pf_cookie" + std::to_string(++n);
        put_raw(ref, value + "\n");
        return post("cmd=cmd_cookie_login&cookie_file=" + ref);
    }
    static bool logged_in(const std::string& reply) { return has(reply, "Set-Cookie: TOKEN_2="); }
    // A browser session of alice: the token of its links and its cookie.
    std::vector<std::string> alice_session(std::string* tok) const {
        std::string r = post("r_login=1&user=alice&pass=alicepw");
        std::smatch m;
        std::regex_search(r, m, std::regex("Set-Cookie: TOKEN_2=([0-9]+)"));
        const std::string cookie = m[1];
        std::regex_search(r, m, std::regex("tok=([0-9_]+)"));
        *tok = m[1];
        return {"-H", "Cookie: TOKEN_2=" + cookie};
    }
};

TEST_F(AutoLogin, HandOffCarriesAOneTimeTokenInAPrivateFile) {
    // Handed to itself with the default auto_login_user: the file stays this
    // server's own, which its reader takes.
    start("auto_login 1 http://127.0.0.1:9/x $(workarea)\nauto_login 5 http://127.0.0.1:9/y /nonexistent/folder\n");
    std::string tok;
    auto cookie = alice_session(&tok);
    ASSERT_FALSE(tok.empty());
    // The session's links alone are no login: its cookie was bound at login.
    std::string r = post("tok=" + tok + "&cmd=send_auto_login&n=1");
    EXPECT_FALSE(has(r, "\r\nLocation:")) << r;
    r = post("tok=" + tok + "&cmd=send_auto_login&n=1&extra=a%3Db", cookie);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r, m, std::regex("\r\nLocation: http://127\\.0\\.0\\.1:9/x\\?cmd=auto_login&user=alice&pass_file=(pf_[0-9a-f]{32})&a=b\r\n")))
        << r;
    EXPECT_TRUE(has(r, "Redirecting you to <a href=\"http://127.0.0.1:9/x?cmd=auto_login&amp;user=alice")) << r;
    const std::string ref = m[1];
    struct stat sb {};
    ASSERT_EQ(lstat(work(ref).c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    EXPECT_EQ(sb.st_uid, geteuid());
    const std::string content = ktest::read_file(work(ref));
    EXPECT_EQ(content.size(), 33u);
    EXPECT_FALSE(has(content, "alicepw"));
    EXPECT_FALSE(has(content, scrambled("alicepw", "alice")));

    r = post("cmd=auto_login&user=alice&pass_file=" + ref);
    EXPECT_TRUE(logged_in(r)) << r;
    EXPECT_FALSE(std::filesystem::exists(work(ref)));
    r = post("cmd=auto_login&user=alice&pass_file=" + ref);
    EXPECT_FALSE(logged_in(r)) << r;
    EXPECT_TRUE(has(r, "Can't find pass-file (" + ref + ")")) << r;

    // A file holding the token a second time is not a second login. (The
    // hand-off login took the place of the session.)
    cookie = alice_session(&tok);
    r = post("tok=" + tok + "&cmd=send_auto_login&n=1", cookie);
    ASSERT_TRUE(std::regex_search(r, m, std::regex("pass_file=(pf_[0-9a-f]{32})\r\n"))) << r;
    const std::string again = m[1];
    const std::string copy = ktest::read_file(work(again));
    EXPECT_TRUE(logged_in(post("cmd=auto_login&user=alice&pass_file=" + again)));
    put_raw(again, copy);
    r = post("cmd=auto_login&user=alice&pass_file=" + again);
    EXPECT_FALSE(logged_in(r)) << r;
    EXPECT_TRUE(has(r, "user or password incorrect")) << r;

    cookie = alice_session(&tok);
    struct {
        const char* form;
        const char* says;
    } refused[] = {
        {"&n=1&extra=x%0D%0ASet-Cookie:y=1", "The extra link text may not contain control characters"},
        {"&n=1&extra=x%250d%250aSet-Cookie:y=1", "The extra link text may not contain control characters"}, // decoded once more by the hand-off
        {"&n=1&extra=x%2500y", "The extra link text may not contain control characters"},
        {"&n=7", "Invalid auto-login reference(7)"},
        {"&n=5", "Transfer failed. Program is probably not installed on this system"},
    };
    // A refused hand-off leaves no pass file (the server's own work files come and go meanwhile).
    const auto pass_files = [&] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(s.dir.file("work")))
            if (e.path().filename().string().rfind("pf_", 0) == 0) n++;
        return n;
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.form);
        const size_t files = pass_files();
        r = post("tok=" + tok + "&cmd=send_auto_login" + k.form, cookie);
        EXPECT_FALSE(has(r, "Set-Cookie: y")) << r;
        EXPECT_FALSE(has(r, "\r\nLocation:")) << r;
        EXPECT_TRUE(has(r, k.says)) << r;
        EXPECT_EQ(pass_files(), files);
    }
}

TEST_F(AutoLogin, RedeemingFilesOfTheCgiProgram) {
    start();
    struct {
        const char* ref; // the file pf_ok.tmp etc. holds alicepw unless noted
        int age;
        const char* end;
        bool login;
        const char* says;
    } cases[] = {
        {"PF_caps", 0, "\n", true, ""},
        {"sv1", 0, "\n", true, ""},
        {"p_crlf", 0, "\r\n", true, ""},
        {"pf_age899", 899, "\n", true, ""},
        {"pf_age901", 901, "\n", false, "Password file too old"},
        {"pf", 0, "\n", false, "Invalid pass-file name (pf)"},
        {"xx_other", 0, "\n", false, "Invalid pass-file name (xx_other)"},
        {"pf_..", 0, "\n", false, "Invalid pass-file name (pf_..)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ref);
        put(k.ref, "alicepw", k.age, k.end);
        std::string r = post(std::string("cmd=auto_login&user=alice&pass_file=") + k.ref);
        EXPECT_EQ(logged_in(r), k.login) << r;
        if (*k.says) {
            EXPECT_TRUE(has(r, k.says)) << r;
        }
        const bool taken = k.login || k.age > 900;
        EXPECT_EQ(std::filesystem::exists(work(k.ref)), !taken);
    }
    // A link in place of the file is not followed, and a file others may
    // read is no proof: both are refused and removed (the link, not its target).
    put("pf_target", "alicepw");
    std::filesystem::create_symlink(work("pf_target"), work("pf_link"));
    put("pf_open", "alicepw");
    ASSERT_EQ(chmod(work("pf_open").c_str(), 0644), 0);
    std::string r;
    for (const char* ref : {"pf_link", "pf_open"}) {
        r = post(std::string("cmd=auto_login&user=alice&pass_file=") + ref);
        EXPECT_FALSE(logged_in(r)) << r;
        EXPECT_TRUE(has(r, std::string("Can't find pass-file (") + ref + ")")) << r;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work(ref)))) << ref;
    }
    EXPECT_TRUE(std::filesystem::exists(work("pf_target")));

    // The pass file wins over a user file given beside it.
    put("pf_pass", "alicepw");
    put_raw("pf_user", "alice\n");
    r = post("cmd=auto_login&user=alice&pass_file=pf_pass&user_file=pf_user");
    EXPECT_TRUE(logged_in(r)) << r;
    EXPECT_FALSE(std::filesystem::exists(work("pf_pass")));
    EXPECT_TRUE(std::filesystem::exists(work("pf_user")));
    // A user file vouches for its own user only.
    EXPECT_TRUE(logged_in(post("cmd=auto_login&user=alice&user_file=pf_user")));
    put_raw("pf_other", "bob\n");
    r = post("cmd=auto_login&user=alice&user_file=pf_other");
    EXPECT_TRUE(has(r, "Wrong user in user-file")) << r;
    EXPECT_FALSE(std::filesystem::exists(work("pf_other")));
    // Without an outside authority nobody new is made from a user file.
    put_raw("pf_carol", "carol\n");
    r = post("cmd=auto_login&user=carol&user_file=pf_carol");
    EXPECT_TRUE(has(r, "Can't automatically create new account - no password available")) << r;
    put("pf_empty", "", 0, "\n");
    EXPECT_TRUE(has(post("cmd=auto_login&user=alice&pass_file=pf_empty"), "No password in pass-file"));
    EXPECT_TRUE(has(post("cmd=auto_login&pass_file=pf_x"), "No user name specified"));
    put("pf_wrong", "nope");
    r = post("cmd=auto_login&user=alice&pass_file=pf_wrong");
    EXPECT_FALSE(logged_in(r)) << r;
    EXPECT_TRUE(has(r, "user or password incorrect")) << r;
}

TEST_F(AutoLogin, CookieLoginAsksTheAuthenticationProcess) {
    ASSERT_TRUE(s.start()) << s.proc.out();
    std::string r = cookie_login("c0ffee");
    EXPECT_TRUE(has(r, "Must have external authenticaion process enabled for cookie login")) << r;
    EXPECT_FALSE(std::filesystem::exists(work("pf_cookie1")));
    s.stop();
    std::filesystem::remove(s.dir.file("work/kestrum.pid"));
    const std::string process = authtest::script(
        s.dir, "cookie.sh",
        "while read -r w a b c; do\n"
        "  case \"$w $b\" in\n"
        "    'cookie_check c0ffee') echo \"+OK $a config alice mail=\\\"a@x.org\\\"\" ;;\n"
        "    'cookie_check short') echo \"+OK $a config a mail=\\\"a@x.org\\\"\" ;;\n"
        "    cookie_check*) echo '-ERR bad cookie' ;;\n"
        "    *) echo \"+OK $a config 1\" ;;\n"
        "  esac\n"
        "done\n");
    ASSERT_TRUE(s.start("authent_process " + process + "\nauthent_process_num 1\n")) << s.proc.out();
    r = cookie_login("c0ffee");
    EXPECT_TRUE(has(r, "Set-Cookie: TOKEN=")) << r;
    struct {
        const char* cookie;
        const char* says;
    } refused[] = {
        {"stale", "Cookie login failed (-ERR bad cookie)"},
        {"short", "Cookie login failed (a mail="},
        {"a b", "Cookie login failed (Too many pending authentications)"},
        {"", "Cookie login failed (No password in pass-file)"},
    };
    for (const auto& k : refused) {
        SCOPED_TRACE(k.cookie);
        r = cookie_login(k.cookie);
        EXPECT_FALSE(has(r, "Set-Cookie: TOKEN=")) << r;
        EXPECT_TRUE(has(r, k.says)) << r;
    }
    // The form value cmd_cookie_login carries the cookie itself.
    r = post("cmd_cookie_login=c0ffee");
    EXPECT_TRUE(has(r, "Set-Cookie: TOKEN=")) << r;
    struct {
        const char* form;
        const char* says;
    } by_value[] = {
        {"cmd=cmd_cookie_login&cmd_cookie_login=stale", "Cookie login failed (-ERR bad cookie)"},
        {"cmd_cookie_login=short", "Cookie login failed (a mail="},
        {"cmd=cmd_cookie_login&cookie_file=pf_none", "Cookie login failed (Can't find pass-file (pf_none))"},
    };
    for (const auto& k : by_value) {
        SCOPED_TRACE(k.form);
        r = post(k.form);
        EXPECT_FALSE(has(r, "Set-Cookie: TOKEN=")) << r;
        EXPECT_TRUE(has(r, k.says)) << r;
    }
}

// kestrum.cgi run as a web server runs it, with the server's settings file
// under KESTRUM_ROOT; the Location it prints.
std::string cgi_location(const ktest::ServerRun& s, const std::string& root, const std::map<std::string, std::string>& env) {
    ktest::RunOptions opt;
    opt.cwd = root;
    opt.env = env;
    opt.env["GATEWAY_INTERFACE"] = "CGI/1.1";
    opt.env["KESTRUM_ROOT"] = root;
    const ktest::RunResult r = ktest::run_program({ktest::bin_path("kestrum.cgi")}, opt);
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex("Location: http://[^?\n]*[?]([^\n]*)\n"))) return "no location: " + r.out;
    (void)s;
    return m[1];
}

TEST_F(AutoLogin, SignOnsWithTheCgiLeaveNoTokenInTheLogs) {
    const std::string process = authtest::script(
        s.dir, "cookie.sh",
        "while read -r w a b c; do\n"
        "  case \"$w $b\" in\n"
        "    'cookie_check c0ffee') echo \"+OK $a config alice mail=\\\"a@x.org\\\"\" ;;\n"
        "    cookie_check*) echo '-ERR bad cookie' ;;\n"
        "    *) echo \"+OK $a config 1\" ;;\n"
        "  esac\n"
        "done\n");
    start("authent_process " + process + "\nauthent_process_num 1\nauto_login 1 http://127.0.0.1:9/x $(workarea)\n"
          "log_tcp_data on\nlog_debug on\n");
    const std::string root = s.dir.file("cgiroot");
    std::filesystem::create_directories(root + "/etc");
    ASSERT_TRUE(ktest::write_file(root + "/etc/kestrumsvr.ini", "path " + s.dir.path() + "\ndomain localhost\nport " +
                                                                  std::to_string(s.port) + "\n"));
    // A desktop login: its answer names the session.
    std::string r = post("v1=2.5a&r_login=1&user=alice&pass=alicepw");
    ASSERT_TRUE(has(r, "user_data 1:2:alice:")) << r;
    // A hand-off to a product and its redemption.
    std::string tok;
    auto cookie = alice_session(&tok);
    r = post("tok=" + tok + "&cmd=send_auto_login&n=1", cookie);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, std::regex("pass_file=(pf_[0-9a-f]{32})\r\n"))) << r;
    EXPECT_TRUE(logged_in(post("cmd=auto_login&user=alice&pass_file=" + m[1].str())));
    // The CGI program's user file, then its cookie file.
    std::string query = cgi_location(s, root, {{"REMOTE_USER", "alice"}});
    ASSERT_TRUE(std::regex_search(query, std::regex("^cmd=auto_login&user=alice&user_file=pf_[0-9a-f]{32}$"))) << query;
    EXPECT_TRUE(logged_in(post(query)));
    r = post(query);
    EXPECT_TRUE(has(r, "Can't find pass-file (pf_")) << r;
    ASSERT_TRUE(ktest::write_file(root + "/etc/kestrumsvr.ini", ktest::read_file(root + "/etc/kestrumsvr.ini") +
                                                                  "auth_check_cookie SSO\n"));
    query = cgi_location(s, root, {{"HTTP_COOKIE", "a=1; SSO=c0ffee"}});
    ASSERT_TRUE(std::regex_search(query, std::regex("^cmd=cmd_cookie_login&cookie_file=pf_[0-9a-f]{32}$"))) << query;
    EXPECT_TRUE(has(post(query), "Set-Cookie: TOKEN=")) << query;
    EXPECT_TRUE(has(post("cmd_cookie_login=c0ffee"), "Set-Cookie: TOKEN="));
    // A file of the account the CGI program runs as (auto_login_user) is
    // taken; one of any other account is not.
    if (geteuid() == 0) {
        struct {
            const char* ref;
            const char* owner;
            bool login;
        } owners[] = {{"pf_bynobody", "nobody", true}, {"pf_bydaemon", "daemon", false}};
        for (const auto& k : owners) {
            SCOPED_TRACE(k.owner);
            put_raw(k.ref, "alice\n");
            const struct passwd* pw = getpwnam(k.owner);
            ASSERT_NE(pw, nullptr);
            ASSERT_EQ(chown(work(k.ref).c_str(), pw->pw_uid, static_cast<gid_t>(-1)), 0);
            EXPECT_EQ(logged_in(post(std::string("cmd=auto_login&user=alice&user_file=") + k.ref)), k.login);
        }
    }
    s.stop();
    const std::string tcp = ktest::read_file(s.dir.file("log/tcp_data.log"));
    EXPECT_TRUE(has(tcp, "user_data 1:2:alice:")) << tcp.substr(0, 2000);
    const std::regex secret("1_[0-9]+_[0-9]{6,}|pf_[0-9a-f]{8}");
    for (const auto& f : std::filesystem::recursive_directory_iterator(s.dir.file("log"))) {
        if (!f.is_regular_file()) continue;
        const std::string text = ktest::read_file(f.path());
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, secret)) << f.path() << ": " << found.str();
    }
}

} // namespace
