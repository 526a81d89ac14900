// The user search window's sort codes, request strings, reply reading and
// captions, without a window.
#include "core/user_search.h"

#include "core/args.h"
#include "core/records.h"
#include "core/startconfig.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

TEST(UserSearchSort, ClicksGiveTheServersSortCodes) {
    // From the default order (Status), each click in turn.
    struct Step {
        // Each section has a pair of codes, even for the first click and odd for the reverse, with
        // arrow 2 for even and 1 for odd. The codes do not follow the section numbers: section 1
        // starts at 4 and section 2 at 2.
        int section, sort_by, arrow;
    } steps[] = {
        {0, 0, 2},  // Display Name
        {0, 1, 1},  // again: the other way
        {1, 4, 2},  // Full Name
        {3, 8, 2},  // User ID
        {2, 2, 2},  // Unique User Name
        {4, 6, 2},  // Status
        {4, 7, 1},
    };
    int order = kUserSearchDefaultSort;
    EXPECT_EQ(UserSearchSortBy(order), 6) << "by state, online users first";
    for (const Step& s : steps) {
        // The order is carried from step to step, since only a second click in a row on the same
        // section turns it round. A change of section starts with its even code.
        order = SortOrderAfterClick(order, s.section);
        EXPECT_EQ(UserSearchSortBy(order), s.sort_by) << "section " << s.section;
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(SortArrowOf(order, i), i == s.section ? s.arrow : 0) << "section " << s.section << " arrow " << i;
    }
    EXPECT_EQ(SortOrderAfterClick(order, -1), order) << "a click beside the sections keeps the order";
}

TEST(UserSearchArgs, SearchFormAndOnlineList) {
    user_search_form f;
    // A new window's first page: every criterion, the box checked by default.
    EXPECT_EQ(UserSearchArgs(f, false, kUserSearchDefaultSort, 0),
              "&r_search_user=Submit&search_for=&age_from=0&age_to=999&gender=0&ismatchall=ON&sort_by=6"
              "&islocal=ON&second_search=true&from=0");
    // Typed letters go as typed; no gender choice is 0; the next page's from.
    f.search_for = "bob smith";
    // The age bounds are texts and are not checked here: "x1" and "" go out as they are. Only the
    // gender is adjusted, from -1 to 0.
    f.age_from = "x1";
    f.age_to = "";
    f.gender = -1;
    // An unticked box is left out of the request altogether; no "OFF" value is sent.
    f.is_local = false;
    f.is_online_only = true;
    EXPECT_EQ(UserSearchArgs(f, false, 1, 50),
              "&r_search_user=Submit&search_for=bob+smith&age_from=x1&age_to=&gender=0&ismatchall=ON&sort_by=1"
              "&is_online_only=ON&second_search=true&from=50");
    // Online: the age bound alone, local and online whatever the boxes say.
    f.is_local = false;
    f.is_online_only = false;
    // The form still holds "bob smith", "x1" and an empty upper age. None of them shows up in the
    // online request, whose age_to is a fixed 999.
    EXPECT_EQ(UserSearchArgs(f, true, kUserSearchDefaultSort, 0),
              "&r_search_user=Submit&age_to=999&sort_by=6&islocal=ON&is_online_only=ON&second_search=true&from=0");
}

TEST(UserSearchReply, RowsTotalsMoreAndErrors) {
    // The ids are escaped twice, once for the line and once for the record inside it. The reply
    // holds "1\\c4"; reading the line makes it "1\c4", and reading the record makes it "1:4",
    // which is host 1, user 4.
    const std::string body =
        "result success\r\n"
        "tot_results 120+\r\n"
        "user_details user_id:User-ID:1\\\\c4|display:Display:Bob|name:Name:Bob|user:User:bob|status:Status:Online\r\n"
        "user_details user_id:User-ID:1\\\\c5|display:Display:Carol|name:Name:Carol Smith|user:User:Carol\r\n"
        "user_details user_id:User-ID:1\\\\c6|display:Display:dan|user:User:dan\r\n"
        "ismore true\r\n"
        "error Too many\r\n";
    const user_search_reply r = ReadUserSearchReply(body);
    ASSERT_EQ(r.users.size(), 3u);
    EXPECT_EQ(r.users[0].uid, 4);
    EXPECT_EQ(r.users[0].hid, 1);
    EXPECT_EQ(r.users[0].status, "Online");
    // A name is added only if it differs from the display name, and case counts: "bob" differs
    // from "Bob", while Carol's user name does not differ. The third line has no full name at all
    // and gets no empty brackets.
    const std::vector<std::string> items = {"Bob (bob)", "Carol (Carol Smith)", "dan"};
    EXPECT_EQ(r.items, items);
    EXPECT_TRUE(r.more);
    // The total is kept as text, because the plus sign in "120+" would be lost in a number.
    EXPECT_EQ(r.total, "120+");
    EXPECT_EQ(r.errors, std::vector<std::string>{"Too many"});
    EXPECT_EQ(UserSearchResultCaption(false, true, 3, r.total), "Search Results (3 out of a total of 120+)");
    // A reply without a total says 0; nothing more.
    const user_search_reply empty = ReadUserSearchReply("result success\r\n");
    EXPECT_EQ(empty.total, "0");
    EXPECT_FALSE(empty.more);
    EXPECT_TRUE(empty.users.empty());
}

TEST(UserSearchCaptions, ByModeAndTarget) {
    // The table stores a bare pointer into this string, so the string has to outlive the loop over
    // the cases.
    const std::string invite = std::string("Invite user to join ") + CProgramName();
    struct Case {
        bool invite, online;
        SearchTarget target;
        const char *window, *add;
    } cases[] = {
        {true, true, SearchTarget::members, invite.c_str(), ""},
        {false, true, SearchTarget::members, "Online Users", "Add Selected Users to Friends"},
        {false, false, SearchTarget::members, "Add Users to Chess", "Add Selected Users to Chess"},
        {false, false, SearchTarget::ugroup, "Add Users to Chess", "Add Selected Users to Chess"},
        {false, false, SearchTarget::user_action, "Add Users to message recipients",
         "Add Selected Users to message recipients"},
        {false, false, SearchTarget::none, "Search for Users", "Add Selected Users to Friends"},
    };
    // Every case is given "Chess", but only the members and ugroup targets show it.
    for (const Case& c : cases) {
        const user_search_captions got = UserSearchCaptions(c.invite, c.online, c.target, "Chess");
        EXPECT_EQ(got.window, c.window) << c.window;
        EXPECT_EQ(got.add_friends, c.add) << c.window;
    }
    EXPECT_EQ(UserSearchResultCaption(true, true, 50, "80"), "Online Users (50 out of a total of 80)");
    // With no more pages, the online caption uses the 7 rows shown and ignores the server's "80".
    // The search caption names the total in either case.
    EXPECT_EQ(UserSearchResultCaption(true, false, 7, "80"), "Online Users (7 total)");
    EXPECT_EQ(UserSearchResultCaption(false, false, 0, "0"), "Search Results (0 out of a total of 0)");
}

TEST(UserSearchRows, ItemAndIdTexts) {
    // The host id is 2 and the user id 9, so the id text is "9" alone or "2:9" when the host is
    // asked for.
    user u = MakeUser(2, 9, "Ann");
    u.full_name = "Ann";
    u.global_user_name = "Ann";
    EXPECT_EQ(UserSearchItemText(u), "Ann") << "names equal to the display name add nothing";
    u.full_name = "Ann Lee";
    u.global_user_name = "ann2";
    EXPECT_EQ(UserSearchItemText(u), "Ann (Ann Lee) (ann2)");
    EXPECT_EQ(UserSearchIdText(u, false), "9");
    EXPECT_EQ(UserSearchIdText(u, true), "2:9");
}

TEST(UserSearchAdding, FriendsAndInvitationArguments) {
    user b = MakeUser(1, 4, "Bob & Co");
    b.global_user_name = "bob";
    user e = MakeUser(1, 7, "Eve");
    e.global_user_name = "eve";
    // An empty selection still gives a valid command with no user arguments.
    EXPECT_EQ(FriendsAddArgs({}), "&cmd=r_friends_add");
    // The numbering starts at 0 and is repeated in each argument's name, which keeps one user's
    // values together. The "&" in the display name has to be sent as %26, or it would end the
    // argument there.
    EXPECT_EQ(FriendsAddArgs({b, e}),
              "&cmd=r_friends_add&c_i_0=0&c_hid_0=1&c_uid_0=4&c_display_0=Bob+%26+Co&c_uname_0=bob"
              "&c_i_1=1&c_hid_1=1&c_uid_1=7&c_display_1=Eve&c_uname_1=eve");
    // The form's defaults: the password is not saved unless the user ticks it.
    invite_first_page p;
    p.name = "Zoe";
    p.email = "zoe@example.org";
    EXPECT_EQ(InviteFirstPageArgs(p),
              "&invite_name=Zoe&invite_email=zoe%40example.org&invite_create_account=true&invite_my_friends=true"
              "&invite_their_friends=true&invite_set_user=true&invite_user_name=&r_invite_user=r_invite_user");
    // The four ticks vanish from the request when off, while the user name is sent even when
    // empty.
    p.create_account = p.my_friends = p.their_friends = p.set_user = false;
    EXPECT_EQ(InviteFirstPageArgs(p),
              "&invite_name=Zoe&invite_email=zoe%40example.org&invite_user_name=&r_invite_user=r_invite_user");
    // The line break in the message is sent as %0D%0A, so a mail of several lines stays one
    // argument. The empty code is still sent.
    EXPECT_EQ(InviteSendArgs("z@x", "a@x", "Hi", "l1\r\nl2", ""),
              "&invite_email_to=z%40x&invite_email_from=a%40x&invite_email_subject=Hi"
              "&invite_email_message=l1%0D%0Al2&invite_code=&r_invite_user_send_email=true");
}

}  // namespace
