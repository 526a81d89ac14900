// The hover grid: its own cell drawing, the frames under the mouse and over
// a swept rectangle, hot cells, hints and painting reports.
#include "DComponents/IStringGrid.h"
#include "app.h"
#include "pixels.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Fusion;
using cltest::Grab;
using Cell = std::pair<int, int>;

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton,
           Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

struct Grid {
    bool styled = (Fusion(), true);  // the application before the grid
    IStringGrid grid;
    Grid() {
        QFont f = grid.font();
        f.setStyleStrategy(QFont::NoAntialias);
        grid.setFont(f);
        grid.BColor = clWhite;
        grid.HoverTracking = true;
        grid.HoverTime = 100000;  // hovers only where a test waits for one
        grid.resize(400, 200);
        grid.show();
    }
    QPoint Centre(int col, int row) const { return grid.CellRect(col, row).center(); }
    void Move(int col, int row) {
        Mouse(*grid.viewport(), QEvent::MouseMove, Centre(col, row), Qt::NoButton,
              grid.ButtonDown ? Qt::LeftButton : Qt::NoButton);
    }
    void Press(int col, int row) {
        Mouse(*grid.viewport(), QEvent::MouseButtonPress, Centre(col, row), Qt::LeftButton, Qt::LeftButton);
    }
    void Release(int col, int row) {
        Mouse(*grid.viewport(), QEvent::MouseButtonRelease, Centre(col, row), Qt::LeftButton);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(grid.viewport(), &leave);
    }
    // The cells whose left edge carries the frame colour.
    std::set<Cell> Framed() {
        const QImage img = Grab(*grid.viewport());
        const QRgb frame = QColorOf(clBtnShadow).rgb();
        std::set<Cell> framed;
        for (int c = 0; c < grid.columnCount(); c++)
            for (int r = 0; r < grid.rowCount(); r++) {
                const QRect cell = grid.CellRect(c, r);
                if (img.pixel(cell.left(), cell.center().y()) == frame) framed.insert({c, r});
                EXPECT_EQ(img.pixel(cell.center()), qRgb(255, 255, 255)) << c << "," << r;
            }
        return framed;
    }
};

std::set<Cell> Span(int c0, int r0, int c1, int r1) {
    std::set<Cell> s;
    for (int c = c0; c <= c1; c++)
        for (int r = r0; r <= r1; r++) s.insert({c, r});
    return s;
}

}  // namespace

// A sweep with the left button frames the cells between the down cell and
// the mouse; moving back redraws the old rectangle so the frame shrinks; the
// release leaves only the hover frame.
TEST(StringGrid, DragFrameGrowsAndShrinks) {
    Grid g;
    QRect painted;
    g.grid.OnPainted = [&](IStringGrid* sender, const QRect& r) {
        EXPECT_EQ(sender, &g.grid);
        painted |= r;
    };
    g.Move(1, 1);
    g.Press(1, 1);
    EXPECT_TRUE(g.grid.ButtonDown);
    EXPECT_EQ(Cell(g.grid.DownCol, g.grid.DownRow), Cell(1, 1));
    g.Move(3, 2);
    EXPECT_EQ(g.Framed(), Span(1, 1, 3, 2));

    QApplication::processEvents();
    painted = QRect();
    g.Move(2, 1);
    QApplication::processEvents();
    const QRect old_frame = g.grid.CellRect(1, 1) | g.grid.CellRect(3, 2);
    EXPECT_TRUE(painted.contains(old_frame)) << painted.x() << "," << painted.y() << " " << painted.width() << "x"
                                             << painted.height();
    EXPECT_EQ(g.Framed(), Span(1, 1, 2, 1));

    g.Release(2, 1);
    EXPECT_FALSE(g.grid.ButtonDown);
    EXPECT_EQ(g.Framed(), (std::set<Cell>{{2, 1}}));
}

// The owner's answer decides the cell under the mouse: hot, it has no hover
// frame and a press there never reaches the grid.
TEST(StringGrid, HotCellHasNoFrameAndSwallowsThePress) {
    struct Case {
        bool hot;
        std::set<Cell> framed;
        bool reaches_grid;
    } cases[] = {{true, {}, false}, {false, {{2, 2}}, true}};
    for (const Case& c : cases) {
        Grid g;
        std::vector<bool> asked;
        g.grid.OnMouseOver = [&](IStringGrid*, bool over) {
            asked.push_back(over);
            return c.hot;
        };
        g.grid.setCurrentCell(0, 0);
        g.Move(2, 2);
        EXPECT_EQ(g.grid.HotCell, c.hot);
        EXPECT_EQ(g.Framed(), c.framed) << c.hot;
        g.Press(2, 2);
        EXPECT_EQ(g.grid.ButtonDown, c.reaches_grid) << c.hot;
        EXPECT_EQ(g.grid.currentColumn(), c.reaches_grid ? 2 : 0) << c.hot;
        EXPECT_EQ(asked.front(), true);
        // Leaving asks once more with false, and the cell comes off.
        g.Leave();
        EXPECT_EQ(asked.back(), false);
        EXPECT_FALSE(g.grid.MouseOver);
    }
}

// Moves within a cell say nothing; a new cell takes the hint away; a hover
// shows it; leaving clears the mouse state, keeps the last cell and drops the
// frame. With hover tracking off, moves do nothing.
TEST(StringGrid, HoverHintsAndLeave) {
    Grid g;
    std::vector<bool> hints;
    g.grid.OnHint = [&](IStringGrid*, bool show) { hints.push_back(show); };
    g.Move(1, 1);
    EXPECT_TRUE(g.grid.MouseInside);
    EXPECT_EQ(hints, std::vector<bool>{false});
    EXPECT_EQ(g.Framed(), (std::set<Cell>{{1, 1}}));
    Mouse(*g.grid.viewport(), QEvent::MouseMove, g.Centre(1, 1) + QPoint(3, 2));
    EXPECT_EQ(hints.size(), 1u);

    g.grid.TrackingHover = false;
    g.grid.HoverTime = 1;
    g.Move(1, 1);
    // Each hover asks for the next at once: with so short a time they repeat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hints.size() >= 2; }));
    EXPECT_TRUE(hints[1]);
    EXPECT_TRUE(g.grid.TrackingHover);  // asked again at once for the next hover
    g.grid.HoverTime = 100000;
    g.grid.TrackingHover = false;

    g.Move(3, 0);
    EXPECT_EQ(hints.back(), false);
    g.Press(3, 0);
    g.Leave();
    EXPECT_FALSE(g.grid.MouseInside);
    EXPECT_FALSE(g.grid.ButtonDown);
    EXPECT_FALSE(g.grid.TrackingHover);
    EXPECT_EQ(Cell(g.grid.HoverCol, g.grid.HoverRow), Cell(3, 0));
    EXPECT_EQ(hints.back(), false);
    EXPECT_TRUE(g.Framed().empty());

    Grid off;
    off.grid.HoverTracking = false;
    off.Move(2, 2);
    EXPECT_FALSE(off.grid.MouseInside);
    EXPECT_EQ(Cell(off.grid.HoverCol, off.grid.HoverRow), Cell(-1, -1));
    EXPECT_TRUE(off.Framed().empty());
}

// Text in the grid's colour, or in a cell style's colour and weight where
// cell objects are on; centred or at the top left.
TEST(StringGrid, CellTextColoursStylesAndPlace) {
    constexpr TColor red = 0x0000FF, blue = 0xFF0000;
    const QRgb red_px = qRgb(255, 0, 0), blue_px = qRgb(0, 0, 255);
    Grid g;
    g.grid.HoverTracking = false;
    g.grid.FColor = red;
    g.grid.SetCells(1, 1, "WWW");
    g.grid.SetCells(2, 1, "WWW");
    g.grid.SetObjects(2, 1, CellStyle{true, blue});
    EXPECT_EQ(g.grid.Cells(2, 1), "WWW");
    EXPECT_EQ(g.grid.Cells(9, 9), "");
    EXPECT_FALSE(g.grid.Objects(1, 1).has_value());

    QImage img = Grab(*g.grid.viewport());
    const QRect plain = Bounds(img, red_px, g.grid.CellRect(1, 1));
    EXPECT_FALSE(plain.isEmpty());
    EXPECT_FALSE(Bounds(img, red_px, g.grid.CellRect(2, 1)).isEmpty());  // styles off: the grid's colour

    g.grid.UseCellObjects = true;
    img = Grab(*g.grid.viewport());
    const QRect styled = Bounds(img, blue_px, g.grid.CellRect(2, 1));
    EXPECT_TRUE(Bounds(img, red_px, g.grid.CellRect(2, 1)).isEmpty());
    EXPECT_FALSE(Bounds(img, red_px, g.grid.CellRect(1, 1)).isEmpty());  // bold stays in its own cell
    ASSERT_FALSE(styled.isEmpty());
    EXPECT_GT(styled.width(), plain.width());
    const QRect cell = g.grid.CellRect(1, 1);
    EXPECT_LE(std::abs(plain.center().x() - cell.center().x()), 3);

    g.grid.LeftAlignText = true;
    img = Grab(*g.grid.viewport());
    const QRect left = Bounds(img, red_px, cell);
    EXPECT_LT(left.left() - cell.left(), 4);
    EXPECT_LT(left.top() - cell.top(), plain.top() - cell.top());
}
