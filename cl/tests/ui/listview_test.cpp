// The report list: its column layout text, sorting by header clicks, the
// painted header (cut captions, arrows), check-box columns and the
// data-index bookkeeping of owners that keep their rows in an array.
#include "DComponents/IListView.h"
#include "pixels.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Fusion;
using cltest::Grab;

std::unique_ptr<IListView> List(std::vector<int> widths, int items = 0) {
    Fusion();
    auto list = std::make_unique<IListView>();
    list->resize(400, 200);
    for (size_t c = 0; c < widths.size(); c++) list->AddColumn(QString("Column %1").arg(c), widths[c]);
    for (int i = 0; i < items; i++)
        list->AddItem(QString("item %1").arg(i), {QString("sub %1").arg(i), QString("more %1").arg(i)}, i);
    return list;
}

std::vector<int> Widths(const IListView& list) {
    std::vector<int> w;
    for (int c = 0; c < list.columnCount(); c++) w.push_back(list.columnWidth(c));
    return w;
}

std::vector<int> Order(const IListView& list) {
    std::vector<int> order;
    list.GetColumnOrderArray(order);
    return order;
}

std::vector<std::string> Captions(const IListView& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.ItemCount(); i++) out.push_back(list.Item(i)->text(0).toStdString());
    return out;
}

std::vector<int> Data(const IListView& list) {
    std::vector<int> out;
    for (int i = 0; i < list.ItemCount(); i++) out.push_back(IListView::ItemData(list.Item(i)));
    return out;
}

}  // namespace

// The layout text: version, the four sort values, then width and order
// entry per position, every number followed by a comma.
TEST(ListView, ColumnSettingsTextDescribesTheLayout) {
    auto list = List({150, 80, 120});
    list->SetColumnOrderArray({0, 2, 1});
    list->SetShowColumnSortingArrows(true);
    list->SortColumnUp = true;
    list->SortColumn = 2;
    EXPECT_EQ(list->GetColumnSettings(), "1,1,2,1,0,150,0,80,2,120,1,");

    // Given back to a list of default layout, the text rebuilds it.
    auto other = List({50, 50, 50});
    other->SetColumnSettings(list->GetColumnSettings());
    EXPECT_EQ(Widths(*other), (std::vector<int>{150, 80, 120}));
    EXPECT_EQ(Order(*other), (std::vector<int>{0, 2, 1}));
    EXPECT_TRUE(other->ShowColumnSortingArrows);
    EXPECT_EQ(other->SortColumn, 2);
    EXPECT_EQ(other->Arrows[2], 1);

    // A list without columns has no order array: the five leading numbers.
    auto bare = List({});
    EXPECT_EQ(bare->GetColumnSettings(), "1,0,-1,0,0,");
    bare->SetColumnSettings("1,1,3,0,1,");
    EXPECT_EQ(bare->GetColumnSettings(), "1,1,3,0,1,");
}

TEST(ListView, SetColumnSettingsReadsWhatTheListCanTake) {
    struct Case {
        const char* text;
        std::vector<int> widths, order;
        int sort_column;  // -1 also where the text changes nothing
        bool arrows;
    } cases[] = {
        // no pairs, no trailing comma: only the sort values
        {"1,1,0,1,0", {50, 60, 70}, {0, 1, 2}, 0, true},
        // another version, or fewer than five numbers: nothing
        {"2,1,0,1,0,10,2,10,1,10,0,", {50, 60, 70}, {0, 1, 2}, -1, false},
        {"1,1,0,1", {50, 60, 70}, {0, 1, 2}, -1, false},
        // more pairs than columns: the extra ones are not read, the rest applies whole
        {"1,0,-1,0,0,11,2,12,1,13,0,14,3,15,4,", {11, 12, 13}, {2, 1, 0}, -1, false},
        // fewer pairs: widths applied (a width without its order entry too), the order refused
        {"1,0,-1,0,0,11,1,12,0,13", {11, 12, 13}, {0, 1, 2}, -1, false},
        // an order that names a column twice is refused as a whole
        {"1,0,-1,0,0,11,1,12,1,13,0,", {11, 12, 13}, {0, 1, 2}, -1, false},
        // runs of commas are one separator, non-numbers read as 0, widths keep their low 16 bits
        {"1,,,1,x,1,0,65569,1,44,0,,55,2,", {33, 44, 55}, {1, 0, 2}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto list = List({50, 60, 70});
        list->SetColumnSettings(c.text);
        EXPECT_EQ(Widths(*list), c.widths);
        EXPECT_EQ(Order(*list), c.order);
        EXPECT_EQ(list->SortColumn, c.sort_column);
        EXPECT_EQ(list->ShowColumnSortingArrows, c.arrows);
        EXPECT_EQ(list->Arrows[0], c.arrows && c.sort_column == 0 ? 1 : 0);
    }
}

// The order array holds 100 entries: a text for a wider list sets the first
// hundred columns and leaves the rest.
TEST(ListView, SetColumnSettingsStopsAtAHundredColumns) {
    auto list = List(std::vector<int>(120, 30));
    std::string text = "1,0,-1,0,0,";
    for (int i = 0; i < 120; i++) text += "77," + std::to_string(i) + ",";
    list->SetColumnSettings(text);
    EXPECT_EQ(list->columnWidth(0), 77);
    EXPECT_EQ(list->columnWidth(99), 77);
    EXPECT_EQ(list->columnWidth(100), 30);
    EXPECT_EQ(list->columnWidth(119), 30);
    const std::string got = list->GetColumnSettings();
    EXPECT_EQ(std::count(got.begin(), got.end(), ','), 5 + 200);
}

TEST(ListView, FirstSettingsRememberTheLayoutBeforeThem) {
    auto list = List({50, 60, 70});
    list->RestoreDefaultColumnSettings();  // nothing remembered yet
    EXPECT_EQ(Widths(*list), (std::vector<int>{50, 60, 70}));
    EXPECT_TRUE(list->DefaultColumnSettings.empty());

    list->SetColumnSettings("1,1,1,1,0,10,2,20,1,30,0,");
    list->SetColumnSettings("1,0,-1,0,0,40,1,40,0,40,2,");
    EXPECT_EQ(list->DefaultColumnSettings, "1,0,-1,0,0,50,0,60,1,70,2,");
    list->RestoreDefaultColumnSettings();
    EXPECT_EQ(Widths(*list), (std::vector<int>{50, 60, 70}));
    EXPECT_EQ(Order(*list), (std::vector<int>{0, 1, 2}));
}

// Case-insensitive byte order with capitals folded up, so "_" comes after
// the letters; equal texts keep their order; a missing sub-item is empty.
TEST(ListView, DefaultComparisonSortsFoldedTexts) {
    auto list = List({80, 80});
    const char* names[] = {"b", "_a", "A", "c", "B"};
    const char* subs[] = {"2", "", "3", "1", "9"};
    for (int i = 0; i < 5; i++) list->AddItem(names[i], subs[i][0] ? QStringList{subs[i]} : QStringList{}, i);
    list->SortColumnUp = true;
    list->SetShowColumnSortingArrows(true);
    list->SetSortColumn(0);
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"A", "b", "B", "c", "_a"}));
    list->SetSortColumnUp(false);
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"_a", "c", "b", "B", "A"}));
    list->SortColumnUp = true;
    list->SetSortColumn(1);
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"_a", "c", "b", "A", "B"}));
}

TEST(ListView, HeaderClicksSortAndReachTheOwner) {
    auto list = List({80, 80, 80}, 3);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    std::vector<int> clicked;
    list->OnColumnClick = [&](int c) { clicked.push_back(c); };
    list->SetDefaultSortUp(1, false);
    list->SetDefaultSortUp(100, false);  // ignored
    QHeaderView* header = list->header();
    int clicks = 0;
    // Each press 20 pixels from the last, so that none pairs into a double click.
    auto click = [&](int c) {
        const int x = header->sectionViewportPosition(c) + 10 + 20 * (clicks++ % 4);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };

    click(0);  // arrows off: no sort yet
    EXPECT_EQ(list->SortColumn, -1);
    list->SetShowColumnSortingArrows(true);
    click(0);
    EXPECT_EQ(list->SortColumn, 0);
    EXPECT_TRUE(list->SortColumnUp);
    EXPECT_EQ(list->Arrows[0], 1);
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"item 0", "item 1", "item 2"}));
    click(0);
    EXPECT_FALSE(list->SortColumnUp);
    EXPECT_EQ(list->Arrows[0], 2);
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"item 2", "item 1", "item 0"}));
    click(0);
    EXPECT_TRUE(list->SortColumnUp);
    click(1);  // another column starts with its own direction
    EXPECT_EQ(list->SortColumn, 1);
    EXPECT_FALSE(list->SortColumnUp);
    EXPECT_EQ(list->Arrows[0], 0);
    EXPECT_EQ(list->Arrows[1], 2);

    list->NoColumnClickSort = true;
    click(2);
    EXPECT_EQ(list->SortColumn, 1);
    EXPECT_EQ(clicked, (std::vector<int>{0, 0, 0, 0, 1, 2}));
}

// The caption room: the section less 12 pixels, 9 more with an arrow; a cut
// caption ends in "..."; one character is never cut.
TEST(ListView, HeaderCaptionsAreCutToTheirSection) {
    auto list = List({200, 60, 14});
    list->headerItem()->setText(0, "Short");
    list->headerItem()->setText(1, "A rather long caption");
    list->headerItem()->setText(2, "W");
    list->header()->setMinimumSectionSize(1);
    list->setColumnWidth(2, 14);
    const QFontMetrics m(list->header()->font());
    struct Case {
        int column;
        bool arrow;
        bool cut;
    } cases[] = {{0, false, false}, {0, true, false}, {1, false, true}, {1, true, true}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column * 10 + c.arrow);
        std::fill(std::begin(list->Arrows), std::end(list->Arrows), 0);
        if (c.arrow) list->SetArrow(c.column, 1);
        const QString shown = list->HeaderCaption(c.column, list->columnWidth(c.column));
        EXPECT_EQ(shown.endsWith("..."), c.cut);
        const int room = list->columnWidth(c.column) - 12 - (c.arrow ? 9 : 0);
        if (c.cut) {
            EXPECT_LE(m.horizontalAdvance(shown), room);
        } else {
            EXPECT_EQ(shown, list->headerItem()->text(c.column));
        }
    }
    // With the arrow the long caption loses more.
    list->SetArrow(1, 0);
    const QString plain = list->HeaderCaption(1, 60);
    list->SetArrow(1, 2);
    EXPECT_LT(list->HeaderCaption(1, 60).size(), plain.size());
}

// The arrow in the sorted column only: ascending puts the light colour on
// its wide base, descending the dark one on its wide top; a section too
// narrow to hold it clear of its frame shows none.
TEST(ListView, SortArrowShowsTheDirection) {
    constexpr QRgb kLight = qRgb(255, 0, 0), kDark = qRgb(0, 0, 255);
    struct Case {
        bool up;
        int width;
        bool drawn;
    } cases[] = {{true, 80, true}, {false, 80, true}, {true, 13, false}, {false, 14, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 2 + c.up);
        auto list = List({80, c.width, 80}, 2);
        list->header()->setMinimumSectionSize(1);
        list->setColumnWidth(1, c.width);
        list->ArrowColorA = 0x0000FF;
        list->ArrowColorB = 0xFF0000;
        list->SortColumnUp = c.up;
        list->SetShowColumnSortingArrows(true);
        list->SetSortColumn(1);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        const QImage img = Grab(*list->header()->viewport());
        const QRect light = Bounds(img, kLight), dark = Bounds(img, kDark);
        if (!c.drawn) {
            EXPECT_TRUE(light.isEmpty());
            EXPECT_TRUE(dark.isEmpty());
            continue;
        }
        const int left = list->header()->sectionViewportPosition(1), right = left + c.width;
        ASSERT_FALSE(light.isEmpty());
        ASSERT_FALSE(dark.isEmpty());
        for (const QRect& r : {light, dark}) {
            EXPECT_GE(r.left(), left);
            EXPECT_LT(r.right(), right);
        }
        if (c.up)
            EXPECT_GT(light.width(), dark.width());
        else
            EXPECT_GT(dark.width(), light.width());
    }
}

TEST(ListView, CheckboxColumnsAskTheOwnerAndReportClicks) {
    auto list = List({80, 60, 80}, 3);
    list->SetCheckboxColumn(1, true);
    list->SetCheckboxColumn(100, true);  // ignored
    // row 0 checked, row 1 unchecked and disabled, row 2 checked and disabled
    list->OnGetCheckbox = [](int item, int, bool& checked, bool& enabled) {
        checked = item != 1;
        enabled = item == 0;
    };
    std::vector<std::pair<int, int>> clicks;
    list->OnCheckboxClick = [&](int column, int item) { clicks.push_back({column, item}); };
    // Without focus no focus frame is drawn over the current row.
    list->setFocusPolicy(Qt::NoFocus);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));

    const QImage img = Grab(*list->viewport());
    for (int row = 0; row < 3; row++) {
        SCOPED_TRACE(row);
        QRect cell;
        ASSERT_TRUE(list->GetSubItemRect(row, 1, cell));
        const QRect box(cell.left() + 2, cell.top() + cell.height() / 2 - 5, 11, 11);
        const QRect inside = box.adjusted(1, 1, -1, -1);
        EXPECT_EQ(Bounds(img, qRgb(0x80, 0x80, 0x80), box.adjusted(0, 0, 0, -10)).width(), 11);  // the frame
        EXPECT_EQ(!Bounds(img, qRgb(0, 0, 0), inside).isEmpty(), row == 0);                      // black tick
        EXPECT_EQ(img.pixel(inside.topLeft()), row == 0 ? QColorOf(clWindow).rgb() : qRgb(0xC0, 0xC0, 0xC0));
        EXPECT_EQ(!Bounds(img, qRgb(0x80, 0x80, 0x80), inside).isEmpty(), row == 2);  // grey tick
        // The cell's text is not drawn.
        EXPECT_TRUE(Bounds(img, QColorOf(clWindowText).rgb(), cell.adjusted(16, 0, 0, 0)).isEmpty());
    }

    QRect cell;
    ASSERT_TRUE(list->GetSubItemRect(1, 1, cell));
    const int mid = (cell.top() + cell.top() + cell.height()) / 2;
    struct Case {
        int dx, dy;
        bool hit;
    } cases[] = {{7, 0, true}, {2, 0, true}, {13, 0, true}, {1, 0, false}, {14, 0, false},
                 {7, -5, true}, {7, 5, true}, {7, -6, false}, {7, 6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 100 + c.dy);
        // A press far away first, so that the two near ones never make a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(390, 190));
        clicks.clear();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + c.dx, mid + c.dy));
        EXPECT_EQ(clicks.size(), c.hit ? 1u : 0u);
        if (c.hit && !clicks.empty()) {
            EXPECT_EQ(clicks[0], std::make_pair(1, 1));
        }
    }
    // A press on the same spot of a column without boxes is no check-box click.
    clicks.clear();
    ASSERT_TRUE(list->GetSubItemRect(1, 2, cell));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 7, mid));
    EXPECT_TRUE(clicks.empty());
}

// The owner moved its last row into slot n: the item of n goes, the item of
// the last row takes n.
TEST(ListView, RemovedDataIndexFollowsTheOwnersArray) {
    struct Case {
        int removed;
        std::vector<std::string> captions;
        std::vector<int> data;
    } cases[] = {
        {3, {"item 0", "item 1", "item 2"}, {0, 1, 2}},
        {1, {"item 0", "item 2", "item 3"}, {0, 2, 1}},
        {0, {"item 1", "item 2", "item 3"}, {1, 2, 0}},
        {9, {"item 0", "item 1", "item 2", "item 3"}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        auto list = List({80}, 4);
        list->RemovedDataIndex(c.removed);
        EXPECT_EQ(Captions(*list), c.captions);
        EXPECT_EQ(Data(*list), c.data);
    }
    auto list = List({80}, 4);
    EXPECT_EQ(list->SelectedDataIndex(), -1);
    list->Item(2)->setSelected(true);
    EXPECT_EQ(list->SelectedDataIndex(), 2);
}

// With multi-column editing a press in a cell edits that cell; the accepted
// text goes to that sub-item and the caption stays.
TEST(ListView, MultiColumnEditingEditsThePressedCell) {
    auto list = List({80, 80, 80}, 2);
    int presses = 0;
    list->OnMouseDown = [&](QMouseEvent*) { presses++; };
    list->SetMultiColumnEditing(true);
    ASSERT_TRUE(list->SavedOnMouseDown);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    QRect cell;
    ASSERT_TRUE(list->GetSubItemRect(0, 2, cell));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(list->EditColumn, 2);
    ASSERT_TRUE(list->LabelEditing);
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->geometry().intersects(cell));
    EXPECT_EQ(editor->text(), "more 0");
    editor->selectAll();
    QTest::keyClicks(editor, "changed");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->LabelEditing; }, 5000));
    EXPECT_EQ(IListView::SubItem(list->Item(0), 1), "changed");
    EXPECT_EQ(list->Item(0)->text(0), "item 0");
    EXPECT_EQ(list->EditColumn, -1);
    EXPECT_EQ(presses, 0);  // the list's own handler took the press
}
