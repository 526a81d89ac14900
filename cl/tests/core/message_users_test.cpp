// The Messages tab's users selector: which correspondents become candidates
// and in which order, which of them the drop-down offers, and its refill.
#include "core/message_users.h"

#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/ignore_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/times.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

user person(int uid, const std::string& display) { return MakeUser(1, uid, display); }
user of_kind(int uid, const std::string& display, bool ugroup) {
    user u = MakeUser(1, uid, display);
    (ugroup ? u.is_user_group : u.is_group) = true;
    return u;
}

// Candidates, friends, ignore list, list state and hooks are all globals, so the fixture clears
// them on both sides of a test. The hooks stand in for the drop-down: what SetMessageUsers writes
// through set_items lands in items and current, and current_item reads it back on the next refill.
class MessageUsers : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        Controller().ser.ignore_list = true;
        Prefs().friends_only_in_message_user_list = true;
        message_users_hooks& h = MessageUsersHooks();
        // Returns a reference to the fixture's own vector, so groups that a test adds after SetUp
        // are seen by the next call. The same holds for ugroups below.
        h.sub_groups = [this]() -> const std::vector<group>& { return groups; };
        h.ugroups = [this]() -> const std::vector<ugroup>& { return ugroups; };
        h.current_item = [this] { return current; };
        h.set_items = [this](const std::vector<std::string>& i, int c) {
            items = i;
            current = c;
        };
        h.fix_combo_sizes = [this] { fixed++; };
        // Every rebuild of the message list turns the busy cursor on once.
        MessageViewHooks().busy = [this](bool on) { rebuilds += on ? 1 : 0; };
    }
    void TearDown() override {
        Reset();
        // The lambdas hold this, so they must be gone before the fixture object is destroyed.
        MessageUsersHooks() = {};
        MessageViewHooks() = {};
        Prefs().SetDefaults();
    }
    static void Reset() {
        MessageUserCandidates().clear();
        MessageListState() = message_list_state{};
        FriendsState().Friends.clear();
        ClearIgnoreList();
    }
    static std::vector<std::string> Displays(const std::vector<user>& list) {
        std::vector<std::string> out;
        for (const user& u : list) out.push_back(u.display);
        return out;
    }
    std::vector<group> groups;
    std::vector<ugroup> ugroups;
    std::vector<std::string> items;
    int current = 0, fixed = 0, rebuilds = 0;
};

}  // namespace

TEST_F(MessageUsers, CandidatesAreOrderedByLowerCaseDisplayAndCompletedInPlace) {
    // Shares uid 5 with bob below but has another display, which shows that the friend entry is
    // found by id and not by name.
    user friend_entry = person(5, "Robert (friend)");
    friend_entry.email = "rob@example.org";
    FriendsState().Friends.push_back(friend_entry);
    ugroups.push_back(ugroup{1, 9, "Sales team"});

    user bob = person(5, "bob as received");
    EXPECT_TRUE(AddMessageUser(bob));
    // The caller's record now carries the friend entry's fields.
    EXPECT_EQ(bob.display, "Robert (friend)");
    EXPECT_EQ(bob.email, "rob@example.org");
    user sales = of_kind(9, "ug9", true);
    EXPECT_TRUE(AddMessageUser(sales));
    EXPECT_EQ(sales.display, "Sales team");

    // Three of these names are equal in lower case but have different uids, so all are accepted as
    // separate candidates.
    for (auto [uid, display] : std::vector<std::pair<int, const char*>>{{1, "zed"}, {2, "Amy"}, {3, "AMY"}, {4, "amy"}}) {
        user u = person(uid, display);
        EXPECT_TRUE(AddMessageUser(u)) << display;
    }
    // Uid 2 is already a candidate, so the new display does not make it a new user. The other
    // record has a fresh uid but is refused for its empty display.
    user again = person(2, "Amy renamed"), nameless = person(6, "");
    EXPECT_FALSE(AddMessageUser(again));
    EXPECT_FALSE(AddMessageUser(nameless));
    // Displays differing only in case keep the order they came in.
    EXPECT_EQ(Displays(MessageUserCandidates()),
              (std::vector<std::string>{"Amy", "AMY", "amy", "Robert (friend)", "Sales team", "zed"}));
}

TEST_F(MessageUsers, WhatIsOfferedDependsOnTheCandidateCount) {
    user hidden = person(3, "old friend");
    // 400 days offline as of now. Together with hide_aged_friends this makes the friend count as
    // aged, so past 20 candidates he is dropped like a stranger although he is in Friends.
    hidden.state_time = ClientNow();
    hidden.online_ago = 400 * 86400;
    Prefs().hide_aged_friends = true;
    FriendsState().Friends = {person(2, "friend"), hidden};
    groups.push_back(group{});
    groups.back().hid = 1;
    groups.back().gid = 40;
    ugroups.push_back(ugroup{1, 50, "own"});
    AddIgnore(person(4, "ignored"));

    struct Row {
        user u;
        bool few, many;  // offered among 20 candidates, and among 21
    } rows[] = {
        {person(1, "stranger"), true, false},
        {person(2, "friend"), true, true},
        {hidden, true, false},
        {person(4, "ignored"), false, false},
        {of_kind(40, "subscribed", false), true, true},
        {of_kind(41, "not subscribed", false), true, false},
        {of_kind(50, "own", true), true, true},
        {of_kind(51, "not own", true), true, false},
    };
    // Pushed directly, without AddMessageUser, to reach exactly 20. Uids start at 100 so that they
    // cannot collide with those of the rows.
    for (int n = 100; MessageUserCandidates().size() < 20; n++) MessageUserCandidates().push_back(person(n, "x"));
    for (const Row& r : rows) EXPECT_EQ(ShowMessageUser(r.u), r.few) << r.u.display << " of 20";
    // One more candidate crosses the limit: strangers, the aged friend and foreign groups go,
    // while the friend, the subscribed group and the own ugroup stay.
    MessageUserCandidates().push_back(person(99, "the 21st"));
    for (const Row& r : rows) EXPECT_EQ(ShowMessageUser(r.u), r.many) << r.u.display << " of 21";
    // With the preference off the count stops mattering, so 21 candidates give the same answers as
    // 20. The ignored user stays out in all three passes.
    Prefs().friends_only_in_message_user_list = false;
    for (const Row& r : rows) EXPECT_EQ(ShowMessageUser(r.u), r.few) << r.u.display << " of 21, everyone";
}

TEST_F(MessageUsers, RefillKeepsTheChoiceOrFallsBackToAllUsers) {
    FriendsState().Friends = {person(2, "Bob")};
    // The loop variable is a copy because AddMessageUser writes into its argument and the elements
    // of an initializer list are const.
    for (user u : {person(2, "Bob"), person(3, "Cy")}) AddMessageUser(u);
    SetMessageUsers();
    EXPECT_EQ(items, (std::vector<std::string>{"All Users", "Bob", "Cy"}));
    EXPECT_EQ(current, 0);
    EXPECT_EQ(rebuilds, 0);

    current = 2;  // Cy chosen
    user amy = person(1, "Amy");
    AddMessageUser(amy);
    SetMessageUsers();
    EXPECT_EQ(items, (std::vector<std::string>{"All Users", "Amy", "Bob", "Cy"}));
    // Amy sorts in ahead of Bob and pushes Cy from item 2 to item 3. The selection follows the
    // user and not the index, and since the filter is still Cy the message list needs no rebuild.
    EXPECT_EQ(current, 3);
    EXPECT_EQ(rebuilds, 0);

    // Cy is ignored now: the list loses its filter and is rebuilt.
    AddIgnore(person(3, "Cy"));
    // Cleared so that the count below covers this one refill.
    fixed = 0;
    SetMessageUsers();
    EXPECT_EQ(items, (std::vector<std::string>{"All Users", "Amy", "Bob"}));
    EXPECT_EQ(current, 0);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(fixed, 1);
    // message_users holds the offered users without the "All Users" entry, so drop-down item n is
    // message_users[n - 1].
    EXPECT_EQ(Displays(MessageListState().message_users), (std::vector<std::string>{"Amy", "Bob"}));
}
