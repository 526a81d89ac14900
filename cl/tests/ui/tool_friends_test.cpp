// The quick message window's friends list as the main window fills it:
// which friends it holds, repaints and rebuilds, the window's caption, and
// what a double click and a right press on its rows do.
#include "user_calls.h"
#include "app.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/times.h"
#include "forms/popup.h"
#include "popup_captions.h"
#include "ui/main/FriendActions.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/ToolWindow.h"
#include "users_env.h"
#include "../reset.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

using Strings = std::vector<std::string>;
using cltest::Friend;
using cltest::Top;
constexpr std::int64_t kNow = 1'800'000'000;

class ToolFriends : public cltest::FriendsTest {
protected:
    void SetUp() override {
        FriendsTest::SetUp();
        SetClientClock([] { return kNow; });
        m = Main_Menu();
        ui::CreateToolWindow();
        t = ui::DToolWindow();
        TMain_Menu::Friends() = {Friend("Ann", 5, 2), Friend("Bob", 6, 1), Friend("Cy", 7, 3), Friend("Di", 8, 4)};
        TMain_Menu::PutFriendsInListsNow();
    }
    void TearDown() override {
        if (SharedPopupMenu()) SharedPopupMenu()->hide();
        PopupFree();
        ui::FreeToolWindow();
        FreeMain_Menu();
        SetClientClock(nullptr);
        cltest::ResetClient();
        FriendsTest::TearDown();
    }
    Strings Rows(QListWidget* list) {
        Strings out;
        for (int r = 0; r < list->count(); r++) out.push_back(list->item(r)->text().toStdString());
        return out;
    }
    Strings Entries() {
        Strings out;
        for (const user& u : TMain_Menu::FriendsState().ToolListEntries) out.push_back(u.display);
        return out;
    }
    QPoint RowPoint(int row) { return t->friends->visualItemRect(t->friends->item(row)).center(); }
    void ShowWindow() {
        t->show();
        t->resize(200, 300);
        QApplication::setActiveWindow(t);
    }
    ui::TMain_MenuForm* m = nullptr;
    ui::TDToolWindow* t = nullptr;
};

// The three lists come from one set of friends; the quick list mixes states
// and follows its own filters, and a friend hidden by age is in none.
TEST_F(ToolFriends, TheMainWindowFillsTheQuickListFromTheSameFriends) {
    EXPECT_EQ(m->tool_list, t->friends);
    EXPECT_EQ(Rows(m->online), (Strings{"Ann", "Cy", "Di"}));
    EXPECT_EQ(Rows(m->offline), (Strings{"Bob"}));
    EXPECT_EQ(Rows(t->friends), (Strings{"Ann", "Cy", "Di"}));  // online only by default
    EXPECT_EQ(Entries(), Rows(t->friends));
    Prefs().online_friends_only = 0;
    Prefs().hide_aged_friends = 1;
    Prefs().hide_aged_friends_time = 1;
    user& aged = TMain_Menu::Friends()[2];
    aged.state_time = kNow;
    aged.online_ago = 86400;
    TMain_Menu::PutFriendsInListsNow();
    EXPECT_EQ(Rows(t->friends), (Strings{"Ann", "Bob", "Di"}));
    EXPECT_EQ(Rows(m->online), (Strings{"Ann", "Di"}));
    EXPECT_EQ(Entries(), Rows(t->friends));
}

// An update-only pass takes the changed friend into its row without a
// rebuild; a full pass rebuilds and keeps the selected row within the list.
TEST_F(ToolFriends, UpdatesRepaintInPlaceAndRebuildsKeepTheSelection) {
    Prefs().online_friends_only = 0;
    TMain_Menu::PutFriendsInListsNow();
    ASSERT_EQ(t->friends->count(), 4);
    QListWidgetItem* first = t->friends->item(0);
    TMain_Menu::Friends()[0].state_message = "busy";
    m->PutFriendsInListsFinal(true);
    EXPECT_EQ(t->friends->item(0), first);  // the same row, not a new one
    EXPECT_EQ(TMain_Menu::FriendsState().ToolListEntries[0].state_message, "busy");
    // A friend leaving the list waits for a full pass.
    Prefs().online_friends_only = 1;
    t->friends->setCurrentRow(3);
    m->PutFriendsInListsFinal(true);
    EXPECT_EQ(t->friends->count(), 4);
    m->PutFriendsInListsFinal(false);
    EXPECT_EQ(Rows(t->friends), (Strings{"Ann", "Cy", "Di"}));
    EXPECT_EQ(t->friends->currentRow(), 2);  // the last row, as the old one is gone
    EXPECT_TRUE(t->friends->item(2)->isSelected());
    TMain_Menu::Friends().clear();
    TMain_Menu::PutFriendsInListsNow();
    EXPECT_EQ(t->friends->count(), 0);
    EXPECT_EQ(t->friends->currentRow(), -1);
}

// Its first visible row counts as scrolling in the lists once the hold is over.
TEST_F(ToolFriends, ScrollingTheQuickListCountsAsActivity) {
    Prefs().online_friends_only = 0;
    std::vector<user>& f = TMain_Menu::Friends();
    for (int i = 0; i < 60; i++) f.push_back(Friend(("Z" + std::to_string(100 + i)).c_str(), 100 + i, 1));
    TMain_Menu::PutFriendsInListsNow();
    ShowWindow();
    const auto& top = TMain_Menu::FriendListTopRowHook();
    TMain_Menu::FriendDoing(false);
    EXPECT_FALSE(TMain_Menu::IsFriendsListActivityRecently(top));  // remembers the top rows
    TMain_Menu::FriendsState().LastFriendListAction = kNow - 10;
    EXPECT_FALSE(TMain_Menu::IsFriendsListActivityRecently(top));
    t->friends->scrollToItem(t->friends->item(50), QAbstractItemView::PositionAtTop);
    ASSERT_GT(t->friends->TopIndex(), 0);
    EXPECT_TRUE(TMain_Menu::IsFriendsListActivityRecently(top));
    EXPECT_FALSE(TMain_Menu::IsFriendsListActivityRecently(top));
}

// A double click opens a message to the row's friend; a right press on a row
// shows that friend's menu with the window's options, on no row the options alone.
TEST_F(ToolFriends, DoubleClickAndRightPressActOnTheRowsFriend) {
    ShowWindow();
    ASSERT_EQ(Rows(t->friends), (Strings{"Ann", "Cy", "Di"}));
    m->offline->setFocus();  // the main window's lists are not the ones meant
    cltest::UserCalls().clear();
    Prefs().double_click_makes_talk_request = 0;
    t->friends->setCurrentRow(1);  // the press of the double click
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(RowPoint(1)), t->friends->viewport()->mapToGlobal(QPointF(RowPoint(1))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->friends->viewport(), &dbl);
    EXPECT_EQ(cltest::UserCalls(), (Strings{"OpenUserWindow(1:7:Cy)"}));
    EXPECT_FALSE(TMain_Menu::ToolWindowListActive());
    cltest::UserCalls().clear();
    t->friends->setCurrentRow(2);
    QTest::keyClick(t->friends, Qt::Key_Return);
    EXPECT_EQ(cltest::UserCalls(), (Strings{"OpenUserWindow(1:8:Di)"}));

    QTest::mouseClick(t->friends->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(2));
    Strings top = Top();
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), "Message to Di");
    EXPECT_EQ(TMain_Menu::PopupUser().uid, 8);
    auto options = std::find(top.begin(), top.end(), "Quick Message Window Options>");
    ASSERT_NE(options, top.end());
    EXPECT_EQ(*(options + 1), "Show this window on double left click on tray icon [x]");
    SharedPopupMenu()->hide();

    QTest::mouseClick(t->friends->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(5, t->friends->viewport()->height() - 2));
    top = Top();
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), "Show this window on double left click on tray icon [x]");
    EXPECT_EQ(std::find(top.begin(), top.end(), "Quick Message Window Options>"), top.end());
    EXPECT_EQ(TMain_Menu::PopupUser().uid, -1);
}

// The captions follow the logged-in user; the quick window's never says "Not Connected".
TEST_F(ToolFriends, TheCaptionNamesTheUser) {
    OwnUser().display = "Ann Smith";
    m->GetCaptions(false);
    EXPECT_EQ(t->windowTitle().toStdString(), ProgramName() + " - Ann Smith");
    EXPECT_NE(m->windowTitle().toStdString().find("Not Connected"), std::string::npos);
}

// Either window may go first: the main window forgets a freed list, and a
// new quick window is attached and filled at once.
TEST_F(ToolFriends, MakingAndFreeingEitherWindowLeavesNoDanglingList) {
    ui::FreeToolWindow();
    EXPECT_EQ(m->tool_list, nullptr);
    EXPECT_EQ(m->tool_window, nullptr);
    TMain_Menu::PutFriendsInListsNow();  // no list to fill
    TMain_Menu::FriendListsRepaintHook()();
    ui::CreateToolWindow();
    t = ui::DToolWindow();
    EXPECT_EQ(m->tool_list, t->friends);
    EXPECT_EQ(Rows(t->friends), (Strings{"Ann", "Cy", "Di"}));
    FreeMain_Menu();
    EXPECT_FALSE(t->friends->OnDrawItem);
    ShowWindow();
    t->friends->repaint();  // draws nothing of the freed window
    m = Main_Menu();
    EXPECT_EQ(m->tool_list, t->friends);
}

}  // namespace
