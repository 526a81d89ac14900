// The quick-message window as a window: a new account's first showing, the
// stored heights, the collapsed height, closing and logging out, and its edge
// while the window manager frames it.
#include "app.h"
#include "lang_env.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/prefs.h"
#include "core/fonts.h"
#include "forms/fonts.h"
#include "forms/qtext.h"
#include "platform/fake/desktop_fake.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/ToolWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class ToolWindow : public testing::Test {
protected:
    platform::FakeDesktop desktop;
    std::unique_ptr<TDToolWindow> w;
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        platform::set_desktop(&desktop);
        w = std::make_unique<TDToolWindow>();
        w->Placement() = local_prefs{};
        w->Placement().tool_dock_desktop = 0;  // floating: the placement rules alone
    }
    void TearDown() override {
        w.reset();
        FreeMain_Menu();  // the placement is kept in the main window, made on first use
        platform::set_desktop(nullptr);
    }
};

TEST_F(ToolWindow, NewAccountTakesTheButtonRowWidthAndTheWorkAreasCorner) {
    w->SetOn(true);
    ASSERT_TRUE(w->isVisible());
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // (The frame is not known before the first showing: the client size is the one placed.)
    QRect g = w->geometry();
    EXPECT_EQ(g.width(), w->MenuButton->x() + w->MenuButton->width() + w->PaintBoxPanel->width() + 15);
    EXPECT_EQ(w->x() + g.width() - 1, area.right());
    EXPECT_EQ(w->y() + g.height() - 1, area.bottom());
    EXPECT_FALSE(w->docked);
    // Undecided on-top and dock choices stay undecided in the block.
    EXPECT_EQ(w->Placement().tool_on_top, 2);
}

TEST_F(ToolWindow, StoredHeightsAndTheCollapsedRow) {
    local_prefs& p = w->Placement();
    p.tool_height = -100;
    p.tool_left = p.tool_top = 100;
    p.tool_lower_half = 0;
    w->SetOn(true);
    EXPECT_EQ(w->geometry().height(), 100);
    int top = w->frameGeometry().top();
    w->FlipExpanded();
    EXPECT_EQ(p.tool_expanded, 0);
    EXPECT_EQ(w->geometry().height(), w->ButtonPanel->height());
    EXPECT_EQ(w->frameGeometry().top(), top);  // upper half: the top edge stays
    w->resize(w->width(), 300);  // a collapsed window changes only in width
    EXPECT_EQ(w->geometry().height(), w->ButtonPanel->height());
    w->SavePrefs();
    EXPECT_EQ(p.tool_height, -100);  // collapsed: the expanded height is kept
}

TEST_F(ToolWindow, ALanguageChangeReachesItWhileItLives) {
    const QString caption = w->NewMessageButton->text();
    w->NewMessageButton->setText("stale");
    const int created = lang_created();
    lang_set_created(1);
    EXPECT_EQ(w->NewMessageButton->text(), caption);
    w.reset();
    lang_changed();  // it left the change with its window
    lang_set_created(created);
    w = std::make_unique<TDToolWindow>();
}

// The friends' rows at the forms' own font keep their 13 pixels; at size 22
// they are as high as the font's lines, and the buttons as their captions.
TEST_F(ToolWindow, TheRowsFollowTheirFont) {
    const cltest::FormFontsOn fonts_on;
    w->SetOn(true);
    FontFixForm(w.get());
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        w->DoLang(0);
        const int line = w->friends->fontMetrics().height();
        if (size == 0) {
            EXPECT_EQ(w->friends->ItemHeight, 13);
        } else {
            ASSERT_GT(line, 20) << "the size reached the list";
            EXPECT_GE(w->friends->ItemHeight, line);
        }
        for (QWidget* b : {static_cast<QWidget*>(w->NewMessageButton), static_cast<QWidget*>(w->MenuButton)})
            EXPECT_GE(b->height(), b->fontMetrics().height()) << StdStr(b->objectName());
    }
}

TEST_F(ToolWindow, ClosingKeepsItHiddenLoggingOutDoesNot) {
    local_prefs& p = w->Placement();
    p.tool_show = 2;
    w->InitNow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(p.tool_show, 1);  // default_show_quick_message_window
    w->Logout();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(p.tool_show, 1);
    w->InitNow();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(p.tool_show, 0);
    w->InitNow();
    EXPECT_FALSE(w->isVisible());
}

// The window manager framing the docked window after its mapping (shown
// again, its flags changed by the on-top choice): Qt reads the client's place
// meanwhile from the frame not yet placed, at the screen's corner, and may
// tell it only once the frame stands at the edge again. That is no move of the
// person's: the window stays at its edge. Once it shows where the X server
// has it too, a move into the other half takes the other edge.
TEST_F(ToolWindow, APlaceReadWhileTheWindowManagerFramesItKeepsTheDockedEdge) {
    w->Placement().tool_dock_desktop = 1;
    w->SetOn(true);
    ASSERT_TRUE(w->docked);
    ASSERT_EQ(w->edge, 2);
    const int middle = desktop.width / 2;
    const std::uint64_t id = w->windowHandle()->winId();
    const QPoint docked_at = w->pos();
    // The X server's place of the client area, for the frame's corner at x, y.
    auto x_has = [&](int x, int y) {
        const QPoint client = w->geometry().topLeft() - w->pos() + QPoint(x, y);
        desktop.windows[id].rect =
            platform::WindowRect{client.x(), client.y(), client.x() + w->width(), client.y() + w->height()};
    };
    auto moved_to = [&](int x, int y) {
        w->move(x, y);
        for (int i = 0; i < 3; i++) QCoreApplication::processEvents();
    };
    struct Case {
        const char* what;
        bool shown;
    };
    for (const Case& c : {Case{"not mapped yet", false}, Case{"told after the frame went back to the edge", true}}) {
        SCOPED_TRACE(c.what);
        desktop.windows[id].shown = c.shown;
        x_has(docked_at.x(), docked_at.y());
        moved_to(1, 20);
        EXPECT_EQ(w->edge, 2);
        EXPECT_EQ(desktop.struts.at(id).first, 2) << "the bar still holds the right edge";
        desktop.windows[id].shown = true;
        moved_to(docked_at.x(), docked_at.y());  // Qt told where the window manager has it
        EXPECT_EQ(w->edge, 2);
        EXPECT_GT(w->frameGeometry().center().x(), middle);
    }
    x_has(1, 20);
    moved_to(1, 20);
    EXPECT_EQ(w->edge, 0) << "a shown window moved into the left half docks left";
    EXPECT_EQ(desktop.struts.at(id).first, 0);
    EXPECT_LT(w->frameGeometry().center().x(), middle);
    w->SetOn(false);
    desktop.windows.erase(id);
}

}  // namespace
