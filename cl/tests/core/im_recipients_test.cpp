/*
 * Checks how the text of a To field becomes a list of users, and how a send button's filter menu
 * turns into a choice. Text is first cut into names, then each name is looked up in a
 * recipient_book, and what matches nothing becomes an e-mail recipient. Adding recipients works
 * the other way and must keep the text and the record list in step. The filter tests follow one
 * number, the menu tag, from the item list to the decoded click.
 */
#include "core/im_recipients.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

using Names = std::vector<std::string>;

user person(int hid, int uid, const std::string& display, const std::string& login = "") {
    user u = MakeUser(hid, uid, display);
    u.user_name = login;
    return u;
}

TEST(Recipients, ToTextCutsIntoNames) {
    // A comma ends a name unless it lies in the first quoted part. An empty name in front or in
    // the middle is kept, so "a,,b" gives three names, while one left at the end is dropped, so
    // "a, " gives one.
    struct Case {
        const char* to;
        Names names;
    } cases[] = {
        {"Bob, Carol", {"Bob", "Carol"}},
        {"Bob,Carol", {"Bob", "Carol"}},
        {"Bob,  Carol", {"Bob", " Carol"}},  // only one blank is skipped
        {"\"Smith, Bob\" <bob@x.org>, Carol", {"\"Smith, Bob\" <bob@x.org>", "Carol"}},
        {"Smith, Bob <bob@x.org>, Carol", {"Smith", "Bob <bob@x.org>", "Carol"}},
        {"x \"a\" \"b,c\", d", {"x \"a\" \"b", "c\"", "d"}},  // the first quoted part alone protects
        {"\"open,quote", {"\"open", "quote"}},
        {"a,,b", {"a", "", "b"}},
        {"a, ", {"a"}},
        {", a", {"", "a"}},
        {"\"a,b\"", {"\"a,b\""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitRecipientNames(c.to), c.names) << c.to;
}

TEST(Recipients, ToTextStopsAt999NamesAnd9999Characters) {
    std::string to;
    // The 1200 names make 7288 characters, below the character limit, so the limit of 999 names is
    // what cuts here: n0 to n998.
    for (int i = 0; i < 1200; i++) to += (i ? ", n" : "n") + std::to_string(i);
    Names names = SplitRecipientNames(to);
    ASSERT_EQ(names.size(), 999u);
    EXPECT_EQ(names.back(), "n998");

    // The name is cut at 9999 characters and the ",b" behind it is lost, not returned as a second
    // name.
    std::string long_name(12000, 'a');
    names = SplitRecipientNames(long_name + ",b");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 9999u);
}

class Book : public testing::Test {
protected:
    // Some names occur twice on purpose: Carol is a record (11) and a friend (22), Team a friend
    // (20) and a user group (8). The uid that comes back tells which source won.
    void SetUp() override {
        main_recipient = person(1, 10, "Bob");
        recipients = {main_recipient, person(1, 11, "Carol")};
        friends = {person(1, 20, "Team"), person(1, 21, "Dave"), person(1, 22, "Carol")};
        ugroup staff;
        staff.hid = 4;
        staff.ugid = 7;
        staff.name = "Staff";
        ugroup team = staff;
        team.ugid = 8;
        team.name = "Team";
        ugroups = {staff, team};
        own = person(1, 5, "Alice Own", "alice");
        // The book points at the fixture's own members, so they must live as long as it does. The
        // closing 3 is the hid given to names that match nothing.
        book = {&main_recipient, &recipients, &friends, &ugroups, &own, 3};
    }
    user main_recipient, own;
    std::vector<user> recipients, friends;
    std::vector<ugroup> ugroups;
    recipient_book book;
};

TEST_F(Book, EachNameResolvesByTheFirstRuleThatMatches) {
    struct Case {
        const char* name;
        int hid, uid;
        bool group;
    } cases[] = {
        {"Bob", 1, 10, false},       // the main recipient
        {"Carol", 1, 11, false},     // a record before a friend of that name
        {"Dave", 1, 21, false},      // a friend
        {"Team", 1, 20, false},      // a friend before a user-group title
        {"Staff", 4, 7, true},       // a user-group title
        {"Alice Own", 1, 5, false},  // the own display name
        {"alice", 1, 5, false},      // the own login name
        {"dave", 3, kEmailUid, false},  // case counts
        {" Dave", 3, kEmailUid, false},
        {"bob@x.org", 3, kEmailUid, false},
    };
    for (const Case& c : cases) {
        // A user-group match carries the group's own hid and its ugid as uid: Staff becomes 4 and
        // 7, not the main hid 3.
        user u = DisplayNameToUser(c.name, book);
        EXPECT_EQ(u.hid, c.hid) << c.name;
        EXPECT_EQ(u.uid, c.uid) << c.name;
        EXPECT_EQ(u.is_user_group, c.group) << c.name;
    }
    user group = DisplayNameToUser("Staff", book);
    EXPECT_EQ(group.display, "Staff");
    // An unmatched name is stored as display and global name, while the email field stays empty.
    user email = DisplayNameToUser("bob@x.org", book);
    EXPECT_EQ(email.display, "bob@x.org");
    EXPECT_EQ(email.global_user_name, "bob@x.org");
    EXPECT_EQ(email.email, "");
}

// With just main_hid set there is nothing to look names up in, so even "Bob" and "Staff" become
// e-mail recipients on hid 9.
TEST_F(Book, AnEmptyBookMakesEveryNameAnEmailRecipient) {
    recipient_book empty;
    empty.main_hid = 9;
    std::vector<user> all = CreateMessageRecipients("Bob, Staff", empty);
    ASSERT_EQ(all.size(), 2u);
    for (const user& u : all) {
        EXPECT_EQ(u.uid, kEmailUid);
        EXPECT_EQ(u.hid, 9);
    }
}

TEST_F(Book, ToTextResolvesEveryName) {
    // The blank after a comma is optional, and the quoted comma keeps the third entry whole,
    // quotes included.
    std::vector<user> all = CreateMessageRecipients("Bob, Staff,\"Dave, the elder\" <d@x.org>", book);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].uid, 10);
    EXPECT_EQ(all[1].uid, 7);
    EXPECT_TRUE(all[1].is_user_group);
    EXPECT_EQ(all[2].uid, kEmailUid);
    EXPECT_EQ(all[2].display, "\"Dave, the elder\" <d@x.org>");
}

TEST(Recipients, AddRecipientAppendsUpTo50Commas) {
    std::string to;
    std::vector<user> recipients;
    // The first name adds no comma, so 51 names make 50 commas. The next one is refused and the
    // text stays as it was.
    for (int i = 0; i < 51; i++) ASSERT_TRUE(AddRecipient(to, recipients, person(1, 100 + i, "u" + std::to_string(i))));
    EXPECT_EQ(std::count(to.begin(), to.end(), ','), 50);
    EXPECT_EQ(to.substr(0, 8), "u0, u1, ");
    std::string before = to;
    EXPECT_FALSE(AddRecipient(to, recipients, person(1, 999, "late")));
    EXPECT_EQ(to, before);
    // Each new record went to the front.
    EXPECT_EQ(recipients.front().display, "u50");
}

// Accounts are matched by ids, not by name: "Robert" with ids 1 and 10 adds no record, and the
// text gets a name already on record.
TEST(Recipients, AddRecipientNamesAKnownAccountAgainAndRefusesAnEmptyName) {
    std::vector<user> recipients = {person(1, 10, "Bob"), person(1, 10, "Bobby")};
    std::string to = "Bob";
    EXPECT_TRUE(AddRecipient(to, recipients, person(1, 10, "Robert")));
    EXPECT_EQ(to, "Bob, Bobby");  // the last matching record's name
    EXPECT_EQ(recipients.size(), 2u);
    EXPECT_FALSE(AddRecipient(to, recipients, person(1, 30, "")));
    EXPECT_EQ(to, "Bob, Bobby");
}

TEST(Recipients, AdditionalRecipientsLeaveOutTheMainOne) {
    user bob = person(1, 10, "Bob");
    std::vector<user> recipients = {bob};
    std::string to = "Bob";
    SetAdditionalRecipients(to, recipients, bob, {person(1, 10, "Bob"), person(1, 11, "Carol"), person(2, 12, "Eve")});
    EXPECT_EQ(to, "Bob, Carol, Eve");
    ASSERT_EQ(recipients.size(), 3u);
    // Eve is last in the list, so these records are appended, unlike those of AddRecipient, which
    // go to the front.
    EXPECT_EQ(recipients[2].hid, 2);
    std::string empty;
    std::vector<user> none;
    // An empty text gets no leading comma.
    SetAdditionalRecipients(empty, none, bob, {person(1, 11, "Carol")});
    EXPECT_EQ(empty, "Carol");
}

}  // namespace

namespace {

TEST(SendFilter, NamesAndTheSelectedIndex) {
    EXPECT_EQ(FilterNames("All,Online only,Offline & away"), (Names{"All", "Online only", "Offline & away"}));
    EXPECT_EQ(FilterNames(""), Names{});
    EXPECT_EQ(FilterNames("a,,b"), (Names{"a", "", "b"}));
    // An index outside the list moves to the nearest end, 9 of 3 giving 2. With no filters the
    // result is -1, as there is nothing to select.
    struct Case {
        int index, count, selected;
    } cases[] = {{1, 3, 1}, {-4, 3, 0}, {9, 3, 2}, {0, 0, -1}, {2, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(ClampFilterIndex(c.index, c.count), c.selected) << c.index;
}

TEST(SendFilter, RightButtonAlwaysOpensThePopupLeftOnlyWithThePreference) {
    EXPECT_TRUE(FilterPopupApplies(true, false, 1));
    EXPECT_FALSE(FilterPopupApplies(true, false, 0)) << "a left click sends directly";
    EXPECT_TRUE(FilterPopupApplies(true, true, 0));
    // The first argument overrides the others: when it is false, neither the preference nor the
    // right button opens the popup.
    EXPECT_FALSE(FilterPopupApplies(false, true, 1));
}

// A tag is the filter index plus one, negated for the low-priority button. Starting at one leaves
// 0 free to mean that nothing is sent.
TEST(SendFilter, PopupTagsCarryTheIndexAndTheButton) {
    Names names = {"All", "Online & idle", "Offline"};
    std::vector<filter_popup_item> items = FilterPopupItems(names, 1, true);
    ASSERT_EQ(items.size(), 7u);
    // The ampersand is doubled because a single one in a menu caption marks a shortcut letter.
    EXPECT_EQ(items[0].caption, "Selected Option - Online && idle");
    EXPECT_EQ(items[0].tag, -2);
    EXPECT_EQ(items[1].kind, filter_popup_item::kSeparator);
    EXPECT_EQ(items[3].caption, "Online && idle");
    EXPECT_EQ(items[3].tag, -2);
    EXPECT_EQ(items[4].tag, -3);
    EXPECT_EQ(items[6].kind, filter_popup_item::kPreference);
    EXPECT_EQ(items[6].caption, "Show this menu in future");
    // No "Selected Option" for the first filter; the normal button's tags are positive.
    items = FilterPopupItems(names, 0, false);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].tag, 1);
    EXPECT_EQ(items[2].tag, 3);

    // The low-priority button's second filter: low priority, filter 1, then send.
    filter_click c = ToFilterPopupClick(-2, 3);
    EXPECT_TRUE(c.send);
    EXPECT_TRUE(c.low_priority);
    EXPECT_EQ(c.filter_index, 1);
    c = ToFilterPopupClick(3, 3);
    EXPECT_FALSE(c.low_priority);
    EXPECT_EQ(c.filter_index, 2);
    // Tag 9 would be index 8, beyond the three filters, so the index becomes -1.
    c = ToFilterPopupClick(9, 3);
    EXPECT_TRUE(c.send) << "sent also when the index is out of range";
    EXPECT_EQ(c.filter_index, -1);
    EXPECT_FALSE(ToFilterPopupClick(0, 3).send);
}

}  // namespace
