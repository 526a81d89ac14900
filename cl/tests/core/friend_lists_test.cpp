#include "core/friend_lists.h"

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
    TPreferences& p = Prefs();
    auto saved_only = p.recent_friends_only;
    auto saved_time = p.recent_friends_time;
    p.recent_friends_only = 1;
    p.recent_friends_time = 10;  // minutes
    std::int64_t now = 100000;
    std::vector<user> friends = {friend_of(1, 2, "always", 3), friend_of(2, 2, "never", 2),
                                 friend_of(3, 2, "none", 0), friend_of(4, 2, "recent", now, 599),
                                 friend_of(5, 2, "old", now, 601)};
    EXPECT_EQ(PutFriendsInListsPrepare(friends, now).online, (std::vector<int>{0, 3}));
    p.recent_friends_only = 0;
    EXPECT_EQ(PutFriendsInListsPrepare(friends, now).online.size(), 5u);
    p.recent_friends_only = saved_only;
    p.recent_friends_time = saved_time;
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
