// The placement of top-level windows without a window manager (the
// offscreen platform): the fit of a frame into the work area, and a least
// size larger than the area giving way to it.
#include "app.h"
#include "forms/form.h"
#include "forms/placement.h"
#include "forms/wutil.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScreen>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(WindowPlace, AFrameIsMovedIntoTheAreaAndShrunkToItWhereLarger) {
    const QRect area(0, 0, 1024, 768);
    struct Case {
        const char* what;
        QRect frame, fitted;
    } cases[] = {
        {"inside", {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"past the right and bottom edges", {900, 700, 300, 200}, {724, 568, 300, 200}},
        {"past the left and top edges", {-20, -20, 300, 200}, {0, 0, 300, 200}},
        {"wider than the area", {300, 10, 1037, 500}, {0, 10, 1024, 500}},
        {"taller than the area, its title bar above it", {40, -20, 984, 893}, {40, 0, 984, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cl::WindowPlace::FitFrame(c.frame, area), c.fitted) << c.what;
}

// The window's least size, larger than the area (a large font on a small
// screen), gives way to it: what does not fit is the window's page to scroll.
TEST(WindowPlace, ALeastSizeLargerThanTheAreaGivesWayToIt) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed size" : "sizeable");
        cl::TForm form;
        form.SetSizeable(!fixed);
        if (fixed) form.setFixedSize(area.width() + 200, area.height() + 100);
        else form.setMinimumSize(area.width() + 200, area.height() + 100);
        form.show();
        cl::FitToDesktop2(&form);
        EXPECT_TRUE(area.contains(QRect(form.pos(), form.size())))
            << form.x() << "," << form.y() << " " << form.width() << "x" << form.height();
        EXPECT_EQ(form.size(), area.size());
        EXPECT_EQ(cl::WindowPlace::Of(&form)->state(), cl::WindowPlace::State::settled);
        form.hide();
        EXPECT_EQ(cl::WindowPlace::Of(&form)->state(), cl::WindowPlace::State::not_mapped);
    }
}

// A larger font sizes a shown window by its placement, never past the work
// area even for a moment, and leaves a maximised one its size: the window
// manager holds that, and a size asked of it showed a frame larger than the
// screen until it maximised the window again.
TEST(WindowPlace, AFontChangeNeverSizesAShownWindowPastTheAreaNorAMaximisedOne) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Sizes : QObject {
        std::vector<QSize> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) seen.push_back(static_cast<QResizeEvent*>(e)->size());
            return false;
        }
    };
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "shown");
        cl::TForm form;
        form.SetSizeable(true);
        form.resize(area.width() / 2, area.height() / 2);
        if (maximised) form.showMaximized();
        else form.show();
        QApplication::processEvents();
        const QSize before = form.size();
        Sizes sizes;
        form.installEventFilter(&sizes);
        QFont large = form.font();
        large.setPixelSize(40);
        form.setFont(large);
        QApplication::processEvents();
        for (const QSize& s : sizes.seen)
            EXPECT_TRUE(s.width() <= area.width() && s.height() <= area.height()) << s.width() << "x" << s.height();
        if (maximised) EXPECT_EQ(form.size(), before);
        else EXPECT_GT(form.width(), before.width());
    }
}

}  // namespace
