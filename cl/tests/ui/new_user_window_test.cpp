// The new account window on an offscreen screen: a help text the server
// sends wraps to the width the window shows, and its panel grows for it.
#include "app.h"
#include "core/lang.h"
#include "core/user_fields.h"
#include "forms/placement.h"
#include "forms/scrollpage.h"
#include "forms/wutil.h"
#include "ui/accounts/MivraNewUser.h"
#include "../reset.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class NewUserWindowTest : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        LangReset();
        lang_init();
        cltest::ResetClient();
        AccountPermissions() = account_permissions{};
    }
    void TearDown() override {
        FreeNewUser();
        AccountPermissions() = account_permissions{};
        cltest::ResetClient();
        LangReset();
    }
};

// The help of a window at its size and of one whose least the work area
// cannot hold (a large font on a small screen), which scrolls its page:
// each line of the help in sight, none running past the window's edge nor
// below its label. Wrapped at the page's width, the lines ran on past the
// window's right edge, to be read only by scrolling sideways.
TEST_F(NewUserWindowTest, ALongHelpWrapsToTheWidthInSightAndItsPanelGrows) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::string help =
        "Choose a user name of letters and digits, a password of at least eight characters that you use "
        "nowhere else, and the name your friends know you by; the other rows may stay empty, and you can "
        "fill them in later from the preferences, where every row of this form can be changed again";
    for (bool short_area : {false, true}) {
        SCOPED_TRACE(short_area ? "least wider than the area" : "at its size");
        TNewUser* w = NewUserWindow();
        std::string reply = "result success\r\nmessage " + help + "\r\nuf_start 1:1\r\n";
        for (const char* f : {"user", "pass", "email", "display", "city"})
            reply += std::string("uf ") + f + ":" + f + ":t::0:0:::\r\n";
        w->DoNewPrepare(reply, false);
        if (short_area) {
            // Its design grown with a large font (22 points): wider than the area.
            QFont large = w->font();
            large.setPixelSize(29);
            w->setFont(large);
        }
        w->show();
        FitToDesktop2(w);
        QApplication::processEvents();
        ScrollPage* page = ScrollPage::Of(w);
        ASSERT_EQ(page != nullptr, short_area) << w->width() << "x" << w->height() << " in " << area.width() << "x"
                                               << area.height();
        if (page) {
            ASSERT_GT(page->Body()->width(), page->viewport()->width());
        }
        EXPECT_EQ(w->full_help->text().toStdString(), help);
        // Where the help stands in the window, and what of the window shows it.
        const QWidget* sight = page ? page->viewport() : static_cast<QWidget*>(w);
        const QRect in_sight(sight->mapToGlobal(QPoint(0, 0)), sight->size());
        const QRect label(w->full_help->mapToGlobal(QPoint(0, 0)), w->full_help->size());
        EXPECT_LE(label.right(), in_sight.right()) << "the help runs past the window's edge";
        EXPECT_GE(w->full_help->height(), w->full_help->heightForWidth(w->full_help->width()))
            << "the help's lines run below its label";
        EXPECT_LT(w->full_help->geometry().bottom(), w->MainButtonsPanel->y()) << "the help covers the buttons";
        if (page) {
            EXPECT_EQ(page->horizontalScrollBar()->value(), 0);
        }
        FreeNewUser();
    }
}

}  // namespace
