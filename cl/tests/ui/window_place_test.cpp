// The placement of top-level windows without a window manager (the
// offscreen platform): the fit of a frame into the work area, and a least
// size larger than the area giving way to it.
#include "app.h"
#include "forms/form.h"
#include "forms/placement.h"
#include "forms/scrollpage.h"
#include "forms/statusbar.h"
#include "forms/control.h"
#include "forms/wutil.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QScreen>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Every size a window takes.
struct Sizes : QObject {
    std::vector<QSize> seen;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) seen.push_back(static_cast<QResizeEvent*>(e)->size());
        return false;
    }
};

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

namespace {

// A form whose least is larger than the area shows its controls on a page
// that scrolls, each at its least size, the status bar kept at the window's
// bottom; fitted at its least or above, its controls stand on it again
// and nothing scrolls.
TEST(WindowPlace, AFormFittedBelowItsLeastScrollsItsPageAndKeepsItsControlsWhole) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize least(area.width() + 200, area.height() + 100), small(400, 300);
    for (const char* kind : {"fixed size", "sizeable", "laid out"}) {
        SCOPED_TRACE(kind);
        const bool fixed = kind[0] == 'f', laid_out = kind[0] == 'l';
        cl::TForm form;
        form.SetSizeable(!fixed);
        auto* edit = new QLineEdit(&form);
        auto* button = new QPushButton("Send", &form);
        edit->setObjectName("edit");
        button->setObjectName("button");
        auto* status = new cl::StatusBar(&form);
        status->resize(10, 19);
        cl::SetAlign(status, cl::alBottom);
        if (laid_out) {
            auto* column = new QVBoxLayout(&form);
            edit->setMinimumWidth(least.width() - 20);
            button->setMinimumHeight(least.height() - 60);
            column->addWidget(edit);
            column->addWidget(button);
            delete status;
            status = nullptr;
        } else {
            edit->setGeometry(8, 8, least.width() - 16, 21);
            button->setGeometry(least.width() - 90, least.height() - 50, 80, 23);
        }
        if (fixed) form.setFixedSize(least);
        else if (!laid_out) form.setMinimumSize(least);
        const QSize edit_size = laid_out ? QSize() : edit->size(), button_size = button->size();
        form.show();
        cl::FitToDesktop2(&form);
        QApplication::processEvents();
        EXPECT_EQ(form.size(), area.size());
        cl::ScrollPage* page = cl::ScrollPage::Of(&form);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->Body()->isAncestorOf(edit));
        EXPECT_TRUE(page->Body()->isAncestorOf(button));
        EXPECT_GE(page->Body()->width(), laid_out ? least.width() - 20 : least.width());
        EXPECT_GT(page->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
        // Each control whole, at its least, as the window's least would show it.
        EXPECT_GE(edit->width(), least.width() - 20);
        if (!laid_out) {
            EXPECT_EQ(edit->size(), edit_size);
            EXPECT_EQ(button->size(), button_size);
        }
        EXPECT_TRUE(page->Body()->rect().contains(button->geometry()));
        if (status) {
            EXPECT_EQ(status->parentWidget(), &form);
            EXPECT_EQ(status->geometry().bottom(), form.height() - 1);
            EXPECT_LE(page->geometry().bottom(), status->y() - 1);
        }

        // A least the area holds (a smaller font): nothing scrolls.
        if (!laid_out) button->move(small.width() - 90, small.height() - 50);
        if (fixed) form.SetClientSize(small.width(), small.height());
        else if (!laid_out) form.setMinimumSize(small);
        else {
            edit->setMinimumWidth(small.width() - 20);
            button->setMinimumHeight(small.height() - 60);
            page->Body()->layout()->activate();
        }
        cl::WindowPlace::Of(&form)->FitNow();
        QApplication::processEvents();
        EXPECT_EQ(cl::ScrollPage::Of(&form), nullptr);
        EXPECT_EQ(edit->parentWidget(), &form);
        EXPECT_EQ(button->parentWidget(), &form);
        EXPECT_TRUE(form.rect().contains(button->geometry()));
        EXPECT_EQ(laid_out, form.layout() != nullptr);
        form.hide();
    }
}

// A laid-out form on a page, its menu bar given a larger font since (its
// height as it stands not yet the one its font takes): the least the page
// holds is the one its layout gives the window once the controls go back.
// Counted by the menu bar's height as it stood, the page handed the controls
// back at a size the layout then grew past the work area, and the fits went
// round in a loop.
TEST(WindowPlace, APageHoldsTheLeastItsLayoutGivesWithTheMenuBarAtItsFont) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    cl::TForm form;
    form.SetSizeable(true);
    auto* column = new QVBoxLayout(&form);
    auto* menu = new QMenuBar(&form);
    for (int i = 1; i <= 3; i++) menu->addMenu(QString("Menu %1").arg(i));
    column->setMenuBar(menu);
    auto* edit = new QLineEdit(&form);
    edit->setMinimumWidth(120);
    auto* button = new QPushButton("Send", &form);
    button->setMinimumHeight(area.height() + 100);
    column->addWidget(edit);
    column->addWidget(button);
    form.show();
    cl::FitToDesktop2(&form);
    QApplication::processEvents();
    ASSERT_NE(cl::ScrollPage::Of(&form), nullptr);
    const int stood = menu->height();
    QFont large = menu->font();
    large.setPixelSize(3 * QFontMetrics(large).height());
    menu->setFont(large);
    ASSERT_GT(menu->minimumSizeHint().height(), stood);
    const QSize held = cl::ScrollPage::LeastOf(&form);
    cl::ScrollPage::Release(&form);
    ASSERT_EQ(cl::ScrollPage::Of(&form), nullptr);
    EXPECT_EQ(held, column->totalMinimumSize());
    form.hide();
}

// Hidden, a form has its controls on it at its least again, as its code
// that fills it anew (a question box used again) counts on.
TEST(WindowPlace, AHiddenFormHasItsControlsBackAtItsLeast) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize least(area.width() + 100, 300);
    cl::TForm form;
    form.SetClientSize(least.width(), least.height());
    auto* button = new QPushButton("OK", &form);
    button->setGeometry(least.width() - 90, 250, 80, 23);
    form.show();
    cl::FitToDesktop2(&form);
    ASSERT_NE(cl::ScrollPage::Of(&form), nullptr);
    EXPECT_EQ(form.width(), area.width());
    form.hide();
    EXPECT_EQ(cl::ScrollPage::Of(&form), nullptr);
    EXPECT_EQ(form.size(), least);
    EXPECT_EQ(button->parentWidget(), &form);
    EXPECT_EQ(button->geometry(), QRect(least.width() - 90, 250, 80, 23));
    EXPECT_FALSE(button->isHidden());
}

// A least the window's code works out larger than the area never reaches
// the window: it keeps one the area holds, its page the rest.
TEST(WindowPlace, ALeastLargerThanTheAreaSetByTheFormGoesToItsPage) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    cl::TForm form;
    form.SetSizeable(true);
    form.resize(300, 200);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(8, area.height() + 50, 200, 21);
    form.show();
    cl::ScrollPage::SetLeast(&form, QSize(0, area.height() + 100));
    cl::ScrollPage* page = cl::ScrollPage::Of(&form);
    ASSERT_NE(page, nullptr);
    EXPECT_LE(form.minimumHeight(), area.height());
    EXPECT_LE(form.height(), area.height());
    EXPECT_GE(page->Body()->height(), area.height() + 100);
    EXPECT_TRUE(page->Body()->rect().contains(edit->geometry()));
    // One the area holds is the window's own.
    cl::ScrollPage::Release(&form);
    cl::ScrollPage::SetLeast(&form, QSize(0, 150));
    EXPECT_EQ(cl::ScrollPage::Of(&form), nullptr);
    EXPECT_EQ(form.minimumHeight(), 150);
}

// Fitted above its least the form keeps its controls and shows no page.
TEST(WindowPlace, AFormFittedAboveItsLeastHasNoPage) {
    cltest::TestApp();
    cl::TForm form;
    form.SetClientSize(300, 200);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(8, 8, 280, 21);
    form.show();
    cl::FitToDesktop2(&form);
    EXPECT_EQ(cl::ScrollPage::Of(&form), nullptr);
    EXPECT_EQ(edit->parentWidget(), &form);
    EXPECT_EQ(edit->geometry(), QRect(8, 8, 280, 21));
}

}  // namespace

namespace {

// A shown laid-out form whose controls grow, or which shows a control its
// layout had left out (Qt lays the window out at once then, not at the loop's
// next turn): within the area its layout grows the window to its new least,
// past the area its layout goes to the page, and the window never takes a
// size past the area.
TEST(WindowPlace, ALayoutGrownWhileShownGrowsTheWindowOnlyAsFarAsTheArea) {
    cltest::TestApp();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int high;
        bool shown_later;
    } cases[] = {{area.height() / 2, false}, {area.height() + 100, false}, {area.height() + 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.high) + (c.shown_later ? ", shown later" : ""));
        cl::TForm form;
        form.SetSizeable(true);
        form.resize(300, 200);
        auto* column = new QVBoxLayout(&form);
        auto* button = new QPushButton("Send", &form);
        column->addWidget(button);
        if (c.shown_later) {
            button->setMinimumHeight(c.high);
            button->hide();
        }
        form.show();
        QApplication::processEvents();
        ASSERT_LT(form.height(), c.high);
        Sizes sizes;
        form.installEventFilter(&sizes);
        if (c.shown_later) button->show();
        else button->setMinimumHeight(c.high);
        QApplication::processEvents();
        for (const QSize& s : sizes.seen)
            EXPECT_TRUE(s.width() <= area.width() && s.height() <= area.height()) << s.width() << "x" << s.height();
        const bool past = c.high > area.height();
        EXPECT_EQ(cl::ScrollPage::Of(&form) != nullptr, past);
        EXPECT_EQ(button->height(), c.high);
        EXPECT_EQ(form.height(), past ? area.height() : c.high + column->contentsMargins().top() +
                                                               column->contentsMargins().bottom());
        form.removeEventFilter(&sizes);
        form.hide();
    }
}

}  // namespace
