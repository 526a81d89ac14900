// The user's own list of user groups and its save, the compose page for a
// group, joining, the group search and its pages, the member list the
// desktop client encrypts for, and the two host commands of memberships.
#include "bare_chan.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_ugroup_list.h"
#include "friends.h"
#include "ini.h"
#include "page_fixture.h"
#include "recipients.h"
#include "tcplib.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_make.h"
#include "ugroup_rights.h"
#include "user_list.h"

#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ugtest;
using pagetest::contains;

// The UMEMBER_ constants are bit positions; these masks can be combined with SEE, FIND, SEND and
// RECEIVE.
constexpr int CHANGE_RECEIVE = 1 << UMEMBER_CAN_CHANGE_RECEIVE;
constexpr int VIEW_MEMBERS = 1 << UMEMBER_CAN_VIEW_MEMBERS;
constexpr int PERSONAL = 1 << UMEMBER_PERSONAL;

// admin (1), alice (2), bob (3), carol (4) of host 1 with the shipped
// templates; bob makes the requests unless a case says otherwise.
class UgroupList : public UgroupUsersTest {
protected:
    // Owned by the fixture. cur_chan is only a plain pointer to it, so it has to live as long as
    // commands are run.
    bare_chan c = make_bare_chan();
    void SetUp() override {
        UgroupUsersTest::SetUp();
        pagetest::copy_template_sets(dir);
        // With no socket behind the channel the answer stays in the output buffer, where body()
        // reads it.
        c->socket = CHAN_NO_SOCKET;
        c->head = chan_head_space(c.get());
        cur_chan = c.get();
        // Puts the request globals into a known state, so that a test may set up groups before it
        // makes its first own request.
        request({});
    }
    void TearDown() override {
        reset_request();
        UgroupUsersTest::TearDown();
    }
    // A fresh request of user uid (bob unless told) with these form values.
    void request(const std::vector<std::pair<std::string, std::string>>& form, int uid = 3, bool client = false) {
        // Indexed by uid, so request() takes 0 to 4 only.
        static const char* const displays[] = {"", "Admin", "Alice", "Bob", "Carol"};
        // A test makes many requests in one process. Without clearing the form, the output and the
        // template values, a later check could be met by what an earlier request left behind.
        form_and_query_clear();
        hclear();
        tpl_clear();
        is_halvex_client = client;
        // The client mark is kept in two places, and both have to agree for an answer to be in one
        // form throughout.
        file_set_halvex_client(client);
        // Reset on each request, so a test of an administrator's page has to set it after calling
        // request().
        is_admin_cmd = 0;
        cur_hid = 1;
        cur_uid = uid;
        cur_display = displays[uid];
        isroot = uid == 1;
        for (const auto& [n, v] : form) form_add(n.c_str(), v.c_str());
    }
    static std::string body() { return cmd_get_hbuf(); }
    // Replaces the whole stored list of the user. end points at the link to fill next, which keeps
    // the entries in the order given; the row tests depend on that order. A failed save ends this
    // helper but not the test that called it.
    static void own(int uid, const std::vector<member>& entries) {
        user_list* list = nullptr;
        user_list** end = &list;
        for (const member& m : entries) {
            *end = user_list2_create_entry(m.hid, m.uid, m.flags, m.name.c_str());
            end = &(*end)->next;
        }
        ASSERT_EQ(user_ugroups_save(uid, list), 1);
        user_friends_free(list);
    }
    // Flags of (hid, ugid) in uid's own list; -1 when it is not there.
    static int own_flags(int uid, int hid, int ugid) {
        // The entry found belongs to the caller, so it is freed once its flags are read. The -1
        // keeps "not in the list" apart from an entry with flags 0.
        user_list* e = user_ugroup_find(uid, hid, ugid);
        const int flags = e ? e->flags : -1;
        if (e) user_friend_free_one(e);
        return flags;
    }
    // Flags of member (hid, uid) of local group ugid; -1 when none.
    static int member_flags(int ugid, int hid, int uid) {
        umember* list = ugroup_members_get(ugid);
        const umember* m = umember_find(list, hid, uid, "");
        // The changed mark is bookkeeping and no right; it is masked out so that tests can compare
        // with the rights alone.
        const int flags = m ? m->flags & ~(1 << UMEMBER_CHANGED) : -1;
        umember_list_free(list);
        return flags;
    }
    // (row number, group id) of every row of the list page, in order.
    static std::vector<std::pair<int, int>> rows(const std::string& page) {
        std::vector<std::pair<int, int>> out;
        // Reads the numbered fields of the page's form, the same c_ugid_ names that the save
        // command takes, so the row numbers checked here are those a browser would send back.
        std::regex re("name=\"c_ugid_(\\d+)\" value=\"(\\d+)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
            out.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
        return out;
    }
};

TEST_F(UgroupList, RowsShowPersonalGroupsFirstNumberedFromOne) {
    // Stored in an order the page must not keep. Group 13 lacks SEE and host 9 is unknown, so both
    // are left out and the numbers close up: 12 becomes row 1, 11 row 2 and 15 row 3.
    own(3, {{1, 11, SEE, "pub one"},
            {1, 12, SEE | PERSONAL, "mine"},
            {1, 13, FIND, "hidden"},
            {9, 14, SEE, "unknown server"},
            {1, 15, SEE | SEND, "pub two"}});
    // Names the row to be shown as selected.
    request({{"hid", "1"}, {"ugid", "15"}});
    cmd_ugroup_list();
    const std::string page = body();
    const std::vector<std::pair<int, int>> want = {{1, 12}, {2, 11}, {3, 15}};
    EXPECT_EQ(rows(page), want) << page;
    EXPECT_EQ(tpl_get("is_personal_ugroups"), std::string("true"));
    EXPECT_EQ(tpl_get("is_public_ugroups"), std::string("true"));
    // Each heading once, the personal one before the first personal row, the public one before the first public row.
    const size_t personal_head = page.find("Personal User Groups"), public_head = page.find("Public User Groups");
    ASSERT_NE(personal_head, std::string::npos) << page;
    ASSERT_NE(public_head, std::string::npos) << page;
    EXPECT_EQ(page.find("Personal User Groups", personal_head + 1), std::string::npos);
    EXPECT_EQ(page.find("Public User Groups", public_head + 1), std::string::npos);
    EXPECT_LT(personal_head, page.find(">mine<"));
    EXPECT_LT(page.find(">mine<"), public_head);
    EXPECT_LT(public_head, page.find(">pub one<"));
    EXPECT_FALSE(contains(page, ">hidden<")) << page;
    EXPECT_FALSE(contains(page, "unknown server")) << page;
    // Only pub two can be written to, and it is the selected row; no receive box may change.
    EXPECT_TRUE(contains(page, "cmd=cmd_ugroup_send&amp;uhid=1&amp;ugid=15")) << page;
    // Group 11 is on the page but without SEND, so it must have no link to the compose page.
    EXPECT_FALSE(contains(page, "uhid=1&amp;ugid=11")) << page;
    EXPECT_TRUE(contains(page, "<tr class=\"selected\">\n<td><a href=\"")) << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("name=\"c_receive_1\" value=\"on\" +disabled>"))) << page;

    // The desktop client's lines, in the same order.
    request({}, 3, true);
    cmd_ugroup_list();
    // Of the four marks after the name, the third is 1 only for pub two, which has SEND, and the
    // fourth only for mine, which is PERSONAL.
    EXPECT_EQ(body(), "result success\r\nugroup 1:12:mine:0:0:0:1\r\nugroup 1:11:pub one:0:0:0:0\r\n"
                      "ugroup 1:15:pub two:0:0:1:0\r\n");
}

TEST_F(UgroupList, SavingTheListRemovesAGroupFromViewAndSwitchesOnlyChangeableReceiving) {
    // The entry with user id 0 is no member; it holds the rights that new members start with.
    const member deflt{1, 0, RECEIVE, "New Members"};
    const int rights = SEE | FIND | SEND;
    ASSERT_TRUE(make_group(5, "leave", PUBLIC, 1, {deflt, {1, 3, rights | RECEIVE, "Bob"}}));
    ASSERT_TRUE(make_group(6, "switch", PUBLIC, 1, {deflt, {1, 3, rights | RECEIVE | CHANGE_RECEIVE, "Bob"}}));
    ASSERT_TRUE(make_group(7, "fixed", PUBLIC, 1, {deflt, {1, 3, rights, "Bob"}}));
    // The same rights as in the groups' member lists above. Both copies must match at the start,
    // because the save has to change the two together.
    own(3, {{1, 5, rights | RECEIVE, "leave"},
            {1, 6, rights | RECEIVE | CHANGE_RECEIVE, "switch"},
            {1, 7, rights, "fixed"}});
    // leave: deleted, receive box ticked (he may not change it); switch: box
    // unticked; fixed: box ticked without the right.
    request({{"c_i_1", "1"}, {"c_hid_1", "1"}, {"c_ugid_1", "5"}, {"c_delete_1", "on"}, {"c_receive_1", "on"},
             {"c_i_2", "2"}, {"c_hid_2", "1"}, {"c_ugid_2", "6"},
             {"c_i_3", "3"}, {"c_hid_3", "1"}, {"c_ugid_3", "7"}, {"c_receive_3", "on"},
             {"c_i_4", "4"}, {"c_hid_4", "1"}, {"c_ugid_4", "99"}, {"c_delete_4", "on"}});
    // A browser sends nothing for a box that is not ticked, so the lack of c_receive_2 means
    // "off". Row 4 asks to delete group 99, which is not in his list; the other rows have to be
    // saved regardless.
    cmd_ugroup_list_save();
    const std::string page = body();
    const struct {
        // own is what bob's own list must hold afterwards, group what the group's member list must
        // hold for him.
        int ugid, own, group;
    } want[] = {
        {5, (rights | RECEIVE) & ~SEE, (rights | RECEIVE) & ~SEE}, // still a member, told of the cleared can_see
        {6, rights | CHANGE_RECEIVE, rights | CHANGE_RECEIVE},
        {7, rights, rights},
    };
    for (const auto& w : want) {
        EXPECT_EQ(own_flags(3, 1, w.ugid), w.own) << w.ugid;
        EXPECT_EQ(member_flags(w.ugid, 1, 3), w.group) << w.ugid;
    }
    // The list page again, without the group he left.
    const std::vector<std::pair<int, int>> shown = {{1, 6}, {2, 7}};
    // Group 5 lost SEE and is gone from the page, and the remaining rows are numbered from 1
    // again.
    EXPECT_EQ(rows(page), shown) << page;

    // The desktop client is told "Saved".
    request({{"c_i_1", "1"}, {"c_hid_1", "1"}, {"c_ugid_1", "6"}, {"c_receive_1", "on"}}, 3, true);
    cmd_ugroup_list_save();
    EXPECT_EQ(body(), "result success\r\nmessage Saved\r\n");
    EXPECT_EQ(own_flags(3, 1, 6), rights | CHANGE_RECEIVE | RECEIVE);
    EXPECT_EQ(member_flags(6, 1, 3), rights | CHANGE_RECEIVE | RECEIVE);
}

TEST_F(UgroupList, ComposePageForAGroupPresetsTheGroupWithItsFilter) {
    ASSERT_TRUE(make_group(7, "team", PUBLIC, 1, {{1, 0, RECEIVE, "New Members"}, {1, 3, SEE | SEND, "Bob"}}));
    ASSERT_TRUE(make_group(8, "closed", PUBLIC, 1, {{1, 3, SEE, "Bob"}}));
    // Groups of server 2 have no member list here, so whether bob may write to them is decided by
    // his own list.
    own(3, {{2, 9, SEE | SEND, "far team"}, {2, 10, SEE, "far closed"}});
    // The filter for requests that send no to_filter, as the first case does. It takes effect with
    // ini_apply().
    ini_set_by_name("default_ugroup_filter_index", "4");
    ini_apply();
    const struct {
        std::vector<std::pair<std::string, std::string>> form;
        // The value is made of the filter plus one, host id, group id and name: filter 4 gives
        // "5_1_7_team" and filter 2 "3_1_7_team". The filter -3 is taken as 0 and gives
        // "1_1_7_team". With reply_all no recipient is preset.
        const char* special; // the preset recipient, "" none
        const char* selected; // the filter option shown selected
        const char* refusal;  // "" when the page is shown
    } cases[] = {
        {{{"uhid", "1"}, {"ugid", "7"}}, "value=\"5_1_7_team\"", "<option selected value=\"4\">", ""},
        {{{"uhid", "1"}, {"ugid", "7"}, {"to_filter", "2"}}, "value=\"3_1_7_team\"",
         "<option selected value=\"2\">Online & Idle Recipients</option>", ""},
        {{{"uhid", "1"}, {"ugid", "7"}, {"to_filter", "0"}, {"reply_all", "1"}}, "", "<option selected value=\"0\">",
         ""},
        {{{"uhid", "2"}, {"ugid", "9"}, {"to_filter", "1"}}, "value=\"2_2_9_far team\"", "<option selected value=\"1\">",
         ""},
        {{{"uhid", "1"}, {"ugid", "7"}, {"to_filter", "-3"}}, "value=\"1_1_7_team\"", "<option selected value=\"0\">",
         ""},
        {{{"uhid", "1"}, {"ugid", "99"}}, "", "", "Can't find user group 99"},
        {{{"uhid", "1"}, {"ugid", "8"}}, "", "", "You aren't allowed to send to the user group"},
        {{{"uhid", "2"}, {"ugid", "11"}}, "", "", "Can't find user group 2,11"},
        {{{"uhid", "2"}, {"ugid", "10"}}, "", "", "You aren't allowed to send to the user group"},
    };
    for (const auto& k : cases) {
        request(k.form);
        cmd_ugroup_send();
        const std::string what = k.form[0].second + ":" + k.form[1].second + " " + std::to_string(k.form.size());
        if (*k.refusal) {
            EXPECT_TRUE(contains(body(), k.refusal)) << what << "\n" << body();
            // A refusal must come before the group's template values are set.
            EXPECT_STREQ(tpl_get("is_user_group"), "") << what;
            continue;
        }
        EXPECT_STREQ(tpl_get("is_user_group"), "true") << what;
        // For a group, the template's uid and hid carry the group's id and its host.
        EXPECT_STREQ(tpl_get("uid"), k.form[1].second.c_str()) << what;
        EXPECT_STREQ(tpl_get("hid"), k.form[0].second.c_str()) << what;
        EXPECT_EQ(std::string(tpl_get("display")), tpl_get("extra_display")) << what;
        const std::string special = tpl_get("special_user_values");
        // An empty expectation is compared for equality, because every text contains the empty
        // string and a search would pass whatever was preset.
        if (*k.special) EXPECT_TRUE(contains(special, k.special)) << what << "\n" << special;
        else EXPECT_EQ(special, "") << what;
        EXPECT_TRUE(contains(tpl_get("filter_options"), k.selected)) << what << "\n" << tpl_get("filter_options");
    }
}

TEST_F(UgroupList, JoiningTakesTheDefaultRightsOnlyWhereNonMembersMayAddThemselves) {
    const member deflt{1, 0, RECEIVE | SEND, "New Members"};
    // The three groups differ in what lets bob in: 20 can be found by everybody, 21 is private,
    // and 22 cannot be found in general but has an entry for him with FIND.
    ASSERT_TRUE(make_group(20, "open", PUBLIC | FINDABLE, 1, {deflt, {1, 1, SEE, "Admin"}}));
    ASSERT_TRUE(make_group(21, "private", 0, 2, {deflt, {1, 2, SEE, "Alice"}}));
    ASSERT_TRUE(make_group(22, "found", PUBLIC, 1, {deflt, {1, 3, FIND, "Bob"}}));
    own(3, {{1, 22, FIND, "found"}});

    request({{"hid", "1"}, {"ugid", "20"}});
    cmd_ugroup_join();
    // He takes the default entry's rights and sees the group; he may switch
    // receiving on, which his request did not ask for.
    const int joined = SEE | SEND | (1 << UMEMBER_CAN_REMOVE_SELF) | CHANGE_RECEIVE;
    EXPECT_EQ(member_flags(20, 1, 3), joined);
    EXPECT_EQ(own_flags(3, 1, 20), joined);
    const std::vector<std::pair<int, int>> listed = {{1, 20}};
    // Group 22 is in his list as well, but with FIND alone it is not shown.
    EXPECT_EQ(rows(body()), listed) << body();
    // An entry he can find is made visible and the group told.
    request({{"hid", "1"}, {"ugid", "22"}});
    // cmd_ugroup_join2 returns 1 when the user joined and 0 when refused, with the refusal already
    // written to the output.
    EXPECT_EQ(cmd_ugroup_join2(), 1);
    EXPECT_EQ(own_flags(3, 1, 22), FIND | SEE);
    EXPECT_EQ(member_flags(22, 1, 3), FIND | SEE);

    // Taken before the refused requests and compared after them, so that any change a refusal
    // makes to the member file is noticed.
    const std::string private_list = ktest::read_file(ugroup_members_file(21));
    const struct {
        int hid, ugid;
        const char* refusal;
    } refused[] = {{1, 21, "Not allowed to join user group (21)"}, {2, 30, "Can't join non-local user groups"}};
    for (const auto& k : refused) {
        request({{"hid", std::to_string(k.hid)}, {"ugid", std::to_string(k.ugid)}}, 3, true);
        EXPECT_EQ(cmd_ugroup_join2(), 0) << k.ugid;
        EXPECT_EQ(body(), std::string("result failure\r\nmessage ") + k.refusal + "\r\n");
        EXPECT_EQ(own_flags(3, k.hid, k.ugid), -1) << k.ugid;
    }
    EXPECT_EQ(ktest::read_file(ugroup_members_file(21)), private_list);
    // The administrator joins a private group all the same.
    request({{"hid", "1"}, {"ugid", "21"}}, 1);
    // User 1 sets isroot in request(), which is what gets past the refusal that bob met for the
    // same group.
    EXPECT_EQ(cmd_ugroup_join2(), 1);
    EXPECT_NE(own_flags(1, 1, 21), -1);
}

TEST_F(UgroupList, SearchPagesStayWithinZeroAndAThousand) {
    // Groups 40 to 44 can be found. Group 45, made next, matches the word too but lacks FINDABLE
    // and must not turn up on any page.
    for (int n = 0; n < 5; n++)
        ASSERT_TRUE(make_group(40 + n, ("club " + std::to_string(n)).c_str(), PUBLIC | FINDABLE, 1));
    ASSERT_TRUE(make_group(45, "secret club", PUBLIC, 1));
    // With two groups on a page, the five that can be found fill pages of 2, 2 and 1.
    ini_set_by_name("search_page_size", "2");
    ini_apply();
    const struct {
        const char* button;
        const char* from;
        const char* start;
        const char* page_num;
        bool less, more;
        int shown;
    } cases[] = {
        {"", "6", "0", "1", false, true, 2}, // a plain search starts at 0
        {"page_down", "0", "2", "2", true, true, 2},
        {"page_down", "2", "4", "3", true, false, 1},
        {"page_up", "4", "2", "2", true, true, 2},
        {"page_up", "0", "0", "1", false, true, 2},
        {"page_down", "1000", "1000", "501", true, false, 0},
        {"page_down", "999", "1000", "501", true, false, 0},
    };
    // The start moves by one page size and is held between 0 and 1000; the page number is the
    // start divided by 2, plus 1. So page_down from 2 gives start 4 and page 3 with one group
    // left, page_down from 999 gives 1001, cut to 1000 and page 501, and page_up from 0 stays at
    // 0.
    for (const auto& k : cases) {
        std::vector<std::pair<std::string, std::string>> form = {{"words", "club"}, {"from", k.from}};
        if (*k.button) form.emplace_back(k.button, "1");
        request(form);
        cmd_ugroup_search(0);
        const std::string what = std::string(k.button) + " from " + k.from;
        EXPECT_STREQ(tpl_get("from"), k.start) << what;
        EXPECT_STREQ(tpl_get("page_num"), k.page_num) << what;
        // The template holds a text or nothing for these marks, so only being empty or not is
        // compared.
        EXPECT_EQ(*tpl_get("is_less") != 0, k.less) << what;
        EXPECT_EQ(*tpl_get("is_more") != 0, k.more) << what;
        EXPECT_EQ(*tpl_get("isresults") != 0, k.shown > 0) << what;
        const std::string page = body();
        int joins = 0;
        // Counts the join links. The ids all start with 4, so the cut-off pattern fits each of
        // them, and a link to group 45 would be counted too.
        for (size_t p = 0; (p = page.find("cmd=cmd_ugroup_join&amp;hid=1&amp;ugid=4", p)) != std::string::npos; p++)
            joins++;
        EXPECT_EQ(joins, k.shown) << what << "\n" << page;
        EXPECT_FALSE(contains(page, "secret club")) << what;
        EXPECT_EQ(contains(page, "name=\"page_up\""), k.less) << what;
        EXPECT_EQ(contains(page, "name=\"page_down\""), k.more) << what;
    }
    // The desktop client's lines of the second page.
    request({{"words", "club"}, {"from", "0"}, {"page_down", "1"}}, 3, true);
    cmd_ugroup_search(0);
    // The list runs from the highest id down: 44 and 43 are on the first page, 42 and 41 on this
    // one.
    EXPECT_EQ(body(), "result success\r\nfrom 2\r\nis_more true\r\npage_num 2\r\nugroup 0:1:42:club 2\r\n"
                      "ugroup 0:1:41:club 1\r\n");
    // The mark comes first and the name last, so a colon in the name cannot
    // shift the ids. Groups of this host carry no host_data.
    ASSERT_TRUE(make_group(47, "tea: club", FINDABLE, 3));
    request({{"words", "tea"}}, 3, true);
    cmd_ugroup_search(0);
    // A result that fits on one page has neither an is_more nor a page_num line.
    EXPECT_EQ(body(), "result success\r\nfrom 0\r\nugroup 0:1:47:tea\\c club\r\n");
    // One page of everything: no page number.
    ini_set_by_name("search_page_size", "50");
    ini_apply();
    request({{"words", "club"}, {"match_all", "on"}});
    cmd_ugroup_search(0);
    EXPECT_STREQ(tpl_get("page_num"), "");
    EXPECT_STREQ(tpl_get("match_all"), "checked");
    EXPECT_STREQ(tpl_get("members_only"), "");
    // Only his own groups: none he may find.
    request({{"words", "club"}, {"members_only", "on"}});
    cmd_ugroup_search(0);
    EXPECT_STREQ(tpl_get("isresults"), "");
    EXPECT_TRUE(contains(body(), "No user groups found.")) << body();
}

TEST_F(UgroupList, AdministratorsListFindsEveryGroupAndLinksToItsEditPage) {
    ASSERT_TRUE(make_group(45, "secret club", PUBLIC, 1));
    ASSERT_TRUE(make_group(46, "alice's own", 0, 2));
    // Bob asks first, without administrator rights: he gets the refusal and the page's template
    // values stay unset.
    request({}, 3);
    cmd_admin_ugroups();
    EXPECT_TRUE(contains(body(), "You must be an administrator to do that")) << body();
    EXPECT_STREQ(tpl_get("is_admin_ugroups"), "");

    request({{"words", "club"}, {"members_only", "on"}}, 1);
    // Has to follow request(), which sets it back to 0.
    is_admin_cmd = 1;
    cmd_admin_ugroups();
    const std::string page = body();
    EXPECT_STREQ(tpl_get("is_admin_ugroups"), "true");
    EXPECT_STREQ(tpl_get("is_ugroups_page"), "true");
    // The form asked for his own groups only, and the administrator's list ignores that; match_all
    // is on although it was not sent.
    EXPECT_STREQ(tpl_get("members_only"), "");
    EXPECT_STREQ(tpl_get("match_all"), "checked");
    // Group 45 is listed here although it lacks FINDABLE, which kept it out of the users' search.
    EXPECT_TRUE(contains(page, "<a href=\"admin?cmd=cmd_admin_ugroup&amp;ugid=45\">secret club</a>")) << page;
    EXPECT_FALSE(contains(page, "alice's own")) << page; // a group its owner made is not on the public list
    EXPECT_TRUE(contains(page, "cmd=cmd_admin_ugroup&amp;ugid=0")) << page;
}

TEST_F(UgroupList, MemberListForEncryptionLeavesOutTheDefaultEntry) {
    // Gives bob a mail address, while alice has none, so that both a filled and an empty address
    // field are covered. The user table is then loaded anew, since it was read before this change.
    save_test_user(3, "bob", "Bob", "bob@example.org");
    uinfo_hash_free();
    ASSERT_EQ(uinfo_hash_load(), 1);
    ASSERT_TRUE(make_group(50, "crypt", PUBLIC, 1,
                           {{1, 0, RECEIVE | VIEW_MEMBERS, "New Members"},
                            {1, 3, RECEIVE | VIEW_MEMBERS, "Bob"},
                            {1, 2, SEE, "Alice"},
                            {7, 5, RECEIVE, "Far: one"}}));
    // Shared by the two calls below. Each result is copied into its string before the next call
    // writes over the buffer.
    char full[5000];
    const std::string bob = std::string("member 1:3:Bob:bob@example.org:") + cmd_full_username(full, 1, 3) + "\r\n";
    const std::string alice = std::string("member 1:2:Alice::") + cmd_full_username(full, 1, 2) + "\r\n";
    // Host 7 is another server: the mail address and full user name stay empty, and the colon in
    // the name is sent as \c.
    const std::string far = "member 7:5:Far\\c one::\r\n";
    const struct {
        int uid;
        const char* ugid;
        // "1" leaves alice out, as she has SEE but not RECEIVE. "0" has to count as not set, just
        // like a field that was not sent.
        const char* just_receivers;  // the field's value, none when null
        std::string want;
    } cases[] = {
        {3, "50", "1", "result success\r\n" + bob + far},
        {3, "50", nullptr, "result success\r\n" + bob + alice + far},
        {3, "50", "0", "result success\r\n" + bob + alice + far},  // the desktop client's "all members"
        {1, "50", "1", "result success\r\n" + bob + far}, // administrator, no member
        {4, "50", "1", "result failure\r\nmessage You aren't allowed to view the members of that user group and you "
                       "can't encrypt the message if you don't know who the recipients are.\r\n"},
        {3, "99", "1", "result failure\r\nmessage No such user group (99)\r\n"},
    };
    for (const auto& k : cases) {
        std::vector<std::pair<std::string, std::string>> form = {{"ugid", k.ugid}};
        if (k.just_receivers) form.emplace_back("just_receivers", k.just_receivers);
        request(form, k.uid, true);
        // Carol is no member, and the VIEW_MEMBERS of the default entry does not help her: she is
        // refused. The administrator, no member either, gets the list.
        cmd_get_ugroup_members();
        EXPECT_EQ(body(), k.want) << k.uid;
    }
}

TEST_F(UgroupList, HostCommandsChangeMembershipsAndAlwaysAnswerOk) {
    ASSERT_TRUE(make_group(60, "open", PUBLIC | FINDABLE, 1, {{1, 0, RECEIVE, "New Members"}}));
    ASSERT_TRUE(make_group(61, "closed", PUBLIC, 1, {{1, 0, RECEIVE, "New Members"}}));
    // Three groups, one of them open, one closed and one that does not exist. The answer is the
    // same for each, so the calling server learns nothing from it and the test has to look at the
    // member lists.
    for (const char* ugid : {"60", "61", "62"}) {
        request({{"host_id", "4"}, {"ugid", ugid}, {"uid", "9"}, {"flags", std::to_string(SEE)}, {"name", "Nine"}});
        cmd_remote_ugroup_member_set();
        EXPECT_EQ(body(), "1 OK\r\n") << ugid;
    }
    EXPECT_NE(member_flags(60, 4, 9), -1);
    // Group 61 cannot be found by outsiders, so the member was not added in spite of the OK.
    EXPECT_EQ(member_flags(61, 4, 9), -1);
    // Server 4's group tells bob of his membership; it may not make it visible or personal on its own.
    for (const char* uid : {"3", "77"}) {
        request({{"host_id", "4"}, {"ugid", "6"}, {"uid", uid}, {"flags", std::to_string(SEE | FIND | PERSONAL)},
                 {"name", "far & co"}});
        cmd_remote_umember_sub_set();
        EXPECT_EQ(body(), "1 OK\r\n") << uid;
    }
    // Of the three flags sent, SEE and PERSONAL are dropped and FIND stays. The group is then in
    // bob's list but not shown until he joins it himself.
    EXPECT_EQ(own_flags(3, 4, 6), FIND);
    // The name is stored as it came, with its "&" not encoded; encoding is left to the pages that
    // show it.
    EXPECT_TRUE(contains(ktest::read_file(dir.file("users/u0/3/ugroups.dat")), "4|6|4|0|0|far & co\n"));
}

} // namespace
