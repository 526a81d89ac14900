// The main window's red icon: shown exactly while an urgent item waits with
// alerts on and the icon chosen, at the top right of the main panel, with
// its hint.
#include "app.h"
#include "DComponents/drawing.h"
#include "core/colors.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/message_display.h"
#include "core/prefs.h"
#include "forms/qtext.h"
#include "net/ticks.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class MainIcon : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        PrefsReset();
        m = Main_Menu();
        m->resize(700, 500);
        m->show();
        QApplication::processEvents();
        TLogin::self().LoggedIn = true;
    }
    void TearDown() override {
        TMain_Menu::DisplayState() = TMain_Menu::display_state{};
        TLogin::self().LoggedIn = false;
        FreeMain_Menu();
        PrefsReset();
        cltest::ResetClient();
    }
    ui::TMain_MenuForm* m = nullptr;
};

}  // namespace

TEST_F(MainIcon, ItShowsExactlyWhileAnUrgentItemWaitsAndTheIconIsChosen) {
    ASSERT_NE(m->MainIconPanel, nullptr);
    EXPECT_FALSE(m->MainIconPanel->isVisible()) << "hidden at first";
    EXPECT_EQ(m->MainIconPanel->size(), QSize(20, 20));
    EXPECT_EQ(StdStr(m->MainIcon->toolTip()), "Click Here To Receive Your Message");
    struct Case {
        bool pending, urgent, main_icon, shown;
    };
    const Case cases[] = {
        {true, true, true, true},   {true, true, false, false}, {true, false, true, false},
        {false, false, true, false}, {true, true, true, true},
    };
    for (const Case& c : cases) {
        TMain_Menu::DisplayState().display_pending = c.pending;
        TMain_Menu::DisplayState().display_pending_urgent = c.urgent;
        Prefs().main_icon = c.main_icon;
        TMain_Menu::CheckTrayState();
        EXPECT_EQ(m->MainIconPanel->isVisible(), c.shown) << c.pending << c.urgent << c.main_icon;
    }
    const QWidget* panel = m->MainIconPanel->parentWidget();
    // Not connected, the reconnect button takes the right edge, and the icon stands left of it.
    ASSERT_TRUE(m->ReconnecIButton->isVisibleTo(panel));
    EXPECT_EQ(m->MainIconPanel->x(), m->ReconnecIButton->x() - 22);
    m->resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(m->MainIconPanel->x(), m->ReconnecIButton->x() - 22) << "it follows the width";
    m->ReconnecIButton->hide();
    EXPECT_EQ(m->MainIconPanel->x(), panel->width() - 24) << "the edge is the icon's without the button";
    m->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(m->MainIconPanel->x(), panel->width() - 24);
}

// The heartbeat's icon step paints it in the scheme's two alerter colours in
// turn (red and green by default), and not at all while nobody is logged in.
TEST_F(MainIcon, EachTickPaintsItInTheOtherAlerterColour) {
    auto centre = [this] {
        const QImage img = m->MainIcon->grab().toImage();
        return QColor(img.pixel(img.width() / 2, img.height() / 2));
    };
    const QColor primary = QColorOf(ColorAlerterPrimary(), m->MainIcon);
    const QColor secondary = QColorOf(ColorAlerterSecondary(), m->MainIcon);
    ASSERT_NE(primary, secondary);
    EXPECT_EQ(centre(), primary) << "made in the first colour";
    QColor last = primary;
    for (int i = 0; i < 4; i++) {
        TLogin::MainIconNextState();
        const QColor now = centre();
        EXPECT_EQ(now, TLogin::IconPhase() == 1 ? primary : secondary) << i;
        if (i > 0) {
            EXPECT_NE(now, last) << i;
        }
        last = now;
    }
    TLogin::self().LoggedIn = false;
    const QColor before = centre();
    TLogin::MainIconNextState();
    EXPECT_EQ(centre(), before);
}
