// The browser pages a user and an administrator reach, from one server run
// with the shipped templates: each is well-formed for tidy (no errors), has a
// title and a heading, and shows no unread template, no raw value and no
// refused request. The files the pages point at answer with their types.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

constexpr const char* tidy_bin = "/usr/bin/tidy";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PagesTidy : public testing::Test {
protected:
    ktest::ServerRun s;

    ktest::RunResult curl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv);
    }
    ktest::TempDir jars;
    // A browser's request, with the cookies of the user's jar (none for a visitor).
    std::string post(const std::string& body, const std::string& user = "") const {
        if (user.empty()) return curl({"-d", body, s.url("/kestrum")}).out;
        const std::string jar = jars.file(user + ".jar");
        return curl({"-b", jar, "-c", jar, "-d", body, s.url("/kestrum")}).out;
    }
    // The session token of a browser login: the main window's frames carry it.
    std::string login(const std::string& user) const {
        std::smatch m;
        const std::string r = post("r_login=1&user=" + user + "&pass=" + user + "pw", user);
        if (!std::regex_search(r, m, std::regex("tok=([0-9A-Za-z_]+)"))) return "";
        return m[1];
    }
    // tidy's error lines for a page (warnings are left to taste).
    std::string tidy_errors(const std::string& page) const {
        ktest::TempDir t;
        ktest::write_file(t.file("page.htm"), page);
        ktest::RunResult r = ktest::run_program({tidy_bin, "-q", "-e", t.file("page.htm")});
        std::string errors;
        for (const std::string& line : servercli::lines_of(r.err))
            if (has(line, "Error:")) errors += line + "\n";
        return errors;
    }
    void check(const std::string& what, const std::string& page) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(tidy_errors(page), "") << page;
        for (const char* bad : {"Unable to read", "Invalid Request", "||", "$$"})
            EXPECT_FALSE(has(page, bad)) << bad << "\n" << page;
        EXPECT_TRUE(std::regex_search(page, std::regex("<title>[^<\\s][^<]*</title>"))) << page;
        EXPECT_TRUE(std::regex_search(page, std::regex("<h1[ >]"))) << page;
        EXPECT_TRUE(has(page, "href=\"/css/kestrum.css\"")) << page;
    }
};

TEST_F(PagesTidy, EveryPageAUserReachesIsCleanAndTitled) {
    if (const std::string missing = ktest::missing_tools({tidy_bin}); !missing.empty()) GTEST_FAIL() << missing;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", "user_accounts true\n"));

    check("login page", curl({s.url("/")}).out);
    check("new account", post("cmd=cmd_newuser"));
    const std::string tok = login("alice");
    ASSERT_FALSE(tok.empty());
    const std::string admin = login("admin");
    ASSERT_FALSE(admin.empty());

    struct {
        const char* user;
        const char* request;
    } pages[] = {
        {"alice", "cmd=cmd_main_frame"},
        {"alice", "cmd=cmd_main2"},
        {"alice", "cmd=quick_menu"},
        {"alice", "cmd=read_old_messages&try_others=true"},
        {"alice", "cmd=send_message_to"},
        {"alice", "cmd=send_message_to&display=bob"},
        {"alice", "cmd=cmd_friends"},
        {"alice", "cmd=r_search_user&default_sort_by=6"},
        {"alice", "cmd=cmd_ugroup_list"},
        {"alice", "cmd=cmd_new_ugroup"},
        {"alice", "cmd=cmd_ugroup_search"},
        {"alice", "cmd=cmd_list_groups"},
        {"alice", "cmd=ft_search"},
        {"alice", "cmd=cmd_prefs"},
        {"alice", "cmd=cmd_setup"},
        {"alice", "cmd=todo"},
        {"alice", "cmd=cmd_set_state&cmd_set_state=idle"},
        {"admin", "cmd=quick_menu"},
        {"admin", "cmd=cmd_newgroup"},
        {"admin", "cmd=cmd_newchat"},
        {"admin", "cmd=cmd_newuser_admin"},
        {"admin", "cmd=cmd_admin_ugroups"},
        {"admin", "cmd=cmd_list_broadcasts"},
    };
    for (const auto& p : pages)
        check(p.request, post("tok=" + (p.user == std::string("admin") ? admin : tok) + "&" + p.request, p.user));

    // The menus lead to every user page, and administrators to theirs.
    const std::string menu = post("tok=" + admin + "&cmd=quick_menu", "admin");
    for (const char* cmd : {"read_old_messages", "send_message_to", "cmd_friends", "r_search_user", "cmd_ugroup_list",
                            "cmd_list_groups", "ft_search", "cmd_prefs", "cmd_setup", "cmd=todo", "cmd_logout",
                            "cmd_admin_ugroups", "cmd_list_broadcasts", "name=\"cmd_set_state\""})
        EXPECT_TRUE(has(menu, cmd)) << cmd << "\n" << menu;
    EXPECT_FALSE(has(post("tok=" + tok + "&cmd=cmd_main2", "alice"), "cmd_admin_ugroups"));

    // Compose pages: titled, with sending later, and no friends list for a user group.
    const std::string compose = post("tok=" + tok + "&cmd=send_message_to", "alice");
    EXPECT_TRUE(has(compose, "<title>Send message</title>")) << compose;
    EXPECT_TRUE(has(compose, "name=\"reminder_type\"")) << compose;
    EXPECT_TRUE(has(compose, "name=\"repeat_in\"")) << compose;

    // Account forms label their fields and offer the languages.
    const std::string setup = post("tok=" + tok + "&cmd=cmd_setup", "alice");
    for (const char* raw : {"custom9", "display *"}) EXPECT_FALSE(has(setup, raw)) << raw << "\n" << setup;
    EXPECT_TRUE(has(setup, "Display name")) << setup;

    // Images, the icon and the stylesheet are files, not command pages.
    struct {
        const char* path;
        const char* type;
    } files[] = {
        {"/favicon.ico", "image/"},       {"/img/halvex.gif", "image/gif"}, {"/img/rating_none.gif", "image/gif"},
        {"/img/rating2b.gif", "image/gif"}, {"/css/kestrum.css", "text/css"},
    };
    for (const auto& f : files) {
        ktest::RunResult r = curl({"-o", "/dev/null", "-w", "%{http_code} %{content_type}", s.url(f.path)});
        std::string got = r.out;
        for (char& ch : got) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(has(got, std::string("200 ") + f.type)) << f.path << ": " << r.out;
    }
}

} // namespace
