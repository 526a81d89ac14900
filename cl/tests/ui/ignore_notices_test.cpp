// The main window's ignore entries and friend state notices: the real
// pop-up menu's entries, the row's ignored mark, the tell-me boxes.
#include "user_calls.h"
#include "../recorded.h"
#include "core/controller.h"
#include "core/friend_changes.h"
#include "core/friend_notices.h"
#include "core/ignore_list.h"
#include "core/login_items.h"
#include "core/prefs.h"
#include "core/login_state.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "net/ticks.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "users_env.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

// Gives each test a shown main window whose only friend is Bob, in the offline list. Posts,
// notices, login items and ignore state are shared by the whole process rather than held by the
// window, so both SetUp and TearDown clear them; a leftover would show up in the next test's
// counts.
class FriendWatch : public cltest::LangTest {
protected:
    TMain_MenuForm* m = nullptr;
    user bob;
    void SetUp() override {
        LangTest::SetUp();
        cltest::ResetClient();
        PrefsReset();
        cltest::ResetUserState();
        cltest::RecordUserWindowOpeners();
        cltest::Posts().clear();
        TMain_Menu::ClearNotices();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        PopupClear();
        m = Main_Menu();
        m->resize(400, 500);
        m->show();
        // Bob is hid 1, uid 2; the posts checked below carry these numbers.
        bob = MakeUser(1, 2, "Bob");
        // State 1 puts Bob in the offline list, where red_in_first_row() looks for his row.
        bob.state = 1;
        TMain_Menu::QuickAddFriend(bob);
        TMain_Menu::PutFriendsInListsNow();
    }
    void TearDown() override {
        // The window goes before the state it works on is reset. After the tick test, which frees
        // the window itself, this is a second call.
        FreeMain_Menu();
        PopupFree();
        TMain::UserWindowOpenerHooks() = {};
        cltest::ResetUserState();
        TMain_Menu::ClearNotices();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        cltest::ResetClient();
        LangTest::TearDown();
    }
    // The entry of bob's pop-up menu, as the Friends tab's right click builds it.
    MMenuItem* entry(const std::string& caption) {
        // The menu is rebuilt on every call, so the check mark shows the state of that moment. Ask
        // for the entry again after a trigger instead of reading the old pointer.
        PopupClear();
        PopupAddUserOptions(bob, m->status);
        for (MMenuItem* e : MenuItems(SharedPopupMenu()))
            if (e->Caption() == caption) return e;
        // ADD_FAILURE does not end the test, so the null that follows has to be checked before the
        // entry is used.
        ADD_FAILURE() << "no entry " << caption;
        return nullptr;
    }
    // Red pixels of the ignored mark in the offline list's first row.
    int red_in_first_row() const {
        m->offline->doItemsLayout();  // the view lays its rows out lazily
        QImage shot = m->offline->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < 13 && y < shot.height(); y++)
            for (int x = 0; x < 16; x++) {
                QColor c = shot.pixelColor(x, y);
                // The limits let shaded reds count as well: (200, 60, 60) does, while white fails
                // on its green and blue.
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90) n++;
            }
        return n;
    }
    std::string status_text() const { return m->status->Panels()[0].text; }
};

// One caption serves both directions: the check mark tells whether a trigger will add or lift the
// ignore. Each direction must change four things together: the list, the status text, the post and
// the row's mark.
TEST_F(FriendWatch, IgnoreMarksTheRowReportsAndPostsAndTheCheckedEntryLiftsIt) {
    ASSERT_EQ(m->offline->count(), 1);
    EXPECT_EQ(red_in_first_row(), 0);
    MMenuItem* ignore = entry("Ignore Bob");
    ASSERT_TRUE(ignore);
    EXPECT_FALSE(ignore->isChecked());
    ignore->trigger();
    EXPECT_TRUE(TMain_Menu::IsIgnoring(bob));
    EXPECT_EQ(status_text(), "You are now ignoring Bob");
    EXPECT_EQ(cltest::Posts().back(), "&u_ignore_add=1&uid=2&hid=1&display=Bob");
    EXPECT_GT(red_in_first_row(), 10);

    MMenuItem* lift = entry("Ignore Bob");
    ASSERT_TRUE(lift);
    EXPECT_TRUE(lift->isChecked());
    lift->trigger();
    EXPECT_FALSE(TMain_Menu::IsIgnoring(bob));
    EXPECT_EQ(status_text(), "You are no longer ignoring Bob");
    EXPECT_EQ(cltest::Posts().back(), "&u_ignore_del=1&uid=2&hid=1&display=Bob");
    EXPECT_EQ(red_in_first_row(), 0);

    // An entry whose tag names no user of the last menu does nothing.
    size_t posts = cltest::Posts().size();
    // The menu was last built for Bob alone, so tag 7 matches nobody. The unchanged post count
    // shows that nothing was sent either.
    MMenuItem stale(nullptr);
    stale.Tag = 7;
    TMain_Menu::AddIgnoreExecute()(&stale);
    EXPECT_EQ(cltest::Posts().size(), posts);
    EXPECT_TRUE(TMain_Menu::IgnoreList().empty());

    // The logout clean-up leaves nothing for the next account.
    TMain_Menu::ServerAddIgnore(bob);
    m->ClearAll();
    EXPECT_TRUE(TMain_Menu::IgnoreList().empty());
}

// Two ways lead to the same notice: the box, which covers friends in general, and the flag on
// Bob's own entry. The box is tried first and switched off again, so that the second half can
// depend on the flag alone.
TEST_F(FriendWatch, TheBoxAndTheFriendsOwnEntryDecideTheNoticeAndItsAnswerOpensAWindow) {
    QTest::mouseClick(m->online_tellme, Qt::LeftButton);
    EXPECT_TRUE(TMain_Menu::LoginItemsState().online_tellme);
    EXPECT_EQ(cltest::Posts().back(), "&cmd=cmd_save_friend_prefs&online_check=true");
    size_t posts = cltest::Posts().size();
    TMain_Menu::LoginItemsCheck("offline_tellme", "true");
    EXPECT_TRUE(m->offline_tellme->isChecked());
    EXPECT_EQ(cltest::Posts().size(), posts) << "a login item is shown, not saved again";

    // A copy carries the new state; the fixture's bob stays at state 1, and the later menus are
    // built from that.
    user event = bob;
    event.state = 2;
    TMain_Menu::SetFriendState(event, true);
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_EQ(TMain_Menu::Notices()[0].text, "Friend \"Bob\" has come online");
    EXPECT_EQ(TMain_Menu::Notices()[0].button2_caption, "&Send Message");
    // Notice 0, button 2: the "&Send Message" button checked above.
    TMain_Menu::AnswerNotice(0, 2);
    ASSERT_FALSE(cltest::UserCalls().empty());
    // rfind with position 0 tests for a prefix only, so the arguments of the call are left open.
    EXPECT_EQ(cltest::UserCalls().back().rfind("OpenUserWindow(", 0), 0u) << cltest::UserCalls().back();

    // Without the box, the friend's own flag from its entry.
    QTest::mouseClick(m->online_tellme, Qt::LeftButton);
    // This click unticks the online box. The post names just the ticked boxes, and offline_tellme
    // is still on from the login item, so offline_check=true is all that remains.
    EXPECT_EQ(cltest::Posts().back(), "&cmd=cmd_save_friend_prefs&offline_check=true");
    MMenuItem* tell = entry("Tell me when Bob comes online");
    ASSERT_TRUE(tell);
    EXPECT_FALSE(tell->isChecked());
    tell->trigger();
    EXPECT_TRUE(TMain_Menu::FriendsState().Friends[0].tell_online);
    // The whole friend record is posted, not the flag alone; 1%3A2 is "1:2" with its colon
    // escaped.
    EXPECT_EQ(cltest::Posts().back(),
              "&cmd=cmd_set_friend&hid=1&uid=2&display=Bob&email=1%3A2&new_email=1%3A2&new_display=Bob&hot_key=0"
              "&online_tell=1");
    EXPECT_TRUE(entry("Tell me when Bob comes online")->isChecked());
    // Starts at 0, so the 6 expected below must have been set by the call.
    int kind = 0;
    EXPECT_EQ(TMain_Menu::GetFriendMessage(1, 2, "Bob", kind), "Friend \"Bob\" has come online");
    EXPECT_EQ(kind, 6);
}

}  // namespace

TEST_F(FriendWatch, TheOneSecondTickExpiresFriendNoticesWhileTheMainWindowLives) {
    std::int64_t now = 5000;
    // The clock reads the local variable by reference, so it must be taken out again before the
    // test returns.
    SetClientClock([&] { return now; });
    TLogin::self().LoggedIn = true;
    TMain_Menu::AddModalMessage("", "Bob online", "&OK", nullptr, nullptr, "", nullptr, nullptr, true, true, false,
                                false, 0, 1, 2, "Bob", false, false, 3);
    now += 6;
    // The hook is there only while the window lives: set here, empty once FreeMain_Menu() has run.
    ASSERT_TRUE(tick_hooks().RemoveOldFriendMessages);
    tick_hooks().RemoveOldFriendMessages();
    EXPECT_TRUE(TMain_Menu::Notices().empty());
    FreeMain_Menu();
    EXPECT_FALSE(tick_hooks().RemoveOldFriendMessages);
    TLogin::self().LoggedIn = false;
    SetClientClock(nullptr);
}
