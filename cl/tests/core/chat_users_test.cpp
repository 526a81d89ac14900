// The users present in a chat room: the presence refresh and its notices,
// the rows of the users list and the recipient box, the recipient kept by
// id, idle redraw ticks and the two requests of the list.
#include "core/chat_users.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace cl;

namespace {

// The two list controls as the window would keep them.
class RecordingView : public ChatUsersView {
public:
    std::vector<std::string> list;                   // user_list rows
    std::vector<std::string> send_to{"Everyone"};    // send_to rows
    int selected = 0;
    std::string caption;
    std::vector<int> redraws;
    std::vector<std::pair<std::string, int>> notices;
    int first_reads = 0;

    void UserRowsCleared() override {
        list.clear();
        send_to = {"Everyone"};
        selected = 0;
    }
    void UserRowAdded(const std::string& display) override {
        list.push_back(display);
        send_to.push_back(display);
    }
    void UserRowRemoved(int k) override {
        ASSERT_LT(k, static_cast<int>(list.size()));
        list.erase(list.begin() + k);
        send_to.erase(send_to.begin() + k + 1);
        // A list box moves its selection with the rows, as Qt's combo box does.
        if (selected > k + 1) selected--;
        else if (selected == k + 1) selected = 0;
    }
    void UsersCaption(const std::string& c) override { caption = c; }
    void RedrawUserRow(int k) override { redraws.push_back(k); }
    void SendToSelect(int row) override { selected = row; }
    void PresentNotice(const user& u, int enters) override { notices.emplace_back(u.display, enters); }
    void FirstUsersRead() override { first_reads++; }
};

user person(int uid, const std::string& display) { return MakeUser(1, uid, display); }

class ChatPresence : public testing::Test {
protected:
    RecordingView view;
    ChatUsers present{view};
    static constexpr std::int64_t kNow = 1'800'000'000;

    void SetUp() override { present.ClearUsers(); }

    void Refresh(const std::vector<user>& named, std::int64_t now = kNow) {
        present.CheckUsersBegin();
        for (const user& u : named) present.AddUser(u, now);
        present.CheckUsersEnd(now);
    }
    // The invariant of the two controls against the users.
    void ExpectRows(const std::vector<std::string>& displays) {
        EXPECT_EQ(view.list, displays);
        std::vector<std::string> to{"Everyone"};
        to.insert(to.end(), displays.begin(), displays.end());
        EXPECT_EQ(view.send_to, to);
        ASSERT_EQ(present.users.size(), displays.size());
        for (std::size_t k = 0; k < displays.size(); ++k) EXPECT_EQ(present.users[k].u.display, displays[k]);
        EXPECT_EQ(view.caption, "Users Present (" + std::to_string(displays.size()) + ")");
    }
};

TEST_F(ChatPresence, FirstRefreshIsSilentLaterOnesTellEnteredThenLeft) {
    EXPECT_EQ(view.caption, "Users Present (0)");
    Refresh({person(1, "Ann"), person(2, "Bob"), person(3, "Cy")});
    ExpectRows({"Ann", "Bob", "Cy"});
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(view.first_reads, 1);
    EXPECT_TRUE(present.users_known);
    for (const chat_user& c : present.users) EXPECT_EQ(c.entered_time, kNow - 3);

    present.AddUser(person(4, "Dee"), kNow + 5);
    ExpectRows({"Ann", "Bob", "Cy", "Dee"});
    EXPECT_EQ(present.users.back().entered_time, kNow + 5);
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0], std::make_pair(std::string("Dee"), 1));

    // After a reconnection: Bob is gone and Eve new; Ann is named twice and
    // Cy under a new name, which the list does not take over.
    view.notices.clear();
    Refresh({person(1, "Ann"), person(5, "Eve"), person(1, "Ann"), person(3, "Cyrus"), person(4, "Dee")},
            kNow + 60);
    ExpectRows({"Ann", "Cy", "Dee", "Eve"});
    const std::vector<std::pair<std::string, int>> told{{"Eve", 1}, {"Bob", 2}};
    EXPECT_EQ(view.notices, told);
    EXPECT_EQ(view.first_reads, 1);
}

TEST_F(ChatPresence, RemovingTheSecondOfFiveTakesListRowOneAndRecipientRowTwo) {
    Refresh({person(1, "A"), person(2, "B"), person(3, "C"), person(4, "D"), person(5, "E")});
    present.RemoveUser(person(2, "B"));
    ExpectRows({"A", "C", "D", "E"});
    EXPECT_EQ(view.send_to[0], "Everyone");
    EXPECT_EQ(view.notices, (std::vector<std::pair<std::string, int>>{{"B", 2}}));
    // Someone not present: nothing changes and nothing is told.
    present.RemoveUser(person(9, "Z"));
    ExpectRows({"A", "C", "D", "E"});
    EXPECT_EQ(view.notices.size(), 1u);
    // users_seen keeps the removed user.
    EXPECT_TRUE(present.CheckUserFind(person(2, "B")));
}

TEST_F(ChatPresence, ChosenRecipientIsKeptByIdAndLostWhenHeLeaves) {
    Refresh({person(1, "A"), person(2, "B"), person(3, "C")});
    std::string to;
    ASSERT_TRUE(present.SendToArg(to));
    EXPECT_EQ(to, "0_0");

    present.SendToChosen(3);  // C
    view.selected = 3;
    present.RemoveUser(person(1, "A"));
    EXPECT_EQ(present.SendToIndex(), 2);
    EXPECT_EQ(view.selected, 2);
    ASSERT_TRUE(present.SendToArg(to));
    EXPECT_EQ(to, "1_3");

    // Docking rebuilds the rows; the choice stays on C.
    present.ReAddUsers();
    ExpectRows({"B", "C"});
    EXPECT_EQ(view.selected, 2);

    // A refresh that no longer names C: no recipient is chosen, and a user
    // who enters afterwards does not become one.
    Refresh({person(2, "B")}, kNow + 10);
    ExpectRows({"B"});
    EXPECT_EQ(view.selected, -1);
    EXPECT_FALSE(present.SendToArg(to));
    present.AddUser(person(3, "C"), kNow + 20);
    EXPECT_EQ(view.selected, -1);
    EXPECT_FALSE(present.SendToArg(to));

    // Picking again works; picking a row past the end chooses nobody.
    present.SendToChosen(1);
    ASSERT_TRUE(present.SendToArg(to));
    EXPECT_EQ(to, "1_2");
    present.SendToChosen(7);
    EXPECT_FALSE(present.SendToArg(to));
    // A new window starts on everyone.
    present.ClearUsers();
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(present.SendToIndex(), 0);
}

TEST_F(ChatPresence, IdleUsersAreRedrawnEverySecondUnderTwoMinutesThenAtEachMinuteStart) {
    Refresh({person(1, "A"), person(2, "B")});
    // Starts at a minute boundary minus 30, so the ticks cross minute starts
    // both before and after the two minutes.
    const std::int64_t t0 = kNow - kNow % 60 + 30;
    present.SetUserIdle(person(2, "B"), 30, t0);
    EXPECT_EQ(present.users[1].idle_since, t0 - 30);
    EXPECT_EQ(present.users[0].idle_since, 0);
    // Every row is invalidated by an idle change, matched or not.
    EXPECT_EQ(view.redraws, (std::vector<int>{0, 1}));
    EXPECT_EQ(UserIdleText(t0, present.users[1].idle_since), " - 30 seconds ago");

    std::set<std::int64_t> ticks;
    for (std::int64_t t = t0; t < t0 + 300; ++t) {
        view.redraws.clear();
        present.EverySecond(t);
        for (int k : view.redraws) {
            EXPECT_EQ(k, 1);
            ticks.insert(t - t0);
        }
    }
    std::set<std::int64_t> expected;
    for (std::int64_t s = 0; s < 90; ++s) expected.insert(s);  // idle below 120 s
    for (std::int64_t s = 90; s < 300; ++s)
        if ((t0 + s) % 60 <= 1) expected.insert(s);
    EXPECT_EQ(ticks, expected);

    // Idle 0: active again, never redrawn by the tick.
    present.SetUserIdle(person(2, "B"), 0, t0 + 300);
    EXPECT_EQ(present.users[1].idle_since, 0);
    view.redraws.clear();
    present.EverySecond(t0 + 301);
    EXPECT_TRUE(view.redraws.empty());
}

TEST_F(ChatPresence, RedrawTakesOnlyRowsBelowTheCount) {
    Refresh({person(1, "A"), person(2, "B")});
    view.redraws.clear();
    for (int row : {-1, 0, 1, 2, 3}) present.RedrawUserRect(row);
    EXPECT_EQ(view.redraws, (std::vector<int>{0, 1}));
}

TEST(ChatUserLists, AddsOnlyUsersNotYetListed) {
    std::vector<user> list = UserListAdd({}, MakeUser(1, 2, "B"));
    list = UserListAdd(list, MakeUser(1, 2, "B again"));
    list = UserListAdd(list, MakeUser(2, 2, "other host"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].display, "B");
    EXPECT_EQ(list[1].hid, 2);
}

TEST(ChatUserRequests, IdleReportAndBanCarryTheirArgumentsInOrder) {
    EXPECT_EQ(SendIdleTimeArgs(12, 1, 75), "&gid=12&hid=1&cmd_chat_idle=75");
    user u = MakeUser(1, 7, "Bob Smith & co");
    EXPECT_EQ(BanUserArgs(1, 12, u),
              "&cmd=group_ban_user&hid=1&gid=12&user_hid=1&user_uid=7&user_display=Bob+Smith+%26+co");
}

}  // namespace
