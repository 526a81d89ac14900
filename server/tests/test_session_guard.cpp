// Changes of a logged-in browser session on a real server, by curl: a link
// (GET) with the token changes nothing and answers with a page that sends the
// request again by POST; a POST from a foreign page is refused; the same POST
// from the server's own page acts. The desktop client keeps its GETs. Every
// page forbids framing by others and keeps its links out of other sites'
// Referer.
#include "client_post.h"
#include "host_fixture.h"
#include "listen_peer.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using clientpost::has;
using clientpost::post_form;

namespace {

constexpr const char* curl_bin = "/usr/bin/curl";

class SessionGuard : public testing::Test {
protected:
    ktest::ServerRun s;
    std::string jar;
    std::string tok;
    const std::string add_bob = "cmd=u_friends_add&hid=1&uid=3&display=Bob";

    void SetUp() override {
        ASSERT_TRUE(ktest::file_exists(curl_bin)) << "curl is not installed (scripts/setup installs curl)";
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}));
        jar = s.dir.file("cookies.txt");
        // A browser's login: the session cookie goes into the jar, the token is in the page's links.
        const std::string page = curl({"-d", "r_login=1&user=alice&pass=alice"}, "/kestrum");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(page, m, std::regex("tok=([0-9]+_[0-9]+_[0-9]+)"))) << page;
        tok = m[1];
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // Head and body of one request with the session cookies.
    std::string curl(std::vector<std::string> args, const std::string& path) {
        std::vector<std::string> argv = {curl_bin, "-s", "-m", "15", "-D", "-", "-b", jar, "-c", jar};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(s.url(path));
        return ktest::run_program(argv).out;
    }
    std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(s.port); }
    // Whether Bob is in alice's friends, as Bob's page shows it.
    bool bob_is_friend() {
        const std::string page = curl({}, "/kestrum?tok=" + tok + "&cmd=user_list&hid=1&uid=3&display=Bob");
        EXPECT_TRUE(has(page, "id=\"add_ref\"") || has(page, "id=\"remove_ref\"")) << page;
        return has(page, "id=\"remove_ref\"");
    }
};

TEST_F(SessionGuard, ALinkOrAForeignPageChangesNothingWhileTheOwnPageDoes) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* answer;
    } refused[] = {
        {"link without a page", {}, "id=\"confirm\""},
        {"link from our page", {"-H", "Referer: " + own_origin() + "/kestrum?cmd=user_list"}, "id=\"confirm\""},
        {"link from a foreign page", {"-e", "http://evil.example/page.htm"}, "Changes are made with a form"},
        {"foreign Origin", {"-d", "x=1", "-H", "Origin: http://evil.example"}, "Changes are made with a form"},
        {"foreign Referer", {"-d", "x=1", "-e", "https://evil.example/x"}, "Changes are made with a form"},
        {"sandboxed page", {"-d", "x=1", "-H", "Origin: null"}, "Changes are made with a form"},
        {"our host on another port", {"-d", "x=1", "-H", "Origin: http://127.0.0.1:1"}, "Changes are made with a form"},
        {"a name of ours as a sub-domain", {"-d", "x=1", "-H", "Origin: http://127.0.0.1.evil.example:" +
                                                                   std::to_string(s.port)},
         "Changes are made with a form"},
    };
    for (const auto& c : refused) {
        const std::string out = curl(c.args, "/kestrum?tok=" + tok + "&" + add_bob);
        EXPECT_TRUE(has(out, c.answer)) << c.what << "\n" << out;
        EXPECT_FALSE(bob_is_friend()) << c.what;
    }
    // The page that asks again carries the request as hidden fields and sends it by POST.
    const std::string again = curl({}, "/kestrum?tok=" + tok + "&" + add_bob);
    EXPECT_TRUE(has(again, "<form method=\"post\" action=\"/kestrum\">")) << again;
    EXPECT_TRUE(has(again, "name=\"cmd\" value=\"u_friends_add\"")) << again;
    EXPECT_TRUE(has(again, "name=\"tok\" value=\"" + tok + "\"")) << again;

    const std::string out = curl({"-H", "Origin: " + own_origin(), "-d", "tok=" + tok + "&" + add_bob}, "/kestrum");
    EXPECT_TRUE(has(out, "</a> has been added to your list of friends")) << out;
    EXPECT_TRUE(bob_is_friend());
}

// A button of a form names the command; the change is caught by it as by cmd.
TEST_F(SessionGuard, AButtonOfAChangeIsAChange) {
    const std::string out =
        curl({}, "/kestrum?tok=" + tok + "&cmd=cmd_friends&u_friends_add=1&hid=1&uid=3&display=Bob");
    EXPECT_TRUE(has(out, "id=\"confirm\"")) << out;
    EXPECT_FALSE(bob_is_friend());
}

// The user search is a page, its buttons that add the ticked users are changes.
TEST_F(SessionGuard, AddingFromASearchPageIsAChange) {
    const std::string search = "cmd=r_search_user&search_for=bob";
    EXPECT_FALSE(has(curl({}, "/kestrum?tok=" + tok + "&" + search), "id=\"confirm\""));
    const std::string add = search + "&r_search_user=add_friends&c_i_1=on&c_hid_1=1&c_uid_1=3&c_display_1=Bob";
    EXPECT_TRUE(has(curl({}, "/kestrum?tok=" + tok + "&" + add), "id=\"confirm\""));
    EXPECT_FALSE(bob_is_friend());
    const std::string out = curl({"-d", "tok=" + tok + "&" + add}, "/kestrum");
    EXPECT_TRUE(has(out, "Added 1 new friend to friends list")) << out;
    EXPECT_TRUE(bob_is_friend());
}

TEST_F(SessionGuard, APostWithoutOriginOrRefererActs) {
    const std::string out = curl({"-d", "tok=" + tok + "&" + add_bob}, "/kestrum");
    EXPECT_TRUE(has(out, "</a> has been added to your list of friends")) << out;
}

TEST_F(SessionGuard, PagesOnlyShowingSomethingStayLinks) {
    for (const char* form : {"cmd=user_list&hid=1&uid=3&display=Bob", "cmd=cmd_friends", "cmd=cmd_prefs",
                             "cmd=cmd_list_groups"}) {
        const std::string out = curl({"-e", "http://evil.example/"}, "/kestrum?tok=" + tok + "&" + form);
        EXPECT_FALSE(has(out, "id=\"confirm\"")) << form << "\n" << out;
        EXPECT_FALSE(has(out, "Changes are made with a form")) << form << "\n" << out;
    }
}

// The desktop client names no page and changes by GET; a foreign page cannot pose as it.
TEST_F(SessionGuard, TheDesktopClientKeepsItsGets) {
    const std::string login = post_form(s, "v1=2.5a&r_login=1&user=alice&pass=alice");
    const std::string ctok = session_token(login);
    ASSERT_FALSE(ctok.empty()) << login;
    // Pragma: no-cache asks for a full HTTP head, which curl reads.
    std::string out = ktest::run_program({curl_bin, "-s", "-m", "15", "-H", "Pragma: no-cache",
                                          s.url("/kestrum?v1=2.5a&tok=" + ctok + "&" + add_bob)})
                          .out;
    EXPECT_TRUE(has(out, "result success")) << out;
    out = ktest::run_program({curl_bin, "-s", "-m", "15", "-H", "Pragma: no-cache", "-H", "Origin: http://evil.example",
                              s.url("/kestrum?v1=2.5a&tok=" + ctok + "&cmd=u_ignore_add&hid=1&uid=3&display=Bob")})
              .out;
    EXPECT_TRUE(has(out, "result failure")) << out;
    EXPECT_TRUE(has(out, "Changes are made with a form")) << out;
}

// The client's version added to a leaked link of a browser's login, typed
// into the address bar: still no change. Also once the login has been
// brought back from its file.
TEST_F(SessionGuard, ABrowserLoginsLinkNamingTheDesktopClientChangesNothing) {
    for (const char* v : {"v1=2.5a", "halvex_client_version=2.5a"}) {
        // Pragma: no-cache asks for a full HTTP head, which curl reads.
        const std::string out =
            curl({"-H", "Pragma: no-cache"}, "/kestrum?" + std::string(v) + "&tok=" + tok + "&" + add_bob);
        EXPECT_TRUE(has(out, "Changes are made with a form")) << v << "\n" << out;
        EXPECT_FALSE(bob_is_friend()) << v;
    }
    // The same login from its file after a restart.
    s.stop();
    ASSERT_TRUE(s.start());
    const std::string out = curl({"-H", "Pragma: no-cache"}, "/kestrum?v1=2.5a&tok=" + tok + "&" + add_bob);
    EXPECT_TRUE(has(out, "Changes are made with a form")) << out;
    EXPECT_FALSE(bob_is_friend());
    // By POST from our own page it acts.
    const std::string posted =
        curl({"-H", "Pragma: no-cache", "-H", "Origin: " + own_origin(), "-d", "v1=2.5a&tok=" + tok + "&" + add_bob},
             "/kestrum");
    EXPECT_TRUE(has(posted, "result success")) << posted;
    EXPECT_TRUE(bob_is_friend());
}

TEST_F(SessionGuard, PagesForbidFramingAndForeignReferers) {
    for (const std::string& path :
         {std::string("/"), "/kestrum?tok=" + tok + "&cmd=cmd_main_frame", "/kestrum?tok=" + tok + "&" + add_bob,
          std::string("/kestrum?cmd=cmd_newuser")}) {
        const std::string out = curl({}, path);
        const std::string head = out.substr(0, out.find("\r\n\r\n") + 2);
        EXPECT_TRUE(has(head, "\r\nX-Frame-Options: SAMEORIGIN\r\n")) << path << "\n" << head;
        EXPECT_TRUE(has(head, "\r\nContent-Security-Policy: frame-ancestors 'self'\r\n")) << path << "\n" << head;
        EXPECT_TRUE(has(head, "\r\nReferrer-Policy: same-origin\r\n")) << path << "\n" << head;
    }
}

// A user of another server is asked the same: carol of host 2 on host 1.
class RemoteSessionGuard : public hosttest::ServerPair {
protected:
    std::string tok;
    void SetUp() override {
        ASSERT_TRUE(ktest::file_exists(curl_bin)) << "curl is not installed (scripts/setup installs curl)";
        b.domain = "peer";
        start_pair();
        const std::string jar = b.dir.file("cookies.txt");
        const std::string page =
            ktest::run_program({curl_bin, "-s", "-m", "15", "-c", jar, "-d", "r_login=1&user=carol&pass=carol",
                                b.url("/kestrum")})
                .out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(page, m, std::regex("tok=(2_[0-9]+_[0-9]+)"))) << page;
        tok = m[1];
    }
    std::string on_a(std::vector<std::string> args, const std::string& path) {
        std::vector<std::string> argv = {curl_bin, "-s", "-m", "25"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(a.url(path));
        return ktest::run_program(argv).out;
    }
};

TEST_F(RemoteSessionGuard, ALinkOrAForeignPageChangesNothing) {
    // The first request waits for carol's home server; the next one finds her known.
    for (const char* pass : {"first", "known"}) {
        const std::string out = on_a({}, "/kestrum?tok=" + tok + "&cmd=r_friends_add");
        EXPECT_TRUE(has(out, "id=\"confirm\"")) << pass << "\n" << out;
    }
    std::string out = on_a({"-H", "Origin: http://evil.example", "-d", "tok=" + tok + "&cmd=r_friends_add"}, "/kestrum");
    EXPECT_TRUE(has(out, "Changes are made with a form of this server's pages")) << out;
    out = on_a({}, "/kestrum?tok=" + tok + "&cmd=group_list");
    EXPECT_FALSE(has(out, "id=\"confirm\"")) << out;
    EXPECT_FALSE(has(out, "Changes are made with a form")) << out;
}

} // namespace
