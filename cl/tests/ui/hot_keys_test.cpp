// The hot keys in the windows: a focused hot-key field turns every grab off
// and gets the combination itself, leaving it grabs them again, applying the
// page registers the new value; the "Hot Keys >>" menu.
#include "../recorded.h"
#include "app.h"
#include "core/friend_lists.h"
#include "core/hotkeys.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "platform/fake/hotkeys_fake.h"
#include "popup_captions.h"
#include "ui/friends/FriendWindows.h"
#include "ui/prefs/PrefsHotKeys.h"
#include "ui/main/MivraMainHotKeys.h"
#include "ui/prefs/MivraPreferences.h"
#include "users_env.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

// Two modifier bits with the key's character code in the low byte, here 0xC042. The fake platform
// reports the same combination as modifiers 3 and key 66.
constexpr int kCtrlAltB = 0x4000 | 0x8000 | 'B';
constexpr int kCtrlAltM = 0x4000 | 0x8000 | 'M';

user Friend(int uid, const std::string& display) {
    user u;
    u.hid = 1;
    u.uid = uid;
    u.display = display;
    u.state = 1;
    return u;
}

// Joins the real hot-key table and windows to a fake platform that logs each grab and ungrab. A
// simulated press takes the route a real one would, through WMHotKey to the table and on to the
// owner's action, which for a friend ends in the opened list. Table, hooks, preferences and
// friends are shared state, so both ends of a test reset them.
class HotKeyWindows : public cltest::UsersTest {
protected:
    platform::FakeHotKeys fake;
    std::vector<std::string> opened, removed;

    void SetUp() override {
        UsersTest::SetUp();
        cltest::TestApp();
        // The preferences window is filled as it shows: none left shown from before.
        ui::FreePreferencesWindow();
        PrefsReset();
        cltest::Posts().clear();
        TMain_Menu::HotKeysTable().clear();
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        platform::set_hot_keys(&fake);
        // The platform passes on only the id of the grab; finding whose key it is remains the work
        // of WMHotKey.
        fake.set_on_press([](int id) { TMain_Menu::WMHotKey(id); });
        TMain_Menu::HotKeyHooks().open_user_window = [this](const user& u) { opened.push_back(u.display); };
        TMain_Menu::HotKeyHooks().friend_remove_hot_key = [this](int, int, const std::string& display) {
            removed.push_back(display);
        };
        PopupClear();
    }
    void TearDown() override {
        ui::FreePreferencesWindow();
        PopupFree();
        TMain_Menu::HotKeysTable().clear();
        // The hooks capture this fixture and the fake is one of its members, so both are detached
        // before the fixture goes away.
        TMain_Menu::HotKeyHooks() = TMain_Menu::hot_key_hooks{};
        platform::set_hot_keys(nullptr);
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        cltest::Posts().clear();
        PrefsReset();
        UsersTest::TearDown();
    }
};

TEST_F(HotKeyWindows, AFocusedFieldGetsTheKeysAndApplyRegistersThem) {
    TMain_Menu::FriendsState().Friends = {Friend(2, "Ann")};
    // Ann's key is registered first and gets id 0, the friends key then gets id 1; the expected
    // calls below rely on this order.
    TMain_Menu::HotKeyEnabled(1, 2, "Ann", kCtrlAltB);
    EXPECT_TRUE(Prefs().CheckValue2("friends_hot_key", std::to_string(kCtrlAltM)));
    ASSERT_EQ(fake.grabbed.size(), 2u);

    ui::HotKeyPage* page = ui::OpenHotKeyPreferences();
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    ASSERT_EQ(page->HotKeyList->count(), 20) << "every feature in use: all offered";
    // Rows are matched by name through HotKeyListToIndex, because a row number need not equal the
    // index in hotkey_list.
    auto select = [&](const char* name) {
        for (int row = 0; row < page->HotKeyList->count(); row++)
            if (Prefs().hotkey_list[page->HotKeyListToIndex(row)].name == name) page->HotKeyList->setCurrentRow(row);
    };
    select("friends_hot_key");
    EXPECT_EQ(page->HotKeyField->HotKey(), kCtrlAltM) << "the page shows the stored value";
    select("im_hot_key");
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Focus is parked on the button first, so that entering the field is a real change of focus.
    // The log is cleared after that and holds only what the field causes.
    w->ApplyButton->setFocus();
    IHotKey* im = page->HotKeyField;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->ApplyButton->hasFocus(); }, 2000));
    fake.calls.clear();
    im->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return im->hasFocus(); }, 2000));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ungrab 0", "ungrab 1"}));
    // Ann's keys reach the field, not her message window.
    fake.press(3, 'B');
    // The press before this stands for the system's grab, which is off and so opens nothing; this
    // is an ordinary key event, which the focused field receives.
    QTest::keyClick(im, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(im->HotKey(), kCtrlAltB);
    EXPECT_EQ(TMain_Menu::HotKeysTable().size(), 2u) << "the table is not changed";

    fake.calls.clear();
    w->ApplyButton->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !im->hasFocus(); }, 2000));
    // Leaving the field grabs what the table holds, not what the field shows: 66 is 'B', still
    // Ann's, and 77 is 'M'. The new choice counts only once it is applied.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"grab 0 3 66", "grab 1 3 77"}));
    fake.press(3, 'B');
    EXPECT_EQ(opened, std::vector<std::string>{"Ann"});

    // Applying gives the action Ann's combination: she loses it, it is saved.
    fake.calls.clear();
    w->ApplyButton->click();
    EXPECT_EQ(Prefs().im_hot_key, kCtrlAltB);
    EXPECT_EQ(removed, std::vector<std::string>{"Ann"});
    // Only id 0 is released and grabbed again, now for its new owner; the friends key under id 1
    // is left alone.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ungrab 0", "grab 0 3 66"}));
    EXPECT_EQ(cltest::Posts().size(), 1u);
    // Nothing changed: nothing registered; every apply sends the whole set.
    fake.calls.clear();
    w->ApplyButton->click();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(cltest::Posts().size(), 2u);
    ui::FreePreferencesWindow();
}

TEST_F(HotKeyWindows, TheButtonsMenuListsPreferencesAndAtMostTheCapPlusOneFriends) {
    std::vector<user>& friends = TMain_Menu::FriendsState().Friends;
    // Names run from F1000 to F1149, all with four digits, so sorting them as text would keep the
    // same order.
    for (int i = 0; i < 150; i++) friends.push_back(Friend(10 + i, "F" + std::to_string(1000 + i)));
    QWidget button;
    TMain_Menu::HotKeysButtonMouseDown(&button, 2, 2);
    std::vector<std::string> captions = cltest::Top();
    // Two fixed entries, then F1000 to F1100, which makes 101 friends out of 150.
    ASSERT_EQ(captions.size(), 2u + 101u);
    EXPECT_EQ(captions[0], "Preferences");
    EXPECT_EQ(captions[1], "-");
    EXPECT_EQ(captions[2], "F1000");
    EXPECT_EQ(captions.back(), "F1100");
    std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    // A friend's entry carries the friend's index in the list as its tag, 0 to 100 here; -1 sets
    // Preferences apart.
    EXPECT_EQ(items[0]->Tag, -1);
    EXPECT_EQ(items.back()->Tag, 100);

    // A friend's entry opens the friend editor on the hot-key field.
    TMain_Menu::HotKeysButtonClick(items[2]);
    ASSERT_EQ(ModifyFriendWindows().size(), 1u);
    EXPECT_EQ(ModifyFriendWindows()[0]->entry.display, "F1000");
    EXPECT_TRUE(ModifyFriendWindows()[0]->focus_hot_key);
    // Closed here so that the later check for no editor windows speaks only of the clicks that
    // follow.
    FreeFriendWindows();

    // A tag past a list that shrank names no friend; a sender that is no entry does nothing.
    friends.resize(50);
    TMain_Menu::HotKeysButtonClick(items.back());
    TMain_Menu::HotKeysButtonClick(nullptr);
    // The window is asked whether it is visible, since getting hold of it does not mean that it
    // has been opened.
    auto pages = [] {
        ui::TPreferencesForm* prefs = ui::PreferencesWindow();
        return prefs->isVisible() ? 1 : 0;
    };
    EXPECT_EQ(pages(), 0);
    EXPECT_TRUE(ModifyFriendWindows().empty());
    // Without friends the button goes straight to the hot-key preferences.
    friends.clear();
    TMain_Menu::HotKeysButtonMouseDown(&button, 2, 2);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(ui::PreferencesWindow()->MainTab->ActivePage()->objectName(), "HotKeyPage");
    ui::FreePreferencesWindow();
}

TEST_F(HotKeyWindows, TheDismissAlertKeyMarksThePendingMessagesShown) {
    // h refers to the shared hooks while kept is a copy of them, so assigning it back restores
    // everything.
    TMain_Menu::message_view_hooks& h = TMain_Menu::MessageViewHooks();
    const TMain_Menu::message_view_hooks kept = h;
    int asked = 0;
    h.display_new_message = [&] { asked++; };
    TMain_Menu::RunHotKeyAction(8);
    // Restored before the check, because the replacement refers to a local counter and must not
    // outlive this test.
    h = kept;
    EXPECT_EQ(asked, 1) << "the walk over the pending messages ends in the display of the next one";
}

}  // namespace
