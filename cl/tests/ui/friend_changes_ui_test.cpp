// The main window's friend changes: Delete in either list (one friend at
// once, several after one question), the removal request, the reply to an
// added friend, the "Add Friend >>" menu and the contact-mark entries.
#include "user_calls.h"
#include "../recorded.h"
#include "../core/friend_records.h"
#include "app.h"
#include "core/asked_friends.h"
#include "core/controller.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/ignore_list.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "forms/modal.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "net/capabilities.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

using cltest::friend_names;
using cltest::friend_record;

// The captions in the order the menu holds them, as one list, so a failed comparison prints the
// whole menu.
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (MMenuItem* e : MenuItems(menu)) out << QString::fromStdString(e->Caption());
    return out;
}

// Each test gets a new main window over six friends, A to F with uids 10 to 15. A to C have state
// 2 and fill the online list, D to F have state 1 and fill the offline one. Modal questions never
// wait for a user: the hook notes their text and answers at once. Requests are read back from the
// recorded posts.
class FriendChangesUi : public testing::Test {
protected:
    TMain_MenuForm* m = nullptr;
    // The texts of the modal questions, in the order they came up. A test that checks several
    // rounds has to clear it in between.
    std::vector<std::string> asked;
    // The button the hook reports for the next questions: 1 accepts, 2 cancels. A test may change
    // it between two calls, since the hook reads it when asked.
    int answer = 1;
    void SetUp() override {
        cltest::TestApp();
        // A main window an earlier test left would keep its place while the
        // handlers it installed are reset below: this test makes its own.
        FreeMain_Menu();
        // Settings, user state and recorded posts are process-wide, so they are emptied before the
        // window is built and the friends are added.
        cltest::ResetClient();
        cltest::ResetUserState();
        cltest::Posts().clear();
        m = Main_Menu();
        // The hook captures this fixture, so TearDown has to take it out before the fixture is
        // destroyed.
        SetModalHook([this](const ModalQuestion& q) {
            asked.push_back(q.text);
            return ModalAnswer{answer, ""};
        });
        // Three online friends, three offline ones.
        for (int i = 0; i < 6; i++)
            TMain_Menu::QuickAddFriend(friend_record(10 + i, std::string(1, static_cast<char>('A' + i)), i < 3 ? 2 : 1));
        // Adding a friend changes the records; this call puts them into the two list boxes, where
        // the tests expect rows 0 to 2 in each.
        TMain_Menu::PutFriendsInListsNow();
        m->show();
        QApplication::setActiveWindow(m);
        // A widget reports keyboard focus only while its window is active, so every later focus
        // check depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    }
    void TearDown() override {
        // Taken out first, while the fixture the hook points to still exists.
        SetModalHook(nullptr);
        FreeFriendWindows();
        FreeMain_Menu();
        cltest::ResetUserState();
        cltest::Posts().clear();
        cltest::ResetClient();
    }
    // Gives the list the keyboard focus and waits up to two seconds for it, because FriendDelete
    // picks its list by focus. A failed assertion here leaves this helper only; the calling test
    // runs on.
    void focus(IListBox* list) {
        list->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
    }
};

// The focused list and its current row decide who is removed. Row 2 of the online list is C with
// uid 12, row 0 of the offline list is D with uid 13. Each case takes one row from a different
// list of three, so both end with two.
TEST_F(FriendChangesUi, DeleteOfOneFriendInEitherListRemovesItAtOnceAndKeepsARowSelected) {
    struct Case {
        IListBox* list;
        int row;
        std::string gone, post;
    } cases[] = {
        {m->online, 2, "C", "&u_friends_del=1&uid=12&hid=1&display=C"},
        {m->offline, 0, "D", "&u_friends_del=1&uid=13&hid=1&display=D"},
    };
    for (const Case& c : cases) {
        cltest::Posts().clear();
        focus(c.list);
        c.list->setCurrentRow(c.row);
        TMain_Menu::FriendDelete();
        EXPECT_TRUE(asked.empty()) << "no question for one friend";
        // The whole list of posts is compared, so a second request would fail the test as surely
        // as a wrong one.
        ASSERT_EQ(cltest::Posts(), std::vector<std::string>{c.post});
        std::vector<std::string> left = friend_names();
        EXPECT_EQ(std::count(left.begin(), left.end(), c.gone), 0);
        EXPECT_EQ(c.list->count(), 2);
        // Removing C takes away the last row, so the current row has to move up; removing D takes
        // the first. Either way it must end as 0 or 1, not -1, or the next Delete would have no
        // friend to act on.
        EXPECT_GE(c.list->currentRow(), 0) << "a row stays selected";
        EXPECT_LT(c.list->currentRow(), 2);
    }
    // Neither list with the focus: nothing happens.
    m->AddFriendButton->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->AddFriendButton->hasFocus(); }, 2000));
    cltest::Posts().clear();
    TMain_Menu::FriendDelete();
    EXPECT_TRUE(cltest::Posts().empty());
}

// The same call runs twice over the same three selected rows, first cancelled and then accepted.
// The second run also shows that cancelling left the selection intact.
TEST_F(FriendChangesUi, DeleteOfSeveralAsksOnceAndSendsOneNumberedRequest) {
    IListBox* list = m->offline;
    focus(list);
    list->selectAll();
    // The Current flag moves the current row to E and leaves all three rows selected. Without the
    // flag the call could change the selection too, and the case of several friends would be lost.
    list->setCurrentRow(1, QItemSelectionModel::Current);
    answer = 2;  // Cancel
    TMain_Menu::FriendDelete();
    ASSERT_EQ(asked, std::vector<std::string>{"Remove all selected friends from friends list?"});
    EXPECT_TRUE(cltest::Posts().empty());
    EXPECT_EQ(friend_names().size(), 6u);

    // The first question is dropped so that the count below covers the second run alone.
    asked.clear();
    answer = 1;
    TMain_Menu::FriendDelete();
    EXPECT_EQ(asked.size(), 1u) << "asked once for all three";
    // The others in row order, then the current row's friend.
    ASSERT_EQ(cltest::Posts(),
              std::vector<std::string>{"&cmd=cmd_delete_friends"
                                       "&c_i_0=c_i_0&c_hid_0=1&c_uid_0=13&c_delete_0=1&c_display_0=D"
                                       "&c_i_1=c_i_1&c_hid_1=1&c_uid_1=15&c_delete_1=1&c_display_1=F"
                                       "&c_i_2=c_i_2&c_hid_2=1&c_uid_2=14&c_delete_2=1&c_display_2=E"});
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(m->online->count(), 3);
}

// A record with uid -1 stands for no user. In a list it is skipped without using up a number, so B
// is sent as entry 0; alone it causes no request, which leaves two posts for three calls. An empty
// list still sends the bare command.
TEST_F(FriendChangesUi, RemovalsSkipNoUserAndGoOutEvenEmpty) {
    TMain_Menu::ServerRemoveFriends({});
    // It carries the name of the listed friend A on purpose: A is still there at the end, so the
    // name alone removes nobody.
    user nobody = friend_record(-1, "A", 2);
    TMain_Menu::ServerRemoveFriends({nobody, friend_record(11, "B", 2)});
    TMain_Menu::ServerRemoveFriend(nobody);
    EXPECT_EQ(cltest::Posts(),
              (std::vector<std::string>{"&cmd=cmd_delete_friends",
                                        "&cmd=cmd_delete_friends&c_i_0=c_i_0&c_hid_0=1&c_uid_0=11&c_delete_0=1"
                                        "&c_display_0=B"}));
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"A", "C", "D", "E", "F"}));
}

// The first half adds records and checks the list before any reply. The second half hands replies
// straight to the callback, without a network, and looks at what became of one friend's state.
TEST_F(FriendChangesUi, TheAddReplySetsTheStateOnlyWhenTheServerSaysOnline) {
    TMain_Menu::ServerAddFriend(friend_record(-1, "Nobody", 1));
    EXPECT_EQ(friend_names().size(), 6u) << "no user, nothing added";
    user mail = friend_record(kEmailUid, "Ann  <ann@b.c>", 0);
    TMain_Menu::ServerAddFriend(mail);
    EXPECT_EQ(friend_names()[1], "Ann") << "listed at once, before any reply, after \"A\"";
    EXPECT_EQ(TMain_Menu::FriendsState().Friends[1].email, "ann@b.c");
    // Ann has state 0, which counts as offline, so the three offline rows become four.
    EXPECT_EQ(m->offline->count(), 4);

    // A reply changes the state when the request succeeded, friend_online is true and both uid and
    // hid match a friend. The refused rows that carry a state offer 2, so taking it by mistake
    // would show against the starting 1. A state that is not a number is read as 0.
    struct Case {
        std::string header, body;
        int state;  // of friend 14 afterwards
    } cases[] = {
        {"", "friend_online true\nfriend_uid 14\nfriend_hid 1\nfriend_state 2\n", 1},  // failed request
        {"HTTP/1.0 200", "result success\n", 1},                                        // the usual reply
        {"HTTP/1.0 200", "friend_online false\nfriend_uid 14\nfriend_hid 1\nfriend_state 2\n", 1},
        {"HTTP/1.0 200", "friend_online true\nfriend_uid 14\nfriend_hid 2\nfriend_state 2\n", 1},
        {"HTTP/1.0 200", "friend_online true\nfriend_uid 14\nfriend_hid 1\nfriend_state 3\n", 3},
        {"HTTP/1.0 200", "friend_online true\nfriend_uid 14\nfriend_hid 1\nfriend_state x\n", 0},
    };
    for (const Case& c : cases) {
        // With Ann sorted in, the order is A, Ann, B, C, D, E, F, so index 5 is E with uid 14. The
        // assertion guards that index, and the state goes back to 1 so that no case sees the
        // result of the one before.
        user& e = TMain_Menu::FriendsState().Friends[5];
        ASSERT_EQ(e.uid, 14);
        e.state = 1;
        TMain_Menu::ServerAddFriendCallback(m, c.header, c.body);
        EXPECT_EQ(e.state, c.state) << c.body;
    }
    EXPECT_EQ(m->online->count(), 3) << "state 0 is not online";
}

// The last two entries depend on what the server permits, so the cases switch both permissions off
// and then on. The menu is built anew at each press, from the values set just before.
TEST_F(FriendChangesUi, TheAddFriendMenuHasTwoEntriesUnlessTheServerAllowsMore) {
    struct Case {
        bool add_all, invite;
        QStringList entries;
    } cases[] = {
        {false, false, {"By Finding User", "By Specifying User Name or Email Address"}},
        {true, true,
         {"By Finding User", "By Specifying User Name or Email Address", "Add all Local users to friends list",
          "By inviting user to join Kestrum"}},
    };
    for (const Case& c : cases) {
        TMain::Capabilities().add_all_friends = c.add_all;
        Controller().ser.invitations = c.invite;
        Controller().ser.local_label = "Local";
        // Any mouse button on the button opens the menu.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
            // The shared menu may not exist before its first use. Once it does, it is emptied so
            // that the captions below can come from this press alone.
            if (SharedPopupMenu()) PopupClear();
            // A press without a release is enough to open the menu.
            QTest::mousePress(m->AddFriendButton, b, Qt::NoModifier, QPoint(5, 5));
            ASSERT_NE(SharedPopupMenu(), nullptr);
            EXPECT_TRUE(SharedPopupMenu()->isVisible()) << b;
            // Hiding the menu keeps its entries, so they can still be read here and triggered
            // after the loop.
            SharedPopupMenu()->hide();
            EXPECT_EQ(captions(SharedPopupMenu()), c.entries);
        }
    }
    // The second entry opens the friend editor with an empty record.
    MenuItems(SharedPopupMenu())[1]->trigger();
    ASSERT_EQ(ModifyFriendWindows().size(), 1u);
    TModifyFriend* editor = ModifyFriendWindows()[0];
    EXPECT_EQ(editor->entry.hid, 0);
    EXPECT_EQ(editor->entry.uid, 0);
    EXPECT_TRUE(editor->entry.display.empty());
    EXPECT_FALSE(editor->focus_hot_key);
    TMain::Capabilities().add_all_friends = false;
}

// The callback gets two replies in turn. On success the six old friends give way to the listed
// ones: lines named "f" and "friend" both count, and "x" is passed over. Zed has state 2 and goes
// online, Amy has state 1 and goes offline, and the names come out sorted.
TEST_F(FriendChangesUi, AddAllUsersReplacesTheFriendsOnlyOnSuccess) {
    TMain_Menu::AddAllFriendsCallback(m, "HTTP/1.0 200", "result failure\nmessage Not allowed\n");
    EXPECT_EQ(friend_names().size(), 6u) << "a failure leaves the friends alone";
    TMain_Menu::AddAllFriendsCallback(m, "HTTP/1.0 200", "result success\nf 1:30:2:0:Zed\nx 1\nfriend 1:31:1:5:Amy\n");
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"Amy", "Zed"}));
    EXPECT_EQ(m->online->count(), 1);
    EXPECT_EQ(m->offline->count(), 1);
}

// An entry's tag is an index into PopupUsers. One handler both adds and removes: tag 0 is B,
// already a friend, so B is removed; tag 1 is Newcomer, not yet one, so Newcomer is added; tag 7
// lies beyond the two users.
TEST_F(FriendChangesUi, ThePopupEntriesActOnTheUserTheyNameAndReport) {
    TMain_Menu::PopupUsers() = {friend_record(11, "B", 2), friend_record(40, "Newcomer", 2)};
    TMain_Menu::PopupStatusBar() = m->status;
    MMenuItem entry(nullptr);
    struct Case {
        int tag;
        std::vector<std::string> posts;
        std::string status;
    } cases[] = {
        {0, {"&u_friends_del=1&uid=11&hid=1&display=B"}, "B removed from friends list"},
        {1, {}, "Newcomer added to friends list"},  // posted with its reply callback
        {7, {}, ""},                                // a stale tag acts on nobody
    };
    for (const Case& c : cases) {
        cltest::Posts().clear();
        // Emptied each time, or the text of the case before would still stand there when the stale
        // tag reports nothing.
        m->status->Panels()[0].text.clear();
        entry.Tag = c.tag;
        TMain_Menu::Addusernametofriendslist1Click()(&entry);
        EXPECT_EQ(cltest::Posts(), c.posts) << c.tag;
        EXPECT_EQ(m->status->Panels()[0].text, c.status);
    }
    EXPECT_EQ(friend_names(), (std::vector<std::string>{"A", "C", "D", "E", "F", "Newcomer"}));

    // The contact marks, through the entries the window serves.
    entry.Tag = 1;
    std::int64_t now = 777777;
    // A fixed clock makes the "contacted now" mark an exact number to compare. The lambda refers
    // to a local variable, so the clock must be reset before the test returns.
    SetClientClock([&] { return now; });
    struct Mark {
        ClickHandler& handler;
        std::int64_t value;
    } marks[] = {{TMain_Menu::SetRecentlyContacted(), now},
                 {TMain_Menu::SetNotRecentlyContacted(), 0},
                 {TMain_Menu::FlagAlwaysRecentlyContacted(), 3},
                 {TMain_Menu::FlagNeverRecentlyContacted(), 2}};
    for (const Mark& k : marks) {
        cltest::Posts().clear();
        k.handler(&entry);
        ASSERT_EQ(cltest::Posts().size(), 1u);
        EXPECT_EQ(cltest::Posts()[0],
                  "&cmd=set_contacted&hid=1&uid=40&display=Newcomer&email=&time=" + std::to_string(k.value));
        // Newcomer sorts after the single-letter names and is therefore the last record. The mark
        // is stored locally with the same value that was sent.
        EXPECT_EQ(TMain_Menu::FriendsState().Friends.back().contacted, k.value);
    }
    SetClientClock(nullptr);
}

}  // namespace

namespace {

// One user is noted as asked about first, so that the empty list after ClearAll proves something
// was dropped.
TEST_F(FriendChangesUi, LogoutForgetsTheUsersAskedAbout) {
    HasAskedAddFriend(friend_record(3, "Al"));
    SetAskedAddFriend(friend_record(3, "Al"));
    ASSERT_EQ(AskedAddFriends().size(), 1u);
    m->ClearAll();
    EXPECT_TRUE(AskedAddFriends().empty()) << "the next login reads its own user's file";
}

}  // namespace

#include "forms/wutil.h"
#include "ui/main/MivraMainRecent.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "ui/messages/MivraMessage.h"

namespace {

message received_from(int uid, const std::string& name) {
    message m;
    m.msg_type = 0;
    m.from = friend_record(uid, name);
    return m;
}

// Builds a sent message from comma-separated uids, with a matching hid of 1 and group mark of 0
// for each: "2,3" gives "1,1" and "0,0". It goes character by character, so each uid must be a
// single digit.
message sent_to(const std::string& uids, const std::string& names) {
    message m;
    m.msg_type = 1;
    m.real_to_uid = uids;
    m.to_display = names;
    m.real_to_hid = m.to_group = "";
    for (char c : uids) {
        if (c == ',') continue;
        if (!m.real_to_hid.empty()) m.real_to_hid += ",", m.to_group += ",";
        m.real_to_hid += "1";
        m.to_group += "0";
    }
    return m;
}

// Mode 0 opens the newest message received from the user, mode 2 the newest one sent to them, and
// mode 3 filters the history. The ids are 1 and 3 from Bob, 2 to Cy, 4 to Bob and Cy, 5 from Dee.
// So Bob gives 3 in mode 0 and 4 in mode 2, while Dee was sent nothing.
TEST_F(FriendChangesUi, NewestMessagesAndTheHistoryFilterOfAFriend) {
    MessagesClear();
    int mid = 0;
    // Inside this loop m is the message and hides the fixture's window of the same name.
    for (message m : {received_from(2, "Bob"), sent_to("3", "Cy"), received_from(2, "Bob"), sent_to("2,3", "Bob,Cy"),
                      received_from(4, "Dee")}) {
        m.mid = ++mid;
        MessagesAdd(m);
    }
    // Eve is a candidate without a row in the selector, which leads to the notice about hidden
    // users. Uid 9 is in none of the lists and gets the plain one.
    TMain_Menu::MessageUserCandidates() = {friend_record(2, "Bob"), friend_record(3, "Cy"), friend_record(4, "Dee"),
                                           friend_record(5, "Eve")};
    // The selector's rows after "All Users": Bob, Cy and Bob again.
    TMain_Menu::MessageListState().message_users = {friend_record(2, "Bob"), friend_record(3, "Cy"),
                                                     friend_record(2, "Bob")};
    // The rows have to match message_users shifted by one, because "All Users" takes row 0. Bob's
    // second record, index 2, is therefore row 3.
    auto fill_selector = [this] {
        m->MessageListFrom->clear();
        for (const char* row : {"All Users", "Bob", "Cy", "Bob"}) m->MessageListFrom->addItem(row);
    };
    TMain_Menu::IgnoreList() = {friend_record(6, "Ivy")};
    // The readers open now, by message id.
    auto opened = [] {
        std::vector<int> mids;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<TMivraMessageForm*>(w)) mids.push_back(r->mid);
        return mids;
    };
    // The readers are collected first and deleted afterwards. Should deleting one destroy another,
    // its QPointer turns null and deleting null does nothing.
    auto close_readers = [] {
        std::vector<QPointer<QWidget>> readers;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TMivraMessageForm*>(w)) readers.emplace_back(w);
        for (const QPointer<QWidget>& r : readers) delete r.data();
    };
    struct Case {
        int uid, mode;
        std::vector<int> opened;  // the message ids shown in readers
        bool filtered;            // the history shown on the Messages tab
        std::string notice;
    } cases[] = {
        {2, 0, {3}, false, ""},
        {2, 2, {4}, false, ""},
        {3, 2, {4}, false, ""},  // any recipient counts
        {4, 2, {}, false, "No matching message"},
        {3, 0, {}, false, "No matching message"},
        {2, 3, {}, true, ""},
        {6, 3, {}, false, "That user is currently hidden from the message list users because you are ignoring them."},
        {5, 3, {}, false, "That user is currently hidden from the message list users. Right click on the list to "
                          "change the preference"},
        {9, 3, {}, false, "No matching messages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uid << " mode " << c.mode);
        close_readers();
        fill_selector();
        // The text and the two zero indexes differ from what a filter sets, so both a filter that
        // was applied and one that was left alone can be told.
        m->search_for->setText("typed before");
        m->MessageListType->setCurrentIndex(0);
        m->MessageListFrom->setCurrentIndex(0);
        TMain_Menu::ClearNotices();
        // The record's name is "x" in every case, so the match has to come from the uid.
        TMain_Menu::MostRecentMessageDoUser(friend_record(c.uid, "x"), c.mode);
        EXPECT_EQ(opened(), c.opened);
        if (c.filtered) {
            // Every kind, the user's row (the last listed one wins), no search text.
            EXPECT_EQ(m->MessageListType->currentIndex(), 9);
            EXPECT_EQ(m->MessageListFrom->currentIndex(), 3);
            EXPECT_TRUE(m->search_for->text().isEmpty());
        } else {
            EXPECT_EQ(m->MessageListFrom->currentIndex(), 0);
        }
        if (c.notice.empty()) {
            EXPECT_TRUE(TMain_Menu::Notices().empty());
        } else {
            ASSERT_EQ(TMain_Menu::Notices().size(), 1u) << c.notice;
            EXPECT_EQ(TMain_Menu::Notices()[0].text, c.notice);
        }
        EXPECT_EQ(BusyCount(), 0) << "the busy cursor is cleared";
    }
    close_readers();
    MessagesClear();
    TMain_Menu::MessageUserCandidates().clear();
    TMain_Menu::MessageListState().message_users.clear();
    TMain_Menu::IgnoreList().clear();
    TMain_Menu::ClearNotices();
}

}  // namespace

namespace {

// Each round loads the same three friends but names different ones as just added. Zed is shown
// despite the option; Amy and Bo are hidden and share one notice. With nobody added there is no
// notice, although two friends in the list are hidden.
TEST_F(FriendChangesUi, BulkAddedFriendsHiddenByTheRecentOptionAreExplainedOnce) {
    TPreferences& p = Prefs();
    auto saved = p.recent_friends_only;
    p.recent_friends_only = 1;
    const std::string body = "result success\nf 1:30:2:0:Zed:::::::-3\nf 1:31:1:5:Amy:::::::-2\nf 1:32:1:5:Bo:::::::-2\n";
    struct Case {
        std::vector<user> added;
        bool told;
    } cases[] = {
        {{friend_record(30, "Zed")}, false},  // always recent: shown
        {{friend_record(31, "Amy"), friend_record(32, "Bo")}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        // Without this the notice of the second round would be counted again in the third.
        TMain_Menu::ok_messages1().clear();
        TMain_Menu::AddBulkFriendsData(c.added, body);
        EXPECT_EQ(friend_names(), (std::vector<std::string>{"Amy", "Bo", "Zed"}));
        // Without the controller's dialog the wrapped notice waits in the queue.
        const QString notice("One or more friends you just added are hidden from your friends list due to the "
                             "'recently contacted' or 'online only' options currently on");
        int told = 0;
        // The notice is wrapped with line breaks; simplified() turns each run of white space into
        // one space, so the wrap positions don't matter.
        for (const ok_message_type& n : TMain_Menu::ok_messages1())
            told += QString::fromStdString(n.text).simplified() == notice;
        EXPECT_EQ(told, c.told ? 1 : 0) << c.added.size();
    }
    EXPECT_EQ(m->online->count(), 1) << "only the always-recent friend is listed";
    TMain_Menu::ok_messages1().clear();
    p.recent_friends_only = saved;
}

}  // namespace

namespace {

// Triggered as actions, the two work on PopupUser. Called with a menu entry, the delete handler
// goes by the entry's tag instead, and must not fall back on PopupUser, which still holds
// Newcomer.
TEST_F(FriendChangesUi, TheFormsActionsAddAndDeleteThePopupUser) {
    TMain_Menu::PopupUser() = friend_record(40, "Newcomer", 2);
    m->AddFriendAction->trigger();
    EXPECT_EQ(friend_names().back(), "Newcomer");
    cltest::Posts().clear();
    m->DeleteFriendAction->trigger();
    EXPECT_EQ(cltest::Posts(), std::vector<std::string>{"&u_friends_del=1&uid=40&hid=1&display=Newcomer"});
    EXPECT_EQ(friend_names().size(), 6u);
    // A pop-up entry that names nobody acts on nobody; the pop-up user stays.
    TMain_Menu::PopupUsers().clear();
    MMenuItem stale(nullptr);
    stale.Tag = 3;
    cltest::Posts().clear();
    TMain_Menu::DeleteFriendActionExecute(&stale);
    EXPECT_TRUE(cltest::Posts().empty());
}

}  // namespace
