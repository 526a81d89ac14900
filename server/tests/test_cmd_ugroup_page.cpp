// The user-group edit page: the rows and rights a member, a member
// administrator and an administrator get, the desktop client's member lines
// and template rows, the page of a new group, the refusal to view, the user
// references, and the page from a real kestrumsvr.
#include "bare_chan.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_ugroup.h"
#include "cmd_ugroup_list.h"
#include "cmd_user_ref.h"
#include "dfile.h"
#include "lib.h"
#include "mivra.h"
#include "server_cli.h"
#include "tcplib.h"
#include "testsupport.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_make.h"
#include "user_rights.h"
#include "vars.h"

#include "page_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ugtest;
using pagetest::contains;

constexpr int VIEW = 1 << UMEMBER_CAN_VIEW_MEMBERS;
constexpr int OWN_RECEIVE = 1 << UMEMBER_CAN_CHANGE_RECEIVE;
constexpr int LEAVE = 1 << UMEMBER_CAN_REMOVE_SELF;
constexpr int MANAGE = 1 << UMEMBER_CAN_CHANGE_UGROUP;

std::vector<std::string> lines_starting(const std::string& text, const std::string& head) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind(head, 0) == 0) out.push_back(l.substr(head.size()));
    }
    return out;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// admin (1), alice (2), bob (3), carol (4) of host 1 with the shipped
// template sets; each request runs as one of them.
class UgroupPage : public UgroupUsersTest {
protected:
    bare_chan c = make_bare_chan();
    std::string display;

    void SetUp() override {
        UgroupUsersTest::SetUp();
        ini_set_by_name("domain", "localhost");
        ini_apply();
        // Users may make groups, find and see others' groups, but not find every group.
        for (int uid : {2, 3, 4})
            for (int f : {f_create_ugroups, f_ugroups_others_find, f_ugroups_others_see})
                uinfo_setf(uinfo_find(1, uid, 0), f, 1);
        pagetest::copy_template_sets(dir);
        c->socket = CHAN_NO_SOCKET;
        c->head = chan_head_space(c.get());
        cur_chan = c.get();
    }
    void TearDown() override {
        reset_request(); // an administrator's request must not carry over to the next test's either
        UgroupUsersTest::TearDown();
    }
    // A new request of local user uid; version: the desktop client's ("" a browser).
    void as(int uid, const char* version = "", bool root = false) {
        reset_request();
        cur_hid = 1;
        cur_uid = uid;
        cur_local = 1;
        cur_inf = uinfo_find(1, uid, 0);
        display = uinfo_display(cur_inf);
        cur_display = display.c_str();
        isroot = isroot2 = root;
        ncpy(cur_token, "1_x_tok", 100);
        if (*version) {
            is_halvex_client = 1;
            halvex_client_version = lib_version_to_int(version);
            file_set_halvex_client(1);
        }
    }
    static std::string page() { return cmd_get_hbuf(); }
    // The page of stored group ugid as cmd_ugroup shows it.
    static std::string show(int ugid, int after_save = 0, int admin = 0) {
        ugroup g;
        EXPECT_NE(ugroup_get(ugid, &g), nullptr);
        umember* list = ugroup_members_get(ugid);
        cmd_ugroup(&g, list, after_save, admin);
        umember_list_free(list);
        return page();
    }
};

const member deflt{1, 0, RECEIVE, "New Members"};

// A member without bit 8 sees only his own row; he may switch his
// receiving only with bit 5, and never another's rights.
TEST_F(UgroupPage, AMemberWithoutManagingRightsSeesOnlyHisRow) {
    const int owner = ugroup_set_creator_flags(RECEIVE);
    const struct {
        const char* name;
        int bob_flags;
        const char* options; // bob's 13 numbers
    } cases[] = {
        {"with bit 5", RECEIVE | SEE | OWN_RECEIVE, "0:1:0:1:0:0:1:0:0:1:0:1:0"},
        {"without bit 5", RECEIVE | SEE, "0:1:0:1:0:0:0:0:0:0:0:1:0"},
        {"leaving allowed", SEE | LEAVE, "1:0:0:1:0:0:0:1:0:0:0:1:0"},
    };
    for (const auto& k : cases) {
        ugroup_free();
        std::filesystem::remove_all(dir.file("ugroups"));
        std::filesystem::remove(dir.file("ugroups.dat"));
        ugroup_init();
        ASSERT_TRUE(make_group(1, "team", PUBLIC, 2,
                               {deflt, {1, 2, owner, "Alice"}, {1, 3, k.bob_flags, "Bob"}, {1, 4, SEE, "Carol"}}));
        as(3, "2.4h");
        std::string out = show(1);
        EXPECT_EQ(lines_starting(out, "member "), (std::vector<std::string>{"1:3:Bob:bob-localhost"}))
            << k.name << "\n" << out;
        EXPECT_EQ(lines_starting(out, "member_options "), (std::vector<std::string>{k.options})) << k.name;
        EXPECT_EQ(lines_starting(out, "show_members "), (std::vector<std::string>{""})) << k.name;
        EXPECT_EQ(lines_starting(out, "can_change "), (std::vector<std::string>{""})) << k.name;

        as(3);
        out = show(1);
        EXPECT_EQ(count_of(out, "name=\"c_i_"), 1) << k.name;
        EXPECT_TRUE(contains(out, "name=\"c_display_0\" value=\"Bob\"")) << k.name;
        EXPECT_FALSE(contains(out, "Carol")) << k.name;
        const bool own = k.bob_flags & OWN_RECEIVE;
        EXPECT_EQ(contains(out, "id=\"c_receive_0\" value=\"1\" checked disabled>"), !own && (k.bob_flags & RECEIVE))
            << k.name << "\n" << out;
        EXPECT_EQ(contains(out, "id=\"save\""), own || (k.bob_flags & LEAVE)) << k.name;
    }
}

// The creator's row: a member administrator may not change its find or
// administrator rights nor remove it; the creator may remove himself only
// with bit 6; an administrator may do all of it.
TEST_F(UgroupPage, TheCreatorsRowForAMemberAdministratorAndAnAdministrator) {
    const int owner = ugroup_set_creator_flags(RECEIVE);
    ASSERT_TRUE(make_group(1, "team", 0, 2,
                           {deflt, {1, 2, owner, "Alice"}, {1, 3, SEE | VIEW | MANAGE, "Bob"}, {1, 4, SEE, "Carol"}}));
    ASSERT_TRUE(make_group(2, "leavers", 0, 2, {deflt, {1, 2, owner | LEAVE, "Alice"}}));
    const struct {
        const char* name;
        int ugid, uid;
        bool root;
        const char* alice; // the creator's 13 numbers
    } cases[] = {
        {"member administrator", 1, 3, false, "0:1:1:1:1:1:1:0:1:1:0:1:0"},
        {"the creator without bit 6", 1, 2, false, "0:1:1:1:1:1:1:0:1:1:0:1:0"},
        {"the creator with bit 6", 2, 2, false, "1:1:1:1:1:1:1:1:1:1:0:1:0"},
        {"administrator", 1, 1, true, "1:1:1:1:1:1:1:0:1:1:1:1:1"},
    };
    for (const auto& k : cases) {
        as(k.uid, "2.4h", k.root);
        const std::string out = show(k.ugid);
        const auto members = lines_starting(out, "member ");
        const auto options = lines_starting(out, "member_options ");
        ASSERT_EQ(members.size(), options.size()) << k.name;
        std::string alice;
        for (size_t i = 0; i < members.size(); i++)
            if (members[i].rfind("1:2:", 0) == 0) alice = options[i];
        EXPECT_EQ(alice, k.alice) << k.name << "\n" << out;
        EXPECT_EQ(lines_starting(out, "can_change "), (std::vector<std::string>{"true"})) << k.name;
    }
    // The member administrator may change everything of a plain member's row.
    as(3, "2.4h");
    const std::string out = show(1);
    const auto members = lines_starting(out, "member ");
    ASSERT_EQ(members.size(), 4U) << out; // the default entry only with advanced options or a client
    EXPECT_EQ(members[0], "1:0:New Members:0-localhost");
    EXPECT_EQ(lines_starting(out, "member_options ")[3], "1:0:0:1:0:0:0:0:0:1:1:1:1");
    // The owner as a user reference and the advanced options by the names the client reads.
    EXPECT_EQ(lines_starting(out, "creator "), (std::vector<std::string>{"1\\c2\\cAlice"})) << out;
    EXPECT_EQ(lines_starting(out, "advanced "), (std::vector<std::string>{""})) << out;
    as(3, "2.4h");
    form_add("advanced_options", "yes");
    EXPECT_EQ(lines_starting(show(1), "advanced "), (std::vector<std::string>{"true"}));
    for (const char* old : {"creator_ref ", "can_change_ugroup ", "advanced_options "})
        EXPECT_TRUE(lines_starting(out, old).empty()) << old;
}

// From 2.4h the members follow the page as lines; 2.4g gets the rows of the
// template in the same form.
TEST_F(UgroupPage, ClientVersionsGetMemberLinesOrTemplateRows) {
    const int owner = ugroup_set_creator_flags(RECEIVE);
    ASSERT_TRUE(make_group(1, "a:team", PUBLIC, 2,
                           {deflt, {1, 2, owner, "Alice"}, {1, 3, SEE | VIEW | OWN_RECEIVE, "Bob|B"}}));
    as(3, "2.4h");
    const std::string newer = show(1);
    as(3, "2.4g");
    const std::string older = show(1);
    EXPECT_EQ(newer.rfind("result success\r\n", 0), 0U) << newer;
    EXPECT_EQ(older.rfind("result success\r\n", 0), 0U) << older;
    EXPECT_TRUE(contains(newer, "ugroup_name a\\cteam\r\n")) << newer;
    EXPECT_EQ(lines_starting(newer, "member "),
              (std::vector<std::string>{"1:2:Alice:alice-localhost", "1:3:Bob\\bB:bob-localhost"}));
    EXPECT_EQ(lines_starting(older, "member "), (std::vector<std::string>{"1:2:Alice", "1:3:Bob\\bB"}));
    EXPECT_EQ(lines_starting(newer, "member_options ").size(), 2U);
    EXPECT_EQ(lines_starting(older, "member_options "), lines_starting(newer, "member_options "));
    for (const std::string& o : lines_starting(newer, "member_options ")) EXPECT_EQ(count_of(o, ":"), 12) << o;
    // The member lines come after the page's values.
    EXPECT_LT(newer.find("show_footer "), newer.find("member "));
}

// A new group: the default entry and the creator on the page, nothing stored.
TEST_F(UgroupPage, ANewGroupsPageStoresNothing) {
    const int before = vars[VAR_LAST_UGROUP_ID];
    as(2);
    form_add("advanced_options", "yes"); // the default entry shows with advanced options
    cmd_new_ugroup(0);
    std::string out = page();
    EXPECT_TRUE(contains(out, "<h1>New User Group</h1>")) << out;
    EXPECT_TRUE(contains(out, "name=\"c_display_0\" value=\"New Members\"")) << out;
    EXPECT_TRUE(contains(out, "name=\"c_display_1\" value=\"Alice\"")) << out;
    EXPECT_TRUE(contains(out, "name=\"ugid\" value=\"0\"")) << out;
    EXPECT_TRUE(contains(out, "id=\"ugroup_form\"")) << out;
    EXPECT_TRUE(contains(out, "name=\"cmd_ugroup_save\" value=\"save\" id=\"save\"")) << out;
    EXPECT_FALSE(contains(out, "cmd_ugroup_delete")) << out;

    as(2, "2.5a");
    cmd_new_ugroup(0);
    out = page();
    EXPECT_TRUE(contains(out, "is_new true\r\n")) << out;
    EXPECT_EQ(lines_starting(out, "member "),
              (std::vector<std::string>{"1:0:New Members:0-localhost", "1:2:Alice:alice-localhost"}));
    EXPECT_EQ(lines_starting(out, "member_options ")[1], "0:0:1:1:1:1:1:0:1:1:0:1:0");

    EXPECT_EQ(vars[VAR_LAST_UGROUP_ID], before);
    EXPECT_FALSE(ktest::file_exists(dir.file("ugroups.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("ugroups")));

    // Without the right to create groups: the refusal text.
    uinfo_setf(uinfo_find(1, 4, 0), f_create_ugroups, 0);
    as(4, "2.5a");
    cmd_new_ugroup(0);
    EXPECT_EQ(page(), "result failure\r\nmessage You aren't allowed to create user groups\r\n");
}

// Who may not see a private group is refused, except right after his own
// save took his rights away, which is a success.
TEST_F(UgroupPage, ViewRefusalAndTheTextAfterASave) {
    const int owner = ugroup_set_creator_flags(RECEIVE);
    ASSERT_TRUE(make_group(1, "private", 0, 2, {deflt, {1, 2, owner, "Alice"}, {1, 3, SEE | RECEIVE, "Bob"}}));
    const struct {
        int uid, after_save;
        const char* client;
        const char* expected;
    } cases[] = {
        {3, 0, "2.5a", "result failure\r\nmessage You aren't allowed to view that user group\r\n"},
        {4, 0, "2.5a", "result failure\r\nmessage You aren't allowed to view that user group\r\n"},
        {3, 1, "2.5a",
         "result success\r\nmessage Changes successfully saved. You are no longer allowed to view that user "
         "group.\\n\r\n"},
        {3, 0, "", "<p id=\"message\">You aren't allowed to view that user group</p>"},
        {3, 1, "", "<p id=\"message\">Changes successfully saved. You are no longer allowed to view that user group."},
    };
    for (const auto& k : cases) {
        as(k.uid, k.client);
        const std::string out = show(1, k.after_save);
        if (*k.client) {
            EXPECT_EQ(out, k.expected) << k.uid << "/" << k.after_save;
        } else {
            EXPECT_TRUE(contains(out, k.expected)) << out;
            EXPECT_FALSE(contains(out, "ugroup_form")) << out;
        }
    }
    // The administrator sees it anyway.
    as(1, "", true);
    EXPECT_TRUE(contains(show(1), "id=\"ugroup_form\""));
}

// The administrator's page: its own save button, links to the user
// records of local members only, and a new group when no ugid is given.
TEST_F(UgroupPage, TheAdministratorsPage) {
    ASSERT_TRUE(make_group(1, "team", 0, 2,
                           {deflt, {1, 2, ugroup_set_creator_flags(RECEIVE), "Alice"}, {1, 3, SEE, "Bob"},
                            {7, 5, SEE, "Far"}}));
    const auto admin_request = [&](const char* ugid) {
        as(1, "", true);
        is_admin_cmd = 1;
        tpl_set("vref", "admin?");
        form_add("ugid", ugid);
        cmd_admin_ugroup();
        return page();
    };
    std::string out = admin_request("1");
    EXPECT_TRUE(contains(out, "name=\"cmd_ugroup_save_admin\" value=\"save\" id=\"save\"")) << out;
    EXPECT_TRUE(contains(out, "name=\"cmd_ugroup_save_admin\" value=\"cmd_ugroup_delete\"")) << out;
    EXPECT_TRUE(contains(out, "Owner: <a href=\"admin?&amp;cmd=admin_user_modify&amp;uid=2\">Alice</a>")) << out;
    EXPECT_TRUE(contains(out, "<a href=\"admin?&amp;cmd=admin_user_modify&amp;uid=3\">Bob</a>")) << out;
    EXPECT_TRUE(contains(out, "name=\"showing_advanced_options\"")) << out;
    EXPECT_TRUE(contains(out, "value=\"Far\">\nFar</td>")) << out; // no link for another server's member
    EXPECT_EQ(count_of(out, "name=\"c_i_"), 4) << out;
    EXPECT_FALSE(contains(out, "name=\"cmd_ugroup_save\"")) << out;

    out = admin_request("0");
    EXPECT_TRUE(contains(out, "<h1>New User Group</h1>")) << out;
    EXPECT_TRUE(contains(out, "name=\"c_display_1\" value=\"Admin\"")) << out;
}

// With join the user joins first and sees the group he joined; a refused
// join shows its refusal and no page. The administrator's refusals land on
// his list of groups.
TEST_F(UgroupPage, JoiningFromThePageAndTheAdministratorsRefusals) {
    const int owner = ugroup_set_creator_flags(RECEIVE);
    ASSERT_TRUE(make_group(1, "open", PUBLIC | FINDABLE, 2, {{1, 0, SEE | VIEW, "New Members"}, {1, 2, owner, "Alice"}}));
    ASSERT_TRUE(make_group(2, "closed", 0, 2, {deflt, {1, 2, owner, "Alice"}}));
    as(4, "2.4h");
    for (const auto& [n, v] : {std::pair{"join", "1"}, {"hid", "1"}, {"ugid", "1"}}) form_add(n, v);
    cmd_get_ugroup(0);
    std::string out = page();
    EXPECT_EQ(out.rfind("result success\r\n", 0), 0U) << out;
    EXPECT_EQ(lines_starting(out, "member ").back(), "1:4:Carol:carol-localhost") << out;

    as(4, "2.4h");
    for (const auto& [n, v] : {std::pair{"join", "1"}, {"hid", "1"}, {"ugid", "2"}}) form_add(n, v);
    cmd_get_ugroup(0);
    EXPECT_EQ(page(), "result failure\r\nmessage Not allowed to join user group (2)\r\n");

    as(1, "", true);
    is_admin_cmd = 1;
    form_add("ugid", "9");
    cmd_admin_ugroup();
    out = page();
    EXPECT_TRUE(contains(out, "<p id=\"message\">No such user group (9)</p>")) << out;
    EXPECT_FALSE(contains(out, "ugroup_form")) << out;
}

// The list, search and administrator pages open with the same head: their
// own title and heading, then the outcome text when there is one.
TEST_F(UgroupPage, ListPagesShareTheirHead) {
    const struct {
        const char* title;
        void (*show)();
    } pages[] = {
        {"User Groups", [] { cmd_ugroup_list(); }},
        {"Find user groups", [] { cmd_ugroup_search(0); }},
        {"User Groups", [] {
             is_admin_cmd = 1;
             cmd_admin_ugroups();
             is_admin_cmd = 0;
         }},
    };
    for (const auto& p : pages) {
        as(1, "", true);
        tpl_set("message", "<b>done</b>");
        p.show();
        const std::string out = page();
        EXPECT_TRUE(contains(out, std::string("<title>") + p.title + "</title>")) << out;
        EXPECT_TRUE(contains(out, std::string("<h1>") + p.title + "</h1>")) << out;
        EXPECT_TRUE(contains(out, "<p id=\"message\">&lt;b&gt;done&lt;/b&gt;</p>")) << out;
        EXPECT_LT(out.find("<h1>"), out.find("<form")) << out;
    }
}

TEST_F(UgroupPage, UserReferencesForTheClientAndBrowsers) {
    as(2, "2.5a");
    EXPECT_STREQ(cmd_user_ref(1, 3, "Bob B"), "1:3:Bob B");
    EXPECT_STREQ(cmd_user_ref(1, 0, "New Members"), "1:0:New Members");
    as(2);
    EXPECT_STREQ(cmd_user_ref(1, 0, "New Members"), "");
    EXPECT_EQ(std::string(cmd_user_ref(7, 3, "Bob B&C")),
              std::string(mivra_iprogram()) + "?cmd=user_list&hid=7&uid=3&tok=1_x_tok&display=Bob+B%26C");
}

// The page from a running server: a browser, the desktop client of 2.4h and
// 2.4g, an unknown group and the administrator's page.
TEST(UgroupPageServer, TheEditPageFromARunningServer) {
    ktest::ServerRun s;
    ASSERT_TRUE(make_group_in(s.dir.path(), 1, "team", PUBLIC, 1,
                                     {deflt, {1, 1, ugroup_set_creator_flags(RECEIVE), "admin"},
                                      {1, 3, SEE | RECEIVE | OWN_RECEIVE, "bob"}, {1, 2, SEE, "alice"}}));
    ASSERT_TRUE(s.start()) << s.proc.out();
    for (const char* u : {"admin", "alice", "bob"}) {
        auto r = servercli::kestrum(s, {"-set_user", u, std::string(u) + "pw"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    auto ask = [&](const std::string& user, const std::string& form) {
        return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   "auth_user=" + user + "&auth_pass=" + user + "pw&" + form, s.url("/kestrum")})
            .out;
    };
    std::string out = ask("bob", "v1=2.4h&cmd=cmd_get_ugroup&ugid=1");
    EXPECT_EQ(out.rfind("result success\r\n", 0), 0U) << out;
    EXPECT_EQ(lines_starting(out, "member "), (std::vector<std::string>{"1:3:bob:bob-localhost"})) << out;
    EXPECT_EQ(lines_starting(out, "member_options "), (std::vector<std::string>{"0:1:0:1:0:0:1:0:0:1:0:1:0"}));

    out = ask("bob", "v1=2.4g&cmd=cmd_get_ugroup&ugid=1");
    EXPECT_EQ(lines_starting(out, "member "), (std::vector<std::string>{"1:3:bob"})) << out;
    EXPECT_EQ(lines_starting(out, "member_options "), (std::vector<std::string>{"0:1:0:1:0:0:1:0:0:1:0:1:0"}));

    out = ask("admin", "cmd=cmd_get_ugroup&ugid=1");
    EXPECT_TRUE(contains(out, "id=\"ugroup_form\"")) << out;
    EXPECT_EQ(count_of(out, "name=\"c_i_"), 4) << out; // administrator: every member, defaults with advanced options
    EXPECT_TRUE(contains(out, "name=\"showing_advanced_options\"")) << out;
    EXPECT_TRUE(contains(out, "value=\"cmd_ugroup_delete\"")) << out;
    EXPECT_TRUE(contains(out, "?cmd=user_list&amp;hid=1&amp;uid=3&amp;tok=")) << out;

    out = ask("bob", "v1=2.5a&cmd=cmd_get_ugroup&ugid=9");
    EXPECT_EQ(out, "result failure\r\nmessage No such user group (9)\r\n");
    s.stop();
    EXPECT_FALSE(contains(s.proc.out(), "Sanitizer")) << s.proc.out();
}

} // namespace
