// The tray menu page inside the preferences window: filled from the values
// when the window opens, driven by its buttons, keys and double click, and
// read back into the values on Apply.
#include "app.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsTrayMenu.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class TrayMenuPage : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        TMain_Menu::SetLocalPrefsBlock(&block);
    }
    void TearDown() override {
        ui::FreePreferencesWindow();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        PrefsReset();
    }
    static std::vector<std::string> Rows(const QListWidget* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); i++) out.push_back(StdStr(list->item(i)->text()));
        return out;
    }
    static int RowOf(const QListWidget* list, const std::string& text) {
        for (int i = 0; i < list->count(); i++)
            if (StdStr(list->item(i)->text()) == text) return i;
        return -1;
    }
    local_prefs block;
};

TEST_F(TrayMenuPage, ThePageEditsTheOrderAndApplyStoresIt) {
    Prefs().tray_menu_items = "16 8";
    Prefs().only_show_simple = 0;
    ui::TPreferencesForm* w = ui::OpenPreferences("Popup Menus - Tray Right Click");
    ui::TrayMenuPage* page = w->tray_page;
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(page->rc2->isVisible());
    EXPECT_FALSE(page->OnlyShowSimple->isChecked());
    EXPECT_EQ(Rows(page->rc2), (std::vector<std::string>{"Main Window", "State >>"}));
    EXPECT_EQ(StdStr(page->rc1->item(0)->text()), "Separator (----)");

    // The Right arrow in the available list adds; at the end while nothing is chosen below.
    page->rc2->setCurrentRow(-1);
    page->rc1->setFocus();
    page->rc1->setCurrentRow(RowOf(page->rc1, "Help"));
    QTest::keyClick(page->rc1, Qt::Key_Right);
    EXPECT_EQ(Rows(page->rc2), (std::vector<std::string>{"Main Window", "State >>", "Help"}));
    EXPECT_FALSE(page->RCRight->isEnabled());  // Help is in the list now

    // A double click merges at once; the caption turns to "Un-Merge".
    page->rc2->setCurrentRow(1);
    emit page->rc2->itemDoubleClicked(page->rc2->item(1));
    EXPECT_EQ(Prefs().menu_merge_state, 1);
    EXPECT_EQ(Rows(page->rc2), (std::vector<std::string>{"Main Window", "State", "  ...", "Help"}));
    EXPECT_EQ(StdStr(page->RCMerge->text()), "Un-Merge");
    EXPECT_TRUE(page->RCMerge->isEnabled());

    // Up moves State with its placeholder; Delete removes the chosen row.
    page->RCUp->click();
    EXPECT_EQ(Rows(page->rc2), (std::vector<std::string>{"State", "  ...", "Main Window", "Help"}));
    EXPECT_FALSE(page->RCUp->isEnabled());
    page->rc2->setFocus();
    page->rc2->setCurrentRow(3);
    QTest::keyClick(page->rc2, Qt::Key_Delete);
    EXPECT_EQ(Rows(page->rc2), (std::vector<std::string>{"State", "  ...", "Main Window"}));
    EXPECT_EQ(page->rc2->currentRow(), 2);

    page->OnlyShowSimple->setChecked(true);
    w->ApplyButton->click();
    EXPECT_EQ(Prefs().tray_menu_items, "8 16");
    EXPECT_EQ(Prefs().only_show_simple, 1);
    EXPECT_EQ(ui::TrayRightClickMenu().entries.size(), 2U);

    // "Default Items" and an untouched default store the empty text; "Clear All" empties.
    page->RCRight2->click();
    EXPECT_EQ(page->rc2->count(), 32);
    w->ApplyButton->click();
    EXPECT_EQ(Prefs().tray_menu_items, "");
    page->RCLeft2->click();
    EXPECT_EQ(page->rc2->count(), 0);
    EXPECT_FALSE(page->RCLeft2->isEnabled());
}

TEST_F(TrayMenuPage, ALanguageChangeTranslatesTheRowsAndKeepsTheList) {
    Prefs().tray_menu_items = "8 16";
    ui::TPreferencesForm* w = ui::OpenPreferences("Popup Menus - Tray Right Click");
    ui::TrayMenuPage* page = w->tray_page;
    page->rc2->setCurrentRow(1);
    page->RCUp->click();
    lang_set_data("xlt State:Zustand\r\nxlt Main Window:Hauptfenster\r\nxlt Up:Hoch\r\n");
    w->DoLang(1);
    lang_set_data("");
    EXPECT_EQ(Rows(page->rc2), (std::vector<std::string>{"Hauptfenster", "Zustand >>"}));
    EXPECT_GE(RowOf(page->rc1, "Zustand"), 0);
    EXPECT_EQ(StdStr(page->RCUp->text()), "Hoch");
    EXPECT_EQ(page->rc2->currentRow(), 0);
    w->ApplyButton->click();
    EXPECT_EQ(Prefs().tray_menu_items, "16 8");
}

TEST_F(TrayMenuPage, TheMarkedRowIsPaintedRedOrGreen) {
    ui::TPreferencesForm* w = ui::OpenPreferences("Popup Menus - Tray Right Click");
    IListBox* list = w->tray_page->rc1;
    list->resize(200, 100);
    const QRect r(0, 0, 200, 16);
    for (const auto& [tag, colour] : {std::pair{1, QColor(Qt::red)}, std::pair{2, QColor(Qt::green)}}) {
        list->Tag = tag;  // row 0
        QImage image(200, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        ui::RCDrawItem(list, canvas, 0, r, false);
        canvas.end();
        EXPECT_EQ(image.pixelColor(199, 15), colour) << tag;
        // Another row keeps the list's own background.
        QImage other(200, 16, QImage::Format_RGB32);
        other.fill(Qt::white);
        QPainter canvas2(&other);
        ui::RCDrawItem(list, canvas2, 1, r, false);
        canvas2.end();
        EXPECT_NE(other.pixelColor(199, 15), colour) << tag;
    }
}

}  // namespace
