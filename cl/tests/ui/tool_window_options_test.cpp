// The quick-message window's options: the same table in its own menu and in
// the popup menus, the online-time menu, the check boxes and what a choice
// changes and saves.
#include "../recorded.h"
#include "app.h"
#include "core/fonts.h"
#include "forms/fonts.h"
#include "lang_env.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/wutil.h"
#include "popup_captions.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/ToolWindow.h"
#include "../reset.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QMenu>
#include <gtest/gtest.h>

using namespace cl;
using Strings = std::vector<std::string>;

namespace {

class ToolWindowOptions : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        LangReset();
        lang_init();
        cltest::ResetClient();
        PrefsReset();
        cltest::Posts().clear();
        Main_Menu();
        ui::CreateToolWindow();
        w = ui::DToolWindow();
        PopupClear();
    }
    void TearDown() override {
        PopupFree();
        // "Find/Add Friends" opened the search window.
        FreeSearchWindows();
        ui::FreeToolWindow();
        FreeMain_Menu();
        LangReset();
    }
    // The option entries as a popup's top level.
    Strings OptionsMenu() {
        PopupClear();
        w->ToolWindowAddOptions(nullptr);
        return cltest::Top();
    }
    MMenuItem* Entry(const std::string& caption) {
        for (MMenuItem* m : MenuItems(SharedPopupMenu()))
            if (m->Caption() == caption) return m;
        return nullptr;
    }
    int SavesPosted() {
        int n = 0;
        for (const std::string& p : cltest::Posts()) n += p.find("cmd_set_prefs") != std::string::npos;
        return n;
    }
    local_prefs& Block() { return Main_Menu()->LocalPrefs; }
    ui::TDToolWindow* w = nullptr;
};

const Strings kOptionsTail = {"-",
                              "Show time since friends were last online in friend lists [x]",
                              "Show status messages in friend lists",
                              "-",
                              "Recently contacted only",
                              "Online friends only [x]",
                              "-",
                              "Show friends check boxes [x]",
                              "Show window check boxes [x]",
                              "Show window caption [x]",
                              "Show buttons [x]",
                              "-",
                              "Dock to desktop [x]",
                              "-",
                              "Keep this window on top [x]"};

// With the registry's defaults and an undecided dock and on-top byte (2
// counts as set); the first row's caption follows the left-click choice.
TEST_F(ToolWindowOptions, ThePopupHoldsTheRowsInOrderCheckedFromThePreferences) {
    Strings want = {"Show this window on double left click on tray icon [x]", "Find/Add Friends"};
    want.insert(want.end(), kOptionsTail.begin(), kOptionsTail.end());
    EXPECT_EQ(OptionsMenu(), want);
    Prefs().tray_left_click_send_message = 0;
    want[0] = "Show this window on left click on tray icon [x]";
    EXPECT_EQ(OptionsMenu(), want);
    for (MMenuItem* m : MenuItems(SharedPopupMenu()))
        if (m->Caption() == "Dock to desktop") {
            EXPECT_EQ(m->Tag, 4101);
        }
}

// The window's own menu: the rows before Close with their ids, the first
// always naming the double click, then "Stay on Top".
TEST_F(ToolWindowOptions, TheWindowsOwnMenuHoldsTheRowsAndStayOnTopBeforeClose) {
    Prefs().tray_left_click_send_message = 0;
    Strings captions;
    std::vector<int> ids;
    for (QAction* a : SystemMenu(w)->actions()) {
        captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    }
    ASSERT_EQ(captions.size(), 19u);
    EXPECT_EQ(captions[0], "Show this window on double left click on tray icon");
    EXPECT_EQ(captions[16], "Stay on Top");
    EXPECT_EQ(captions[17], "-");
    EXPECT_EQ(captions[18], "&Close");
    EXPECT_EQ(ids, (std::vector<int>{4100, 4108, 4106, 4107, 4102, 4103, 4097, 4105, 4098, 4099, 4101, 4096, 0}));
}

// A row's choice flips its preference, saves and re-applies; the command
// row changes nothing; an unknown id is not handled.
TEST_F(ToolWindowOptions, AChoiceFlipsAndSavesTheCommandRowAndUnknownIdsChangeNothing) {
    OptionsMenu();
    w->SystemPopupClick(Entry("Show status messages in friend lists"));
    EXPECT_EQ(Prefs().show_status_messages, 1);
    EXPECT_EQ(SavesPosted(), 1);
    EXPECT_TRUE(w->CheckAppMessage(4107));
    EXPECT_EQ(Prefs().show_status_messages, 0);
    EXPECT_EQ(SavesPosted(), 2);

    EXPECT_FALSE(w->CheckAppMessage(4104));
    EXPECT_FALSE(w->CheckAppMessage(0));
    w->SystemPopupClick(nullptr);
    EXPECT_EQ(SavesPosted(), 2);

    const int status_before = Prefs().show_status_messages;
    EXPECT_TRUE(w->CheckAppMessage(4108)) << "Find/Add Friends is handled";
    OptionsMenu();
    w->SystemPopupClick(Entry("Find/Add Friends"));
    EXPECT_EQ(SavesPosted(), 2) << "the command saves nothing";
    EXPECT_EQ(Prefs().show_status_messages, status_before);
    EXPECT_EQ(OptionsMenu()[1], "Find/Add Friends") << "never checked";
}

// The dock row and box act on the account's byte; the window docks with it.
TEST_F(ToolWindowOptions, TheDockRowAndBoxFlipTheAccountsByteAndDock) {
    w->SetOn(true);
    EXPECT_EQ(Block().tool_dock_desktop, 2);
    EXPECT_TRUE(w->DockToDesktop->isChecked()) << "undecided shows as checked";
    EXPECT_TRUE(w->docked);
    w->DockToDesktop->click();
    EXPECT_EQ(Block().tool_dock_desktop, 0);
    EXPECT_FALSE(w->DockToDesktop->isChecked());
    EXPECT_FALSE(w->docked);
    EXPECT_TRUE(w->CheckAppMessage(4101));
    EXPECT_EQ(Block().tool_dock_desktop, 1);
    EXPECT_TRUE(w->DockToDesktop->isChecked());
    EXPECT_TRUE(w->docked);
    w->SetOn(false);
}

TEST_F(ToolWindowOptions, KeepOnTopFlipsTheByteFromTheBoxAndTheMenuEntry) {
    EXPECT_EQ(Block().tool_on_top, 2);
    w->CheckPrefsFetch();
    EXPECT_TRUE(w->KeepOnTop->isChecked());
    w->KeepOnTop->click();
    EXPECT_EQ(Block().tool_on_top, 0);
    EXPECT_FALSE(w->KeepOnTop->isChecked());
    OptionsMenu();
    Entry("Keep this window on top")->OnClick(Entry("Keep this window on top"));
    EXPECT_EQ(Block().tool_on_top, 1);
    EXPECT_TRUE(w->KeepOnTop->isChecked());
}

// The window's own updates of its boxes are no choices of the user's.
TEST_F(ToolWindowOptions, FetchingThePreferencesSetsTheBoxesWithoutActing) {
    Prefs().online_friends_only = 0;
    Prefs().recent_tool_friends_only = 1;
    Prefs().online_friends_only_time = 600;
    w->CheckPrefsFetch();
    EXPECT_FALSE(w->OnlineCheckbox->isChecked());
    EXPECT_TRUE(w->RecentCheckbox->isChecked());
    EXPECT_EQ(w->OnlineCheckbox->text().toStdString(), "Online within last 10 minutes");
    EXPECT_EQ(SavesPosted(), 0);
    w->OnlineCheckbox->click();
    EXPECT_EQ(Prefs().online_friends_only, 1);
    w->RecentCheckbox->click();
    EXPECT_EQ(Prefs().recent_tool_friends_only, 0);
    EXPECT_EQ(SavesPosted(), 2);
}

// The online menu checks exactly the stored interval; one not among the
// nineteen leaves all unchecked while the caption still shows it.
TEST_F(ToolWindowOptions, TheOnlineMenuChecksOnlyTheStoredInterval) {
    struct {
        int stored;
        int checked;
    } cases[] = {{0, 1}, {3600, 1}, {7, 0}};
    for (const auto& c : cases) {
        Prefs().online_friends_only_time = c.stored;
        PopupClear();
        w->OnlineCheckboxPopupOptions();
        const auto items = MenuItems(SharedPopupMenu());
        ASSERT_EQ(items.size(), 20u);
        int checked = 0;
        for (size_t i = 0; i < 19; i++) {
            checked += items[i]->isChecked();
            if (items[i]->isChecked()) {
                EXPECT_EQ(items[i]->Tag, c.stored);
            }
        }
        EXPECT_EQ(checked, c.checked) << c.stored;
        EXPECT_EQ(items[0]->Caption(), "Online within last 0 minutes");
        w->CheckPrefsFetch();
        if (c.stored == 7) {
            EXPECT_EQ(w->OnlineCheckbox->text().toStdString(), "Online within last 7 seconds");
        }
    }
    const Strings aged = cltest::Captions(MenuItems(SharedPopupMenu()).back()->Items());
    ASSERT_EQ(aged.size(), 14u);
    EXPECT_EQ(aged[0], "Hide friends who have not been online since 60 or more days ago [x]");
    EXPECT_EQ(aged[1], "-");
    EXPECT_EQ(aged[8], "60 days [x]");
}

TEST_F(ToolWindowOptions, TheOnlineMenusChoicesSetTheIntervalAndTheAgedFriends) {
    PopupClear();
    w->OnlineCheckboxPopupOptions();
    auto items = MenuItems(SharedPopupMenu());
    w->OnlineChangeTime(items[8]);
    EXPECT_EQ(Prefs().online_friends_only_time, 3600);
    EXPECT_EQ(w->OnlineCheckbox->text().toStdString(), "Online within last 1 hour");
    auto aged = items.back()->Items();
    w->OnlineChangeTime2(aged[0]);
    EXPECT_EQ(Prefs().hide_aged_friends, 0) << "tag 0 flips";
    w->OnlineChangeTime2(aged[5]);
    EXPECT_EQ(Prefs().hide_aged_friends_time, 7);
    w->OnlineChangeTime(nullptr);
    EXPECT_EQ(Prefs().online_friends_only_time, 3600);
    EXPECT_EQ(SavesPosted(), 3);
}

// Turning off the buttons on a collapsed window leaves its button row.
// Shown at a large font, the window is as wide as its check boxes' captions
// need, and keeps that width as its least.
TEST_F(ToolWindowOptions, TheWindowHoldsItsCheckBoxesCaptionsAtALargeFont) {
    cltest::FontSizeScope fonts;
    w->SetOn(true);
    SetDefaultFontSize(22);
    FontChangeCheckNow();
    w->DoLang(0);
    for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
    for (QCheckBox* c : {w->OnlineCheckbox, w->RecentCheckbox, w->KeepOnTop, w->DockToDesktop}) {
        EXPECT_GT(c->fontMetrics().height(), 20);
        EXPECT_GE(w->width(), c->mapTo(w, QPoint(0, 0)).x() + c->sizeHint().width()) << c->objectName().toStdString();
    }
    EXPECT_GE(w->minimumWidth(), w->KeepOnTop->sizeHint().width());
    w->SetOn(false);
}

TEST_F(ToolWindowOptions, ACollapsedWindowKeepsItsButtonRow) {
    Prefs().tool_show_buttons = 0;
    Prefs().tool_show_friends_checkboxes = 0;
    w->SetOn(true);
    EXPECT_FALSE(w->ButtonPanel->isVisible());
    EXPECT_FALSE(w->CheckboxFriendsPanel->isVisible());
    w->is_expanded = false;
    w->CheckPrefs();
    EXPECT_TRUE(w->ButtonPanel->isVisible());
    w->SetOn(false);
}

}  // namespace

namespace {

// A right press on no friend of the list shows the options alone; the main
// window knows the list as this window's.
TEST_F(ToolWindowOptions, ARightPressOnAnEmptyListShowsTheOptionsAlone) {
    EXPECT_EQ(Main_Menu()->tool_list, w->friends);
    PopupClear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w->friends->viewport(), &press);
    const Strings top = cltest::Top();
    ASSERT_EQ(top.size(), 17u);
    EXPECT_EQ(top.back(), "Keep this window on top [x]");
    SharedPopupMenu()->hide();
}

}  // namespace

namespace {

// "Show window caption" takes the frame's caption away and gives it back.
TEST_F(ToolWindowOptions, TheCaptionRowTakesTheCaptionAwayAndBack) {
    w->SetOn(true);
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->CheckAppMessage(4098));
    EXPECT_EQ(Prefs().tool_show_caption, 0);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->isVisible()) << "the window stays shown";
    EXPECT_TRUE(w->CheckAppMessage(4098));
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    w->SetOn(false);
}

}  // namespace
