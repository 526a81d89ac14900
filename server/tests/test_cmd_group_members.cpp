// The member pages of a group on a real server: the desktop client's "gmem"
// lines and the browser's page, adding users, saving rights, banning, the
// refusals for users without the right (forged rights too), pages and the search.
#include "post_fixture.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using posttest::has;

class MembersTest : public posttest::PostServer {
protected:
    // The admin makes group 1 (he is its first member) and adds alice and bob.
    void group_with_members(const std::string& more = "") {
        make_group("Garden", more);
        const std::string out = client("admin", "cmd=r_members_adding&gid=1" + row(0, 1, 2, "alice") + row(1, 1, 3, "bob"));
        ASSERT_TRUE(has(out, "gmem 1:2:alice:")) << out;
    }
    static std::string row(int i, int hid, int uid, const std::string& display) {
        const std::string n = std::to_string(i);
        return "&c_i_" + n + "=1&c_hid_" + n + "=" + std::to_string(hid) + "&c_uid_" + n + "=" + std::to_string(uid) +
               "&c_display_" + n + "=" + display + "&c_email_" + n + "=x%40example.org";
    }
    // One saved row of the member page: user uid of this server with the switches named.
    static std::string set_row(int i, int uid, const std::string& display, const std::vector<std::string>& on) {
        const std::string n = std::to_string(i);
        std::string f = "&c_i_" + n + "=1&c_hid_" + n + "=1&c_uid_" + n + "=" + std::to_string(uid) + "&c_display_" +
                        n + "=" + display;
        for (const auto& s : on) f += "&c_" + s + "_" + n + "=1";
        return f;
    }
    // The gmem lines of the member list, as uid -> fields after the names.
    std::vector<std::string> gmem(const std::string& user, const std::string& form = "") {
        const std::string out = client(user, "cmd=r_members&gid=1" + form);
        EXPECT_EQ(out.rfind("result success\r\n", 0), 0u) << out;
        std::vector<std::string> lines;
        std::regex line("gmem ([^\\r\\n]*)\\r\\n");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            lines.push_back((*it)[1].str());
        return lines;
    }
    // The eight switches of uid's line: banned, e-mail, post, add, manage, moderator, notices, auto-open.
    std::string switches(int uid) {
        for (const auto& l : gmem("admin")) {
            if (l.rfind("1:" + std::to_string(uid) + ":", 0)) continue;
            std::smatch m;
            if (std::regex_search(l, m, std::regex("((?:-?[0-9]+:){8})$"))) return m[1].str();
        }
        return "none";
    }
};

TEST_F(MembersTest, TheClientGetsOneLinePerMemberAndBrowsersThePage) {
    group_with_members();
    const auto lines = gmem("alice");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("1:1:Admin:[^:]*:[^:]*:0:0:1:1:1:1:0:0:"))) << lines[0];
    // A user of this server keeps his own address, whatever the form says.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("1:2:alice:[^:]*:[^:]*:0:0:[01]:0:0:0:0:0:"))) << lines[1];
    EXPECT_FALSE(has(lines[1], "x@example.org")) << lines[1];
    // A client before 2.4h gets the page of its template set instead.
    const std::string older = post("v1=2.4g&tok=" + token("alice") + "&cmd=r_members&gid=1");
    EXPECT_FALSE(has(older, "gmem ")) << older;
    EXPECT_TRUE(has(older, "member 1:3:bob:")) << older;
    const std::string page = browser("bob", "cmd=r_members&gid=1");
    EXPECT_TRUE(has(page, "id=\"members\"")) << page;
    EXPECT_TRUE(has(page, ">alice</a>")) << page;
    EXPECT_FALSE(has(page, "r_members_set")) << "bob may not add members";
}

TEST_F(MembersTest, NamesAreEscapedForEachReader) {
    make_group("Garden");
    ASSERT_TRUE(has(client("admin", "cmd=r_members_adding&gid=1" + row(0, 1, 2, "%3Cb%3Eal%3Aice%3C%2Fb%3E")),
                    "result success"));
    bool found = false;
    for (const auto& l : gmem("admin"))
        if (l.rfind("1:2:", 0) == 0) found = has(l, "<b>al\\cice</b>:");
    EXPECT_TRUE(found) << "the colon of the name is escaped in the client's line";
    const std::string page = browser("admin", "cmd=r_members&gid=1");
    EXPECT_TRUE(has(page, "&lt;b&gt;al:ice&lt;/b&gt;")) << page;
    EXPECT_FALSE(has(page, "<b>al")) << page;
}

TEST_F(MembersTest, UsersWithoutTheRightAreRefused) {
    group_with_members();
    const struct {
        const char* user;
        std::string form;
        const char* answer;
    } cases[] = {
        {"bob", "cmd=r_members_adding&gid=1" + row(0, 1, 2, "alice"), "You aren't allowed to add users to this group"},
        {"bob", "cmd=cmd_members_add&gid=1", "You aren't allowed to add users to this group"},
        {"bob", "cmd=r_members_set&gid=1" + set_row(0, 2, "alice", {"mod", "add"}),
         "You aren't allowed to modify members of this group"},
        {"bob", "cmd=group_ban_user&gid=1&user_hid=1&user_uid=2&user_display=alice",
         "You aren't allowed to modify members of this group"},
        {"admin", "cmd=group_ban_user&gid=1&user_hid=1&user_uid=1&user_display=admin",
         "You can't ban group administrators"},
        {"admin", "cmd=r_members_adding&gid=77" + row(0, 1, 2, "alice"), "Can't find that group (1,77)"},
        {"admin", "cmd=r_members_set&gid=77", "Can't Find that group (1,77)"},
        {"admin", "cmd=group_ban_user&gid=77&user_hid=1&user_uid=2", "Can't Find that group (1,77)"},
    };
    for (const auto& c : cases) EXPECT_TRUE(has(client(c.user, c.form), c.answer)) << c.user << " " << c.form;
    EXPECT_EQ(switches(2), "0:0:1:0:0:0:0:0:");
}

TEST_F(MembersTest, ManagersAddBanAndSetRights) {
    group_with_members();
    // A user of another server joins only a world-wide group; the rows before stay added.
    make_group("Orchard");
    const std::string out =
        client("admin", "cmd=r_members_adding&gid=2" + row(0, 1, 2, "alice") + row(1, 2, 9, "remote") + row(2, 1, 3, "bob"));
    EXPECT_TRUE(has(out, "does not have the 'world-wide' property on")) << out;
    const std::string two = client("admin", "cmd=r_members&gid=2");
    EXPECT_TRUE(has(two, "gmem 1:2:alice:")) << two;
    EXPECT_FALSE(has(two, "gmem 1:3:")) << two;

    // alice may add members but not change the group.
    ASSERT_TRUE(has(client("admin", "cmd=r_members_set&gid=1" + set_row(0, 2, "alice", {"post", "add"})),
                    "result success"));
    EXPECT_EQ(switches(2), "0:0:1:1:0:0:0:0:");
    // She cannot make bob a manager (the manage switch keeps its value), nor
    // touch the admin's row, but sets bob's other switches.
    const std::string saved = client("alice", "cmd=r_members_set&gid=1" + set_row(0, 3, "bob", {"mod", "im", "post"}) +
                                                  set_row(1, 1, "admin", {}));
    EXPECT_TRUE(has(saved, "result success")) << saved;
    EXPECT_EQ(switches(3), "0:0:1:0:0:0:1:0:");
    EXPECT_EQ(switches(1), "0:0:1:1:1:1:0:0:");

    // She bans bob, who then cannot enter the group.
    EXPECT_TRUE(has(client("alice", "cmd=group_ban_user&gid=1&user_hid=1&user_uid=3&user_display=bob"), "OK"));
    EXPECT_EQ(switches(3).substr(0, 2), "1:");
    EXPECT_TRUE(has(client("bob", "cmd=r_members&gid=1"), "You've been banned from that discussion")) << "banned";
}

TEST_F(MembersTest, ForgedRightsFromAUserWhoIsNoAdministratorAreRefused) {
    group_with_members();
    // alice may add members; bob only posts.
    ASSERT_TRUE(has(client("admin", "cmd=r_members_set&gid=1" + set_row(0, 2, "alice", {"post", "add"})),
                    "result success"));
    const std::vector<std::string> all{"ban", "email", "post", "add", "mod", "moderate", "im", "auto_open"};
    const struct {
        const char* user;
        int uid;
        const char* display;
        std::vector<std::string> on;
        const char* answer;
        const char* after;  // the row's switches once the form is sent
    } cases[] = {
        // Without the right to add, nothing is changed, not even his own row.
        {"bob", 3, "bob", all, "You aren't allowed to modify members of this group", "0:0:1:0:0:0:0:0:"},
        {"bob", 2, "alice", {}, "You aren't allowed to modify members of this group", "0:0:1:1:0:0:0:0:"},
        // An adder cannot make herself or another a manager, a moderator or auto-opened.
        {"alice", 2, "alice", {"post", "add", "mod", "moderate", "auto_open"}, "result success", "0:0:1:1:0:0:0:0:"},
        {"alice", 3, "bob", {"post", "mod", "moderate", "auto_open"}, "result success", "0:0:1:0:0:0:0:0:"},
        // Nor ban or strip the group's manager.
        {"alice", 1, "admin", {"ban"}, "result success", "0:0:1:1:1:1:0:0:"},
    };
    for (const auto& c : cases) {
        const std::string out = client(c.user, "cmd=r_members_set&gid=1" + set_row(0, c.uid, c.display, c.on));
        EXPECT_TRUE(has(out, c.answer)) << c.user << " -> " << c.display << ": " << out;
        EXPECT_EQ(switches(c.uid), c.after) << c.user << " -> " << c.display;
    }
}

TEST_F(MembersTest, RemovingAMemberEndsHisSubscription) {
    group_with_members();
    auto subscribed = [&](const std::string& user) { return has(client(user, "cmd=cmd_sub_data"), "Garden"); };
    ASSERT_TRUE(has(client("bob", "cmd=cmd_sub_set&hid=1&gid=1&email=0&im=1&auto_open=0&del=0"), "Change OK"));
    ASSERT_TRUE(subscribed("bob"));
    const std::string page = browser("admin", "cmd=r_members_set&gid=1&hid=1" + set_row(0, 3, "bob", {"post", "del"}));
    EXPECT_TRUE(has(page, "Group Members Details Saved")) << page;
    EXPECT_FALSE(subscribed("bob"));
    EXPECT_EQ(switches(3), "none");
}

TEST_F(MembersTest, PagesAndSearch) {
    restart_with("members_page_size 2\n");
    group_with_members();
    auto ends_with_next = [&](const std::string& form) {
        const std::string out = client("admin", "cmd=r_members&gid=1" + form);
        return has(out, "next_page 1\r\n") && out.size() >= 13 && out.compare(out.size() - 13, 13, "next_page 1\r\n") == 0;
    };
    EXPECT_EQ(gmem("admin").size(), 2u);
    EXPECT_TRUE(ends_with_next(""));
    EXPECT_EQ(gmem("admin", "&page_num=1").size(), 1u);
    EXPECT_FALSE(ends_with_next("&page_num=1"));
    EXPECT_FALSE(ends_with_next("&search_for=i")) << "two matches (Admin, alice) fill the page exactly";
    const struct {
        const char* search;
        bool all;
        size_t found;
    } cases[] = {
        {"ALI", false, 1},
        {"ali bob", false, 2},
        {"ali bob", true, 0},
        {"zz1 zz2 zz3 zz4 zz5 zz6 zz7 zz8 zz9 ali", false, 1},
        {"zz1 zz2 zz3 zz4 zz5 zz6 zz7 zz8 zz9 zz10 ali bob", false, 0}, // words past the tenth are ignored
        {"", true, 2},
    };
    for (const auto& c : cases) {
        std::string q = c.search;
        for (char& ch : q)
            if (ch == ' ') ch = '+';
        EXPECT_EQ(gmem("admin", std::string("&search_for=") + q + (c.all ? "&match_all=1" : "")).size(), c.found)
            << c.search;
    }
    const std::string none = browser("admin", "cmd=r_members&gid=1&search_for=nobody");
    EXPECT_TRUE(has(none, "id=\"no_members_match\"")) << none;
}

TEST_F(MembersTest, TheUserSearchPageAddsMembers) {
    make_group("Garden");
    const std::string search = browser("admin", "cmd=cmd_members_add&gid=1");
    EXPECT_TRUE(has(search, "id=\"cancel_members\"")) << search;
    EXPECT_TRUE(has(search, "name=\"gid\" value=\"1\"")) << search;
    // The ticked rows of that page come back through its button.
    const std::string page = browser("admin", "cmd=r_search_user&r_search_user=add_members&gid=1&c_i_4=on&c_hid_4=1&"
                                              "c_uid_4=3&c_display_4=bob");
    EXPECT_TRUE(has(page, ">bob</a>")) << page;
    EXPECT_NE(switches(3), "none");
    EXPECT_TRUE(has(browser("admin", "cmd=r_search_user&r_search_user=cancel_members&gid=1"), "id=\"members\""));
}

TEST_F(MembersTest, TheGroupKindChoosesTheSettingsLinkAndAnEmptyGidCreatesAGroup) {
    make_group("Garden");
    ASSERT_TRUE(has(client("admin", "cmd=r_newchat&title=Tea+Room"), "result success"));
    const struct {
        const char* gid;
        const char* link;
    } cases[] = {{"1", "cmd=cmd_group_mod&gid=1"}, {"2", "cmd=cmd_chat_config&gid=2"}};
    for (const auto& c : cases) {
        const std::string page = browser("admin", std::string("cmd=r_members&gid=") + c.gid);
        EXPECT_TRUE(has(page, c.link)) << page;
    }
    // Without a gid the form makes the group first; its creator is its member.
    const std::string out = client("admin", "cmd=r_members&gid=&title=Pond&days=30");
    EXPECT_TRUE(has(out, "gmem 1:1:Admin:")) << out;
    EXPECT_EQ(file("groups.dat").size(), 4u + 3 * 312);
}

} // namespace
