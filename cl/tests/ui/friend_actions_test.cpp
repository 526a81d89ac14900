// What the user does with the friend rows of the main window: keys, double
// clicks, the right-click menu over one row or a selection, the entries'
// handlers, and a friend's settings saved on the server.
#include "user_calls.h"
#include "../recorded.h"
#include "app.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/group_open.h"
#include "core/login_items.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/modal.h"
#include "net/capabilities.h"
#include "net/loop_fake.h"
#include "popup_captions.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/FriendActions.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "users_env.h"
#include "../reset.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

using Strings = std::vector<std::string>;
using cltest::Top;

using cltest::Friend;

class FriendActions : public cltest::FriendsTest {
protected:
    void SetUp() override {
        FriendsTest::SetUp();
        showing_modal = false;
        m = Main_Menu();
        TMain_Menu::Friends() = {Friend("Ann", 5), Friend("Bob", 6), Friend("Cy", 7), Friend("Di", 8)};
        TMain_Menu::PutFriendsInListsNow();
        m->show();
        QApplication::setActiveWindow(m);
        ASSERT_EQ(m->offline->count(), 4);
        cltest::UserCalls().clear();
    }
    void TearDown() override {
        if (SharedPopupMenu()) SharedPopupMenu()->hide();
        PopupFree();
        SetModalHook(nullptr);
        FreeMain_Menu();
        cltest::ResetClient();
        FriendsTest::TearDown();
    }
    QPoint RowPoint(int row) { return m->offline->visualItemRect(m->offline->item(row)).center(); }
    void RightClick(int row) {
        QPoint p = row < 0 ? QPoint(5, m->offline->viewport()->height() - 2) : RowPoint(row);
        QTest::mouseClick(m->offline->viewport(), Qt::RightButton, Qt::NoModifier, p);
    }
    std::vector<int> SelectedRows() {
        std::vector<int> out;
        for (int r = 0; r < m->offline->count(); r++)
            if (m->offline->Selected(r)) out.push_back(r);
        return out;
    }
    MMenuItem* Entry(const std::string& caption) {
        for (MMenuItem* e : MenuItems(SharedPopupMenu()))
            if (e->Caption() == caption) return e;
        return nullptr;
    }
    TMain_MenuForm* m = nullptr;
};

// A right click inside a selection keeps it and offers the entries for all
// of them above the friend's own; outside it, the row is selected alone.
TEST_F(FriendActions, RightClickKeepsOrReplacesTheSelection) {
    for (int r : {0, 1, 2}) m->offline->item(r)->setSelected(true);
    RightClick(1);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m->offline->currentRow(), 1);
    Strings top = Top();
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(Strings(top.begin(), top.begin() + 5),
              (Strings{"Message to selected friends", "-", "Remove selected friends from friends list", "-",
                       "Message to Bob"}));
    EXPECT_EQ(TMain_Menu::MultiSelectedUsers().size(), 2u);
    EXPECT_TRUE(SharedPopupMenu()->isVisible());
    SharedPopupMenu()->hide();

    RightClick(3);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3}));
    EXPECT_TRUE(TMain_Menu::MultiSelectedUsers().empty());
    EXPECT_EQ(Top().front(), "Message to Di");
    SharedPopupMenu()->hide();

    // Below the last row: nothing is shown.
    PopupClear();
    RightClick(-1);
    EXPECT_TRUE(Top().empty());
    EXPECT_EQ(TMain_Menu::PopupUser().uid, -1);
}

// "Remove selected friends from friends list" asks once and removes the
// clicked friend and the other selected ones in one request; Cancel removes nothing.
TEST_F(FriendActions, RemoveSelectedAsksOnceThenOneRequest) {
    for (int answer : {2, 1}) {
        std::vector<std::string> asked;
        SetModalHook([&](const ModalQuestion& q) {
            asked.push_back(q.text);
            return ModalAnswer{answer == 1 ? 1 : 0, ""};
        });
        cltest::Posts().clear();
        m->offline->clearSelection();
        for (int r : {0, 2, 3}) m->offline->item(r)->setSelected(true);
        RightClick(2);
        ASSERT_NE(Entry("Remove selected friends from friends list"), nullptr);
        Entry("Remove selected friends from friends list")->trigger();
        SharedPopupMenu()->hide();
        EXPECT_EQ(asked, (Strings{"Remove all selected friends from friends list?"}));
        if (answer == 2) {
            EXPECT_TRUE(cltest::Posts().empty());
            EXPECT_EQ(TMain_Menu::Friends().size(), 4u);
            continue;
        }
        ASSERT_EQ(cltest::Posts().size(), 1u);
        const std::string& post = cltest::Posts()[0];
        EXPECT_EQ(post.rfind("&cmd=cmd_delete_friends&", 0), 0u) << post;
        for (const char* part : {"&c_display_0=Ann&", "&c_display_1=Di&", "&c_display_2=Cy"})
            EXPECT_NE(post.find(part), std::string::npos) << part;
        ASSERT_EQ(TMain_Menu::Friends().size(), 1u);
        EXPECT_EQ(TMain_Menu::Friends()[0].display, "Bob");
    }
}

// "Message to selected friends": one message window to the clicked friend,
// with the other selected ones as further recipients.
TEST_F(FriendActions, MessageToSelectedFriendsOpensOneWindow) {
    platform::make_private_folder(GetPath());
    net::LoopFake loop;
    net::set_loop(&loop);
    auto context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
    auto controller = std::make_unique<ui::TMainForm>(*context);
    for (int r : {0, 2, 3}) m->offline->item(r)->setSelected(true);
    RightClick(2);
    SharedPopupMenu()->hide();
    size_t before = controller->windows.size();
    Entry("Message to selected friends")->trigger();
    ASSERT_EQ(controller->windows.size(), before + 1);
    auto* w = qobject_cast<TUser_Action*>(controller->windows.back().form);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->to.display, "Cy");
    ASSERT_EQ(w->recipients.size(), 2u);
    EXPECT_EQ(w->recipients[0].display, "Ann");
    EXPECT_EQ(w->recipients[1].display, "Di");
    controller.reset();
    net::set_loop(nullptr);
}

// Delete is consumed by the list and removes; Backspace removes and still
// reaches the list; Enter and a double click open the current friend, as a
// talk request when the preference says so.
TEST_F(FriendActions, KeysAndDoubleClick) {
    m->offline->setFocus();
    m->offline->setCurrentRow(1);
    int seen_delete = 0, seen_backspace = 0;
    struct Watch : QObject {
        int *del, *back;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) {
                int k = static_cast<QKeyEvent*>(e)->key();
                if (k == Qt::Key_Delete) (*del)++;
                if (k == Qt::Key_Backspace) (*back)++;
            }
            return false;
        }
    } watch;
    watch.del = &seen_delete;
    watch.back = &seen_backspace;
    // Behind the window's filter, the watcher sees what it lets through.
    m->offline->removeEventFilter(m->FriendListFilter);
    m->offline->installEventFilter(&watch);
    m->offline->installEventFilter(m->FriendListFilter);
    cltest::Posts().clear();
    QTest::keyClick(m->offline, Qt::Key_Delete);
    QTest::keyClick(m->offline, Qt::Key_Backspace);
    m->offline->removeEventFilter(&watch);
    EXPECT_EQ(seen_delete, 0);
    EXPECT_EQ(seen_backspace, 1);
    ASSERT_EQ(cltest::Posts().size(), 2u);
    EXPECT_NE(cltest::Posts()[0].find("u_friends_del=1&uid=6&"), std::string::npos);
    EXPECT_EQ(TMain_Menu::Friends().size(), 2u);
    TMain_Menu::Friends() = {Friend("Ann", 5), Friend("Bob", 6), Friend("Cy", 7), Friend("Di", 8)};
    TMain_Menu::PutFriendsInListsNow();

    cltest::UserCalls().clear();
    Prefs().double_click_makes_talk_request = 0;
    m->offline->setCurrentRow(1);
    QTest::keyClick(m->offline, Qt::Key_Return);
    Prefs().double_click_makes_talk_request = 1;
    m->offline->setCurrentRow(2);
    QTest::mouseDClick(m->offline->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(cltest::UserCalls(), (Strings{"OpenUserWindow(1:6:Bob)", "NewTalk(1:7:Cy)"}));

    // The focused list (the empty online one) has no current friend: nothing opens.
    cltest::UserCalls().clear();
    m->online->setFocus();
    TMain_Menu::FriendSelect();
    EXPECT_TRUE(cltest::UserCalls().empty());
}

// The entries act on the user their tag names; an entry whose tag names no
// user of the menu does nothing, never acting on the user chosen before.
TEST_F(FriendActions, EntriesActOnTheirTagsUserOnly) {
    RightClick(1);
    SharedPopupMenu()->hide();
    Entry("Message to Bob")->trigger();
    Entry("Chat with Bob")->trigger();
    Entry("View user details for Bob")->trigger();
    EXPECT_EQ(cltest::UserCalls(), (Strings{"OpenUserWindow(1:6:Bob)", "OpenUserChatWindow(1:6:Bob)",
                                    "OpenUserDetailsWindow(1:6:Bob)"}));
    Entry("Rename Bob")->trigger();
    ASSERT_EQ(ModifyFriendWindows().size(), 1u);
    EXPECT_EQ(ModifyFriendWindows()[0]->entry.display, "Bob");
    EXPECT_FALSE(ModifyFriendWindows()[0]->focus_hot_key);
    FreeFriendWindows();
    Entry("Hot Key for Bob")->trigger();
    ASSERT_EQ(ModifyFriendWindows().size(), 1u);
    EXPECT_TRUE(ModifyFriendWindows()[0]->focus_hot_key);
    FreeFriendWindows();
    cltest::UserCalls().clear();
    for (int tag : {1, -1, 7}) {
        MMenuItem stale(nullptr);
        stale.Tag = tag;
        for (auto* h : {&TMain_Menu::SelectUsernameClick(), &TMain_Menu::ChatClick(), &TMain_Menu::TalkClick(),
                        &TMain_Menu::ViewUserDetailsClick(), &TMain_Menu::ModifyFriendClick()})
            (*h)(&stale);
    }
    EXPECT_TRUE(cltest::UserCalls().empty());
    EXPECT_TRUE(ModifyFriendWindows().empty());

    // An administrator edits another user's account in the account window.
    TMain::Capabilities().is_root = true;
    RightClick(1);
    SharedPopupMenu()->hide();
    Entry("Modify user details for Bob")->trigger();
    EXPECT_TRUE(NewUserWindow()->modify_mode);
    FreeNewUser();
    TMain::Capabilities().is_root = false;

    // A group entry starts an article in the group.
    user g = Friend("News", 40);
    g.is_group = true;
    // The controller's opener, replaced by one that notes the group it is asked for.
    auto opener = TMain::GroupWindowOpener();
    TMain::GroupWindowOpener() = [](const group& room, bool auto_opened) {
        cltest::UserCalls().push_back("ShowGroupWindow(" + room.title + (auto_opened ? ",auto)" : ")"));
    };
    PopupClear();
    PopupAddUserOptions(g, nullptr);
    MenuItems(SharedPopupMenu()).front()->trigger();
    std::vector<ui::TComposeMessage*> composing;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<ui::TComposeMessage*>(w)) composing.push_back(c);
    ASSERT_EQ(composing.size(), 1u);
    EXPECT_EQ(composing[0]->windowTitle().toStdString(), "Compose new message for News");
    EXPECT_EQ(composing[0]->article_number, -1) << "a new article";
    delete composing[0];
    MenuItems(SharedPopupMenu()).back()->trigger();
    EXPECT_EQ(cltest::UserCalls(), (Strings{"ShowGroupWindow(News)"}));
    TMain::GroupWindowOpener() = opener;
}

// The New Message button's right click lists the friends, Ctrl the online
// ones only; its left click opens no menu.
TEST_F(FriendActions, NewMessageButtonMenu) {
    TMain_Menu::Friends()[1].state = 2;
    // The server's default filter (the client's own hides every friend), without its sub-menu.
    Prefs().menu_show_no_friends = Prefs().menu_show_recent_only = Prefs().show_friends_to_show_sub_menu = 0;
    struct {
        Qt::MouseButton b;
        Qt::KeyboardModifiers keys;
        Strings menu;
    } rows[] = {{Qt::LeftButton, Qt::NoModifier, {}},
                {Qt::RightButton, Qt::NoModifier, {"Ann", "Bob", "Cy", "Di", "Find User"}},
                {Qt::RightButton, Qt::ControlModifier, {"Bob"}}};
    for (const auto& r : rows) {
        PopupClear();
        QTest::mouseClick(m->NewMessageButton, r.b, r.keys, QPoint(5, 5));
        EXPECT_EQ(Top(), r.menu) << r.b << r.keys;
        SharedPopupMenu()->hide();
    }
}

TEST_F(FriendActions, SavedFriendAndTheHotKeyTakenAway) {
    user f = Friend("Ann", 5);
    f.hot_key = 0x4041;
    f.tell_online = true;
    TMain_Menu::SaveFriendChanges(f);
    f.email = "a@b.c";
    f.tell_online = false;
    f.tell_offline = true;
    TMain_Menu::SaveFriendChanges(f);
    ASSERT_EQ(cltest::Posts().size(), 2u);
    EXPECT_EQ(cltest::Posts()[0],
              "&cmd=cmd_set_friend&hid=1&uid=5&display=Ann&new_display=Ann&email=&new_email=1%3A5&hot_key=16449"
              "&online_tell=1&offline_tell=");
    EXPECT_NE(cltest::Posts()[1].find("&email=a%40b.c&new_email=a%40b.c&hot_key=16449&online_tell=&offline_tell=1"),
              std::string::npos);

    cltest::Posts().clear();
    TMain_Menu::Friends()[1].hot_key = 0x4042;
    TMain_Menu::FriendRemoveHotKey(1, 6, "bob");  // the name must match exactly
    EXPECT_TRUE(cltest::Posts().empty());
    TMain_Menu::FriendRemoveHotKey(1, 6, "Bob");
    EXPECT_EQ(TMain_Menu::Friends()[1].hot_key, 0);
    ASSERT_EQ(cltest::Posts().size(), 1u);
    EXPECT_NE(cltest::Posts()[0].find("&uid=6&display=Bob&"), std::string::npos);
    EXPECT_NE(cltest::Posts()[0].find("&hot_key=0&"), std::string::npos);
}

}  // namespace
