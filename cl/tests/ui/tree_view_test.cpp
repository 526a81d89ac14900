// The picture tree: the scheme's picture scrolls with the rows, an empty
// tree shows only its picture, its own stalks and expand boxes (plus while
// collapsed, minus while open), and the selected node's highlight.
#include "DComponents/ITreeView.h"
#include "app.h"
#include "pixels.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

constexpr TColor kRed = 0x0000FF;  // the class library's clRed

// Stripes of 80 pixels: red above, blue below, repeating every 160.
DPicture Stripes() {
    DPicture p;
    p.image = QImage(8, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; y++)
        for (int x = 0; x < 8; x++) p.image.setPixel(x, y, y < 80 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return p;
}

struct Tree {
    QApplication& app = cltest::TestApp();  // before any widget
    std::unique_ptr<ITreeView> tree = std::make_unique<ITreeView>();
    DPicture picture = Stripes();
    explicit Tree(int rows) {
        cltest::Fusion();
        tree->resize(200, 170);  // a viewport of at least 160 rows of pixels
        tree->setIndentation(19);
        for (int i = 0; i < rows; i++) {
            auto* item = new QTreeWidgetItem(tree.get(), QStringList{QString("row %1").arg(i)});
            item->setSizeHint(0, QSize(50, 16));
        }
        tree->show();
    }
    QImage Shot() {
        QImage shot = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.size(), tree->viewport()->size());
        return shot;
    }
};

}  // namespace

TEST(PictureTree, ThePictureScrollsWithTheRows) {
    Tree t(40);
    t.tree->SetBImage(&t.picture);
    ASSERT_TRUE(t.tree->MyOwnerDraw());
    QImage before = t.Shot();
    const int x = before.width() - 3;  // right of any text
    EXPECT_EQ(before.pixel(x, 2), qRgb(255, 0, 0));
    EXPECT_EQ(before.pixel(x, 82), qRgb(0, 0, 255));
    t.tree->verticalScrollBar()->setValue(5);  // 5 rows of 16: 80 pixels
    int ox, oy;
    t.tree->GetOffsets(QModelIndex(), ox, oy);
    EXPECT_EQ(oy, -80);
    QImage after = t.Shot();
    EXPECT_EQ(after.pixel(x, 2), qRgb(0, 0, 255)) << "the picture moved 80 pixels up";
    EXPECT_EQ(after.pixel(x, 82), qRgb(255, 0, 0));
}

TEST(PictureTree, AnEmptyTreeShowsOnlyItsPicture) {
    Tree t(0);
    t.tree->SetBImage(&t.picture);
    QImage shot = t.Shot();
    ASSERT_GE(shot.height(), 160) << t.tree->viewport()->height() << " " << t.tree->height();
    for (int y : {0, 40, 79}) EXPECT_EQ(shot.pixel(10, y), qRgb(255, 0, 0)) << y;
    for (int y : {80, 120, 159}) EXPECT_EQ(shot.pixel(10, y), qRgb(0, 0, 255)) << y;
}

TEST(PictureTree, StalksAndBoxesAreItsOwn) {
    Tree t(0);
    t.tree->SetBColor(kRed);  // own drawing without a picture
    auto* parent = new QTreeWidgetItem(t.tree.get(), QStringList{"parent"});
    auto* child = new QTreeWidgetItem(parent, QStringList{"child"});
    auto* last = new QTreeWidgetItem(t.tree.get(), QStringList{"last"});
    for (auto* i : {parent, child, last}) i->setSizeHint(0, QSize(50, 16));
    const QRgb grey = qRgb(0x80, 0x80, 0x80), black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    // The parent's row (0..15): stem at s = 5, mid = 8, box from 1 to 9.
    QImage closed = t.Shot();
    EXPECT_EQ(closed.pixel(1, 4), grey) << "box frame";
    EXPECT_EQ(closed.pixel(9, 12), grey);
    EXPECT_EQ(closed.pixel(2, 5), white) << "box inside";
    EXPECT_EQ(closed.pixel(3, 8), black) << "minus bar";
    EXPECT_EQ(closed.pixel(5, 6), black) << "plus bar while collapsed";
    EXPECT_NE(closed.pixel(5, 1), grey) << "the first node has no line above";
    EXPECT_EQ(closed.pixel(5, 14), grey) << "the stem goes on to the next sibling";
    // The last root: a leaf; a line from its stem to x + 11, none below it.
    EXPECT_EQ(closed.pixel(5, 16 + 2), grey);
    EXPECT_EQ(closed.pixel(10, 16 + 8), grey);
    EXPECT_NE(closed.pixel(11, 16 + 8), grey);
    EXPECT_NE(closed.pixel(5, 16 + 12), grey);
    t.tree->expandItem(parent);
    QImage open = t.Shot();
    EXPECT_EQ(open.pixel(5, 6), white) << "minus only while open";
    // The child's row (16..31): its own stem at 19 + 5, and the parent's
    // line going on at 5 because the parent has a later sibling.
    EXPECT_EQ(open.pixel(5, 16 + 1), grey);
    EXPECT_EQ(open.pixel(5, 16 + 14), grey);
    EXPECT_EQ(open.pixel(24, 16 + 2), grey);
    EXPECT_EQ(open.pixel(29, 16 + 8), grey);
}

TEST(PictureTree, TheSelectedNodeStaysHighlightedWithoutFocus) {
    Tree t(3);
    t.tree->SetBColor(kRed);
    t.tree->setCurrentItem(t.tree->topLevelItem(1));
    t.tree->clearFocus();
    QImage shot = t.Shot();
    const int x = shot.width() - 3;
    EXPECT_EQ(shot.pixel(x, 16 + 8), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(x, 8), qRgb(255, 0, 0));
    // Under a centred picture a selected row takes the highlight colour.
    t.picture.Tile = false;
    t.tree->SetBImage(&t.picture);
    shot = t.Shot();
    EXPECT_EQ(shot.pixel(x, 16 + 8), qRgb(255, 0, 0));
}
