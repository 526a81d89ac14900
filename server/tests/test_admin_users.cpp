// The administrator's user, group, chat-room and member pages on the admin
// path of a real server: Basic login, forms posted from the server's own
// pages, the records read back from the files they change.
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common.h"
#include "form_back.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

// Works through the administrator's web pages on /admin with curl, mostly as a browser would:
// fetch a page, fill in its form, post it, then check the reply and the lists or users.dat. The
// AdminUsers fixture gives each test a fresh server with the accounts admin, alice and bob, so ids
// and counts can be relied on. get and post go to /admin with the Basic login, while client goes
// to /kestrum without it and must identify itself in the body. new_group and uid_of supply the ids
// that the later requests need.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AdminUsers : public testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override {
        // The server has to be up before the commands below are run against it. A failed ASSERT
        // ends SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(s.start()) << s.proc.out();
        // Sets the password that curl() sends in its Basic login; the two must be changed
        // together.
        ASSERT_EQ(servercli::kestrum(s, {"-set_admin", "pw-0"}).status, 0);
        // The order of the names fixes the ids. admin is the first account and so the
        // administrator, and alice gets id 2, which UnknownUsersAndChangesByGetAreRefused relies
        // on.
        for (const char* u : {"admin", "alice", "bob"})
            ASSERT_EQ(servercli::kestrum(s, {"-set_user", u, std::string(u) + "pw"}).status, 0);
    }
    void TearDown() override {
        // Stopping comes before the output is read, because a sanitizer can print its report as
        // late as the process's exit.
        s.stop();
        EXPECT_FALSE(has(s.proc.out() + s.proc.err(), "Sanitizer")) << s.proc.out() << s.proc.err();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(s.port); }
    // Returns only what curl wrote to its output and drops the exit status. A request that fails
    // gives an empty string, which would satisfy an EXPECT_FALSE(has(...)), so pair such a check
    // with one for text that must be there.
    std::string curl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-u", "qopel:pw-0"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ktest::run_program(argv).out;
    }
    // The query goes into the URL as it stands, so the caller must pass it already encoded.
    std::string get(const std::string& query) const { return curl({base() + "/admin?" + query}); }
    // A form of this server's pages, posted as a browser posts it.
    std::string post(const std::string& form) const {
        // --data makes this a POST, and the Origin header names the server itself. The same saving
        // words sent through get() are refused.
        return curl({"--data", form, "-H", "Origin: " + base(), base() + "/admin"});
    }
    // A request of the desktop client, which sends no-cache.
    std::string client(const std::string& body) const {
        // No Basic login is sent here. Who is asking is decided by the user and pass, or the tok,
        // in the body.
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum")})
            .out;
    }
    int uid_of(const std::string& name) {
        const std::string r = servercli::kestrum(s, {"-cmd", "cmd_get_uid_" + name}).out;
        std::smatch m;
        // -1 stands for a reply without an id, which is how a deleted account is recognised.
        return std::regex_search(r, m, std::regex("user-id=(\\d+)")) ? std::stoi(m[1].str()) : -1;
    }
    // The id a new group or room got, from the form shown after its save.
    static int gid_in(const std::string& page) {
        std::smatch m;
        // At least one digit is required, so a form whose gid field is empty gives -1. A group
        // that wasn't made is then caught by a check such as ASSERT_GT(g, 0).
        return std::regex_search(page, m, std::regex("name=\"gid\" value=\"(\\d+)\"")) ? std::stoi(m[1].str()) : -1;
    }
    int new_group(const std::string& title, bool chat = false) {
        // The empty gid asks for a new entry instead of a change to an existing one. The title
        // isn't encoded, so callers pass a single plain word.
        return gid_in(post(std::string(chat ? "cmd_admin_save_chat_changes" : "cmd_admin_save_group_changes") +
                           "=1&gid=&title=" + title + "&days=30&defaultpost=on"));
    }
};

TEST_F(AdminUsers, EveryMenuLinkOfTheAdminPathOpensAPage) {
    const std::string start = get("");
    const size_t at = start.find("<p id=\"admin_menu\">");
    ASSERT_NE(at, std::string::npos) << start;
    // Cut down to the menu paragraph, so links elsewhere on the page aren't followed or counted.
    // It is a named string because the regex iterator keeps pointing into it.
    const std::string menu = start.substr(at, start.find("</p>", at) - at);
    const std::regex link("href=\"admin\\?&amp;([^\"]+)\">([^<]+)</a>");
    int links = 0;
    for (auto it = std::sregex_iterator(menu.begin(), menu.end(), link); it != std::sregex_iterator(); ++it, links++) {
        // The link is taken from HTML, where "&" is written "&amp;". Sent unchanged, "&amp;uid=1"
        // would arrive as a field called "amp;uid".
        const std::string page = get(std::regex_replace(it->str(1), std::regex("&amp;"), "&"));
        EXPECT_TRUE(has(page, "<h1>")) << it->str(2) << "\n" << page;
        EXPECT_FALSE(has(page, "-ERROR")) << it->str(2) << "\n" << page;
        EXPECT_FALSE(has(page, "Unable to read")) << it->str(2) << "\n" << page;
    }
    // Without this count the test would pass when the pattern matched nothing and the loop never
    // ran. It has to be raised when the menu gets another link.
    EXPECT_EQ(links, 8) << menu;
}

TEST_F(AdminUsers, ListSearchEditAndDeleteUsers) {
    const int alice = uid_of("alice"), bob = uid_of("bob");
    ASSERT_GT(alice, 0);
    const std::string list = get("cmd=cmd_admin_user_manage");
    EXPECT_TRUE(has(list, "There are 3 matching users")) << list;
    EXPECT_TRUE(has(list, stringf("href=\"admin?&amp;cmd=admin_user_modify&amp;uid=%d\"", alice))) << list;
    EXPECT_TRUE(has(list, "None (Admin)")) << list; // the first account is the administrator
    // Only the search box is filled in by the test; the reply must then use the singular wording
    // for its one match.
    const std::string found = post(formback::form_back(list, "user_manage_form", {{"search_for", "alice"}}));
    EXPECT_TRUE(has(found, "There is 1 user matching your search")) << found;
    EXPECT_TRUE(has(found, ">alice</td>")) << found;

    // The form carries no password, and saved with the box empty keeps it.
    const std::string hash_before = ktest::read_file(s.dir.file("users.dat"));
    const std::string form = get(stringf("cmd=admin_user_modify&uid=%d", alice));
    ASSERT_TRUE(has(form, "id=\"account_form\"")) << form;
    EXPECT_TRUE(has(form, "name=\"admin_user_modify\" value=\"1\"")) << form;
    EXPECT_FALSE(has(form, "alicepw"));
    // Looks for a password input with a non-empty value, whatever that value is, where the check
    // above knows only the one password.
    EXPECT_FALSE(std::regex_search(form, std::regex("type=\"password\"[^>]*value=\"[^\"]+\""))) << form;
    const std::string saved = post(formback::form_back(form, "account_form", {{"email", "alice@example.org"}}));
    EXPECT_TRUE(has(saved, "User details saved")) << saved;
    EXPECT_TRUE(has(saved, "value=\"alice@example.org\"")) << saved;
    EXPECT_TRUE(has(ktest::read_file(s.dir.file("users.dat")), "alice@example.org"));
    // The old password still logs in.
    const std::string login = client("r_login=1&user=alice&pass=alicepw&v1=2.6b");
    EXPECT_TRUE(has(login, "user_data ")) << login;

    // Deleting: once done, then nothing left to delete.
    const std::string del = stringf("cmd=r_delete_user&admin_user_modify=1&uid=%d", bob);
    const std::string gone = post(del);
    EXPECT_TRUE(has(gone, "User account successfully deleted")) << gone;
    EXPECT_TRUE(has(gone, "There are 2 matching users")) << gone;
    EXPECT_TRUE(has(post(del), "Failed to delete user account"));
    EXPECT_EQ(uid_of("bob"), -1);
}

TEST_F(AdminUsers, UnknownUsersAndChangesByGetAreRefused) {
    const struct {
        std::string query;
        const char* answer;
    } cases[] = {
        {"cmd=admin_user_modify&uid=999", "-ERROR No such user"},
        {"cmd=admin_user_modify&uid=0", "-ERROR No such user"},
        {"cmd=admin_user_modify&uid=-3", "-ERROR No such user"},
        // A saving or deleting word, or a button that names one, needs a posted form.
        {"cmd=r_delete_user&admin_user_modify=1&uid=2", "-ERROR Changes are made with a form of this server's pages"},
        {"cmd=r_setuser&admin_user_modify=1&uid=2&user=alice",
         "-ERROR Changes are made with a form of this server's pages"},
        {"cmd=delete_groups&cmd_admin_groups=1", "-ERROR Changes are made with a form of this server's pages"},
        {"cmd_admin_members_set=1&gid=1", "-ERROR Changes are made with a form of this server's pages"},
        {"cmd_admin_save_group_changes=1&gid=&title=x", "-ERROR Changes are made with a form of this server's pages"},
        {"cmd=cmd_admin_user_manage&change_page=add_members&gid=1",
         "-ERROR Changes are made with a form of this server's pages"},
    };
    // The second get is only evaluated when the check fails, since GoogleTest skips the streamed
    // message otherwise.
    for (const auto& c : cases) EXPECT_TRUE(has(get(c.query), c.answer)) << c.query << "\n" << get(c.query);
    // Two of the refused requests named uid 2, one to delete it and one to save it, so alice must
    // still be there under that id.
    EXPECT_EQ(uid_of("alice"), 2);
    // "x" is the title in the refused group save; a link with that text would mean the group was
    // made after all.
    EXPECT_FALSE(has(get("cmd=cmd_admin_groups"), ">x</a>"));
}

TEST_F(AdminUsers, GroupsAndRoomsMadeChangedAndDeleted) {
    const int g = new_group("Tea");
    const int r = new_group("Lounge", true);
    ASSERT_GT(g, 0);
    ASSERT_GT(r, 0);
    const std::string list = get("cmd=cmd_admin_groups");
    // Groups and rooms share one list but link to different forms, cmd_admin_edit_group and
    // cmd_admin_edit_chat.
    EXPECT_TRUE(has(list, stringf("cmd=cmd_admin_edit_group&amp;gid=%d\">Tea</a>", g))) << list;
    EXPECT_TRUE(has(list, stringf("cmd=cmd_admin_edit_chat&amp;gid=%d\">Lounge</a>", r))) << list;

    // Changing the title through the settings form shows it again, saved.
    const std::string form = get(stringf("cmd=cmd_admin_edit_group&gid=%d", g));
    ASSERT_TRUE(has(form, "name=\"cmd_admin_save_group_changes\"")) << form;
    // Uses the same saving word as new_group, but the form shown for this group already carries
    // its gid, so the save changes the group instead of adding one.
    const std::string saved =
        post(formback::form_back(form, "newgroup_form", {{"title", "Green Tea"}, {"cmd_admin_save_group_changes", "1"}}));
    EXPECT_TRUE(has(saved, "Modify group succeeded")) << saved;
    EXPECT_TRUE(has(saved, "value=\"Green Tea\"")) << saved;
    // The same id after the save proves that the group was renamed and not copied under a new one.
    EXPECT_EQ(gid_in(saved), g);
    const std::string room = get(stringf("cmd=cmd_admin_edit_chat&gid=%d", r));
    const std::string room_saved =
        post(formback::form_back(room, "newchat_form", {{"title", "Big Lounge"}, {"cmd_admin_save_chat_changes", "1"}}));
    EXPECT_TRUE(has(room_saved, "Modify chat room succeeded")) << room_saved;
    EXPECT_TRUE(has(get("cmd=cmd_admin_groups"), ">Big Lounge</a>"));

    // Single deletions: a group, a room, then the same again and one never made.
    const struct {
        std::string form;
        const char* answer;
    } deletions[] = {
        {stringf("cmd_admin_delete_group=1&gid=%d", g), "Group deleted"},
        {stringf("cmd_admin_delete_chat=1&gid=%d", r), "Group deleted"},
        {stringf("cmd_admin_delete_group=1&gid=%d", g), "Group deletion failed"},
        {"cmd_admin_delete_chat=1&gid=999", "Group deletion failed"},
        {"cmd_admin_delete_group=1&gid=", "Group deletion failed"},
    };
    for (const auto& d : deletions) EXPECT_TRUE(has(post(d.form), d.answer)) << d.form;
    EXPECT_TRUE(has(get("cmd=cmd_admin_groups"), "No groups found.")) << get("cmd=cmd_admin_groups");
}

TEST_F(AdminUsers, BulkDeletionSkipsOtherServersGroups) {
    const int a = new_group("One"), b = new_group("Two"), c = new_group("Three", true);
    ASSERT_GT(c, 0);
    // The cases run on one server and build on each other. The first removes One and leaves Two
    // and Three; the second removes Three and fails on One, which is already gone; the third has
    // no rows and changes nothing.
    const struct {
        std::string rows;
        const char* answer;
        std::vector<std::string> left;
    } cases[] = {
        // A row of another host names the gid of a local group: it stays, uncounted.
        {stringf("&c_i_1=on&c_hid_1=1&c_gid_1=%d&c_i_2=on&c_hid_2=99&c_gid_2=%d", a, b), "Deleted 1 group(s)",
         {"Two", "Three"}},
        // An unticked row stays; a local row whose group is gone counts as failed.
        {stringf("&c_hid_1=1&c_gid_1=%d&c_i_2=on&c_hid_2=1&c_gid_2=%d&c_i_3=on&c_hid_3=1&c_gid_3=%d", b, c, a),
         "Deleted 1 group(s). Failed to delete 1 group(s)", {"Two"}},
        {"", "Deleted 0 group(s)", {"Two"}},
    };
    for (const auto& k : cases) {
        const std::string page = post("cmd=delete_groups&cmd_admin_groups=1" + k.rows);
        // The closing tag is part of the match. Without it "Deleted 1 group(s)" would also be
        // found in the longer message that goes on to report failures.
        EXPECT_TRUE(has(page, "<p id=\"message\">" + std::string(k.answer) + "</p>")) << k.rows << "\n" << page;
        for (const std::string& t : k.left) EXPECT_TRUE(has(page, ">" + t + "</a>")) << t << "\n" << page;
    }
    EXPECT_FALSE(has(get("cmd=cmd_admin_groups"), ">One</a>"));
}

TEST_F(AdminUsers, MembersAddedSetAndRemoved) {
    const int g = new_group("Club");
    const int alice = uid_of("alice");
    const std::string empty = get(stringf("cmd=cmd_admin_group_members&gid=%d", g));
    EXPECT_TRUE(has(empty, "id=\"no_members\"")) << empty;
    EXPECT_TRUE(has(empty, "name=\"cmd_admin_members_add\"")) << empty;

    // The user search in its adding mode, then the ticked user added.
    const std::string search = post(stringf("cmd_admin_members_add=1&gid=%d", g));
    EXPECT_TRUE(has(search, "id=\"add_members\"")) << search;
    // The row is ticked by c_i_1=on and names alice by host 1 and her uid. The reply is expected
    // to list her already, as a link to her account form.
    const std::string added = post(stringf("cmd=cmd_admin_user_manage&gid=%d&change_page=add_members&c_i_1=on&c_hid_1=1"
                                           "&c_uid_1=%d&c_display_1=alice&c_email_1=",
                                           g, alice));
    EXPECT_TRUE(has(added, stringf("cmd=admin_user_modify&amp;uid=%d\">alice</a>", alice))) << added;

    // Rights saved by row, then the member removed.
    const std::string row = stringf("&gid=%d&hid=1&c_i_0=0&c_hid_0=1&c_uid_0=%d&c_display_0=alice", g, alice);
    const std::string set = post("cmd_admin_members_set=1" + row + "&c_post_0=1&c_mod_0=1");
    EXPECT_TRUE(has(set, "Group Members Details Saved")) << set;
    EXPECT_TRUE(std::regex_search(set, std::regex("name=\"c_mod_0\" value=\"1\" checked"))) << set;
    // No rights are sent this time, only the deletion mark. The members page must then say that it
    // is empty again, as it did at the start.
    const std::string removed = post("cmd_admin_members_set=1" + row + "&c_del_0=1");
    EXPECT_TRUE(has(removed, "id=\"no_members\"")) << removed;
}

TEST_F(AdminUsers, OnlyTheAdministratorReachesThem) {
    // alice logged in from the desktop client, a user without the administrator flag.
    const std::string login = client("r_login=1&user=alice&pass=alicepw&v1=2.6b");
    std::smatch m;
    // The token is the fifth field, separated by colons, of the user_data line: "user_data
    // a:b:c:d:T:" gives T. The first four fields may be empty, but the token may not.
    ASSERT_TRUE(std::regex_search(login, m, std::regex("user_data [^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:"
                                                       "([^:\\r\\n]+):")))
        << login;
    const std::string tok = m[1].str();
    for (const char* cmd : {"cmd_admin_user_manage", "admin_user_modify", "cmd_admin_groups", "cmd_admin_new_group",
                            "cmd_admin_edit_group", "cmd_admin_save_group_changes", "cmd_admin_delete_group",
                            "cmd_admin_new_chat", "cmd_admin_edit_chat", "cmd_admin_save_chat_changes",
                            "cmd_admin_delete_chat", "cmd_admin_members_add", "cmd_admin_members_set",
                            "cmd_admin_group_members"}) {
        // The same gid and uid go with each command, whether it uses them or not. Both are 1, and
        // uid 1 is the administrator's own account.
        const std::string r = client("v1=2.6b&tok=" + tok + "&cmd=" + cmd + "&gid=1&uid=1");
        EXPECT_TRUE(has(r, "You must be an administrator to do that")) << cmd << ": " << r;
    }
}

} // namespace
