// The preferences window's frame: its 30 pages in a tree nested by the
// captions' dashes, a tree between 100 and 200 wide, and the page shown
// first from the stored page count and index.
#include "app.h"
#include "core/fonts.h"
#include "forms/fonts.h"
#include "lang_env.h"
#include "core/local_prefs.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "core/prefs.h"
#include "core/user_fields.h"
#include "ui/prefs/PrefsHotKeys.h"
#include "ui/prefs/MivraPreferences.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QTabBar>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class PrefsWindow : public testing::Test {
protected:
    // The account's rights show the Details page's delete button, whose
    // caption the pages' least width follows: none, as at a first showing.
    void SetUp() override {
        cltest::TestApp();
        AccountPermissions() = account_permissions{};
        TMain_Menu::SetLocalPrefsBlock(&block);
    }
    void TearDown() override {
        ui::FreePreferencesWindow();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        AccountPermissions() = account_permissions{};
    }
    static std::string Shown(ui::TPreferencesForm* w) { return StdStr(w->MainTab->ActivePage()->windowTitle()); }
    local_prefs block;
};

TEST_F(PrefsWindow, ThePagesTreeNestsByTheDashAndKeepsItsWidthBounded) {
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    EXPECT_EQ(w->MainTab->count(), 30);
    std::vector<std::string> top;
    std::map<std::string, std::vector<std::string>> under;
    for (QTreeWidgetItemIterator it(w->PrefTree); *it; ++it) {
        const std::string text = StdStr((*it)->text(0).trimmed());
        if ((*it)->parent()) under[StdStr((*it)->parent()->text(0).trimmed())].push_back(text);
        else top.push_back(text);
    }
    EXPECT_EQ(top.size(), 18U);
    EXPECT_EQ(top.front(), "User Details");
    EXPECT_EQ(under["Getting Attention"], (std::vector<std::string>{"Sound", "Visual", "Miscellaneous"}));
    EXPECT_EQ(under["Email"], (std::vector<std::string>{"Incoming", "Outgoing"}));
    EXPECT_EQ(under["Encryption"], (std::vector<std::string>{"Certificates"}));
    EXPECT_GE(w->last_tree_width, 100);
    EXPECT_LE(w->last_tree_width, 200);
    // Shown, the tree's client area is that wide; built again (a change of
    // language), it stays so.
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->PrefTree->viewport()->width(), w->last_tree_width);
    w->CreateTreeTab();
    QApplication::processEvents();
    EXPECT_EQ(w->PrefTree->viewport()->width(), w->last_tree_width);
    // The heading covers the tab row and names the page shown.
    EXPECT_TRUE(w->PrefPanel->isVisible());
    EXPECT_EQ(w->PrefPanel->geometry().topLeft(), w->MainTab->geometry().topLeft());
    EXPECT_EQ(w->PrefPanel->width(), w->MainTab->width());
    EXPECT_GE(w->PrefPanel->height(), w->MainTab->tabBar()->height());
    EXPECT_EQ(w->findChild<QLabel*>("PrefPanelText")->text(), "User Details");
    EXPECT_EQ(Shown(w), "User Details");
}

// A heading wider than the page wraps: the panel is as high as its lines,
// every page leaves that much more free at its top, and a heading that fits
// takes the tab row's place alone again.
TEST_F(PrefsWindow, AHeadingWiderThanThePageWrapsAndThePagesMakeRoomForIt) {
    cltest::FontSizeScope fonts;
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->show();
    SetDefaultFontSize(22);
    FontChangeCheckNow();
    w->DoLang(0);
    w->resize(700, 600);
    QApplication::processEvents();
    auto* text = w->findChild<QLabel*>("PrefPanelText");
    const int row = w->MainTab->tabBar()->height() + 5;
    ASSERT_TRUE(w->FocusPage("Getting Attention - Miscellaneous"));
    QApplication::processEvents();
    ASSERT_EQ(StdStr(text->text()), "Getting Attention - Miscellaneous");
    ASSERT_GT(text->fontMetrics().horizontalAdvance(text->text()), text->width()) << "the heading is wider";
    EXPECT_GT(w->PrefPanel->height(), row);
    EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "every line shows";
    for (QWidget* page : w->pages) EXPECT_EQ(page->contentsMargins().top(), w->PrefPanel->height() - row);
    ASSERT_TRUE(w->FocusPage("Status"));
    QApplication::processEvents();
    EXPECT_EQ(w->PrefPanel->height(), w->MainTab->tabBar()->height() + 5);
    for (QWidget* page : w->pages) EXPECT_EQ(page->contentsMargins().top(), 0);
}

// The tree keeps its rows whole where the screen (800 pixels wide here)
// cannot hold it beside the page in front at its least: at the forms' own
// font and at size 22, on the Appearance page, whose colour scheme group is
// wider than the screen, as on a page of a few check boxes; the window
// stays inside the work area, and the Appearance page's column scrolls to
// all it holds.
TEST_F(PrefsWindow, TheTreeKeepsItsRowsWholeBesideAPageWiderThanANarrowScreen) {
    cltest::FontSizeScope fonts;
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    w->show();
    auto tree_on = [w](const char* page) {
        EXPECT_TRUE(w->FocusPage(page)) << page;
        for (int i = 0; i < 3; i++) QApplication::processEvents();
        return w->Panel1->width();
    };
    // As wide as its widest row (and its scroll bar where it shows one) asks.
    auto whole = [w] { return w->Panel1->width() == w->last_tree_width + 2 * w->PrefTree->frameWidth(); };
    for (const char* page : {"User Details", "Features To Show", "Status", "Appearance"}) {
        tree_on(page);
        EXPECT_TRUE(whole()) << page;
    }

    SetDefaultFontSize(22);
    FontChangeCheckNow();
    w->DoLang(0);
    const int few = tree_on("Features To Show");
    EXPECT_TRUE(whole());
    EXPECT_EQ(tree_on("Appearance"), few) << "the tree's rows cut for the Appearance page";
    EXPECT_TRUE(whole());
    const QRect area = w->screen()->availableGeometry();
    EXPECT_LE(w->width(), area.width());
    EXPECT_LE(w->height(), area.height());
    auto* column = w->MainTab->ActivePage()->findChild<QScrollArea*>();
    ASSERT_NE(column, nullptr);
    EXPECT_GT(column->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(column->horizontalScrollBar()->maximum() + column->viewport()->width(), column->widget()->width())
        << "the column scrolls to all it holds";
    EXPECT_EQ(tree_on("Features To Show"), few);
    EXPECT_TRUE(whole());
}

TEST_F(PrefsWindow, TheStoredPageOpensOnlyWhileThePageCountMatches) {
    struct Case {
        int count, index;
        const char* shown;
    } cases[] = {
        {0, 0, "User Details"},
        {30, 28, "Encryption"},
        {30, 30, "User Details"},
        {29, 28, "User Details"},
    };
    for (const Case& c : cases) {
        block.prefs_page_count = c.count;
        block.prefs_page = c.index;
        EXPECT_EQ(Shown(ui::PreferencesWindow()), c.shown) << c.count << " " << c.index;
        ui::FreePreferencesWindow();
    }
    // Applying stores the shown page; the next window opens on it, and on
    // User Details when asked.
    ui::TPreferencesForm* w = ui::OpenPreferences("Email - Outgoing");
    EXPECT_EQ(Shown(w), "Email - Outgoing");
    w->ApplyButton->click();
    EXPECT_EQ(block.prefs_page_count, 30);
    EXPECT_EQ(block.prefs_page, 16);
    ui::FreePreferencesWindow();
    w = ui::PreferencesWindow();
    EXPECT_EQ(Shown(w), "Email - Outgoing");
    EXPECT_EQ(StdStr(w->PrefTree->currentItem()->text(0).trimmed()), "Outgoing");
    w->FocusUserDetailsPage();
    EXPECT_EQ(Shown(w), "User Details");
    EXPECT_EQ(StdStr(w->PrefTree->currentItem()->text(0).trimmed()), "User Details");
}

// The hot-key page sits in the window, filled from the values at each showing.
TEST_F(PrefsWindow, TheHotKeyPageOpensInTheWindowFilledAtEachShowing) {
    PrefsReset();
    ui::HotKeyPage* page = ui::OpenHotKeyPreferences();
    ASSERT_NE(page, nullptr);
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    EXPECT_EQ(Shown(w), "System Wide Hot Keys");
    // In the page's column, which scrolls where the window is smaller than the page.
    EXPECT_TRUE(w->MainTab->ActivePage()->isAncestorOf(page->HotKeyList));
    page->HotKeyField->SetHotKey(0x8000 | 'Q');
    page->RecordHotKey();
    EXPECT_NE(page->HotKeyList->item(0)->text().indexOf("Q"), -1);
    w->CancelButton->click();  // a cancelled edit is forgotten at the next showing
    EXPECT_EQ(ui::OpenHotKeyPreferences(), page);
    EXPECT_EQ(Prefs().hotkey_list[0].pending_value, 0);
    EXPECT_EQ(page->HotKeyList->item(0)->text(), "Send new instant message");
}

}  // namespace
