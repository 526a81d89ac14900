// The proportional column header: the arithmetic that shares a change, the
// first layout at 500 pixels, fitting to captions, divider drags, paging
// and the saved widths, on a real header control in its panel.
#include "DComponents/DHeader.h"
#include "../core/collect.h"
#include "core/log.h"
#include "pixels.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QToolButton>
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace cl;

namespace {

// The ring's lines holding the text.
int LoggedLines(const char* text) {
    collected.clear();
    LogRingDump(collect);
    LogRingFree();
    int n = 0;
    for (const std::string& l : collected) n += l.find(text) != std::string::npos;
    return n;
}

TEST(ProportionalChange, SharesTheChangeWithinTheLimits) {
    struct Case {
        std::vector<int> widths, limits;
        int dx;
        std::vector<int> after;
        int remainder;
    } cases[] = {
        {{100, 50}, {30, 30}, 0, {100, 50}, 0},
        {{100, 50}, {30, 30}, -30, {80, 40}, 0},             // 20 and the remaining 10
        {{100, 100}, {110, 1000}, 40, {110, 130}, 0},        // the overflow goes to the second
        {{50, 50}, {50, 50}, 10, {50, 50}, 10},              // none takes part
        {{100, 50}, {90, 45}, -30, {90, 45}, -15},           // both stop at their minimums
        {{0, 0}, {100, 100}, 10, {0, 0}, 10},                // widths of 0 take nothing
        {{40, 20, 40}, {1000, 1000, 1000}, 7, {42, 21, 44}, 0},  // truncation left to the last
        {{200, 20}, {100, 30}, -50, {140, 30}, 0},           // one below its minimum is set to it, the first pays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " first width " << c.widths[0]);
        std::vector<int> w = c.widths;
        EXPECT_EQ(ProportionalChange(w.data(), 0, int(w.size()) - 1, c.dx, c.limits.data()), c.remainder);
        EXPECT_EQ(w, c.after);
    }
}

// The Groups tab's arrangement: panel 613 x 20, header 584 x 20, up-down 29 x 20.
struct Header {
    std::unique_ptr<QWidget> form;
    QWidget* panel;
    THeaderControl* hc;
    TUpDown* arrows;
    std::unique_ptr<DHeader> dh;
    int changed = 0;

    Header(const std::vector<std::string>& captions, const std::vector<int>& widths, int min_visible,
           int panel_width = 613) {
        cltest::Fusion();
        form = std::make_unique<QWidget>();
        form->resize(800, 100);
        panel = new QWidget(form.get());
        panel->setGeometry(0, 0, panel_width, 20);
        hc = new THeaderControl(panel);
        hc->setGeometry(0, 0, panel_width - 29, 20);
        arrows = new TUpDown(panel);
        arrows->setGeometry(panel_width - 29, 0, 29, 20);
        for (size_t i = 0; i < captions.size(); i++) {
            THeaderControl::Section s;
            s.text = captions[i];
            s.width = widths[i];
            hc->Sections.push_back(s);
        }
        form->show();
        dh = std::make_unique<DHeader>(panel, arrows, hc, min_visible);
        dh->OnWidthsChanged = [this] { changed++; };
    }
    std::vector<int> Widths(int n = -1) const {
        std::vector<int> w;
        for (int i = 0; i < (n < 0 ? int(hc->Sections.size()) : n); i++) w.push_back(hc->Sections[size_t(i)].width);
        return w;
    }
    int VisibleSum() const {
        int sum = 0;
        for (int i = 0; i < dh->num_visible; i++) sum += hc->Sections[size_t(i)].width;
        return sum;
    }
    // The divider at the right of section i dragged by dx with the mouse.
    void Drag(int i, int dx) {
        const int x = hc->SectionRect(i).right() + 1;
        auto send = [this](QEvent::Type t, int at, Qt::MouseButtons held) {
            QMouseEvent e(t, QPointF(at, 10), QPointF(hc->mapToGlobal(QPoint(at, 10))), Qt::LeftButton, held,
                          Qt::NoModifier);
            QApplication::sendEvent(hc, &e);
        };
        send(QEvent::MouseButtonPress, x, Qt::LeftButton);
        send(QEvent::MouseMove, x + dx, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, x + dx, Qt::NoButton);
    }
};

TEST(DHeader, InitLaysOutAt500ThenCarriesToTheRealWidth) {
    Header h({"Name", "Members", "Topic"}, {100, 200, 150}, 1);
    EXPECT_FALSE(h.dh->IsInitDone());
    ASSERT_TRUE(h.dh->Init());
    // 450 grown to 500 (111, 222, 167), then to 584 (+18, +37, +29).
    EXPECT_EQ(h.Widths(), (std::vector<int>{129, 259, 196}));
    EXPECT_EQ(h.hc->width(), 584);
    EXPECT_EQ(h.panel->width(), 613);
    EXPECT_EQ(h.arrows->x(), 584);
    EXPECT_EQ(h.dh->old_width, 584);
    EXPECT_GT(h.changed, 0);
    // Limits are the object's from now on.
    EXPECT_EQ(h.dh->min_sizes[0], 30);
    EXPECT_EQ(h.hc->Sections[0].MinWidth, 0);
    EXPECT_EQ(h.hc->Sections[0].MaxWidth, 10000);
    // A second Init changes nothing.
    const int changes = h.changed;
    EXPECT_FALSE(h.dh->Init());
    EXPECT_EQ(h.Widths(), (std::vector<int>{129, 259, 196}));
    EXPECT_EQ(h.changed, changes);
}

TEST(DHeader, InitKeepsEmptyCaptionsAtZeroAndLogsWhenColumnsCannotFit) {
    {
        Header h({"Name", "", "Topic"}, {100, 80, 100}, 1);
        ASSERT_TRUE(h.dh->Init());
        EXPECT_EQ(h.hc->Sections[1].width, 0);
        EXPECT_EQ(h.VisibleSum(), 584);
        h.panel->resize(700, 20);  // and through a resize
        EXPECT_EQ(h.hc->Sections[1].width, 0);
        EXPECT_EQ(h.VisibleSum(), h.hc->width());
    }
    {
        Header h({"A", "B", "C"}, {100, 100, 100}, 1);
        for (auto& s : h.hc->Sections) {
            s.MinWidth = 200;  // 3 x 200 cannot shrink into 500
            s.width = 250;
        }
        LogRingInit(200);
        ASSERT_TRUE(h.dh->Init());
        EXPECT_EQ(LoggedLines("Not enough room to set up the header's properly"), 1);
        for (int w : h.Widths()) EXPECT_GE(w, 200);
    }
}

TEST(DHeader, PanelResizesShareInProportionAndStopAtTheLimits) {
    Header h({"Name", "Members", "Topic"}, {100, 200, 150}, 1);
    ASSERT_TRUE(h.dh->Init());
    h.panel->resize(613 + 100, 20);
    EXPECT_EQ(h.hc->width(), 684);
    EXPECT_EQ(h.VisibleSum(), 684);
    h.panel->resize(100, 20);  // the header no narrower than the minimums allow: 3 x 30
    EXPECT_EQ(h.hc->width(), 90);
    EXPECT_EQ(h.Widths(), (std::vector<int>{30, 30, 30}));
    EXPECT_EQ(h.arrows->x(), 100 - 29);
    // Typed columns held at their fit: the plain one alone grows.
    h.panel->resize(613, 20);
    h.dh->SetHeaderType(0, 1);
    h.dh->SetHeaderType(2, 1);
    h.dh->FixWidth2();
    const std::vector<int> fitted = h.Widths();
    h.panel->resize(713, 20);
    EXPECT_EQ(h.hc->Sections[0].width, fitted[0]);
    EXPECT_EQ(h.hc->Sections[2].width, fitted[2]);
    EXPECT_EQ(h.hc->Sections[1].width, fitted[1] + 100);
}

TEST(DHeader, CaptionFittingGivesTheDifferenceToReduceInd) {
    struct Case {
        int reduce_ind;
        std::vector<int> types;  // per column
    } cases[] = {{1, {0, 0, 0, 0}}, {2, {0, 0, 0, 0}}, {2, {1, 0, 0, 90}}, {0, {0, 2, 0, 1}}};
    const std::vector<std::string> captions = {"Name", "Members", "Topic", "Messages and more"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduce_ind);
        Header h(captions, {146, 146, 146, 146}, 1);
        h.dh->SetReduceInd(c.reduce_ind);
        ASSERT_TRUE(h.dh->Init());
        for (int i = 0; i < 4; i++) h.dh->SetHeaderType(i, c.types[size_t(i)]);
        h.dh->FixWidth2();
        const QFontMetrics m(h.hc->font());
        for (int i = 0; i < 4; i++) {
            if (i == c.reduce_ind) continue;
            int fit = std::max(30, m.horizontalAdvance(QString::fromStdString(captions[size_t(i)])) + 12);
            if (c.types[size_t(i)] >= 2) fit = std::max(fit, c.types[size_t(i)]);
            EXPECT_EQ(h.hc->Sections[size_t(i)].width, fit) << "column " << i;
            EXPECT_EQ(h.dh->min_sizes[i], fit);
        }
        EXPECT_EQ(h.VisibleSum(), 584);  // the reduce column took the difference
    }
    // The reduce column gives no more than down to its minimum.
    Header h({"A very long caption here", "B", "Another long caption"}, {200, 200, 200}, 1, 129);
    ASSERT_TRUE(h.dh->Init());
    h.dh->FixWidth2();
    EXPECT_EQ(h.hc->Sections[1].width, 30);
    EXPECT_EQ(h.VisibleSum(), 100);
}

TEST(DHeader, DividerDragGivesAndTakesFromTheNeighbours) {
    struct Case {
        int divider, dx;
        std::vector<int> after;
    } cases[] = {
        {0, 50, {175, 75, 125, 125}},    // the right neighbour gives
        {0, 200, {325, 30, 30, 115}},    // more than it has: the next ones give too, nearest first
        {1, -80, {125, 45, 205, 125}},   // column 2 grows, column 1 gives
        {1, -200, {95, 30, 250, 125}},   // to column 1's left edge: past its minimum column 0 gives the rest
        {2, 500, {125, 125, 220, 30}},   // grows only by what the right-hand columns gave
        {3, 40, {125, 125, 125, 125}},   // the last visible divider: snapped back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "divider " << c.divider << " by " << c.dx);
        Header h({"A", "B", "C", "D"}, {125, 125, 125, 125}, 1, 529);  // a 500 header: Init keeps them
        ASSERT_TRUE(h.dh->Init());
        ASSERT_EQ(h.Widths(), (std::vector<int>{125, 125, 125, 125}));
        h.Drag(c.divider, c.dx);
        std::vector<int> w = h.Widths();
        EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), 500);
        EXPECT_EQ(w, c.after);
        for (int i = 0; i < 4; i++) EXPECT_EQ(h.dh->old_sizes[i], w[size_t(i)]);
    }
}

TEST(DHeader, PagingWithMinVisible) {
    Header h({"A", "B", "C", "D"}, {125, 125, 125, 125}, 2, 529);
    ASSERT_TRUE(h.dh->Init());
    // Out: the last column's width goes to the others, it keeps its own.
    h.dh->UpDownClick(btNext);
    EXPECT_EQ(h.dh->num_visible, 3);
    EXPECT_EQ(h.VisibleSum(), 500);
    EXPECT_EQ(h.dh->GetColumnEnd(3), -1);
    EXPECT_EQ(h.dh->GetColumnEnd(2), 500);
    EXPECT_EQ(h.hc->Sections[3].width, 125);
    h.arrows->Next->click();  // through the up-down itself
    EXPECT_EQ(h.dh->num_visible, 2);
    const std::vector<int> two = h.Widths();
    h.dh->UpDownClick(btNext);  // at min_visible: nothing
    EXPECT_EQ(h.dh->num_visible, 2);
    EXPECT_EQ(h.Widths(), two);
    // In: the column comes back at its minimum, taken from those before it.
    h.arrows->Prev->click();
    EXPECT_EQ(h.dh->num_visible, 3);
    EXPECT_EQ(h.hc->Sections[2].width, 30);
    EXPECT_EQ(h.VisibleSum(), 500);
    h.dh->UpDownClick(btPrev);
    h.dh->UpDownClick(btPrev);  // all shown: nothing
    EXPECT_EQ(h.dh->num_visible, 4);
    EXPECT_EQ(h.VisibleSum(), 500);
    // Too little room: refused, nothing changed.
    Header tight({"A", "B", "C"}, {50, 50, 50}, 1, 119);
    ASSERT_TRUE(tight.dh->Init());
    tight.dh->UpDownClick(btNext);
    ASSERT_EQ(tight.dh->num_visible, 2);
    tight.panel->resize(89, 20);
    ASSERT_EQ(tight.Widths(2), (std::vector<int>{30, 30}));
    const std::vector<int> before = tight.Widths();
    const int changes = tight.changed;
    tight.dh->UpDownClick(btPrev);
    EXPECT_EQ(tight.dh->num_visible, 2);
    EXPECT_EQ(tight.Widths(), before);
    EXPECT_EQ(tight.changed, changes);
}

TEST(DHeader, SavedWidthsStayWithin0To2000) {
    struct Case {
        std::vector<int> saved;
        int min0, max0;
        std::vector<int> after;
    } cases[] = {
        {{120, 0, 80}, 0, 10000, {120, 77, 77}},  // the first 0 ends the list
        {{2500, 90, 90}, 0, 10000, {2000, 90, 90}},
        {{2500}, 0, 300, {300, 77, 77}},
        {{10, 60}, 50, 10000, {50, 60, 77}},
        {{-3, 60}, 0, 10000, {77, 77, 77}},
        {{}, 0, 10000, {77, 77, 77}},
    };
    for (const Case& c : cases) {
        Header h({"A", "B", "C"}, {77, 77, 77}, 1);
        h.hc->Sections[0].MinWidth = c.min0;
        h.hc->Sections[0].MaxWidth = c.max0;
        EXPECT_TRUE(h.dh->SetDefaultWidths(c.saved));
        EXPECT_EQ(h.Widths(), c.after);
    }
    Header h({"A", "B", "C"}, {-5, 2500, 300}, 1);
    EXPECT_EQ(h.dh->GetCurrentWidths(), (std::vector<int>{0, 2000, 300}));
}

TEST(DHeader, MoreThan40SectionsKeepsTheFirst40) {
    std::vector<std::string> captions;
    std::vector<int> widths;
    for (int i = 0; i < 45; i++) {
        captions.push_back("C" + std::to_string(i));
        widths.push_back(20);
    }
    LogRingInit(200);
    Header h(captions, widths, 1, 2029);
    EXPECT_EQ(LoggedLines("is left out"), 5);
    EXPECT_EQ(h.dh->num, 40);
    ASSERT_TRUE(h.dh->Init());
    for (int i = 40; i < 45; i++) EXPECT_EQ(h.hc->Sections[size_t(i)].width, 20);
    EXPECT_EQ(h.dh->GetCurrentWidths().size(), 45u);
}

}  // namespace
