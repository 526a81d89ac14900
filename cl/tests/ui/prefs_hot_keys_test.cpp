// The hot-key page: one combination belongs to one action, none (0) takes
// nothing from others, a character typed in the list clears the selected
// row, a key released in the field is recorded at once and again after the
// field has handled it, and entries not offered stay out of the list.
#include "../recorded.h"
#include "app.h"
#include "core/hotkeys.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "net/deferred.h"
#include "platform/fake/hotkeys_fake.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsHotKeys.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// The high bits carry the modifiers and the low byte the letter: 0x8000 | 'X' is 0x8058, listed as
// "Alt+X", and 0xC000 is what a key released with Ctrl and Alt records.
constexpr int kAltX = 0x8000 | 'X';
constexpr int kCtrlAltY = 0xC000 | 'Y';

// A key lives in two places: the page edits pending_value in Prefs().hotkey_list, while members
// such as im_hot_key change when the page is applied.
class HotKeyPageTest : public testing::Test {
protected:
    // Installed by address, so TearDown has to withdraw it before the fixture is destroyed.
    platform::FakeHotKeys fake;
    ui::HotKeyPage* page = nullptr;

    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        cltest::Posts().clear();
        TMain_Menu::HotKeysTable().clear();
        platform::set_hot_keys(&fake);
        // One test sets this to 0, which takes the online support entries off the list, so it is
        // put back to -1 before and after each test.
        TLogin::self().AvailableForOnlineSupport = -1;
    }
    void TearDown() override {
        // The window goes first, so that no page is left alive while the table and the key service
        // are taken away.
        ui::FreePreferencesWindow();
        TMain_Menu::HotKeysTable().clear();
        platform::set_hot_keys(nullptr);
        TLogin::self().AvailableForOnlineSupport = -1;
        cltest::Posts().clear();
        PrefsReset();
    }
    // Tests set stored keys before this call, because the rows do not follow later changes to
    // Prefs().
    void Open() { page = ui::OpenHotKeyPreferences(); }
    // Rows and table indexes differ once an entry is not offered, so each row is mapped to its
    // index. The result is -1 for an entry without a row.
    int RowOf(const std::string& name) {
        for (int row = 0; row < page->HotKeyList->count(); row++)
            if (Prefs().hotkey_list[page->HotKeyListToIndex(row)].name == name) return row;
        return -1;
    }
    // Returns a reference into the table, so tests can also write pending_value. An unknown name
    // throws and fails the test.
    HotKeyEntry& Entry(const std::string& name) {
        for (HotKeyEntry& e : Prefs().hotkey_list)
            if (e.name == name) return e;
        throw std::runtime_error(name);
    }
    // Valid only for an entry that has a row: for row -1, item() returns null.
    std::string RowText(const std::string& name) { return StdStr(page->HotKeyList->item(RowOf(name))->text()); }
    // The row must be selected before the key is set, because selecting loads that row's own key
    // into the field. RecordHotKey then works on the selected row without any key event.
    void Give(const std::string& name, int key) {
        page->HotKeyList->setCurrentRow(RowOf(name));
        page->HotKeyField->SetHotKey(key);
        page->RecordHotKey();
    }
};

TEST_F(HotKeyPageTest, ACombinationMovesFromBToAAndNoneTakesNothing) {
    Prefs().friends_hot_key = kAltX;
    Open();
    EXPECT_EQ(RowText("friends_hot_key"), "Alt+X View friends");
    Give("im_hot_key", kAltX);
    EXPECT_EQ(Entry("im_hot_key").pending_value, kAltX);
    EXPECT_EQ(Entry("friends_hot_key").pending_value, 0);
    EXPECT_EQ(RowText("im_hot_key"), "Alt+X Send new instant message");
    EXPECT_EQ(RowText("friends_hot_key"), "View friends");
    EXPECT_EQ(Prefs().friends_hot_key, kAltX) << "stored values wait for the apply";

    Entry("messages_hot_key").pending_value = kCtrlAltY;
    Give("groups_hot_key", 0);
    EXPECT_EQ(Entry("messages_hot_key").pending_value, kCtrlAltY) << "none clears no other entry";
    EXPECT_EQ(Entry("im_hot_key").pending_value, kAltX);

    ui::PreferencesWindow()->ApplyButton->click();
    EXPECT_EQ(Prefs().im_hot_key, kAltX);
    EXPECT_EQ(Prefs().friends_hot_key, 0);
    // Two keys changed, yet one apply sends one post.
    EXPECT_EQ(cltest::Posts().size(), 1u);
}

TEST_F(HotKeyPageTest, ACharacterTypedInTheListClearsTheSelectedRowOnly) {
    Prefs().im_hot_key = kAltX;
    Prefs().friends_hot_key = kCtrlAltY;
    Open();
    page->HotKeyList->setCurrentRow(RowOf("im_hot_key"));
    EXPECT_EQ(page->HotKeyField->HotKey(), kAltX);
    // By default a Qt list searches its items for a typed character and may move the current row,
    // so the page has to handle the key first.
    QTest::keyClick(page->HotKeyList, Qt::Key_Q);
    EXPECT_EQ(Entry("im_hot_key").pending_value, 0);
    EXPECT_EQ(page->HotKeyField->HotKey(), 0);
    EXPECT_EQ(RowText("im_hot_key"), "Send new instant message");
    EXPECT_EQ(Entry("friends_hot_key").pending_value, kCtrlAltY);
    EXPECT_EQ(page->HotKeyList->currentRow(), RowOf("im_hot_key")) << "the character was swallowed";

    page->HotKeyList->setCurrentRow(-1);
    QTest::keyClick(page->HotKeyList, Qt::Key_W);
    EXPECT_EQ(Entry("friends_hot_key").pending_value, kCtrlAltY) << "no row selected: nothing changes";
}

TEST_F(HotKeyPageTest, KeysReleasedInTheFieldAreRecordedNowAndOnceMore) {
    Open();
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    page->HotKeyList->setCurrentRow(RowOf("messages_hot_key"));
    page->HotKeyField->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->HotKeyField->hasFocus(); }, 2000));
    // Other code may have queued calls already, so growth is checked and not a fixed count.
    const int queued = TLogin::PendingCallsCount();
    QTest::keyPress(page->HotKeyField, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Entry("messages_hot_key").pending_value, 0) << "a press alone records nothing";
    QTest::keyRelease(page->HotKeyField, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Entry("messages_hot_key").pending_value, 0xC000 | 'K');
    EXPECT_GT(TLogin::PendingCallsCount(), queued) << "queued once more for each release";
    // The field changes before the queued call runs: that call records the new value.
    page->HotKeyField->SetHotKey(0xC000 | 'L');
    // Runs the queue by hand, without waiting for the timer.
    TLogin::PendingCallsTimerCall();
    EXPECT_EQ(Entry("messages_hot_key").pending_value, 0xC000 | 'L');
    // A key without Ctrl or Alt is taken with Alt.
    QTest::keyClick(page->HotKeyField, Qt::Key_J);
    EXPECT_EQ(page->HotKeyField->HotKey(), 0x8000 | 'J');

    // Released elsewhere, nothing is recorded.
    page->HotKeyList->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->HotKeyList->hasFocus(); }, 2000));
    page->HotKeyField->SetHotKey(0xC000 | 'Z');
    QTest::keyRelease(page->HotKeyList, Qt::Key_Down);
    EXPECT_NE(Entry("messages_hot_key").pending_value, 0xC000 | 'Z');
}

TEST_F(HotKeyPageTest, EntriesNotOfferedStayOutOfTheListButLoseATakenKey) {
    TLogin::self().AvailableForOnlineSupport = 0;
    Prefs().online_support_all_hot_key = kAltX;
    Open();
    EXPECT_EQ(page->HotKeyList->count(), 18);
    EXPECT_EQ(RowOf("online_support_all_hot_key"), -1);
    // -2 marks an entry that is not offered. Looking that marker up as a row gives -1, so it never
    // leads to an entry.
    EXPECT_EQ(Entry("online_support_this_hot_key").list_index, -2);
    EXPECT_EQ(page->HotKeyListToIndex(-2), -1);
    EXPECT_EQ(page->HotKeyListText(99), "");
    // The taken key is searched for in the whole table, not in the rows, so an entry nobody can
    // see loses it too.
    Give("im_hot_key", kAltX);
    EXPECT_EQ(Entry("online_support_all_hot_key").pending_value, 0);
}

TEST_F(HotKeyPageTest, AFriendTakingAKeyLeavesTheOpenPageAsItWas) {
    Prefs().im_hot_key = kAltX;
    Open();
    // Works on the stored value and posts at once, with no apply.
    Prefs().RemoveHotKey(kAltX);
    EXPECT_EQ(Prefs().im_hot_key, 0);
    EXPECT_EQ(cltest::Posts().size(), 1u) << "saved on the server";
    EXPECT_EQ(RowText("im_hot_key"), "Alt+X Send new instant message");
}

}  // namespace
