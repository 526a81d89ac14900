// The user page, user references and the user search through a real
// kestrumsvr: one user shown to another in a browser and in the desktop
// client, pages that cannot be shown, result pages with paging, hidden
// details and names that carry markup; in process, the references and the
// answer to another server's question.
#include "cgilib.h"
#include "cmd.h"
#include "cmd_user.h"
#include "cmd_user_details.h"
#include "cmd_user_page.h"
#include "cmd_user_ref.h"
#include "decode.h"
#include "lib.h"
#include "pair.h"
#include "timer.h"
#include "server_store.h"
#include "user_fields.h"
#include "user_fixture.h"
#include "user_list.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// admin (1), alice (2, with carol as her friend), bob (3, a display name with
// markup) and carol (4, who shows her details to nobody).
class UserPages : public ::testing::Test {
protected:
    ktest::ServerRun s;

    void start(const std::string& settings = "") {
        ASSERT_TRUE(s.start("search_page_size 2\n" + settings)) << s.proc.out();
        auto made = servercli::kestrum(s, {"-set_user", "admin", "adminpw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(ktest::write_file(s.dir.file("more.txt"),
                                      "alice pass=alicepw\n"
                                      "bob pass=bobpw display=<b>Bob</b> city=Oslo email=bob@example.com\n"
                                      "carol pass=carolpw city=Rome name=Carolina details_visible=4\n"));
        made = servercli::kestrum(s, {"-addusers", s.dir.file("more.txt")});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(ktest::write_file(s.dir.file("friends.txt"), "alice friends=carol\n"));
        made = servercli::kestrum(s, {"-setusers", s.dir.file("friends.txt")});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    // The details text of a client answer with the line's own escapes undone:
    // items key:label:value| whose values keep theirs.
    static std::string details(const std::string& reply, const std::string& field = "details ") {
        const size_t at = reply.find("\n" + field);
        if (at == std::string::npos) return "";
        std::string line = reply.substr(at + 1 + field.size());
        line = line.substr(0, line.find('\n'));
        lib_line_decode(line.data(), static_cast<int>(line.size()));
        return line.c_str();
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // A request of alice from a browser, or from the desktop client.
    std::string alice(const std::string& form, bool client = false) {
        return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   (client ? "v1=2.5a&" : "") + std::string("auth_user=alice&auth_pass=alicepw&") +
                                       form,
                                   s.url("/kestrum")})
            .out;
    }
    // The user names of a result page, in order.
    static std::string names(const std::string& page) {
        std::string out;
        std::regex row("class=\"result\"><td>(\\d+)<input[^\\n]*\\n<td><a href=\"[^\"]*\">([^<]*)</a>");
        for (std::sregex_iterator i(page.begin(), page.end(), row), e; i != e; ++i)
            out += (out.empty() ? "" : " ") + (*i)[1].str() + ":" + (*i)[2].str();
        return out;
    }
};

TEST_F(UserPages, BobForAliceInABrowserAndInTheClient) {
    start();
    std::string p = alice("cmd=user_list&hid=1&uid=3&display=Bob");
    EXPECT_TRUE(has(p, "id=\"r_display\">&lt;b&gt;Bob&lt;/b&gt;<")) << p;
    EXPECT_FALSE(has(p, "<b>Bob")) << p;
    for (const char* part : {"User-ID</th><td>1:3<", "Global User Name</th><td>bob-localhost<", "Oslo",
                             "id=\"add_ref\"", "id=\"talk_ref\"", "cmd=u_friends_add", "hid=1&amp;uid=3"})
        EXPECT_TRUE(has(p, part)) << part << "\n" << p;
    // The address is a link to write to it, encoded.
    EXPECT_TRUE(has(p, "id=\"email\"><a target=\"mivra\" href=\"") && has(p, "uid=-3&amp;")) << p;
    EXPECT_TRUE(has(p, "display=bob%40example%2Ecom\">bob@example.com</a>")) << p;
    for (const char* part : {"id=\"remove_ref\"", "id=\"isyou\"", "id=\"modify_ref\""})
        EXPECT_FALSE(has(p, part)) << part << "\n" << p;
    // Carol is alice's friend: remove, not add.
    p = alice("cmd=user_list&hid=1&uid=4&display=carol");
    EXPECT_TRUE(has(p, "id=\"remove_ref\"") && !has(p, "id=\"add_ref\"")) << p;
    EXPECT_FALSE(has(p, "Rome")) << "hidden details\n" << p;
    // Herself: no ignoring, her own account to modify when allowed.
    p = alice("cmd=user_list&hid=1&uid=2&display=alice");
    EXPECT_TRUE(has(p, "id=\"isyou\"") && !has(p, "id=\"ignore_ref\"")) << p;

    std::string r = alice("cmd=user_list&hid=1&uid=3&display=Bob", true);
    EXPECT_TRUE(has(r, "result success\n")) << r;
    EXPECT_TRUE(has(r, "display <b>Bob</b>\n")) << r;
    const std::string d = details(r);
    EXPECT_EQ(d.rfind("display:Display name:<b>Bob</b>|user:User name:bob|status:Status:Offline", 0), 0u) << d;
    EXPECT_TRUE(has(d, "|user_id:User-ID:1\\c3|global_user_name:Global User Name:bob-localhost|")) << d;
    EXPECT_TRUE(has(d, "|city:City:Oslo|")) << d;
    // The seconds since last online, by the name the client reads; bob keeps
    // his to-do list to himself, and lives on this server.
    EXPECT_TRUE(std::regex_search(r, std::regex("\nonline_ago_int [0-9]+\n"))) << r;
    EXPECT_FALSE(has(r, "is_todo")) << r;
    EXPECT_FALSE(has(r, "host_data")) << r;
    r = alice("cmd=user_list&hid=1&uid=2&display=alice", true);
    EXPECT_TRUE(has(r, "\nis_todo true\n")) << "her own list\n" << r;
}

TEST_F(UserPages, PagesThatCannotBeShown) {
    start();
    struct {
        const char* form;
        const char* shown;
    } cases[] = {
        {"hid=1&uid=0", "Could not get user details - no such user (1:0)"},
        {"hid=1&uid=99", "Could not get user details - no such user (1:99)"},
        {"hid=7&uid=3", "server (7) no longer exists (user = 3)"},
    };
    for (const auto& k : cases) {
        std::string p = alice(std::string("cmd=user_list&") + k.form);
        EXPECT_TRUE(has(p, k.shown)) << k.form << "\n" << p;
    }
    // Without a login nobody is shown.
    std::string p = ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-d",
                                        "cmd=user_list&hid=1&uid=3", s.url("/kestrum")})
                        .out;
    EXPECT_FALSE(has(p, "r_display")) << p;
    // The friends page of a login lists carol.
    std::string login = alice("r_login=1&user=alice&pass=alicepw", true);
    std::smatch tm;
    ASSERT_TRUE(std::regex_search(login, tm, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):")))
        << login;
    std::string r = serverstore::post(s, "v1=2.5a&cmd=cmd_search_friends&tok=" + tm[1].str());
    EXPECT_TRUE(has(r, "result success\n") && has(r, "\nfriend 1:4:")) << r;
    p = alice("cmd=cmd_search_friends");
    EXPECT_TRUE(has(p, "cmd=user_list&amp;hid=1&amp;uid=4") && has(p, ">Carol</a>")) << p;
    EXPECT_FALSE(has(p, "id=\"no_friends\"")) << p;
}

TEST_F(UserPages, SearchPagesGoUpAndDown) {
    start();
    const std::string search = "search_for=a&second_search=true&islocal=on&age_to=999";
    std::string p = alice("cmd=r_search_user&" + search);
    EXPECT_EQ(names(p), "1:Admin 2:Alice") << p;
    EXPECT_TRUE(has(p, "There are 3 matching users (results 1 to 2)")) << p;
    EXPECT_TRUE(has(p, "value=\"page_down\"") && !has(p, "value=\"page_up\"")) << p;
    struct {
        const char* form;
        const char* names;
    } steps[] = {
        {"cmd=r_search_user_down&from=0&", "3:Carol"},
        {"cmd=r_search_user&r_search_user=page_down&from=0&", "3:Carol"},
        {"cmd=r_search_user_up&from=2&", "1:Admin 2:Alice"},
        {"cmd=r_search_user&r_search_user=page_up&from=2&", "1:Admin 2:Alice"},
        {"cmd=r_search_user_up&from=0&", "1:Admin 2:Alice"},  // up from the first page stays there
        {"cmd=r_search_user&from=2&", "1:Admin 2:Alice"},     // a browser's new search starts at 0
    };
    for (const auto& st : steps) {
        p = alice(st.form + search);
        EXPECT_EQ(names(p), st.names) << st.form << "\n" << p;
    }
    // The desktop client keeps its from on a new search.
    std::string r = alice("cmd=r_search_user&from=2&" + search, true);
    EXPECT_TRUE(has(r, "from 2\n") && has(r, "\nuser_details ")) << r;
    EXPECT_TRUE(has(details(r, "user_details "), "|user_id:User-ID:1\\c4|")) << "the third user, carol\n" << r;
}

// The desktop client's lines: a capped total keeps its plus sign, a further
// page is announced, and a search that finds nobody says why.
TEST_F(UserPages, ClientSearchLinesCountAndAnnounceMore) {
    start("max_search_size 3\n");
    const std::string all = "cmd=r_search_user&r_search_user=Submit&search_for=&second_search=true&islocal=ON"
                            "&age_from=0&age_to=999&gender=0&ismatchall=ON&sort_by=0&from=0";
    std::string r = alice(all, true);
    EXPECT_TRUE(has(r, "\ntot_results 3+\n")) << r;
    EXPECT_TRUE(has(r, "\nismore true")) << r;
    size_t rows = 0;
    for (size_t at = r.find("\nuser_details "); at != std::string::npos; at = r.find("\nuser_details ", at + 1)) rows++;
    EXPECT_EQ(rows, 2u) << r;
    EXPECT_FALSE(has(r, "\nuser ") || has(r, "\nmore true")) << "the lines the client does not read are gone\n" << r;
    // The last page: no more.
    r = alice("cmd=r_search_user&search_for=carol&second_search=true&islocal=ON&age_to=999&from=0", true);
    EXPECT_FALSE(has(r, "ismore")) << r;
    EXPECT_TRUE(has(r, "\ntot_results 1")) << r;
}

TEST_F(UserPages, SearchRowsHideDetailsAndEncodeNames) {
    start();
    std::string p = alice("cmd=r_search_user&search_for=carol&second_search=true&islocal=on&age_to=999");
    EXPECT_EQ(names(p), "1:Carol") << p;
    EXPECT_TRUE(has(p, "There is 1 user matching your search")) << p;
    EXPECT_FALSE(has(p, "Rome") || has(p, "Carolina")) << p;
    p = alice("cmd=r_search_user&search_for=bob&second_search=true&islocal=on&age_to=999");
    EXPECT_TRUE(has(p, ">&lt;b&gt;Bob&lt;/b&gt;</a>") && !has(p, "<b>Bob")) << p;
    EXPECT_TRUE(has(p, "Oslo")) << p;
    // The client's details of carol hold no hidden field.
    std::string r = alice("cmd=r_search_user&search_for=carol&second_search=true&islocal=on&age_to=999", true);
    const std::string d = details(r, "user_details ");
    EXPECT_TRUE(has(d, "|user_id:User-ID:1\\c4|")) << d;
    EXPECT_FALSE(has(d, "Rome") || has(d, "Carolina") || has(d, "localtime")) << d;
}

TEST_F(UserPages, ASlaveWithoutItsMasterSaysSo) {
    start("master 127.0.0.1\n");
    std::string p = alice("cmd=r_search_user&search_for=bob&second_search=true&age_to=999");
    EXPECT_TRUE(has(p, "id=\"error\">Could not perform a global search - ")) << p;
    EXPECT_TRUE(has(p, "(try again later)") && names(p).empty()) << p;
    const std::string r = alice("cmd=r_search_user&search_for=bob&second_search=true&age_to=999", true);
    EXPECT_TRUE(has(r, "\nerror Could not perform a global search - ")) << r;
    // A user of an unknown server: his server, then the master, are asked.
    p = alice("cmd=user_list&hid=7&uid=3");
    EXPECT_TRUE(has(p, "Could not get user details - ")) << p;
    EXPECT_FALSE(has(p, "no longer exists")) << p;
    // A local search still answers at once.
    p = alice("cmd=r_search_user&search_for=bob&second_search=true&islocal=on&age_to=999");
    EXPECT_TRUE(has(p, "There is 1 user matching your search")) << p;
}

// The references other pages embed, and the answer to another server.
class UserRefs : public UserDataTest {
protected:
    void TearDown() override {
        reset_request();
        UserDataTest::TearDown();
    }
};

TEST_F(UserRefs, ReferencesOfEveryForm) {
    is_halvex_client = 1;
    EXPECT_STREQ(cmd_user_ref(5, 12, "Anna"), "5:12:Anna");
    is_halvex_client = 0;
    EXPECT_STREQ(cmd_user_ref(5, 0, "Anna"), "");
    const std::string link = cmd_user_ref(1, 12, "A B");
    EXPECT_TRUE(has(link, "?cmd=user_list&hid=1&uid=12&tok=") && has(link, "&display=A+B")) << link;
    const std::string html = cmd_user_html_ref(1, 12, "<b>A</b>");
    EXPECT_TRUE(has(html, ">&lt;b&gt;A&lt;/b&gt;</a>") && has(html, "uid=12&amp;tok=")) << html;
    char bf[5000];
    char display[] = "An \"x\" na", address[] = "an@example.com";
    user_list e{};
    e.hid = 1;
    e.id = USER_LIST_ADDRESS_ID;
    e.display = display;
    e.address = address;
    EXPECT_STREQ(cmd_friend_display(&e, bf), "\"An x na\" <an@example.com>");
    e.id = 7;
    EXPECT_STREQ(cmd_friend_display(&e, bf), "An \"x\" na");
}

TEST_F(UserRefs, AnotherServerAsksForAUser) {
    save_test_user(3, "bob", "Bob");
    ASSERT_EQ(uinfo_hash_load(), 1);
    struct {
        const char* uid;
        const char* starts;
    } cases[] = {{"3", "1 1 "}, {"9", "0 No such user (1:9)\r\n"}};
    for (const auto& k : cases) {
        reset_request();
        form_add("uid", k.uid);
        form_add("host_id", "5");
        form_add("ask_uid", "2");
        cmd_remote_host_user_list();
        const std::string out = cmd_get_hbuf();
        EXPECT_EQ(out.rfind(k.starts, 0), 0u) << out;
        EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << out;
    }
}

// The details list: fields that never show, custom fields only of local
// users, the certificate mark, and the state text of a user never online.
TEST_F(UserRefs, DetailsListLeavesOutWhatIsNeverShown) {
    ini_set_by_name("encryption_default", "1");
    uinfo_field* custom0 = user_field_row(0, 17);
    ASSERT_NE(custom0, nullptr);
    const uinfo_field kept = *custom0;
    custom0->usage = 1;
    custom0->change = 0;
    custom0->is_public = 0;
    user_init();
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = 3;
    u->state = 1;
    uinfo_sets(u, field_user, "bob");
    uinfo_set_password(u, "secret");
    uinfo_sets(u, field_status_message, "busy");
    uinfo_sets(u, field_certificate, "CERT");
    uinfo_sets(u, 17, "c0val");
    uinfo_setf2(u, f_is_never_logged_in, 1);
    auto keys = [&] {
        std::string out;
        pair* list = cmd_uinfo_to_pair(u, 1);
        for (const pair* p = list; p; p = p->next) out += std::string(p->extra ? p->extra : "-") + "=" + p->value + ";";
        pair_free(list);
        return out;
    };
    std::string k = keys();
    EXPECT_TRUE(has(k, "custom0=c0val;")) << k;
    EXPECT_TRUE(has(k, "-=Yes;")) << k;
    for (const char* never : {"pass=", "status_message=", "certificate=", "CERT", "secret"})
        EXPECT_FALSE(has(k, never)) << never << " " << k;
    EXPECT_TRUE(has(k, "status=Offline (busy) (never been online);")) << k;
    u->hid = 5;
    k = keys();
    EXPECT_FALSE(has(k, "custom0")) << "another server's custom fields\n" << k;
    u->hid = 1;
    is_halvex_client = 1;
    cmd_tpl_set_user_details3("d", u, lib_version_to_int("2.5a"), 1);
    EXPECT_TRUE(has(tpl_get("d"), "<NULL>:Encryption Certificate Available:Yes|")) << tpl_get("d");
    uinfo_free(u);
    *custom0 = kept;
    user_init();
}

TEST_F(UserRefs, OnlineAgo) {
    EXPECT_EQ(cmd_online_ago(nullptr), -1);
    uinfo* u = uinfo_new();
    EXPECT_EQ(cmd_online_ago(u), 0) << "never online";
    uinfo_seti(u, field_last_online, static_cast<int>(time_now() + 100));
    EXPECT_EQ(cmd_online_ago(u), 1) << "now or later counts as one second";
    uinfo_seti(u, field_last_online, static_cast<int>(time_now() - 50));
    EXPECT_GE(cmd_online_ago(u), 50);
    uinfo_free(u);
}

} // namespace
