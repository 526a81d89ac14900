// The tips window under the controller: it shows the tip due, wraps round
// with Next and Previous, stores the position after the last tip shown and
// the chosen option when it closes, and its showing restarts the daily tip.
#include "controller_env.h"
#include "lang_env.h"
#include "core/fonts.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "forms/fonts.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/main/MivraMain.h"
#include "ui/todo/MivraTips.h"

#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class TipsWindow : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        Prefs().SetDefaults();
        ASSERT_TRUE(SaveFile(FilePath("TipsSource.txt"), "Tip one\nTip two\nTip three\nTip four\nTip five\n"));
    }
    void TearDown() override {
        Prefs().SetDefaults();
        ControllerOnServer::TearDown();
    }
    TTips* Open() {
        TMain::ShowTips();
        for (const ui::window& w : main->windows)
            if (auto* t = qobject_cast<TTips*>(w.form)) return t;
        return nullptr;
    }
    // The window closed through the controller and gone.
    void Close(TTips* w) {
        QPointer<TTips> gone = w;
        ASSERT_TRUE(TMain::CloseWindow(w));
        ASSERT_TRUE(nettest::pump_until([&] { return gone.isNull(); }, 2000));
    }
    static std::string Heading(const TTips* w) {
        const std::string text = w->ShownText();
        return text.substr(0, text.find('\n'));
    }
};

TEST_F(TipsWindow, BrowsesRoundAndStartsAfterTheLastTipShown) {
    TMain_Menu::ScheduledNotices().next_tip_show = 12345;
    TTips* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(StdStr(w->windowTitle()), "Kestrum Tips");
    EXPECT_EQ(Heading(w), "Tip #1 (out of 5)");
    EXPECT_NE(w->ShownText().find("Tip one"), std::string::npos);
    EXPECT_EQ(TMain_Menu::ScheduledNotices().next_tip_show, -1) << "the showing restarts the daily tip";
    w->PreviousButton->click();
    EXPECT_EQ(Heading(w), "Tip #5 (out of 5)") << "Previous on the first wraps to the last";
    w->NextButton->click();
    EXPECT_EQ(Heading(w), "Tip #1 (out of 5)") << "Next on the last wraps to the first";
    w->NextButton->click();
    w->NextButton->click();
    EXPECT_EQ(Heading(w), "Tip #3 (out of 5)");
    Close(w);
    EXPECT_EQ(Prefs().cur_tip_index, 3) << "closing on tip 3 stores index 3";

    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Heading(w), "Tip #4 (out of 5)");
    w->NextButton->click();
    Close(w);
    EXPECT_EQ(Prefs().cur_tip_index, 5) << "closing on tip 5 stores 5";
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Heading(w), "Tip #1 (out of 5)") << "which the next window wraps to the first";
    Close(w);
}

TEST_F(TipsWindow, TheOptionIsPulledIntoRangeAndStoredAtTheClose) {
    struct Case {
        int stored, selected;
    } cases[] = {{9999, 3}, {-2, 0}, {2, 2}};
    for (const Case& c : cases) {
        Prefs().tip_combo_index = c.stored;
        Prefs().cur_tip_index = 77;
        TTips* w = Open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->TipsCombo->currentIndex(), c.selected) << c.stored;
        EXPECT_EQ(Heading(w), "Tip #1 (out of 5)") << "a stored index past the end shows the first";
        ASSERT_EQ(w->TipsCombo->count(), 4);
        EXPECT_EQ(StdStr(w->TipsCombo->itemText(1)), "Show tips on startup and once a day");
        w->TipsCombo->setCurrentIndex(0);
        Close(w);
        EXPECT_EQ(Prefs().tip_combo_index, 0);
    }
    // The list ends 8 pixels inside the window.
    TTips* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TipsCombo->x() + w->TipsCombo->width() + 8, w->ButtonPanel->width());
    Close(w);
}

}  // namespace

// At a font whose row of buttons and list is wider than the screen's work
// area the list goes below the buttons, whole inside the button panel, and
// the window's least width fits the work area; at the forms' own font it
// stays in the row.
TEST_F(TipsWindow, TheListGoesBelowTheButtonsWhereTheScreenIsTooNarrowForTheRow) {
    const cltest::FontSizeScope fonts;
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        TTips* w = Open();
        ASSERT_NE(w, nullptr);
        w->DoLang(true);
        const int room = w->screen()->availableGeometry().width();
        const QRect list(w->TipsCombo->mapTo(w->ButtonPanel, QPoint(0, 0)), w->TipsCombo->size());
        EXPECT_TRUE(w->ButtonPanel->rect().contains(list));
        EXPECT_LE(w->minimumWidth(), room);
        if (size == 0) {
            EXPECT_EQ(w->TipsCombo->y(), w->PreviousButton->y()) << "in the row";
        } else {
            ASSERT_GT(w->TipsCombo->fontMetrics().height(), 20) << "the size reached the window";
            EXPECT_GT(w->TipsCombo->y(), w->PreviousButton->y() + w->PreviousButton->height()) << "below the buttons";
        }
        Close(w);
    }
}
