// The docking page control: where the first dropped form docks, the docked
// area's size, the close button, the menu check after a page change and the
// tab captions with a bold part. Plain forms stand in for chat-room windows.
#include "DComponents/IPageControl.h"
#include "forms/form.h"
#include "pixels.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Fusion;
using cltest::Grab;

// A main window with the docking page control and its splitter.
struct DockSite {
    std::unique_ptr<TForm> host;
    IPageControl* pages;
    TSplitter* splitter;
    std::vector<std::string> calls;  // "M:x", "U:x", "dock:x", "undock:x"
    std::vector<std::unique_ptr<TForm>> forms;

    explicit DockSite(int w = 400, int h = 300) {
        Fusion();
        host = std::make_unique<TForm>();
        host->SetSizeable(true);
        host->resize(w, h);
        pages = new IPageControl(host.get());
        splitter = new TSplitter(host.get());
        pages->SetDockingControl(splitter);
        auto note = [this](const char* what) {
            return [this, what](QWidget* f) { calls.push_back(std::string(what) + StdName(f)); };
        };
        pages->OnDockMenuMerge = note("M:");
        pages->OnDockMenuUnMerge = note("U:");
        pages->OnFormDock = note("dock:");
        pages->OnFormUnDock = note("undock:");
        host->show();
        QApplication::setActiveWindow(host.get());
    }
    static std::string StdName(QWidget* f) { return f->objectName().toStdString(); }
    // A plain form in place of a chat-room window.
    TForm* ChatRoom(const char* name) {
        forms.push_back(std::make_unique<TForm>());
        TForm* f = forms.back().get();
        f->setObjectName(name);
        f->setWindowTitle(name);
        return f;
    }
    void Drop(TForm* f, int x, int y) { pages->DockDrop(f, x, y); }
    // The menu check has run once the timer is idle again.
    void Settle() {
        QTRY_VERIFY_WITH_TIMEOUT(!pages->DockTimer->isActive(), 2000);
    }
};

TEST(DockPages, FirstDropPicksTheEdge) {
    struct Case {
        int w, h, x, y;
        TAlign edge;
    } cases[] = {
        {400, 300, 200, 10, alTop},     // 10 below the top edge
        {400, 300, 200, 150, alTop},    // the middle: 150 from top and bottom against 200 from the sides
        {300, 300, 150, 150, alLeft},   // equal distances choose a side
        {400, 300, 395, 150, alRight},
        {400, 300, 200, 290, alBottom},
        {400, 300, 5, 100, alLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " of " << c.w << "x" << c.h);
        DockSite site(c.w, c.h);
        ASSERT_EQ(site.pages->size(), QSize(c.w, c.h));
        TForm* room = site.ChatRoom("room");
        const QPoint origin = site.pages->mapToGlobal(QPoint(0, 0));
        QRect frame;
        ASSERT_TRUE(site.pages->DockOver(room, c.x, c.y, frame));
        // The drop frame covers the half the drop would use.
        const QRect whole(origin, QSize(c.w, c.h));
        QRect half = whole;
        if (c.edge == alTop) half.setBottom(origin.y() + c.h / 2);
        if (c.edge == alBottom) half.setTop(origin.y() + c.h / 2);
        if (c.edge == alLeft) half.setRight(origin.x() + c.w / 2);
        if (c.edge == alRight) half.setLeft(origin.x() + c.w / 2);
        EXPECT_EQ(frame, half);

        site.Drop(room, c.x, c.y);
        EXPECT_EQ(Align(site.pages), c.edge);
        EXPECT_EQ(site.host->size(), QSize(c.w, c.h));  // re-aligning never resizes the window
        EXPECT_TRUE(site.pages->IsDocked(room));
        EXPECT_TRUE(site.splitter->isVisible());
        const QRect p = site.pages->geometry(), s = site.splitter->geometry();
        switch (c.edge) {
        case alTop: EXPECT_EQ(p.height(), 150); EXPECT_EQ(s.top(), p.bottom() + 1); break;
        case alBottom: EXPECT_EQ(p.height(), 150); EXPECT_EQ(s.bottom(), p.top() - 1); break;
        case alLeft: EXPECT_EQ(p.width(), 150); EXPECT_EQ(s.left(), p.right() + 1); break;
        default: EXPECT_EQ(p.width(), 150); EXPECT_EQ(s.right(), p.left() - 1); break;
        }
        // A later drop elsewhere adds a page and leaves the area where it is.
        TForm* second = site.ChatRoom("second");
        QRect frame2;
        ASSERT_TRUE(site.pages->DockOver(second, c.w - c.x, c.h - c.y, frame2));
        EXPECT_EQ(frame2, QRect(site.pages->mapToGlobal(QPoint(0, 0)), site.pages->size()));
        site.Drop(second, c.w - c.x, c.h - c.y);
        EXPECT_EQ(Align(site.pages), c.edge);
        EXPECT_EQ(site.pages->count(), 2);
        EXPECT_EQ(site.pages->DockedForms, (QList<QWidget*>{room, second}));
    }
}

TEST(DockPages, OnlyFormsDockAndARefusalHidesTheFrame) {
    DockSite site;
    QWidget plain;
    site.pages->DockDrop(&plain, 200, 10);
    EXPECT_EQ(site.pages->count(), 0);
    EXPECT_EQ(Align(site.pages), alClient);
    TForm* room = site.ChatRoom("room");
    site.pages->OnCanDock = [](QWidget*) { return false; };
    QRect frame;
    EXPECT_FALSE(site.pages->DockOver(room, 200, 10, frame));
    EXPECT_EQ(frame.left(), -1);
    EXPECT_EQ(frame.right(), -10);
}

// Drags the splitter by (dx, dy) with the mouse.
void DragSplitter(TSplitter* s, QPoint d) {
    const QPoint at = s->mapToGlobal(QPoint(1, 1)), to = at + d;
    // The mouse's screen positions stay put while the bar moves under it.
    auto send = [s](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(s->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(s, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST(DockPages, DockedSizeIsKeptAcrossResizesAndEmptying) {
    DockSite site;
    TForm* a = site.ChatRoom("a");
    TForm* b = site.ChatRoom("b");
    site.Drop(a, 200, 10);
    site.Drop(b, 200, 200);
    site.Settle();
    ASSERT_EQ(Align(site.pages), alTop);
    // The window grows and shrinks: the docked area keeps its height.
    for (QSize size : {QSize(600, 500), QSize(300, 250), QSize(400, 300)}) {
        site.host->resize(size);
        EXPECT_EQ(site.pages->height(), 150);
        EXPECT_EQ(site.pages->width(), size.width());
        EXPECT_EQ(site.pages->DockHeight, 150);
    }
    // The user makes the area 220 high with the splitter.
    DragSplitter(site.splitter, QPoint(0, 70));
    EXPECT_EQ(site.pages->height(), 220);
    EXPECT_EQ(site.pages->DockHeight, 220);
    EXPECT_EQ(site.splitter->y(), 220);
    // The last form leaving empties the site: no splitter, filling again.
    site.pages->UnDock(a);
    site.pages->UnDock(b);
    site.Settle();
    EXPECT_FALSE(site.splitter->isVisible());
    EXPECT_EQ(Align(site.pages), alClient);
    EXPECT_EQ(site.pages->geometry(), site.host->rect());
    EXPECT_EQ(site.pages->DockHeight, 220);
    // Docking again gives the height the user chose.
    site.Drop(a, 200, 280);
    EXPECT_EQ(Align(site.pages), alBottom);
    EXPECT_EQ(site.pages->height(), 220);
    // And a side keeps its own width.
    site.pages->UnDock(a);
    site.Settle();
    site.Drop(a, 10, 150);
    EXPECT_EQ(Align(site.pages), alLeft);
    EXPECT_EQ(site.pages->width(), 150);
    site.host->resize(500, 400);
    EXPECT_EQ(site.pages->width(), 150);
    EXPECT_EQ(site.pages->DockWidth, 150);
}

TEST(DockPages, MenusFollowTheActivePageOnceAfterTheSwitch) {
    DockSite site;
    TForm* a = site.ChatRoom("a");
    TForm* b = site.ChatRoom("b");
    TForm* c = site.ChatRoom("c");
    site.Drop(a, 200, 10);
    site.Drop(b, 200, 10);
    site.Drop(c, 200, 10);
    site.Settle();
    site.calls.clear();
    site.pages->SetActiveDockedForm(b);
    site.pages->SetActiveDockedForm(c);
    site.pages->SetActiveDockedForm(b);
    EXPECT_TRUE(site.calls.empty());  // nothing before the page switch has finished
    EXPECT_TRUE(site.pages->DockTimer->isActive());
    EXPECT_EQ(site.pages->DockTimer->interval(), 1);
    site.Settle();
    EXPECT_EQ(site.calls, (std::vector<std::string>{"U:a", "U:c", "M:b"}));
    // Undocking takes the form's menu out and checks again.
    site.calls.clear();
    site.pages->UnDock(b);
    site.Settle();
    EXPECT_EQ(site.calls.front(), "U:b");
    EXPECT_EQ(site.calls[1], "undock:b");
    EXPECT_EQ(site.pages->DockedForms, (QList<QWidget*>{a, c}));
    QWidget* active = site.pages->currentWidget();
    EXPECT_EQ(site.calls.back(), "M:" + DockSite::StdName(active));
    // A form not docked is not made active.
    site.pages->SetActiveDockedForm(b);
    EXPECT_EQ(site.pages->currentWidget(), active);
}

TEST(DockPages, CloseButtonClosesTheActiveFormUnlessItRefuses) {
    DockSite site;
    site.pages->SetCloseButton(true);
    ASSERT_TRUE(site.pages->CloseBox);
    EXPECT_EQ(site.pages->CloseBox->geometry(), QRect(388, 2, 10, 10));
    site.host->resize(500, 300);
    EXPECT_EQ(site.pages->CloseBox->geometry(), QRect(488, 2, 10, 10));
    // The glyph's dark lines lie inside its square.
    QImage img = Grab(*site.pages);
    const QRgb ink = QColorOf(clBtnText, site.pages).rgb();
    const QRect glyph = Bounds(img, ink, QRect(470, 0, 30, 16));
    ASSERT_FALSE(glyph.isEmpty());
    EXPECT_TRUE(QRect(488, 2, 10, 10).contains(glyph));

    TForm* keeps = site.ChatRoom("keeps");
    TForm* goes = site.ChatRoom("goes");
    keeps->OnCloseQuery = [](bool& can_close) { can_close = false; };
    site.Drop(keeps, 250, 10);
    site.Drop(goes, 250, 10);
    site.Settle();
    site.calls.clear();
    // No docked form on an empty site: nothing happens.
    site.pages->SetActiveDockedForm(keeps);
    site.Settle();
    QTest::mouseClick(site.pages->CloseBox, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(site.pages->IsDocked(keeps));  // it refused: it stays docked and shown
    EXPECT_TRUE(keeps->isVisible());
    EXPECT_EQ(keeps->parentWidget() ? keeps->window() : nullptr, site.host.get());
    EXPECT_FALSE(site.pages->ClosePressed);
    site.pages->SetActiveDockedForm(goes);
    site.Settle();
    site.calls.clear();
    QTest::mouseClick(site.pages->CloseBox, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(site.pages->IsDocked(goes));
    EXPECT_FALSE(goes->isVisible());
    EXPECT_TRUE(goes->isWindow());
    EXPECT_EQ(goes->x(), -1000);
    EXPECT_EQ(site.pages->DockedForms, (QList<QWidget*>{keeps}));
    EXPECT_EQ(site.calls.front(), "U:goes");
    EXPECT_EQ(site.calls[1], "undock:goes");
    site.pages->SetCloseButton(false);
    EXPECT_EQ(site.pages->CloseBox, nullptr);
}

TEST(DockPages, AFreedDockedFormLeavesTheList) {
    DockSite site;
    TForm* a = site.ChatRoom("a");
    site.Drop(a, 200, 10);
    site.forms.clear();
    EXPECT_TRUE(site.pages->DockedForms.isEmpty());
    site.Settle();
    EXPECT_EQ(Align(site.pages), alClient);
}

TEST(DockPages, TabCaptionsSplitByTag) {
    struct Case {
        const char* caption;
        int tag;
        const char* normal;
        const char* bold;
    } cases[] = {
        {"Messages (3)", 9, "Messages", "(3)"},  // the blank between is dropped
        {"Messages (3)", -1, "", "Messages (3)"},
        {"Messages (3)", 0, "Messages (3)", ""},
        {"Messages (3)", 1, "", "Messages (3)"},
        {"Friends", 40, "Friend", "s"},  // lowered to the caption's length
        {"Friends  ", 8, "Friends", ""},  // only blanks after: nothing bold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.caption << " tag " << c.tag);
        TabCaptionParts parts = SplitTabCaption(c.caption, c.tag);
        EXPECT_EQ(parts.normal, c.normal);
        EXPECT_EQ(parts.bold, c.bold);
    }
}

TEST(DockPages, BoldPartOfTheCaptionIsDrawnBoldAndCentred) {
    Fusion();
    IPageControl pages;
    QFont f = pages.font();
    f.setStyleStrategy(QFont::NoAntialias);
    pages.tabBar()->setFont(f);
    QPalette pal = pages.tabBar()->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    pages.tabBar()->setPalette(pal);
    auto* sheet = new ITabSheet(&pages);
    sheet->setWindowTitle("Messages (3)");
    pages.AddPage(sheet);
    pages.resize(300, 100);
    auto ink = [&pages](int tag) {
        qobject_cast<ITabSheet*>(pages.widget(0))->Tag = tag;
        QImage img = pages.tabBar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return Bounds(img, qRgb(0, 0, 255), pages.tabBar()->tabRect(0));
    };
    const QRect plain = ink(0), all_bold = ink(-1), split = ink(9);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_GT(all_bold.width(), plain.width());
    EXPECT_NE(split, plain);
    EXPECT_LT(split.width(), all_bold.width());
    // The pair is centred as one.
    const QRect tab = pages.tabBar()->tabRect(0);
    EXPECT_NEAR(split.center().x(), tab.center().x(), 2);
    EXPECT_NEAR(plain.center().x(), tab.center().x(), 2);
}

}  // namespace
