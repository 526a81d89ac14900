// The preferences window's own state: e-mail check accounts into and out of
// their controls (a bad interval is 60, an index out of range does
// nothing), the User Details rows deleted with their controls, the second
// font's controls enabled by any fixed-width box, and the process-wide flags.
#include "app.h"
#include "forms/control.h"
#include "controller_env.h"
#include "core/local_prefs.h"
#include "core/main_calls.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "forms/qtext.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsPageGroup.h"
#include "forms/wutil.h"
#include "ui/prefs/PrefsWindowState.h"

#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// The "Email - Incoming" controls as the page names them.
struct IncomingPage {
    QWidget form;
    IEdit* host = MakeControl<IEdit>(&form, "CEHost");
    IEdit* user = MakeControl<IEdit>(&form, "CEUser");
    IEdit* pass = MakeControl<IEdit>(&form, "CEPass");
    IEdit* interval = MakeControl<IEdit>(&form, "CEInterval");
    IMemo* rules = MakeControl<IMemo>(&form, "CERules");
    ICheckBox* enabled = MakeControl<ICheckBox>(&form, "CEEnabled");
    ICheckBox* notify = MakeControl<ICheckBox>(&form, "CENotify");
    ICheckBox* fetch = MakeControl<ICheckBox>(&form, "CEFetch");
};

CEValue Account(const std::string& host, int interval) {
    CEValue v;
    v.present = 1;
    v.fifth = true;
    v.host = host;
    v.user = "ann";
    v.pass = "pw";
    v.match = "from:boss";
    v.enabled = true;
    v.send_full_message = true;
    v.interval = interval;
    return v;
}

TEST(PrefsWindowState, AccountsGoIntoTheControlsAndBackWithABadIntervalAs60) {
    cltest::TestApp();
    IncomingPage page;
    ui::PrefsWindowState state(&page.form);
    state.ce_values = {Account("a.example", 300), Account("b.example", 900)};
    state.CEOneToForm(1);
    EXPECT_EQ(StdStr(page.host->text()), "b.example");
    EXPECT_EQ(StdStr(page.interval->text()), "900");
    EXPECT_EQ(StdStr(page.rules->toPlainText()), "from:boss");
    EXPECT_TRUE(page.enabled->isChecked());
    EXPECT_FALSE(page.notify->isChecked());
    EXPECT_TRUE(page.fetch->isChecked());

    page.host->setText("c.example");
    page.notify->setChecked(true);
    page.enabled->setChecked(false);
    struct { const char* text; int interval; } cases[] = {{"120", 120}, {"abc", 60}, {"", 60}, {"12 ", 60}, {"-5", -5}};
    for (const auto& c : cases) {
        page.interval->setText(c.text);
        state.CEOneFromForm(1);
        EXPECT_EQ(state.ce_values[1].interval, c.interval) << c.text;
    }
    const CEValue& v = state.ce_values[1];
    EXPECT_EQ(v.host, "c.example");
    EXPECT_TRUE(v.notify_offline);
    EXPECT_FALSE(v.enabled);
    EXPECT_EQ(v.present, 1) << "no control: kept";
    EXPECT_TRUE(v.fifth);
    EXPECT_EQ(state.ce_values[0].host, "a.example");

    // Out of range, neither direction touches anything.
    page.host->setText("d.example");
    for (int bad : {-1, 2}) {
        state.CEOneFromForm(bad);
        state.CEOneToForm(bad);
    }
    EXPECT_EQ(StdStr(page.host->text()), "d.example");
    EXPECT_EQ(state.ce_values[1].host, "c.example");
    EXPECT_EQ(state.ce_values.size(), 2u);
}

TEST(PrefsWindowState, ClearingTheDetailsDeletesTheRowsButKeepsTheFields) {
    cltest::TestApp();
    QWidget form;
    auto* box = MakeControl<IScrollBox>(&form, "DetailsScrollBox");
    ui::PrefsWindowState state(&form);
    state.user_fields.resize(2);
    std::vector<QPointer<QWidget>> made;
    for (int i = 0; i < 2; i++) {
        INFO_VALUE row;
        row.row_panel = new IPanel(box);
        row.value_control = new IEdit(row.row_panel);
        made.emplace_back(row.row_panel);
        made.emplace_back(row.value_control);
        state.details_components.push_back(row);
    }
    state.ClearDetailsComponents();
    EXPECT_TRUE(state.details_components.empty());
    EXPECT_EQ(state.user_fields.size(), 2u);
    for (const auto& w : made) EXPECT_TRUE(w.isNull());
    state.ClearDetailsComponents();  // nothing left: harmless
}

TEST(PrefsWindowState, AnyFixedWidthBoxEnablesTheSecondFontEvenUnticked) {
    cltest::TestApp();
    for (const char* clicked : {"IMFixedFont", "DiscFixedFont", "DataFixedFont"}) {
        QWidget form;
        std::vector<QWidget*> font;
        for (const char* name : {"FontLabel2", "FontSizeLabel2", "FontName2", "FontSize2"}) {
            font.push_back(MakeControl<ILabel>(&form, name));
            font.back()->setEnabled(false);
        }
        for (const char* name : {"IMFixedFont", "DiscFixedFont", "DataFixedFont"})
            MakeControl<ICheckBox>(&form, name)->setChecked(std::string(name) == clicked);
        ui::PrefsWindowState state(&form);
        state.WatchFixedFontBoxes();
        form.findChild<ICheckBox*>(clicked)->click();  // now none is ticked
        EXPECT_FALSE(form.findChild<ICheckBox*>(clicked)->isChecked());
        for (QWidget* w : font) EXPECT_TRUE(w->isEnabled()) << clicked << " " << StdStr(w->objectName());
    }
}

TEST(PrefsWindowState, TheFlagsFollowTheWindowsLifeAndTheTreeInput) {
    cltest::TestApp();
    ui::FreePreferencesWindow();
    EXPECT_FALSE(ui::prefs_valid);
    ui::TPreferencesForm* w = ui::PreferencesWindow();
    EXPECT_TRUE(ui::prefs_valid);
    EXPECT_TRUE(w->state.refill_details);
    EXPECT_EQ(w->state.ce_index, -1);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(QTest::qWaitFor([] { return !ui::first_paint; }, 2000));
    QTest::keyClick(w->PrefTree, Qt::Key_Down);
    EXPECT_TRUE(ui::selected_by_keyboard);
    QTest::mouseClick(w->PrefTree->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_FALSE(ui::selected_by_keyboard);
    ui::FreePreferencesWindow();
    EXPECT_FALSE(ui::prefs_valid);
}

// Closing keeps the placement in the local block; the next opening uses it.
class PrefsPlacement : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        TMain_Menu::SetLocalPrefsBlock(&block);
    }
    void TearDown() override {
        ui::FreePreferencesWindow();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        ControllerOnServer::TearDown();
    }
    local_prefs block;
};

TEST_F(PrefsPlacement, TheWindowOpensWhereItWasClosed) {
    block.prefs_window = window_placement{0, 0, -1, -1, 0};
    ui::TPreferencesForm* w = ui::OpenPreferences();
    ASSERT_TRUE(w->isVisible());
    // Sizes above the window's smallest, which its pages decide.
    const QSize first = w->minimumSizeHint().expandedTo(QSize(700, 650)) + QSize(10, 10);
    w->resize(first);
    w->move(40, 50);
    QApplication::processEvents();
    w->CancelButton->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(block.prefs_window.width, first.width());
    EXPECT_EQ(block.prefs_window.height, first.height());
    const QPoint left_top(block.prefs_window.left, block.prefs_window.top);

    w->resize(300, 300);
    ui::OpenPreferences("Encryption");
    EXPECT_EQ(w->size(), first);
    EXPECT_EQ(w->pos(), left_top);
    // Closed by its title bar's button, it keeps the placement too. The
    // first page, narrower than the window: the Encryption page widens the
    // window to the screen's edge to be shown whole.
    w->SetPage(w->DetailsTab);
    QApplication::processEvents();
    const QSize second = first + QSize(20, 10);
    w->resize(second);
    QApplication::processEvents();
    w->close();
    EXPECT_EQ(block.prefs_window.width, second.width());
}

// Every page in front whole in the window, at the window's first size: a
// page's scrolling column told the layouts nothing of its width, and the
// Sound page's Browse button stood cut at the window's right edge with room
// on the screen beside it. Only where the screen has no more room (the
// window at its edge) does a page's column scroll sideways.
TEST_F(PrefsPlacement, EachPageInFrontIsShownWholeWhereTheScreenHasRoom) {
    block.prefs_window = window_placement{0, 0, -1, -1, 0};
    ui::TPreferencesForm* w = ui::OpenPreferences();
    ASSERT_TRUE(w->isVisible());
    const QSize opened = w->size();
    const QMargins frame = WindowFrame(w);
    const int room = w->screen()->availableGeometry().width() - frame.left() - frame.right();
    int widened = 0, columns = 0;
    for (ITabSheet* page : w->pages) {
        QScrollArea* view = ui::PageColumnView(page);
        if (!view || !view->widget()) continue;
        columns++;
        const int before = w->width();
        w->SetPage(page);
        QApplication::processEvents();
        QApplication::processEvents();
        if (w->width() < room) {
            EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0)
                << page->objectName().toStdString() << ": cut in a window of " << w->width() << " of " << room;
        }
        EXPECT_LE(w->width(), room) << page->objectName().toStdString();
        EXPECT_GE(w->width(), before) << page->objectName().toStdString() << ": narrowed";
        if (w->width() > opened.width()) widened++;
    }
    EXPECT_GT(columns, 10);
    EXPECT_GT(widened, 0) << "no page wider than the window's first size: the test shows nothing";
}

}  // namespace
