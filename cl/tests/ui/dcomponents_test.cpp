// The control package: pictures tiled behind forms and controls, the image
// button's faces, the colourable edit and combo box, the status bar.
#include "DComponents/DControls.h"
#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "app.h"
#include "core/prefs.h"
#include "forms/window_kit.h"
#include "forms/states.h"
#include "pixels.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Fusion;
using cltest::Grab;


// Every pixel of a 7 by 5 picture its own colour.
QRgb PatternAt(int x, int y) { return qRgb(30 * x, 40 * y, 90); }
DPicture Pattern() {
    DPicture p;
    p.image = QImage(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) p.image.setPixel(x, y, PatternAt(x, y));
    return p;
}
DPicture Solid(int w, int h, QRgb colour) {
    DPicture p;
    p.image = QImage(w, h, QImage::Format_RGB32);
    p.image.fill(colour);
    return p;
}
int Mod(int a, int m) { return ((a % m) + m) % m; }


// A control of the form with its picture.
template <class C>
C* Placed(QWidget* parent, const QRect& geometry, DPicture* picture) {
    auto* c = new C(parent);
    c->setGeometry(geometry);
    c->BImage = picture;
    return c;
}

// Text in whole colours, so that its pixels can be found.
void SharpText(QWidget& w, int width, int height, const char* text = nullptr) {
    QFont f = w.font();
    f.setStyleStrategy(QFont::NoAntialias);
    w.setFont(f);
    w.resize(width, height);
    if (auto* b = qobject_cast<QPushButton*>(&w)) b->setText(text);
}

// A button whose hover hook calls are counted.
class CountingButton : public IButton {
public:
    using IButton::IButton;
    void HintDo(bool on) override { (on ? hovers : leaves)++; }
    int hovers = 0, leaves = 0;
};

}  // namespace

// The form, two neighbouring controls and the content of a scrolled box
// show one continuous grid: the form's anchored at its window corner, the
// box's moved with its content.
TEST(DComponents, PictureTiledWithoutSeam) {
    Fusion();
    DPicture picture = Pattern();
    TIForm form;
    form.BackgroundPicture = &picture;
    form.SetClientSize(240, 160);
    Placed<IStaticText>(&form, QRect(13, 11, 30, 40), &picture);
    Placed<IStaticText>(&form, QRect(43, 11, 31, 40), &picture);
    auto* box = new QScrollArea(&form);
    box->setGeometry(110, 20, 100, 100);
    auto* content = new QWidget;
    content->resize(400, 400);
    Placed<IStaticText>(content, QRect(0, 0, 400, 400), &picture);
    box->setWidget(content);
    form.show();
    box->horizontalScrollBar()->setValue(9);
    box->verticalScrollBar()->setValue(4);
    QImage img = Grab(form);
    const QPoint corner = form.frameGeometry().topLeft() - form.mapToGlobal(QPoint(0, 0));
    QRect viewport(box->viewport()->mapTo(&form, QPoint(0, 0)), box->viewport()->size());
    int checked = 0;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++) {
            bool scrolled = viewport.contains(x, y);
            if (!scrolled && box->geometry().contains(x, y)) continue;  // the box's frame and bars
            int gx = x - corner.x() + (scrolled ? 9 : 0), gy = y - corner.y() + (scrolled ? 4 : 0);
            ASSERT_EQ(img.pixel(x, y), PatternAt(Mod(gx, 7), Mod(gy, 5))) << x << "," << y;
            checked++;
        }
    EXPECT_GT(checked, 240 * 160 / 2);
}

// Tile off: one copy centred on the form's window, the rest the fill
// colour; a picture without width or height is no picture.
TEST(DComponents, UntiledPictureOnceAndEmptyPicture) {
    Fusion();
    DPicture picture = Solid(10, 10, qRgb(255, 0, 0));
    picture.Tile = false;
    TIForm form;
    form.SetClientSize(200, 150);
    auto* text = Placed<IStaticText>(&form, QRect(20, 10, 170, 130), &picture);
    form.show();
    QImage img = Grab(form);
    const QRect centred(95, 70, 10, 10);
    const QRgb fill = form.palette().color(QPalette::Window).rgb();
    for (int y = 10; y < 140; y++)
        for (int x = 20; x < 190; x++)
            ASSERT_EQ(img.pixel(x, y), centred.contains(x, y) ? qRgb(255, 0, 0) : fill) << x << "," << y;

    DPicture empty;
    EXPECT_FALSE(PictureHasContent(nullptr));
    EXPECT_FALSE(PictureHasContent(&empty));
    EXPECT_TRUE(PictureHasContent(&picture));
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    EXPECT_FALSE(PaintControlBackground(text, &empty, true, p, 0, 0, clBtnFace, 0, nullptr));
    TileImageForControl(&empty, p, 0, 0, QRect(0, 0, 20, 20), text, clBtnFace);
    TileBackground(&form, &empty, p, nullptr, false, 0, 0, clBtnFace, 0, nullptr);
    p.end();
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));
    // An empty form picture leaves the plain form.
    form.BackgroundPicture = &empty;
    EXPECT_EQ(Grab(form).pixel(5, 5), fill);
}

// Standard colours draw the standard button; ButtonSelected alone sinks it.
TEST(DComponents, ButtonStandardAndSelected) {
    Fusion();
    IButton button;
    QPushButton standard;
    for (QPushButton* b : {static_cast<QPushButton*>(&button), &standard}) {
        b->setFont(button.font());
        b->setText("OK");
        b->resize(75, 25);
    }
    EXPECT_EQ(Grab(button), Grab(standard));
    button.SetButtonSelected(true);
    QImage sunk = Grab(button);
    EXPECT_NE(sunk, Grab(standard));
    EXPECT_EQ(sunk.pixel(0, 0), QColorOf(cl3DDkShadow).rgb());  // the dark inner edge
    EXPECT_EQ(sunk.pixel(74, 24), QColorOf(clBtnHighlight).rgb());
}

// The picture moves two pixels right and down while the button is held.
TEST(DComponents, ButtonPictureShiftsWhenPressed) {
    Fusion();
    DPicture picture = Pattern();
    TIForm form;
    form.SetClientSize(150, 60);
    auto* button = Placed<IButton>(&form, QRect(17, 9, 80, 30), &picture);
    form.show();
    QImage up = Grab(*button);
    button->SetButtonSelected(true);
    QImage down = Grab(*button);
    for (int y = 6; y < 20; y++)
        for (int x = 8; x < 70; x++) ASSERT_EQ(down.pixel(x, y), up.pixel(x - 2, y - 2)) << x << "," << y;
}

// Rounded corners: the corner picture outside the rounded face, the face
// picture inside it.
TEST(DComponents, ButtonRoundedCorners) {
    Fusion();
    DPicture face = Solid(4, 4, qRgb(0, 200, 0)), corner = Solid(4, 4, qRgb(0, 0, 200));
    IButton button;
    button.resize(75, 25);
    button.BImage = &face;
    button.CornerImage = &corner;
    QImage img = Grab(button);
    for (QPoint p : {QPoint(0, 0), QPoint(74, 0), QPoint(0, 24), QPoint(74, 24), QPoint(1, 1)})
        EXPECT_EQ(img.pixel(p), qRgb(0, 0, 200)) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixel(37, 12), qRgb(0, 200, 0));
    EXPECT_EQ(img.pixel(10, 12), qRgb(0, 200, 0));
}

// HImage shows while the mouse is over the button, the hover hook fires
// after HoverTime and tracking is asked again, leaving goes back to BImage.
TEST(DComponents, ButtonHover) {
    Fusion();
    DPicture face = Solid(3, 3, qRgb(0, 200, 0)), hover = Solid(3, 3, qRgb(0, 0, 200));
    CountingButton button;
    button.resize(75, 25);
    button.BImage = &face;
    button.HoverTime = 5;
    EXPECT_EQ(Grab(button).pixel(37, 12), qRgb(0, 200, 0));
    // Without HImage the button does not track.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.MouseOver);
    button.HImage = &hover;
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.MouseOver);
    EXPECT_TRUE(button.Tracking);
    EXPECT_EQ(Grab(button).pixel(37, 12), qRgb(0, 0, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.hovers > 0; }));
    EXPECT_TRUE(button.Tracking);
    EXPECT_TRUE(button.MouseOver);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.MouseOver);
    EXPECT_FALSE(button.Tracking);
    EXPECT_EQ(button.leaves, 1);
    EXPECT_EQ(Grab(button).pixel(37, 12), qRgb(0, 200, 0));
}

namespace {

// A disabled caption drawn twice: red one pixel down and right of blue.
void ExpectCaptionDrawnTwice(QWidget& button) {
    QImage img = Grab(button);
    QRect red = Bounds(img, qRgb(255, 0, 0)), blue = Bounds(img, qRgb(0, 0, 255));
    ASSERT_FALSE(red.isEmpty());
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_EQ(red.right(), blue.right() + 1);
    EXPECT_EQ(red.bottom(), blue.bottom() + 1);
}
}  // namespace

// Disabled: the caption in DisabledColorA one pixel right and down, then
// in DisabledColorB on top.
TEST(DComponents, ButtonDisabledCaptionTwice) {
    Fusion();
    IButton button;
    SharpText(button, 75, 25, "W");
    button.BackgroundColor = clWhite;
    button.Color = clWhite;
    button.DisabledColorA = 0x0000FF;  // red
    button.DisabledColorB = 0xFF0000;  // blue
    button.setEnabled(false);
    ExpectCaptionDrawnTwice(button);
}

// A 20-pixel icon 4 pixels inside the caption rectangle, vertically
// centred; the caption centred in what is left of it.
TEST(DComponents, ButtonIcon) {
    Fusion();
    DPicture icon = Solid(20, 10, qRgb(255, 0, 255));
    IButton button;
    SharpText(button, 101, 30, "I");
    button.ForceOwnerDraw = true;
    button.Image = &icon;
    QImage img = Grab(button);
    // Caption rectangle (1, 1, 99, 28): icon at x 5, y (1 + 28) / 2 - 5 = 9.
    EXPECT_EQ(Bounds(img, qRgb(255, 0, 255)), QRect(5, 9, 20, 10));
    QRect text = Bounds(img, QColorOf(clWindowText).rgb());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NEAR((text.left() + text.right()) / 2.0, (25 + 98) / 2.0, 2.0);
}

// Changed colours without a picture: the edit fills itself with its Color.
TEST(DComponents, EditColoursWithoutPicture) {
    Fusion();
    IEdit plain;
    IEdit coloured;
    for (IEdit* e : {&plain, &coloured}) e->resize(80, 22);
    coloured.SetBColor(0x00FF00);
    coloured.Color = 0x0000FF;
    EXPECT_EQ(Grab(plain).pixel(70, 11), QColorOf(clWindow).rgb());
    EXPECT_EQ(Grab(coloured).pixel(70, 11), qRgb(255, 0, 0));
    // Back to the standard colours: the standard background again.
    coloured.SetBColor(clWindow);
    Grab(coloured);
    EXPECT_EQ(Grab(coloured).pixel(70, 11), QColorOf(clWindow).rgb());
}

TEST(DComponents, ComboDropDownCount) {
    struct Row {
        int top, height, item, screen, count;
    };
    const Row rows[] = {
        {700, 21, 13, 768, 53},     // room above: (700 - 5) / 13
        {700, 21, 8, 768, 69},      // item height counted as 10
        {0, 21, 13, 768, 57},       // room below: (747 - 5) / 13
        {10, 21, 13, 60, 10},       // never fewer than 10
        {0, 21, 1, 100000, 1000},   // never more than 1000
    };
    for (const Row& r : rows) EXPECT_EQ(IComboBox::DropDownCount(r.top, r.height, r.item, r.screen), r.count) << r.top;
}

// A selected item shows HImage when there is one, else BImage; its text in
// HighlightTextColor.
TEST(DComponents, ComboItemPictures) {
    Fusion();
    DPicture back = Solid(2, 2, qRgb(0, 200, 0)), high = Solid(2, 2, qRgb(0, 0, 200));
    IComboBox box;
    box.addItem("x");
    box.BImage = &back;
    QImage item(40, 16, QImage::Format_RGB32);
    auto draw = [&](bool selected) {
        item.fill(Qt::white);
        QPainter p(&item);
        box.MyDrawItem(p, 0, item.rect(), selected, false);
    };
    draw(true);
    EXPECT_EQ(item.pixel(38, 14), qRgb(0, 200, 0));
    box.HImage = &high;
    draw(true);
    EXPECT_EQ(item.pixel(38, 14), qRgb(0, 0, 200));
    draw(false);
    EXPECT_EQ(item.pixel(38, 14), qRgb(0, 200, 0));
}

namespace {
void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}
}  // namespace

// Panels span to the next one's first pixel: a click on that border counts
// for both, the left one first; the hand shows over the link panel only.
TEST(DComponents, StatusPanelsClicksAndHover) {
    cltest::TestApp();
    IStatusBar bar;
    bar.resize(200, 20);
    bar.Panels()[0].width = 80;
    std::vector<int> clicks;
    bar.OnPanelClick = [&](int i) { clicks.push_back(i); };
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(80, 5), Qt::LeftButton);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(150, 5), Qt::LeftButton);
    EXPECT_EQ(clicks.back(), 1);
    EXPECT_EQ(clicks.size(), 3u);

    Mouse(bar, QEvent::MouseMove, QPoint(79, 5));
    EXPECT_TRUE(bar.MouseInside);
    EXPECT_EQ(bar.HoverPanel, 0);
    EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);
    Mouse(bar, QEvent::MouseMove, QPoint(80, 5));
    EXPECT_EQ(bar.HoverPanel, 1);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(bar.MouseInside);
    EXPECT_EQ(bar.HoverPanel, -1);
}

TEST(DComponents, StatusIndicatorPhases) {
    struct Row {
        int phase;
        QColor colour;
    };
    const Row rows[] = {{0, QColor(0, 255, 0)},  {3, QColor(0, 102, 153)}, {5, QColor(0, 0, 255)},
                        {7, QColor(0, 102, 153)}, {10, QColor(0, 255, 0)}};
    for (const Row& r : rows) EXPECT_EQ(IStatusBar::IndicatorColour(r.phase), r.colour) << r.phase;
}

// With a picture: the highlighted panel's text in its colour, line breaks
// drawn as blanks.
TEST(DComponents, StatusPanelDrawing) {
    Fusion();
    DPicture white = Solid(2, 2, qRgb(255, 255, 255));
    auto make = [&](const char* first) {
        auto bar = std::make_unique<IStatusBar>();
        SharpText(*bar, 200, 20);
        bar->Panels()[0].width = 80;
        bar->Panels()[0].text = first;
        bar->Panels()[1].text = "two";
        bar->BImage = &white;
        return bar;
    };
    auto bar = make("a\r\nb");
    bar->HighlightPanel = 1;
    bar->HighlightPanelColor = 0xFF0000;
    QImage img = Grab(*bar);
    QRect blue = Bounds(img, qRgb(0, 0, 255));
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_GE(blue.left(), 80);
    EXPECT_EQ(img.pixel(40, 10), qRgb(255, 255, 255));  // the picture inside the frame
    auto blanks = make("a  b");
    blanks->HighlightPanel = 1;
    blanks->HighlightPanelColor = 0xFF0000;
    EXPECT_EQ(Grab(*blanks), img);
    // The indicator moves the text right and draws its ball.
    bar->IndicatorOn = true;
    bar->IndicatorPhase = 5;
    EXPECT_FALSE(Bounds(Grab(*bar), qRgb(0, 0, 255)).intersected(QRect(0, 0, 80, 20)).isEmpty());
}

namespace {
// Counts its paints.
class Painted : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { paints++; }
};
}  // namespace

// A resize of a form with a picture repaints every visible control at
// once; those inside a hidden panel are left alone. Without a picture
// nothing more happens.
TEST(DComponents, ResizeRepaintsTheVisibleTree) {
    Fusion();
    DPicture picture = Pattern();
    TIForm form;
    form.SetSizeable(true);
    form.resize(200, 100);
    auto* shown = new Painted(&form);
    auto* panel = new QWidget(&form);
    auto* nested = new Painted(panel);
    auto* hidden_panel = new QWidget(&form);
    auto* hidden_child = new Painted(hidden_panel);
    hidden_panel->hide();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    auto counts = [&] { return std::vector<int>{shown->paints, nested->paints, hidden_child->paints}; };
    std::vector<int> before = counts();
    form.resize(210, 110);  // no picture: only what Qt itself repaints, later
    EXPECT_EQ(counts(), before);
    form.BackgroundPicture = &picture;
    form.resize(220, 120);
    std::vector<int> after = counts();
    EXPECT_EQ(after[0], before[0] + 1);
    EXPECT_EQ(after[1], before[1] + 1);
    EXPECT_EQ(after[2], before[2]);
}

// With a picture, typing queues one whole repaint per key; without one
// nothing is queued.
TEST(DComponents, MemoQueuesRepaints) {
    Fusion();
    DPicture picture = Pattern();
    TIForm form;
    form.SetClientSize(200, 120);
    auto* memo = new IMemo(&form);
    memo->setGeometry(10, 10, 150, 90);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Counter : QObject {
        int updates = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) updates++;
            return false;
        }
    } counter;
    memo->viewport()->installEventFilter(&counter);
    memo->BImage = &picture;
    QApplication::processEvents();
    counter.updates = 0;
    QTest::keyClick(memo, Qt::Key_A);
    QApplication::processEvents();
    EXPECT_GT(counter.updates, 0);
    // The whole memo shows the form's grid behind the text.
    QImage img = Grab(*memo->viewport());
    QPoint at = memo->viewport()->mapToGlobal(QPoint(0, 0)) - form.frameGeometry().topLeft();
    QPoint probe(img.width() - 3, img.height() - 3);
    EXPECT_EQ(img.pixel(probe), PatternAt(Mod(probe.x() + at.x(), 7), Mod(probe.y() + at.y(), 5)));
}

// ---- The older D-controls.

// Standard colours: the standard button. Any other background: the
// control's own face in that colour, without the icon; disabled, the
// caption engraved in the two disabled colours.
TEST(DComponents, DButtonFaces) {
    Fusion();
    DButton button;
    QPushButton standard;
    QPixmap glyph(8, 8);
    glyph.fill(QColor(255, 0, 255));
    for (QPushButton* b : {static_cast<QPushButton*>(&button), &standard}) {
        b->setFont(button.font());
        b->setText("OK");
        b->setIcon(QIcon(glyph));
        b->resize(75, 25);
    }
    EXPECT_EQ(Grab(button), Grab(standard));
    button.SetBColor(0x00FF00);
    QImage own = Grab(button);
    EXPECT_EQ(own.pixel(5, 12), qRgb(0, 255, 0));
    EXPECT_TRUE(Bounds(own, qRgb(255, 0, 255)).isEmpty());
    SharpText(button, 75, 25, "W");
    button.SetDisabledColor1(0x0000FF);
    button.SetDisabledColor2(0xFF0000);
    button.setEnabled(false);
    ExpectCaptionDrawnTwice(button);
}

// Own item drawing only for a drop-down list without a user's drawing; the
// selected item in the highlight colours, a disabled one in grey text.
TEST(DComponents, DComboBoxOwnerDrawing) {
    Fusion();
    DComboBox box;
    box.setEditable(true);
    box.SetMyOwnerDraw(true);
    EXPECT_FALSE(box.MyOwnerDraw());
    box.setEditable(false);
    box.OnDrawItem = [](QPainter&, int, const QRect&, bool, bool) {};
    box.SetMyOwnerDraw(true);
    EXPECT_FALSE(box.MyOwnerDraw());
    box.OnDrawItem = nullptr;
    box.SetMyOwnerDraw(true);
    EXPECT_TRUE(box.MyOwnerDraw());
    box.SetMyOwnerDraw(false);
    EXPECT_FALSE(box.MyOwnerDraw());
    QFont sharp = box.font();
    sharp.setStyleStrategy(QFont::NoAntialias);
    box.setFont(sharp);
    box.addItem("WWW");
    box.SetBColor(0x00FF00);
    box.SetFColor(0x0000FF);
    box.SetDColor(0xFF0000);
    QImage item(60, 16, QImage::Format_RGB32);
    auto draw = [&](bool selected, bool disabled) {
        item.fill(Qt::white);
        QPainter p(&item);
        box.MyDrawItem(p, 0, item.rect(), selected, disabled);
    };
    draw(true, false);
    EXPECT_EQ(item.pixel(58, 14), qRgb(0, 255, 0));
    EXPECT_EQ(Bounds(item, qRgb(255, 0, 0)).left(), 2);  // the text at left + 2
    draw(false, true);
    EXPECT_FALSE(Bounds(item, qRgb(0, 0, 255)).isEmpty());
}

// Sections 0 to 99 take arrows; a section draws itself with an arrow or a
// background other than the button face. A long caption ends in "..." and
// keeps one character.
TEST(DComponents, DHeaderControlSections) {
    Fusion();
    DHeaderControl header;
    header.Sections = {{"Name", 80}, {"Size", 60}};
    header.SetArrow(100, 1);
    EXPECT_EQ(header.Arrow(100), 0);
    EXPECT_FALSE(header.OwnerDrawn(0));
    header.SetArrow(1, 2);
    EXPECT_FALSE(header.OwnerDrawn(0));
    EXPECT_TRUE(header.OwnerDrawn(1));
    header.SetBColor(0x00FF00);
    EXPECT_TRUE(header.OwnerDrawn(0));
    const QFontMetrics m(header.font());
    EXPECT_EQ(DHeaderControl::FitText(m, "Name", 1000), "Name");
    EXPECT_EQ(DHeaderControl::FitText(m, "Name", 0), "N...");
    const QString cut = DHeaderControl::FitText(m, "A longer caption", m.horizontalAdvance("A longer"));
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LE(m.horizontalAdvance(cut), m.horizontalAdvance("A longer"));
    header.resize(140, 20);
    QImage img = Grab(header);
    EXPECT_EQ(img.pixel(2, 2), qRgb(0, 255, 0));
    // Held down, the section's text moves one pixel right and down.
    QFont sharp = header.font();
    sharp.setStyleStrategy(QFont::NoAntialias);
    header.setFont(sharp);
    auto first = [&] { return Bounds(Grab(header).copy(0, 0, 80, 20), cl::QColorOf(clWindowText).rgb()); };
    const QRect up = first();
    Mouse(header, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(header.PressedSection(), 0);
    const QRect down = first();
    Mouse(header, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(header.PressedSection(), -1);
    ASSERT_FALSE(up.isEmpty());
    EXPECT_EQ(down.topLeft(), up.topLeft() + QPoint(1, 1));
}

// The list draws its items itself while either highlight colour is not the
// standard one, and not when a user's drawing is set.
TEST(DComponents, DListBoxOwnerDrawingFollowsTheColours) {
    Fusion();
    DListBox list;
    EXPECT_FALSE(list.MyOwnerDraw());
    list.SetBColor(0x00FF00);
    list.SetFColor(0x0000FF);
    EXPECT_TRUE(list.MyOwnerDraw());
    list.SetBColor(clHighlight);
    EXPECT_TRUE(list.MyOwnerDraw());
    list.SetFColor(clHighlightText);
    EXPECT_FALSE(list.MyOwnerDraw());
    list.OnDrawItem = [](QPainter&, int, const QRect&, bool) {};
    list.SetBColor(0x00FF00);
    EXPECT_FALSE(list.MyOwnerDraw());
}

// Visible tab indexes skip pages whose tab is hidden; a page's Tag above 0
// shows its caption bold.
TEST(DComponents, DPageControlTabs) {
    Fusion();
    DPageControl pages;
    auto* a = new DTabSheet;
    auto* b = new DTabSheet;
    auto* c = new DTabSheet;
    pages.addTab(a, "a");
    pages.addTab(b, "b");
    pages.addTab(c, "c");
    pages.setTabVisible(1, false);
    EXPECT_EQ(pages.VisiblePage(0), a);
    EXPECT_EQ(pages.VisiblePage(1), c);
    EXPECT_EQ(pages.VisiblePage(2), nullptr);
    pages.SetBColor(0x00FF00);
    pages.resize(200, 100);
    QImage img = Grab(pages);
    const QRect tab = pages.tabBar()->tabRect(0);
    EXPECT_EQ(img.pixel(pages.tabBar()->mapTo(&pages, tab.topLeft() + QPoint(1, 1))), qRgb(0, 255, 0));
}

// The arrow points the other way while invert_sorting_arrows is off.
TEST(DComponents, SortArrowDirection) {
    Fusion();
    PrefsReset();
    QImage img(20, 20, QImage::Format_RGB32);
    auto draw = [&](bool up) {
        img.fill(Qt::white);
        QPainter p(&img);
        DrawArrow(p, up, 10, 10, 8, 0x0000FF, 0xFF0000);
    };
    draw(true);
    // Pointing down: the dark top edge, the apex at the bottom.
    EXPECT_EQ(img.pixel(10, 6), qRgb(0, 0, 255));
    EXPECT_NE(img.pixel(10, 14), qRgb(255, 255, 255));
    Prefs().SetCheckByName("invert_sorting_arrows", true);
    draw(true);
    EXPECT_EQ(img.pixel(10, 14), qRgb(255, 0, 0));  // the light base at the bottom
    PrefsReset();
}

// A dropped list that covers its box and shows every item moves 20 pixels
// to the left; one that scrolls stays.
TEST(DComponents, DComboBoxMovesACoveringList) {
    Fusion();
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* box = new DComboBox(&window);
    box->setGeometry(50, 50, 120, 22);
    box->addItems({"a", "b", "c"});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QWidget* list = box->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    const QRect dropped = list->geometry();
    ASSERT_TRUE(dropped.top() < box->mapToGlobal(QPoint(0, box->height())).y());
    box->MoveDroppedList();
    EXPECT_EQ(list->geometry(), dropped.translated(-20, 0));
    box->hidePopup();
    box->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    box->setMaxVisibleItems(2);  // as the box's user may set it after the drop
    const QRect scrolled = list->geometry();
    box->MoveDroppedList();
    EXPECT_EQ(list->geometry(), scrolled);
    box->hidePopup();
}
