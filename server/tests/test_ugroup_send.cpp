// User groups as message recipients: expansion into receiving members
// (nesting, the sender left out, limits), the send right and the group's
// display, and a message to a group through a real kestrumsvr.
#include "dfile.h"
#include "dir.h"
#include "expand.h"
#include "friends.h"
#include "lib.h"
#include "recip_fixture.h"
#include "recipients.h"
#include "server_cli.h"
#include "testsupport.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "ugroup_make.h"
#include "umsg.h"
#include "vars.h"
#include "user_list.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ugtest;

// alice (1, the sender), bob (2), carol (3) and dash (4) of host 1.
class UgroupSend : public RecipTest {
protected:
    // The group index is loaded after the base fixture is up and dropped before the base goes
    // down, so it lives within the fixture's data.
    void SetUp() override {
        RecipTest::SetUp();
        ugroup_init();
    }
    void TearDown() override {
        ugroup_free();
        RecipTest::TearDown();
    }
    // Turns the list into a set of "host:id" strings and frees it, so the caller must not touch l
    // afterwards. A set alone would hide a repeated user, hence the check on each insert; an entry
    // that is not a plain user, such as a remote group, fails the flags check.
    static std::set<std::string> ids(user_list* l) {
        std::set<std::string> out;
        for (const user_list* e = l; e; e = e->next) {
            std::string id = std::to_string(e->hid) + ":" + std::to_string(e->id);
            EXPECT_TRUE(out.insert(id).second) << id << " twice";
            EXPECT_EQ(e->flags, EXPAND_KIND_USER) << id;
        }
        user_friends_free(l);
        return out;
    }
};

TEST_F(UgroupSend, GroupsExpandIntoReceivingMembers) {
    // Uid 0 is the entry for members to come. It has RECEIVE set, yet it must not turn into a
    // recipient "1:0".
    const member deflt{1, 0, RECEIVE, "New Members"};
    ASSERT_TRUE(make_group(1, "team", 0, 1,
                           {deflt, {1, 1, RECEIVE | SEND, "Alice"}, {1, 2, RECEIVE, "Bob"}, {1, 3, SEE, "Carol"}}));
    // In a NESTED entry the second number is a group id, not a uid: {1, 1} is group "team" here,
    // not alice. Bob is reachable both through "team" and directly. {1, 3} is nested without
    // RECEIVE, and reading it as a user would wrongly add "1:3".
    ASSERT_TRUE(make_group(2, "outer", 0, 1,
                           {deflt, {1, 1, RECEIVE | NESTED, "team"}, {1, 4, RECEIVE, "Dash"}, {1, 2, RECEIVE, "Bob"},
                            {7, 5, RECEIVE | NESTED, "far group"}, {1, 3, NESTED, "not receiving"}}));
    // The group's own id is 3, so its first entry leads back to itself; expansion has to end and
    // still give bob once.
    ASSERT_TRUE(make_group(3, "itself", 0, 1, {{1, 3, RECEIVE | NESTED, "itself"}, {1, 2, RECEIVE, "Bob"}}));
    // Groups 10 to 21 in a chain: each has user 100 + n and the next group.
    for (int n = 0; n < 12; n++)
        ASSERT_TRUE(make_group(10 + n, "chain", 0, 1,
                               {{1, 100 + n, RECEIVE, "u"}, {1, 11 + n, RECEIVE | NESTED, "next"}}));
    std::set<std::string> chain;
    // Group 10 is the first level and group 19 the tenth, so users 100 to 109 are reached while
    // user 110 in group 20 is not.
    for (int n = 0; n < 10; n++) chain.insert("1:" + std::to_string(100 + n)); // ten levels, not the eleventh

    const struct {
        const char* name;
        // An avoid_uid of -1 means nobody is left out; the call below then passes -1 for the host
        // as well.
        int ugid, avoid_uid;
        std::set<std::string> want;
    } cases[] = {
        {"receivers only, default entry left out", 1, -1, {"1:1", "1:2"}},
        {"the sender left out", 1, 1, {"1:2"}},
        {"nested group expanded, bob once, remote nested group skipped", 2, 1, {"1:2", "1:4"}},
        {"a group nested in itself ends", 3, -1, {"1:2"}},
        {"nesting stops after ten levels", 10, -1, chain},
        {"a group without members adds nobody", 99, -1, {}},
    };
    for (const auto& c : cases) {
        // One recipient given as arrays of length one: g = 1 marks it as a group and u holds the
        // group id.
        int g = 1, h = 1, u = c.ugid, dropped = 0;
        const char* d = "x";
        user_list* l = cmd_create_message_recipients(&g, &h, &u, &d, 1, c.avoid_uid < 0 ? -1 : 1, c.avoid_uid,
                                                     &dropped);
        EXPECT_EQ(ids(l), c.want) << c.name;
        // Leaving out the sender, a remote nested group or levels beyond the tenth does not count
        // as dropped; the counter stays 0 in all these rows.
        EXPECT_EQ(dropped, 0) << c.name;
    }
    // A user before the group is not doubled by it; a group of another server stays one entry.
    int g[3] = {0, 1, 1}, h[3] = {1, 1, 7}, u[3] = {2, 1, 4};
    const char* d[3] = {"bob", "team", "far"};
    int dropped = 0;
    user_list* l = cmd_create_message_recipients(g, h, u, d, 3, 1, 1, &dropped);
    // The remote group was given last but is expected at the head of the list. Team adds nothing:
    // alice is the avoided sender and bob is already in.
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->flags, EXPAND_KIND_REMOTE_UGROUP);
    // The head is cut off and freed by itself because ids() accepts plain users alone and frees
    // whatever it is handed.
    user_list* rest = l->next;
    l->next = nullptr;
    user_friends_free(l);
    EXPECT_EQ(ids(rest), (std::set<std::string>{"1:2"}));
}

TEST_F(UgroupSend, LimitAndBudgetLeaveMembersOut) {
    std::vector<member> five;
    for (int uid = 1; uid <= 5; uid++) five.push_back({1, uid, RECEIVE, "m"});
    ASSERT_TRUE(make_group(1, "five", 0, 1, five));
    const struct {
        // The limit caps the receivers: 3 lets three of five in. The budget is not a plain count
        // of receivers: 3 yields two, and 0 yields none.
        int limit, budget, added;
        bool dropped;
    } cases[] = {{10, 1000, 5, false}, {3, 1000, 3, true}, {10, 3, 2, true}, {10, 0, 0, true}};
    for (const auto& c : cases) {
        // The function takes pointers to these, so each row works on fresh copies and one row's
        // spending can't reach the next.
        int count = 0, budget = c.budget, dropped = 0;
        user_list* l = ugroup_add_recipients(1, nullptr, &count, EXPAND_DEPTH, c.limit, &budget, -1, -1, &dropped);
        EXPECT_EQ(static_cast<int>(ids(l).size()), c.added) << c.limit << "/" << c.budget;
        // The count handed back must agree with the list's real length, also when expansion
        // stopped early.
        EXPECT_EQ(count, c.added) << c.limit << "/" << c.budget;
        EXPECT_EQ(dropped > 0, c.dropped) << c.limit << "/" << c.budget;
    }
}

TEST_F(UgroupSend, SendRightAndDisplayOfTheGroup) {
    ASSERT_TRUE(make_group(1, "team", 0, 1,
                           {{1, 0, RECEIVE, "New Members"}, {1, 1, RECEIVE | SEND, "Alice"}, {1, 2, RECEIVE, "Bob"}}));
    int g[2] = {0, 1}, h[2] = {1, 1}, u[2] = {3, 1};
    // Writable arrays, since the name list is of type char* and string literals can't be put in
    // it.
    char n0[] = "carol", n1[] = "team";
    char* d[2] = {n0, n1};
    const char* const refused = "You aren't allowed to send to the user group team";
    const struct {
        // Alice has SEND, bob merely receives, and carol has no entry of her own, so the last two
        // are refused. Carol the recipient, at index 0, is a user and needs no group right.
        int sender, ok;
        const char* err;
    } cases[] = {{1, 1, ""}, {2, 0, refused}, {3, 0, refused}};
    for (const auto& c : cases) {
        // The check takes no sender argument; it judges whoever cur_uid names.
        cur_uid = c.sender;
        char err[5000] = "";
        EXPECT_EQ(ugroup_send_check(2, g, h, u, d, err), c.ok) << c.sender;
        EXPECT_STREQ(err, c.err) << c.sender;
    }
    // The loop ended with carol as the current user; the typed names below are looked up in
    // alice's list.
    cur_uid = 1;

    // The recipient shows the stored name of a local group, with the filter.
    const struct {
        // Group 1 of host 7 shares its id with the local "team" but must keep the typed name, as
        // must 1:8, for which there is no group here. The filter's label is appended in both the
        // local and the remote case.
        const char* hid;
        const char* uid;
        int to_filter;
        const char* want;
    } shown[] = {
        {"1", "1", 0, "team"}, {"1", "1", 1, "team (Online Recipients)"}, {"7", "1", 5, "typed (Offline Recipients)"},
        {"1", "8", 0, "typed"},
    };
    for (const auto& s : shown) {
        fill({{"hid", s.hid}, {"uid", s.uid}, {"to_display", "typed"}, {"is_user_group", "1"}});
        int gg[10], hh[10], uu[10];
        char* dd[10];
        ASSERT_EQ(cmd_parse_incoming_form_recipients(gg, hh, uu, dd, s.to_filter, pool, 10), 1);
        EXPECT_STREQ(dd[0], s.want) << s.hid << ":" << s.uid << " filter " << s.to_filter;
    }

    // A typed name finds a group of his own list that he can see, before a user of that name.
    char bf[5000];
    // Makes the folders leading to alice's own group list, so that the two entries set next can be
    // written.
    lib_mkdir(file_user_dir_file(1, "ugroups.dat", bf));
    user_ugroup_set(1, 1, 1, SEE, "team");
    // This group has FIND but not SEE, so typing "bob" must pass it over and give the user. Both
    // have id 2, so the group flag in the result is what tells them apart.
    user_ugroup_set(1, 1, 2, FIND, "bob");
    const struct {
        // The wanted text is host:id:group flag:name. "Team" shows that case matters: it matches
        // neither group nor user and comes back with uid -3.
        const char* typed;
        const char* want;
    } typed[] = {{"team", "1:1:1:team"}, {"bob", "1:2:0:bob"}, {"Team", "1:-3:0:Team"}};
    for (const auto& t : typed) {
        fill({{"extra_display", t.typed}});
        int gg[10], hh[10], uu[10];
        char* dd[10];
        ASSERT_EQ(cmd_parse_incoming_form_recipients(gg, hh, uu, dd, 0, pool, 10), 1);
        EXPECT_EQ(std::to_string(hh[0]) + ":" + std::to_string(uu[0]) + ":" + std::to_string(gg[0]) + ":" + dd[0],
                  t.want);
    }

    // A page carrying the group on offers the filters with the form's one selected; a user gets none.
    const struct {
        // The value is group flag, host, id and name joined by underscores, so "0_1_2_bob" is user
        // 2 of host 1.
        const char* special;
        const char* want;
    } pages[] = {{"1_1_1_team", "<option selected value=\"2\">Online & Idle Recipients</option>"},
                 {"0_1_2_bob", ""}};
    for (const auto& p : pages) {
        // Template variables outlive a round; without this the row for bob would still hold the
        // options set for the group.
        tpl_set_raw("filter_options", "");
        fill({{"special_user_0", p.special}, {"to_filter", "2"}});
        cmd_reset_special_users();
        std::string options = tpl_get("filter_options");
        // An empty want demands that no options were set at all, otherwise the selected option
        // must be among them.
        EXPECT_EQ(*p.want ? options.find(p.want) != std::string::npos : options.empty(), true) << options;
    }
}

// The folder ids and texts of the messages in the user's first bucket.
std::vector<std::pair<int, std::string>> stored_messages(const std::string& bucket) {
    std::vector<std::pair<int, std::string>> out;
    std::string f = ktest::read_file(bucket);
    // A file too short for the header and slot table holds no records. The slots themselves are
    // not consulted, so a record line counts even if its slot was freed.
    if (f.size() < static_cast<size_t>(UMSG_RECORDS_AT)) return out;
    std::istringstream in(f.substr(UMSG_RECORDS_AT));
    for (std::string line; std::getline(in, line);) {
        umsg* m = umsg_decode(line.c_str());
        if (!m) continue;
        // The text is copied into the vector before umsg_free releases the record that holds it.
        out.emplace_back(m->folder_id, m->message ? m->message : "");
        umsg_free(m);
    }
    return out;
}

TEST(UgroupSendServer, MessageToTheGroupReachesBobNotTheSender) {
    ktest::ServerRun s;
    // The group "team" (id 1) in the server's data folder before it starts:
    // admin (1) owns it and receives, bob (3) receives.
    ASSERT_TRUE(ugtest::make_group_in(s.dir.path(), 1, "team", 0, 1,
                                      {{1, 0, ugtest::RECEIVE, "New Members"},
                                       {1, 1, ugroup_set_creator_flags(ugtest::RECEIVE), "Admin"},
                                       {1, 3, ugtest::RECEIVE | ugtest::SEE, "Bob"}}));
    ASSERT_TRUE(s.start()) << s.proc.out();
    // The order matters: the accounts get ids 1, 2 and 3, and the group file written above already
    // names admin as 1 and bob as 3.
    for (const char* u : {"admin", "alice", "bob"}) {
        auto made = servercli::kestrum(s, {"-set_user", u, std::string(u) + "pw"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    auto send = [&](const std::string& user, const std::string& form) {
        // The password is the user name plus "pw", as set above. The time limit makes a server
        // that hangs fail the test instead of blocking it.
        return ktest::run_program({"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&cmd=u_send_message&" +
                                       form,
                                   s.url("/kestrum")})
;
    };
    const std::string form = "hid=1&uid=1&is_user_group=1&message=hi+team";
    std::string out = send("admin", form).out;
    EXPECT_NE(out.find("result success"), std::string::npos) << out;
    auto bob = stored_messages(s.dir.file("users/u0/3/m0/m0.dat"));
    // The plus sign in the form is decoded to a space, and exactly one copy must lie in folder 0.
    EXPECT_EQ(std::count(bob.begin(), bob.end(), std::make_pair(0, std::string("hi team"))), 1);
    // A copy of his in another folder is allowed; what must not happen is delivery to folder 0.
    for (const auto& [folder, text] : stored_messages(s.dir.file("users/u0/1/m0/m0.dat")))
        EXPECT_NE(folder, 0) << "admin got his own message: " << text;

    // alice is no member and the group cannot be found: refused, nothing stored.
    out = send("alice", form).out;
    EXPECT_NE(out.find("You aren't allowed to send to the user group team"), std::string::npos) << out;
    EXPECT_EQ(stored_messages(s.dir.file("users/u0/3/m0/m0.dat")).size(), bob.size());
    // The server is stopped before its output is searched, so that reports written at exit are
    // seen too.
    s.stop();
    EXPECT_EQ(s.proc.out().find("Sanitizer"), std::string::npos) << s.proc.out();
}

} // namespace
