#include "core/friend_lists.h"

#include "core/friend_changes.h"
#include "core/prefs.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

user friend_of(int uid, int state, const std::string& display, std::int64_t contacted = 1, std::int64_t ago = 0) {
    user u;
    u.hid = 1;
    u.uid = uid;
    u.state = state;
    u.display = display;
    u.contacted = contacted;
    u.contacted_ago = ago;
    return u;
}

// The tests run on the default preferences: those a test changes go back
// to them at its end.
struct PrefsKept {
    ~PrefsKept() { Prefs().SetDefaults(); }
};

TEST(FriendLists, StatesPlaceFriendsAndTheTablesGrowPastAThousand) {
    std::vector<user> friends;
    for (int s = 0; s <= 5; s++) friends.push_back(friend_of(s + 1, s, "f" + std::to_string(s)));
    friend_placement p = PutFriendsInListsPrepare(friends, 1000);
    EXPECT_EQ(p.online, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(p.offline, (std::vector<int>{0, 1, 5}));
    std::vector<user> many(1500, friend_of(9, 2, "x"));
    EXPECT_EQ(PutFriendsInListsPrepare(many, 1000).online.size(), 1500u);
}

TEST(FriendLists, RecentOnlyFollowsTheContactMarksAndTime) {
    PrefsKept kept;
    TPreferences& p = Prefs();
    p.recent_friends_only = 1;
    p.recent_friends_time = 10;  // minutes
    std::int64_t now = 100000;
    std::vector<user> friends = {friend_of(1, 2, "always", 3), friend_of(2, 2, "never", 2),
                                 friend_of(3, 2, "none", 0), friend_of(4, 2, "recent", now, 599),
                                 friend_of(5, 2, "old", now, 601)};
    EXPECT_EQ(PutFriendsInListsPrepare(friends, now).online, (std::vector<int>{0, 3}));
    p.recent_friends_only = 0;
    EXPECT_EQ(PutFriendsInListsPrepare(friends, now).online.size(), 5u);
}

TEST(FriendLists, FriendsAwayTooLongAreInNoList) {
    PrefsKept kept;
    TPreferences& p = Prefs();
    p.hide_aged_friends = 1;
    p.hide_aged_friends_time = 2;  // days
    const std::int64_t now = 1000000, limit = 2 * 86400;
    struct {
        int uid, state;
        std::int64_t state_time;
        int online_ago;
        bool hidden;
    } cases[] = {
        {1, 1, now, static_cast<int>(limit) - 1, false},
        {2, 1, now, static_cast<int>(limit), true},
        {3, 1, now - 10, static_cast<int>(limit) - 10, true},  // the time since the report counts too
        {4, 1, 0, static_cast<int>(limit) * 5, false},        // no state time: never hidden
        {-3, 1, now, static_cast<int>(limit) * 5, false},     // an e-mail address
        {6, 2, now, static_cast<int>(limit) * 5, true},       // the state does not matter
    };
    std::vector<user> friends;
    for (auto& c : cases) {
        user u = friend_of(c.uid, c.state, "f" + std::to_string(c.uid));
        u.state_time = c.state_time;
        u.online_ago = c.online_ago;
        EXPECT_EQ(FriendHide(u, now), c.hidden) << c.uid;
        friends.push_back(u);
    }
    friend_placement placed = PutFriendsInListsPrepare(friends, now);
    EXPECT_EQ(placed.offline, (std::vector<int>{0, 3, 4}));
    EXPECT_TRUE(placed.online.empty());
    EXPECT_TRUE(FriendHide(friends, -1, now));
    EXPECT_TRUE(FriendHide(friends, static_cast<int>(friends.size()), now));
    EXPECT_FALSE(FriendHide(friends, 0, now));
    p.hide_aged_friends = 0;
    EXPECT_FALSE(FriendHide(friends[1], now));
}

TEST(FriendLists, TheSecondRefreshTakesRecentRowsTheMinuteOneEveryLastOnlineText) {
    const std::int64_t now = 10000;
    struct {
        int state, online_ago;
        std::int64_t received;
    } rows[] = {
        {1, 300, now},       // 0: five minutes ago
        {1, 400, now},       // 1: past six minutes
        {1, 300, now - 59},  // 2: 359 s with the time since the report
        {1, 300, now - 60},  // 3: 360 s
        {2, 30, now},        // 4: online: no last-online text
        {3, 30, now},        // 5: idle counts
        {1, 0, now},         // 6: no online-ago
        {1, -1, now},        // 7
    };
    std::vector<user> entries;
    for (auto& r : rows) {
        user u = friend_of(static_cast<int>(entries.size()) + 1, r.state, "f");
        u.online_ago = r.online_ago;
        u.received_time = r.received;
        entries.push_back(u);
    }
    EXPECT_EQ(FriendRefreshLimit(1), 360);
    EXPECT_EQ(FriendRefreshLimit(9), 360);
    EXPECT_EQ(FriendRefreshLimit(10), 9999999);
    EXPECT_EQ(FriendRefreshRows(entries, FriendRefreshLimit(1), now), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(FriendRefreshRows(entries, FriendRefreshLimit(60), now), (std::vector<int>{0, 1, 2, 3, 5}));
}

TEST(FriendLists, RebuildOnlyWhenTheRowsChangeOtherwiseRepaintTheChangedRow) {
    std::vector<user> friends = {friend_of(1, 1, "Ann"), friend_of(2, 1, "Bob")};
    std::vector<int> idx = {0, 1};
    std::vector<user> entries;
    std::vector<int> repaint;
    EXPECT_TRUE(PutFriendsInListsTest(friends, idx, entries, repaint)) << "an empty list must be filled";
    entries = friends;
    EXPECT_FALSE(PutFriendsInListsTest(friends, idx, entries, repaint));
    EXPECT_TRUE(repaint.empty());
    friends[1].state_message = "away";
    friends[0].online_ago = 50;  // not shown by the row's test: no repaint
    EXPECT_FALSE(PutFriendsInListsTest(friends, idx, entries, repaint));
    EXPECT_EQ(repaint, (std::vector<int>{1}));
    EXPECT_EQ(entries[0].online_ago, 50) << "the row's copy is brought up to date";
    std::vector<int> other = {1, 0};
    EXPECT_TRUE(PutFriendsInListsTest(friends, other, entries, repaint));
}

}  // namespace

#include "core/times.h"

namespace {

class Presence : public testing::Test {
protected:
    std::int64_t now = 5000;
    int passes = 0, updates = 0;
    int top = 0;
    void SetUp() override {
        SetClientClock([this] { return now; });
        FriendsState() = friends_state{};
        FriendListsHook() = [this](bool update_only) { (update_only ? updates : passes)++; };
        FriendListTopRowHook() = [this](int list) { return list == 2 ? -1 : top; };  // no quick-message window
        QuickAddFriend(friend_of(2, 1, "bob"));
        QuickAddFriend(friend_of(3, 1, "Alice"));
    }
    void TearDown() override {
        SetClientClock(nullptr);
        FriendListsHook() = nullptr;
        FriendListTopRowHook() = nullptr;
        FriendsState() = friends_state{};
    }
};

TEST_F(Presence, FriendsAreKeptByNameAndStateEventsUpdateTheFirstMatch) {
    ASSERT_EQ(FriendsState().Friends[0].display, "Alice") << "case ignored";
    user r = friend_of(2, 2, "Bob");
    r.online_ago = 30;
    SetFriendState(r, 1);
    const user& bob = FriendsState().Friends[1];
    EXPECT_EQ(bob.state, 2);
    EXPECT_EQ(bob.display, "Bob");
    EXPECT_EQ(bob.online_ago, -1) << "online clears the online-ago";
    EXPECT_EQ(passes, 1);
    // Going offline starts the last-online count now.
    r.state = 1;
    r.online_ago = -1;
    now = 6000;
    SetFriendState(r, 1);
    EXPECT_EQ(bob.online_ago, 1);
    EXPECT_EQ(bob.received_time, 6000);
    // The same state and texts: no pass; a user who is no friend: nothing.
    SetFriendState(r, 1);
    SetFriendState(friend_of(99, 2, "Eve"), 1);
    EXPECT_EQ(passes, 2);
}

TEST_F(Presence, AListActionHoldsRebuildsForThreeSecondsThenScrollingCounts) {
    PutFriendsInListsCheck();  // no action: a full pass, the top rows remembered
    EXPECT_EQ(passes, 1);
    FriendDoing(true);
    PutFriendsInListsCheck();
    now += 3;
    PutFriendsInListsCheck();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(passes, 1);
    now += 1;
    PutFriendsInListsCheck();
    EXPECT_EQ(passes, 2) << "after 3 seconds without scrolling";
    top = 4;  // both lists scrolled: each counts once
    PutFriendsInListsCheck();
    PutFriendsInListsCheck();
    EXPECT_EQ(updates, 4);
    PutFriendsInListsCheck();
    EXPECT_EQ(passes, 3);
}

TEST_F(Presence, ASmallUpdateWithTheSameFriendsRebuildsNothing) {
    ClearFriends();
    QuickAddFriend(friend_of(3, 1, "Alice"));
    user bob = friend_of(2, 1, "bob");
    bob.state_message = "changed";
    QuickAddFriend(bob);
    PutFriendsInLists(true);
    EXPECT_EQ(passes, 0);
    PutFriendsInLists(false);
    EXPECT_EQ(passes, 1);
    ClearFriends();
    QuickAddFriend(friend_of(3, 2, "Alice"));
    QuickAddFriend(bob);
    PutFriendsInLists(true);
    EXPECT_EQ(passes, 2);
}

}  // namespace

// The lists share one remembered mouse position: only a move away from it
// marks the user as working in them.
TEST(FriendLists, OnlyAMouseMoveToANewPlaceIsActivity) {
    friends_state& s = FriendsState();
    struct Step {
        int x, y;
        bool activity;
    } const steps[] = {{0, 0, false}, {5, 7, true}, {5, 7, false}, {6, 7, true}, {0, 0, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.x) + "," + std::to_string(step.y));
        s.LastFriendListAction = 0;
        FriendListMouseMove(step.x, step.y);
        EXPECT_EQ(s.LastFriendListAction != 0, step.activity);
    }
    s.LastFriendListAction = 0;
}

namespace {
// Every combination of the quick-message list's filters over the states,
// with no state time and with one of 200 seconds before now.
TEST(FriendLists, TheQuickMessageListFollowsRecentAndOnlineOnlyAndTheGrace) {
    PrefsKept kept;
    TPreferences& p = Prefs();
    const std::int64_t now = 1000000;
    p.recent_friends_time = 10;  // minutes
    for (int recent_only : {0, 1})
        for (int online_only : {0, 1})
            for (int grace : {0, 300, 150})
                for (int state = 1; state <= 5; state++)
                    for (std::int64_t state_time : {std::int64_t{0}, now - 200})
                        for (bool contacted : {false, true}) {
                            p.recent_tool_friends_only = recent_only;
                            p.online_friends_only = online_only;
                            p.online_friends_only_time = grace;
                            user u = friend_of(1, state, "f", contacted ? 3 : 2);
                            u.state_time = state_time;
                            u.online_ago = 0;  // offline since the report
                            bool expected = true;
                            if (recent_only && !contacted) expected = false;
                            else if (online_only && !IsOnlineState(state))
                                expected = grace >= 1 && state_time != 0 && 200 < grace;
                            EXPECT_EQ(ToolFriendMatch(u, now), expected)
                                << recent_only << online_only << " grace " << grace << " state " << state
                                << " time " << state_time << " contacted " << contacted;
                        }
    // The reported online-ago counts with the time since the report: 100 + 200 is not below 300.
    p.recent_tool_friends_only = 0;
    p.online_friends_only = 1;
    p.online_friends_only_time = 300;
    user u = friend_of(1, 1, "f");
    u.state_time = now - 200;
    u.online_ago = 99;
    EXPECT_TRUE(ToolFriendMatch(u, now));
    u.online_ago = 100;
    EXPECT_FALSE(ToolFriendMatch(u, now));
}

// One set of friends fills the three tables; the quick list mixes states in
// the friends' order and holds offline friends only with online-only off.
TEST(FriendLists, OneSetFillsTheThreeTables) {
    PrefsKept kept;
    TPreferences& p = Prefs();
    const std::int64_t now = 1000000;
    p.hide_aged_friends = 1;
    p.hide_aged_friends_time = 1;
    std::vector<user> friends = {friend_of(1, 1, "a"), friend_of(2, 2, "b"), friend_of(3, 5, "c"),
                                 friend_of(4, 3, "d"), friend_of(5, 2, "aged")};
    for (user& f : friends) f.state_time = now;
    friends[4].online_ago = 2 * 86400;  // hidden by age whatever its state
    friend_placement on = PutFriendsInListsPrepare(friends, now);
    EXPECT_EQ(on.online, (std::vector<int>{1, 3}));
    EXPECT_EQ(on.offline, (std::vector<int>{0, 2}));
    EXPECT_EQ(on.tool, (std::vector<int>{1, 3}));  // online only by default
    p.online_friends_only = 0;
    EXPECT_EQ(PutFriendsInListsPrepare(friends, now).tool, (std::vector<int>{0, 1, 2, 3}));
    // The main window's recent-only filter leaves the quick list alone, and the other way round.
    p.recent_friends_only = 1;
    friend_placement recent = PutFriendsInListsPrepare(friends, now);
    EXPECT_TRUE(recent.online.empty() && recent.offline.empty());
    EXPECT_EQ(recent.tool.size(), 4u);
    p.recent_friends_only = 0;
    p.recent_tool_friends_only = 1;
    recent = PutFriendsInListsPrepare(friends, now);
    EXPECT_EQ(recent.online.size() + recent.offline.size(), 4u);
    EXPECT_TRUE(recent.tool.empty());
}
}  // namespace
