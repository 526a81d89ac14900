#include "../recorded.h"
#include "core/friend_changes.h"
#include "core/friend_notices.h"

#include "core/controller.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

user pal(int uid, int state, const std::string& display) {
    user u = MakeUser(1, uid, display);
    u.state = state;
    return u;
}

class Notices_ : public testing::Test {
protected:
    std::int64_t now = 5000;
    std::vector<user> opened;
    int displays = 0;
    void SetUp() override {
        SetClientClock([this] { return now; });
        FriendsState() = friends_state{};
        LoginItemsState().online_tellme = LoginItemsState().offline_tellme = false;
        ClearNotices();
        Closing() = false;
        OwnUser() = pal(50, 2, "me");
        cltest::Posts().clear();
        NoticeHooks().open_user_window = [this](const user& u) { opened.push_back(u); };
        NoticeHooks().display_new_message = [this] { displays++; };
    }
    void TearDown() override {
        SetClientClock(nullptr);
        FriendsState() = friends_state{};
        LoginItemsState() = login_items_state{};
        ClearNotices();
        OwnUser() = user{};
        NoticeHooks() = notice_hooks{};
        cltest::Posts().clear();
    }
    user& add(const user& u) {
        QuickAddFriend(u);
        return FriendsState().Friends[static_cast<size_t>(FindFriendIndex(u))];
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ok_message_type& n : Notices()) out.push_back(n.text);
        return out;
    }
};

TEST_F(Notices_, KindsFollowTheBoxesTheOwnFlagsAndTheUsersOwnEntry) {
    struct Case {
        int state;
        bool online_box, offline_box, own_online, own_offline, is_me;
        std::string text;
        int kind;
    } cases[] = {
        {2, true, false, false, false, false, "Friend \"Bob\" has come online", 2},
        {2, false, false, true, false, false, "Friend \"Bob\" has come online", 6},
        {2, true, false, true, false, false, "Friend \"Bob\" has come online", 6},
        {2, false, true, false, true, false, "", 0},
        {1, false, true, false, false, false, "Friend \"Bob\" has gone offline", 3},
        {1, false, false, false, true, false, "Friend \"Bob\" has gone offline", 7},
        {3, false, true, false, false, false, "Friend \"Bob\" has become idle", 3},
        {3, true, false, false, true, false, "Friend \"Bob\" has become idle", 7},
        {3, true, false, false, false, false, "", 0},
        {4, true, true, true, true, false, "", 0},
        {5, true, true, true, true, false, "", 0},
        // The boxes never announce the user's own entry; its own flags do.
        {2, true, true, false, false, true, "", 0},
        {2, false, false, true, false, true, "Friend \"Bob\" has come online", 6},
        {1, false, true, false, true, true, "Friend \"Bob\" has gone offline", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " boxes " << c.online_box << c.offline_box
                                        << " own " << c.own_online << c.own_offline << " me " << c.is_me);
        FriendsState() = friends_state{};
        user& bob = add(pal(2, c.state, "Bob"));
        bob.tell_online = c.own_online;
        bob.tell_offline = c.own_offline;
        LoginItemsState().online_tellme = c.online_box;
        LoginItemsState().offline_tellme = c.offline_box;
        OwnUser() = c.is_me ? pal(2, 2, "Bob") : pal(50, 2, "me");
        int kind = 0;
        EXPECT_EQ(GetFriendMessage(1, 2, "Bob", kind), c.text);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(Notices_, TheNoticeIsForTheFriendNamedAndAnEmailFriendByItsExactName) {
    LoginItemsState().online_tellme = true;
    add(pal(2, 2, "Bob"));
    add(pal(kEmailUid, 2, "a@b.c"));
    int kind = -1;
    EXPECT_EQ(GetFriendMessage(1, 9, "Bob", kind), "");
    EXPECT_EQ(GetFriendMessage(2, 2, "Bob", kind), "");
    EXPECT_EQ(GetFriendMessage(1, kEmailUid, "A@B.C", kind), "");
    EXPECT_EQ(kind, -1) << "no friend: the kind is left";
    EXPECT_EQ(GetFriendMessage(1, kEmailUid, "a@b.c", kind), "Friend \"a@b.c\" has come online");
    EXPECT_EQ(GetFriendMessage(1, 2, "renamed", kind), "Friend \"Bob\" has come online") << "ids decide";
}

TEST_F(Notices_, TransitionsRaiseAtMostOneNoticeAndAFirstStateNone) {
    struct Case {
        int from, to;
        bool online_box, offline_box;
        std::string text;  // empty: no notice
    } cases[] = {
        {0, 2, true, true, ""},
        {0, 1, true, true, ""},
        {1, 2, true, false, "Friend \"Bob\" has come online"},
        {3, 2, true, false, "Friend \"Bob\" has come online"},
        {1, 2, false, true, ""},
        {2, 2, true, true, ""},
        {2, 1, false, true, "Friend \"Bob\" has gone offline"},
        {3, 1, false, true, "Friend \"Bob\" has gone offline"},
        {4, 1, false, true, "Friend \"Bob\" has gone offline"},
        {2, 1, true, false, ""},
        {5, 1, true, true, ""},
        {1, 1, true, true, ""},
        {2, 3, false, true, "Friend \"Bob\" has become idle"},
        {1, 3, true, true, ""},
        {2, 4, true, true, ""},
        {2, 5, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        FriendsState() = friends_state{};
        ClearNotices();
        add(pal(2, c.to, "Bob"));
        LoginItemsState().online_tellme = c.online_box;
        LoginItemsState().offline_tellme = c.offline_box;
        StateCheckMessage(pal(2, c.from, "Bob"), pal(2, c.to, "Bob"));
        if (c.text.empty()) {
            EXPECT_TRUE(Notices().empty());
            continue;
        }
        ASSERT_EQ(Notices().size(), 1u);
        const ok_message_type n = Notices()[0];
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.caption, ProgramName() + " Message");
        EXPECT_EQ(n.button1_caption, "&OK");
        EXPECT_EQ(n.button2_caption, "&Send Message");
        EXPECT_EQ(n.kind, 3) << "a friend state notice";
        EXPECT_EQ(n.friend_hid, 1);
        EXPECT_EQ(n.friend_uid, 2);
        EXPECT_EQ(n.friend_name, "Bob");
    }
}

TEST_F(Notices_, NoneWhileClosingAndANewerNoticeReplacesTheWaitingOne) {
    LoginItemsState().online_tellme = LoginItemsState().offline_tellme = true;
    add(pal(2, 2, "Bob"));
    Closing() = true;
    StateCheckMessage(pal(2, 1, "Bob"), pal(2, 2, "Bob"));
    EXPECT_TRUE(Notices().empty());
    Closing() = false;
    StateCheckMessage(pal(2, 1, "Bob"), pal(2, 2, "Bob"));
    FriendsState().Friends[0].state = 1;
    StateCheckMessage(pal(2, 2, "Bob"), pal(2, 1, "Bob"));
    EXPECT_EQ(texts(), std::vector<std::string>{"Friend \"Bob\" has gone offline"});
    // A notice whose text is empty is still queued: it is built again when shown.
    FriendsState().Friends[0].state = 4;
    AddFriendMessage(1, 2, "Bob");
    EXPECT_EQ(texts(), std::vector<std::string>{""});
}

TEST_F(Notices_, SendMessageOpensAWindowToTheFriendOnlyWhileItIsOne) {
    LoginItemsState().online_tellme = true;
    user& bob = add(pal(2, 2, "Bob"));
    bob.user_name = "bob";
    AddFriendMessage(1, 2, "Bob");
    AddFriendMessage(1, 2, "Bob");
    ASSERT_EQ(Notices().size(), 1u);
    AnswerNotice(0, 1);
    EXPECT_TRUE(opened.empty()) << "&OK has no action";
    AddFriendMessage(1, 2, "Bob");
    AnswerNotice(0, 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].user_name, "bob") << "the friend's entry, not the notice's fields";
    AddFriendMessage(1, 2, "Bob");
    FriendsState().Friends.clear();
    AnswerNotice(0, 2);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(Notices_, ComparingWithThePreviousFriendsAndTheDebugLines) {
    ktest::TempDir dir;
    LogReset();
    LogSetPath(dir.file("dlog.txt"));
    LogBegin(true);
    LogSetLevel(3);
    LoginItemsState().online_tellme = true;
    friends_state& s = FriendsState();
    s.PreviousFriends = {pal(2, 1, "Bob"), pal(3, 1, "Cy"), pal(4, 1, "gone")};
    s.Friends = {pal(2, 2, "Bob"), pal(3, 1, "Cy"), pal(5, 2, "new")};
    CheckFriendStateChanges();
    LogClose();
    std::string logged = ktest::read_file(dir.file("dlog.txt"));
    LogReset();
    EXPECT_EQ(texts(), std::vector<std::string>{"Friend \"Bob\" has come online"});
    EXPECT_EQ(displays, 1);
    EXPECT_NE(logged.find("Friend Online Bob"), std::string::npos) << logged;
    EXPECT_NE(logged.find("AddFriendMEssage(1,2,Bob,2)"), std::string::npos) << logged;
    // Every previous entry of the same friend is compared.
    ClearNotices();
    s.PreviousFriends = {pal(2, 1, "Bob"), pal(2, 3, "Bob")};
    s.Friends = {pal(2, 2, "Bob")};
    CheckFriendStateChanges();
    EXPECT_EQ(Notices().size(), 1u) << "the second replaces the first";
}

TEST_F(Notices_, StateEventsNotifyUnlessTheirOnlineAgoIsMinusTwo) {
    LoginItemsState().online_tellme = true;
    add(pal(2, 1, "Bob"));
    user event = pal(2, 2, "Bob");
    event.online_ago = -2;
    SetFriendState(event, true);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(FriendsState().Friends[0].state, 2);
    event.state = 1;
    event.online_ago = 0;
    SetFriendState(event, true);
    event.state = 2;
    SetFriendState(event, false);
    EXPECT_TRUE(Notices().empty());
    event.state = 1;
    SetFriendState(event, true);
    event.state = 2;
    SetFriendState(event, true);
    EXPECT_EQ(texts(), std::vector<std::string>{"Friend \"Bob\" has come online"});
    EXPECT_GE(displays, 1);
}

TEST_F(Notices_, OnlineAgoAndLastContactedUpdates) {
    user& bob = add(pal(2, 1, "Bob"));
    bob.online_ago = 40;
    bob.state_time = 100;
    user report = pal(2, 1, "");
    report.online_ago = -1;
    UpdateIfFriendOnlineAgo(report);
    EXPECT_EQ(bob.online_ago, 40);
    EXPECT_EQ(bob.state_time, 100);
    report.online_ago = 0;
    UpdateIfFriendOnlineAgo(report);
    EXPECT_EQ(bob.online_ago, 0);
    EXPECT_EQ(bob.state_time, now);

    struct Case {
        std::int64_t base;
        bool changed;
    } cases[] = {{0, true}, {1234, true}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        bob.contacted = c.base;
        bob.contacted_ago = 77;
        EXPECT_EQ(UpdateIfFriendLastContacted(pal(2, 0, "")), c.changed) << c.base;
        EXPECT_EQ(bob.contacted, c.changed ? now : c.base);
        EXPECT_EQ(bob.contacted_ago, c.changed ? 0 : 77);
    }
    EXPECT_FALSE(UpdateIfFriendLastContacted(pal(9, 0, "")));
}

TEST_F(Notices_, TellMeFlagsAndTheBoxesAreSaved) {
    struct Case {
        user who;
        std::string uid, email;  // as encoded
    };
    user named = pal(2, 1, "Bob");
    named.user_name = "bob";
    named.email = "b@x.y";
    named.hot_key = 577;
    user mail = pal(kEmailUid, 1, "Ann");
    mail.email = "a@b.c";
    user bare = pal(4, 1, "Cy");
    Case cases[] = {{named, "2", "bob"}, {mail, "%2D3", "a%40b.c"}, {bare, "4", "1%3A4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who.display);
        FriendsState() = friends_state{};
        cltest::Posts().clear();
        add(c.who);
        TellStateDo(c.who, true);
        TellStateDo(c.who, false);
        TellStateDo(c.who, true);
        ASSERT_EQ(cltest::Posts().size(), 3u);
        std::string head = "&cmd=cmd_set_friend&hid=1&uid=" + c.uid + "&display=" + c.who.display +
                           "&email=" + c.email + "&new_email=" + c.email + "&new_display=" + c.who.display +
                           "&hot_key=" + std::to_string(c.who.hot_key);
        EXPECT_EQ(cltest::Posts()[0], head + "&online_tell=1");
        EXPECT_EQ(cltest::Posts()[1], head + "&online_tell=1&offline_tell=1");
        EXPECT_EQ(cltest::Posts()[2], head + "&offline_tell=1");
        EXPECT_FALSE(FriendsState().Friends[0].tell_online) << "two toggles leave it as it was";
    }
    cltest::Posts().clear();
    TellStateDo(pal(99, 1, "stranger"), true);
    EXPECT_TRUE(cltest::Posts().empty()) << "no friend: nothing sent";

    struct Boxes {
        bool online, offline;
        std::string args;
    } boxes[] = {{true, true, "&cmd=cmd_save_friend_prefs&online_check=true&offline_check=true"},
                 {false, true, "&cmd=cmd_save_friend_prefs&offline_check=true"},
                 {false, false, "&cmd=cmd_save_friend_prefs"}};
    for (const Boxes& b : boxes) {
        LoginItemsState().online_tellme = b.online;
        LoginItemsState().offline_tellme = b.offline;
        offline_tellmeClick();
        EXPECT_EQ(cltest::Posts().back(), b.args);
    }
}

}  // namespace
