// Owner-drawn list helpers, shortcuts and the owner-drawn menu painter.
#include "DComponents/drawing.h"
#include "core/colors.h"
#include "forms/fonts.h"
#include "forms/menustyle.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/pictures.h"
#include "forms/window_kit.h"
#include "DComponents/TIForm.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

#include "users_env.h"

namespace {

using cl::MenuLook;

using MenuStyle = cltest::UsersTest;

// The format has no alpha channel, so a pixel that drawing never touches reads back as exactly the
// fill colour. Coordinates used with it must stay within 0 to 39.
QImage Canvas(QColor fill) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// The mark is drawn on a magenta ground, a colour not expected from the drawing itself, so a
// magenta pixel means nothing was painted there. Both passes expect the same mark pixels; the
// frame and the silver inside appear only when the box is asked for.
TEST_F(MenuStyle, CheckboxDrawBoxMarkAndRestoredPainter) {
    const QColor magenta(255, 0, 255), gray(128, 128, 128), silver(192, 192, 192);
    for (bool box : {true, false}) {
        SCOPED_TRACE(box);
        QImage img = Canvas(magenta);
        QPainter p(&img);
        // An odd brush and pen are set beforehand so that the checks after the call can tell a
        // restored painter from one left with the drawing's own colours.
        p.setBrush(QColor(1, 2, 3));
        p.setPen(QColor(4, 5, 6));
        cl::MyCheckboxDraw(p, 10, 10, 23, 23, true, false, box);
        EXPECT_EQ(p.brush().color(), QColor(1, 2, 3));
        EXPECT_EQ(p.pen().color(), QColor(4, 5, 6));
        // The painter is closed before the image is read, so that all drawing has reached the
        // pixels.
        p.end();
        EXPECT_EQ(QColor(img.pixel(12, 14)), gray);   // the mark's first point
        EXPECT_EQ(QColor(img.pixel(13, 15)), gray);
        EXPECT_EQ(QColor(img.pixel(18, 13)), gray);   // third stroke, last drawn point
        EXPECT_NE(QColor(img.pixel(19, 11)), gray);   // end points are not drawn
        // The rectangle runs from 10 up to but not including 23, so its frame has corners at 10
        // and 22, and the pixel at 23 keeps the ground colour.
        EXPECT_EQ(QColor(img.pixel(10, 10)), box ? gray : magenta);  // frame
        EXPECT_EQ(QColor(img.pixel(22, 22)), box ? gray : magenta);
        EXPECT_EQ(QColor(img.pixel(20, 20)), box ? silver : magenta);
        EXPECT_EQ(QColor(img.pixel(23, 23)), magenta);  // right and bottom exclusive
    }
}

// A row that is not selected is never drawn so. For a selected one the answer is false only for a
// list that hides its selection and lacks the focus; a plain QListWidget has no such setting and,
// like a null widget, counts as showing it.
TEST_F(MenuStyle, DrawSelectedFollowsHideSelection) {
    cl::IListBox hiding;
    hiding.HideSelection = true;
    cl::IListBox showing;
    QListWidget plain;
    EXPECT_FALSE(cl::DrawSelected(false, &plain));
    EXPECT_FALSE(cl::DrawSelected(true, &hiding));
    EXPECT_TRUE(cl::DrawSelected(true, &showing));
    EXPECT_TRUE(cl::DrawSelected(true, &plain));
    EXPECT_TRUE(cl::DrawSelected(true, nullptr));
    // Focused, a hiding list shows its selection.
    hiding.show();
    // A widget gets the focus only in an active window, and the change may arrive through the
    // event loop, hence the wait of up to two seconds. The ASSERT stops the test if the focus
    // never comes, as the last check would then mean nothing.
    QApplication::setActiveWindow(&hiding);
    hiding.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hiding.hasFocus(); }, 2000));
    EXPECT_TRUE(cl::DrawSelected(true, &hiding));
}

TEST_F(MenuStyle, ShortcutTexts) {
    // A value is the key code with the modifier flags or'ed in. Names are read without regard to
    // case, so "alt+del" and "a" are accepted. Text that names no known key or modifier gives 0 as
    // a whole: "Ctrl+" does not yield the bare scCtrl flag, and F12 (0x70 + 11 = 0x7B) is the last
    // function key taken.
    struct Row {
        const char* text;
        int value;
    } rows[] = {{"Ctrl+A", cl::scCtrl | 'A'},
                {"Shift+Ctrl+F1", cl::scShift | cl::scCtrl | 0x70},
                {"alt+del", cl::scAlt | 0x2E},
                {"a", 'A'},
                {"F12", 0x7B},
                {"", 0},
                {"Ctrl+", 0},
                {"F13", 0},
                {"Ctrl+Foo", 0},
                {"Meta+A", 0}};
    for (const Row& r : rows) EXPECT_EQ(cl::MyTextToShortCut(r.text), r.value) << r.text;
    // The way back writes the modifier first and the key in its usual spelling; 0, the value for
    // no shortcut, becomes empty text rather than a key name.
    EXPECT_EQ(cl::ShortCutToText(cl::scCtrl | 'S'), "Ctrl+S");
    EXPECT_EQ(cl::ShortCutToText(cl::scShift | 0x70), "Shift+F1");
    EXPECT_EQ(cl::ShortCutToText(0), "");

    QWidget form;
    int clicks = 0;
    // The small 's' must end up as Ctrl+S, both in the item's own ShortCut value and in the Qt key
    // sequence. The last argument makes the entry disabled, so it is enabled before it is
    // triggered.
    cl::MMenuItem* m = cl::MakeMenu(&form, "Save", [&](cl::MMenuItem*) { clicks++; }, 's', false);
    EXPECT_EQ(m->parent(), &form);
    EXPECT_EQ(m->ShortCut, cl::scCtrl | 'S');
    EXPECT_EQ(m->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_FALSE(m->isEnabled());
    m->setEnabled(true);
    m->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenuStyle, ImageIndexTable) {
    cl::user ann;
    ann.display = "Ann";
    cl::TMain_Menu::Friends().push_back(ann);
    // The rows show how the index is split: from 100 up the hundreds choose the mark (1 none, 2
    // tick, 3 cross) and the rest is the colour's index, so 316 is a cross with colour 16. At -1
    // the checked state decides the tick, and 3 is a picture. For 22 the tag is a place in the
    // friends list: tag 0 finds Ann, whose three letters give the split of 3, while -1 and 1 lie
    // outside the list of one and give 0.
    struct Row {
        int index;
        bool checked, selected;
        int tag;
        MenuLook::Mark mark;
        bool coloured;
        cl::TColor colour;
        int split;
    } rows[] = {
        {-1, true, false, 0, MenuLook::Tick, false, 0, 0},
        {-1, false, false, 0, MenuLook::None, false, 0, 0},
        {3, false, false, 0, MenuLook::Image, false, 0, 0},
        {216, false, false, 0, MenuLook::Tick, true, cl::ColorGetIndex(16), 0},
        {316, false, false, 0, MenuLook::Cross, true, cl::ColorGetIndex(16), 0},
        {118, false, false, 0, MenuLook::None, true, cl::ColorGetIndex(18), 0},
        {316, false, true, 0, MenuLook::Cross, false, 0, 0},  // selected: highlight text colour
        {22, false, false, 0, MenuLook::None, true, cl::ColorOnlineUsers(), 3},
        {22, false, false, -1, MenuLook::None, true, cl::ColorOnlineUsers(), 0},
        {22, false, false, 1, MenuLook::None, true, cl::ColorOnlineUsers(), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.index << " tag " << r.tag << " selected " << r.selected);
        MenuLook l = cl::MenuItemLook(r.index, r.checked, r.selected, "Ann (away)", r.tag);
        EXPECT_EQ(l.mark, r.mark);
        EXPECT_EQ(l.coloured, r.coloured);
        // The colour has a meaning only when the look says it is coloured, so it is not compared
        // for the other rows.
        if (r.coloured) {
            EXPECT_EQ(l.colour, r.colour);
        }
        EXPECT_EQ(l.split, r.split);
    }
}

TEST_F(MenuStyle, ItemSizes) {
    QWidget owner;
    cl::MMenuItem* plain = cl::NewTMenuItem(&owner);
    plain->SetCaption("&Hello World");
    cl::MMenuItem* keyed = cl::MakeMenu(&owner, "Hello World", nullptr, 'S', true);
    cl::MMenuItem* sep = cl::NewTMenuItem(&owner);
    sep->SetCaption("-");
    QSize bar = cl::CustomMenuMeasureItem(plain, true);
    QSize pop = cl::CustomMenuMeasureItem(plain, false);
    // Text widths depend on the font in use, so the pop-up size is compared with the menu bar size
    // of the same item instead of with a fixed number.
    EXPECT_EQ(pop.width(), bar.width() + 28);
    EXPECT_EQ(pop.height(), cl::PopupMenuItemHeight());
    QSize with_key = cl::CustomMenuMeasureItem(keyed, false);
    // An entry with a shortcut needs room for the key's text beside the caption, so it must be
    // wider than the plain one by more than the 25 pixels added here.
    EXPECT_GT(with_key.width(), pop.width() + 5 + 20);
    EXPECT_EQ(cl::CustomMenuMeasureItem(sep, false).height(), 10);
}

// A separator of a menu drawn by the client's style takes its 10 pixels
// between the items around it, whether made bare (the File and Edit menus'
// "-") or as a pop-up item captioned "-".
TEST_F(MenuStyle, SeparatorsTakeTheirRoomInAMenu) {
    QMenu menu;
    menu.setStyle(cl::OwnerDrawMenuStyle());
    QAction* first = menu.addAction("First");
    auto* bare = new QAction(&menu);
    bare->setSeparator(true);
    menu.addAction(bare);
    QAction* second = menu.addAction("Second");
    cl::MMenuItem* captioned = cl::NewTMenuItem(&menu);
    // The caption "-" alone has to turn the item into a separator for Qt as well; the isSeparator
    // check below depends on that, since setSeparator is not called here.
    captioned->SetCaption("-");
    menu.addAction(captioned);
    QAction* third = menu.addAction("Third");
    // The size is adjusted first so that the menu has laid out its actions before their geometry
    // is asked for.
    menu.adjustSize();
    for (QAction* s : {static_cast<QAction*>(bare), static_cast<QAction*>(captioned)}) {
        ASSERT_TRUE(s->isSeparator());
        EXPECT_EQ(menu.actionGeometry(s).height(), 10);
    }
    // QRect's bottom is the last row inside the rectangle, so a neighbour begins at bottom + 1.
    // With a first item at 2 to 21, the separator takes 22 to 31 and the second item starts at 32.
    EXPECT_EQ(menu.actionGeometry(second).top(), menu.actionGeometry(first).bottom() + 1 + 10);
    EXPECT_EQ(menu.actionGeometry(third).top(), menu.actionGeometry(second).bottom() + 1 + 10);
}

// The painted menu: the marks in the check column and the captions' colours.
TEST_F(MenuStyle, PaintedMarksAndColours) {
    QMenu menu;
    menu.setStyle(cl::OwnerDrawMenuStyle());
    // All entries get the same wide caption, so differences in the picture come from the image
    // index or the checked state and not from the text.
    auto add = [&](const char* caption, int index) {
        cl::MMenuItem* m = cl::NewTMenuItem(&menu);
        m->SetCaption(caption);
        m->ImageIndex = index;
        menu.addAction(m);
        return m;
    };
    cl::MMenuItem* tick = add("WWWWWW", 216);
    cl::MMenuItem* cross = add("WWWWWW", 316);
    cl::MMenuItem* none = add("WWWWWW", 118);
    cl::MMenuItem* checked = add("WWWWWW", -1);
    checked->setCheckable(true);
    checked->setChecked(true);
    menu.ensurePolished();
    menu.adjustSize();
    // grab renders the menu into an image without opening it on the screen, so the item rectangles
    // can be used directly as image coordinates.
    QImage img = menu.grab().toImage();
    const QColor text = cl::QColorOf(cl::ColorLookup(cl::clMenuText));
    const QColor back = cl::QColorOf(cl::ColorLookup(cl::clMenu));
    // This picks one pixel on the tick, which is centred in the row. For a row at top 0 and height
    // 20, B is 20, y0 is 5 and the pixel is at left + 4, 9.
    auto tick_at = [&](cl::MMenuItem* m) {
        QRect r = menu.actionGeometry(m);
        int B = r.top() + std::max(r.height(), 1);
        int x0 = r.left() + 2, y0 = (r.top() + B) / 2 - 5;
        return QColor(img.pixel(x0 + 2, y0 + 4));
    };
    // The cross is measured from the row's top and not its middle, so its sample lies at left + 4,
    // top + 4.
    auto cross_at = [&](cl::MMenuItem* m) {
        QRect r = menu.actionGeometry(m);
        return QColor(img.pixel(r.left() + 2 + 2, r.top() + 2 + 2));
    };
    // The marks are in the menu's text colour even where the caption has a colour of its own. The
    // item with 118 keeps the bare background, and the ticked one must not look like a cross.
    EXPECT_EQ(tick_at(tick), text);
    EXPECT_EQ(tick_at(checked), text);
    EXPECT_EQ(cross_at(cross), text);
    EXPECT_EQ(tick_at(none), back);
    EXPECT_NE(cross_at(tick), text);
    // The caption's darkest pixel is nearest to its colour.
    auto caption_colour = [&](cl::MMenuItem* m) {
        QRect r = menu.actionGeometry(m);
        QColor best = back;
        int best_d = -1;
        // The search starts 24 pixels in, beyond the check column, so that a mark is not taken for
        // the caption. Starting best_d at -1 lets the first pixel count even if it equals the
        // background.
        for (int y = r.top(); y <= r.bottom(); y++)
            for (int x = r.left() + 24; x < r.left() + 60 && x < img.width(); x++) {
                QColor c(img.pixel(x, y));
                int d = std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                        std::abs(c.blue() - back.blue());
                if (d > best_d) best_d = d, best = c;
            }
        return best;
    };
    // Smoothed letters may contain no pixel of the pure colour, so a summed difference below 40
    // over the three channels passes: 10 + 15 + 10 = 35 does, 15 + 15 + 10 = 40 does not.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(caption_colour(tick), cl::QColorOf(cl::ColorGetIndex(16)))) << caption_colour(tick).name().toStdString();
    EXPECT_TRUE(near(caption_colour(none), cl::QColorOf(cl::ColorGetIndex(18)))) << caption_colour(none).name().toStdString();
    EXPECT_TRUE(near(caption_colour(checked), text));
}

// The owner-drawn popup at the forms' own font, at size 22 chosen after its
// rows were first measured, and at the forms' font again: at 22 each row is
// as high as the font's lines, so that no caption runs into the next, and
// at the forms' font the rows keep the height they had before any choice
// (runs and people find the entries where they always were). The menu keeps
// an edge of its own around the rows, in a colour apart from theirs.
TEST_F(MenuStyle, PopupRowsFollowTheChosenFontInsideAnEdge) {
    const cltest::FormFontsOn fonts_on;
    QWidget form;
    cl::FontFixForm(&form);
    int own_height = 0;
    // Size 0 stands for the forms' own font. The third pass repeats the first after 22 was in use,
    // and own_height, kept across the passes, is what it is compared with.
    for (int size : {0, 22, 0}) {
        SCOPED_TRACE(size);
        // The new size is put into effect before the menu is built, so each pass measures rows
        // made under that size.
        cl::SetDefaultFontSize(size);
        cl::FontChangeCheckNow();
        QMenu menu;
        menu.setStyle(cl::OwnerDrawMenuStyle());
        std::vector<cl::MMenuItem*> items;
        for (const char* caption : {"Close Window", "Minimize Kestrum", "Logout", "Exit Kestrum"}) {
            items.push_back(cl::NewTMenuItem(&menu));
            items.back()->SetCaption(caption);
            menu.addAction(items.back());
        }
        menu.ensurePolished();
        menu.adjustSize();
        const int row = menu.actionGeometry(items.front()).height();
        if (size == 0) {
            if (own_height == 0) own_height = row;
            EXPECT_EQ(row, own_height);
        } else {
            QFont drawn = menu.font();
            // The font size can be negative, while setPixelSize needs a positive number, hence the
            // absolute value.
            drawn.setPixelSize(std::abs(cl::GetFontSize()));
            const int line = QFontMetrics(drawn).height();
            EXPECT_GT(row, own_height);
            // This is the first free y below the rows seen so far. A row at 1 to 30 sets it to 31,
            // and a next row starting at 30 would fail as an overlap.
            int below = 0;
            for (cl::MMenuItem* m : items) {
                const QRect r = menu.actionGeometry(m);
                EXPECT_GE(r.height(), line) << m->text().toStdString();
                EXPECT_GE(r.top(), below) << m->text().toStdString();
                below = r.bottom() + 1;
            }
        }
        const QImage img = menu.grab().toImage();
        const QColor back = cl::QColorOf(cl::ColorLookup(cl::clMenu));
        // The corner pixel defines the edge colour. The middles of all four sides must match it,
        // which shows that the edge goes round the menu and is not covered by a row.
        const QColor edge(img.pixel(0, 0));
        EXPECT_NE(edge, back);
        for (QPoint at : {QPoint(img.width() - 1, img.height() / 2), QPoint(img.width() / 2, img.height() - 1),
                          QPoint(0, img.height() / 2), QPoint(img.width() / 2, 0)})
            EXPECT_EQ(QColor(img.pixel(at)), edge) << at.x() << "," << at.y();
        EXPECT_GE(menu.actionGeometry(items.front()).left(), 1);
    }
}

TEST_F(MenuStyle, SplitterShowsTheFormsPictureWhileOneExists) {
    cl::TIForm form;
    cl::DPicture picture;
    // One colour throughout means the sampled pixel is the same wherever the picture starts and
    // however it is repeated or stretched.
    picture.image = QImage(4, 4, QImage::Format_RGB32);
    picture.image.fill(QColor(10, 200, 30));
    form.BackgroundPicture = &picture;
    form.resize(200, 100);
    auto* splitter = new QSplitter(&form);
    splitter->setGeometry(0, 0, 200, 100);
    // Two widgets are needed because handle(1) is the one between the first and the second; a
    // splitter with a single widget has none to look at.
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    splitter->setHandleWidth(6);
    form.show();
    auto handle_colour = [&] {
        QWidget* h = splitter->handle(1);
        QImage img = h->grab().toImage();
        return QColor(img.pixel(img.width() / 2, img.height() / 2));
    };
    cl::CustomFontsSplitterFix(splitter);  // no window picture: the style's handle
    EXPECT_NE(handle_colour(), QColor(10, 200, 30));
    // The form has had its picture from the start, yet the handle follows it only while LiveImages
    // holds a window picture. It is given a copy of its own, and the handle is set up again after
    // each change.
    cl::LiveImages().window = std::make_unique<cl::DPicture>(picture);
    cl::CustomFontsSplitterFix(splitter);
    EXPECT_EQ(handle_colour(), QColor(10, 200, 30));
    cl::PicturesReset();
    cl::CustomFontsSplitterFix(splitter);
    EXPECT_NE(handle_colour(), QColor(10, 200, 30));
}

}  // namespace
