// The colourable containers, the list box and the column header: pictures
// behind frames, captions, rows and sections.
#include "DComponents/IContainers.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"
#include "DComponents/TIForm.h"
#include "app.h"
#include "core/prefs.h"
#include "pixels.h"

#include <QScrollBar>
#include <QStyleFactory>
#include <gtest/gtest.h>

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Fusion;
using cltest::Grab;




void Sharp(QWidget& w) {
    QFont f = w.font();
    f.setStyleStrategy(QFont::NoAntialias);
    w.setFont(f);
}

// Picture rows told apart: row y is its own colour (over 100 rows).
QRgb RowColour(int y) { return qRgb(40, (y * 2) % 256, 90 + y / 2); }
DPicture Rows(int width = 4, int height = 100) {
    DPicture p;
    p.image = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) p.image.setPixel(x, y, RowColour(y));
    return p;
}
DPicture Solid(QRgb colour, bool tile = true) {
    DPicture p;
    p.image = QImage(10, 10, QImage::Format_RGB32);
    p.image.fill(colour);
    p.Tile = tile;
    return p;
}

constexpr QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);

std::unique_ptr<IListBox> List(int items) {
    auto list = std::make_unique<IListBox>();
    list->resize(120, 100);
    for (int i = 0; i < items; i++) list->addItem(QString("item %1").arg(i));
    list->show();
    return list;
}

}  // namespace

// An empty list under a picture turns itself off and shows only the
// picture; with an item it turns itself on again. A list its window turned
// off stays off.
TEST(Containers, ListBoxEnabledFollowsItsItemsUnderAPicture) {
    Fusion();
    DPicture picture = Solid(kRed);
    auto list = List(0);
    list->SetBImage(&picture);
    QImage img = Grab(*list->viewport());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(list->DisabledForEmpty());
    EXPECT_EQ(img.pixel(10, 10), kRed);
    list->addItem("one");
    Grab(*list->viewport());
    EXPECT_TRUE(list->isEnabled());

    struct Case {
        bool picture;
        int items;
    } cases[] = {{true, 1}, {false, 1}, {false, 0}};
    for (const Case& c : cases) {
        auto other = List(c.items);
        other->SetBImage(c.picture ? &picture : nullptr);
        other->setEnabled(false);
        Grab(*other->viewport());
        EXPECT_FALSE(other->isEnabled()) << c.picture << " " << c.items;
    }
}

// A selected row shows the highlight picture only when it tiles; a centred
// one gives way to the highlight colour.
TEST(Containers, ListBoxSelectedRowBackground) {
    Fusion();
    DPicture back = Solid(kRed);
    struct Case {
        bool tiled;
        QRgb expected;
    } cases[] = {{true, kBlue}, {false, kGreen}};
    for (const Case& c : cases) {
        DPicture high = Solid(kBlue, c.tiled);
        auto list = List(3);
        list->SetBImage(&back);
        list->SetHImage(&high);
        list->SetBColor(0x00FF00);
        EXPECT_TRUE(list->MyOwnerDraw());
        list->setCurrentRow(1);
        const QRect row = list->visualItemRect(list->item(1));
        QImage img = Grab(*list->viewport());
        EXPECT_EQ(img.pixel(row.right() - 2, row.center().y()), c.expected) << c.tiled;
        EXPECT_EQ(img.pixel(row.right() - 2, row.top() - 4), kRed);  // the row above: the list's picture
    }
}

// Three rows of 16 scrolled: the picture moves 48 pixels up with them.
TEST(Containers, ListBoxPictureScrollsWithTheRows) {
    Fusion();
    DPicture picture = Rows();
    auto list = List(20);
    list->SetBImage(&picture);
    QImage before = Grab(*list->viewport());
    list->SetTopIndex(3);
    EXPECT_EQ(list->TopIndex(), 3);
    EXPECT_EQ(list->ItemAtPos(QPoint(5, 2), true), 3);
    QImage after = Grab(*list->viewport());
    const int x = list->viewport()->width() - 3;
    for (int y : {0, 5, 20, 40}) {
        EXPECT_EQ(before.pixel(x, y), RowColour(y)) << y;
        EXPECT_EQ(after.pixel(x, y), RowColour(y + 48)) << y;
    }
    EXPECT_EQ(list->ItemAtPos(QPoint(5, 99999), true), -1);
    EXPECT_EQ(list->ItemAtPos(QPoint(5, 99999), false), 20);
}

// The list draws its own rows while a picture or its own highlight colours
// want it, never in place of a drawing its user attached.
TEST(Containers, ListBoxOwnDrawingLeavesAUsersDrawing) {
    Fusion();
    DPicture picture = Solid(kRed);
    IListBox list;
    EXPECT_FALSE(list.MyOwnerDraw());
    list.SetFColor(0x0000FF);
    EXPECT_TRUE(list.MyOwnerDraw());
    list.SetFColor(clHighlightText);
    list.SetBImage(&picture);
    EXPECT_TRUE(list.MyOwnerDraw());
    list.SetBImage(nullptr);
    EXPECT_FALSE(list.MyOwnerDraw());
    int drawn = 0;
    list.OnDrawItem = [&](QPainter&, int, const QRect&, bool) { drawn++; };
    list.SetBImage(&picture);
    EXPECT_FALSE(list.MyOwnerDraw());
    list.addItem("x");
    list.resize(100, 50);
    list.show();
    Grab(*list.viewport());
    EXPECT_EQ(drawn, 1);
}

// Arrows only on sections 0 to 99; a section draws itself while it has an
// arrow, a colour or a picture, and sections from 100 on keep their style.
TEST(Containers, HeaderArrowsAndOwnDrawing) {
    Fusion();
    IHeaderControl header;
    for (int i = 0; i < 102; i++) header.Sections.push_back({"s", 10});
    header.SetArrow(100, 1);
    header.SetArrow(-1, 1);
    for (int a : header.Arrows) ASSERT_EQ(a, 0);
    for (const auto& s : header.Sections) ASSERT_EQ(s.Style, hsText);
    header.SetArrow(3, 2);
    EXPECT_EQ(header.Sections[3].Style, hsOwnerDraw);
    EXPECT_EQ(header.Sections[2].Style, hsText);
    header.SetBColor(0x00FF00);
    EXPECT_EQ(header.Sections[99].Style, hsOwnerDraw);
    EXPECT_EQ(header.Sections[100].Style, hsText);
    header.SetBColor(clBtnFace);
    EXPECT_EQ(header.Sections[0].Style, hsText);
    EXPECT_EQ(header.Sections[3].Style, hsOwnerDraw);
}

// A caption is cut one character at a time until it and "..." fit the
// width less 12, less 21 with an arrow; one character is never cut.
TEST(Containers, HeaderCutsCaptionsToTheirRoom) {
    Fusion();
    IHeaderControl header;
    Sharp(header);
    QPalette pal = header.palette();
    pal.setColor(QPalette::ButtonText, QColor(kBlue));
    header.setPalette(pal);
    const QFontMetrics m(header.font());
    const int fits = m.horizontalAdvance("Name") + 12;
    header.resize(400, 20);
    auto text_right = [&](const char* text, int width, int arrow) {
        header.Sections = {{text, width}};
        header.SetBColor(0x00FF00);
        header.SetArrow(0, arrow);
        return Bounds(Grab(header), kBlue).right();
    };
    const int whole = text_right("Name", fits, 0);
    EXPECT_EQ(text_right("Name", fits + 9, 1), whole);  // room for the arrow too
    EXPECT_LT(text_right("Name", fits + 8, 1), whole);
    const QString cut = THeaderControl::FitText(m, "Name", fits - 13);
    EXPECT_TRUE(cut.endsWith("...") && cut.size() < 7) << cut.toStdString();
    EXPECT_EQ(THeaderControl::FitText(m, "W", 0), "W");
}

// Over a picture the caption shows the picture behind its text and the
// frame line stops 3 pixels before and after it.
TEST(Containers, GroupBoxCaptionOverPicture) {
    Fusion();
    DPicture picture = Solid(kRed);
    QWidget window;
    auto* box = new IGroupBox(&window);
    box->setGeometry(0, 0, 150, 60);
    box->setTitle("Cap");
    box->BImage = &picture;
    Sharp(*box);
    QImage img = Grab(*box);
    const QFontMetrics m(box->font());
    const int line = m.height() / 2 - 1, right = 8 + m.horizontalAdvance("Cap");
    EXPECT_NE(img.pixel(4, line), kRed);
    EXPECT_EQ(img.pixel(5, line), kRed);
    EXPECT_EQ(img.pixel(right + 2, line), kRed);
    EXPECT_NE(img.pixel(right + 3, line), kRed);
    EXPECT_EQ(img.pixel(8, 0), kRed);  // above the letters
    EXPECT_EQ(img.pixel(70, 30), kRed);
    const QRect text = Bounds(img.copy(0, 0, right + 3, m.height()), box->palette().color(QPalette::WindowText).rgb());
    EXPECT_GE(text.left(), 8);
    EXPECT_LE(text.right(), right);
}

// Over a picture a panel's caption is centred.
TEST(Containers, PanelCaptionCentredOverPicture) {
    Fusion();
    DPicture picture = Solid(kRed);
    IPanel panel;
    panel.resize(200, 50);
    panel.BImage = &picture;
    panel.setWindowTitle("Hi");
    Sharp(panel);
    QImage img = Grab(panel);
    EXPECT_EQ(img.pixel(2, 2), kRed);
    const QRect text = Bounds(img, panel.palette().color(QPalette::WindowText).rgb());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR(text.center().x(), 100, 3);
    EXPECT_NEAR(text.center().y(), 25, 4);
    EXPECT_EQ(IPanel::FetchBevelColors(bvLowered), std::make_pair(clBtnShadow, clBtnHighlight));
    EXPECT_EQ(IPanel::FetchBevelColors(bvRaised), std::make_pair(clBtnHighlight, clBtnShadow));
}

// The box's picture moves with its scrolled content, on a form and alone.
TEST(Containers, ScrollBoxPictureMovesWithTheContent) {
    Fusion();
    DPicture picture = Rows(100, 100);
    for (bool on_form : {false, true}) {
        std::unique_ptr<QWidget> top(on_form ? static_cast<QWidget*>(new TIForm) : new QWidget);
        top->resize(200, 200);
        auto* box = new IScrollBox(top.get());
        box->setGeometry(20, 20, 120, 120);
        auto* content = new QWidget;
        content->resize(400, 400);
        box->setWidget(content);
        box->BImage = &picture;
        top->show();
        const QImage before = Grab(*box->viewport());
        box->verticalScrollBar()->setValue(7);
        const QImage after = Grab(*box->viewport());
        for (int y : {0, 10, 50}) EXPECT_EQ(after.pixel(30, y), before.pixel(30, y + 7)) << on_form << " " << y;
    }
}
