// The hot-key field: the text of a key combination, what a key press
// records, and when the field paints itself.
#include "DComponents/IHotKey.h"
#include "pixels.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

using cltest::Bounds;
using cltest::Fusion;
using cltest::Grab;

TranslateFn German() {
    return [](const std::string& t) {
        if (t == "None") return std::string("Keine");
        if (t == "Ctrl") return std::string("Strg");
        return t;
    };
}

TEST(HotKeyText, NamedKeysModifiersAndTranslation) {
    struct Case {
        int value;
        bool translated;
        const char* text;
    } cases[] = {
        {0, false, "None"},
        {0, true, "Keine"},
        {49218, false, "Ctrl+Alt+B"},
        {49218, true, "Ctrl+Alt+B"},  // a named combination stays untranslated
        {8, false, "BkSp"},
        {scShift | scCtrl | scAlt | 0x7B, false, "Shift+Ctrl+Alt+F12"},
        {0x87, false, "F24"},
        {0x88, false, ""},  // past the function keys: no name, no modifiers
        {scCtrl | 0x65, false, "Ctrl+5"},  // keypad digit
        {0x2E, false, "Del"},
        {0x0D, false, "Enter"},
        {scShift | 0x20, false, "Shift+Space"},
        {scAlt | 0x21, false, "Alt+PgUp"},
        {scCtrl | 0x30, false, "Ctrl+0"},
        {scCtrl | scAlt, false, "Ctrl+Alt+"},  // modifiers only, in Ctrl, Alt, Shift order
        {scShift | scCtrl | 0x07, false, "Ctrl+Shift+"},
        {scShift, false, "Shift+"},
        {scCtrl | scAlt, true, ""},  // translated modifier names: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HotKeyToText(c.value, c.translated ? German() : nullptr), c.text);
    }
    EXPECT_EQ(ShortCutToText(scCtrl | scAlt), "");
}

TEST(HotKeyField, KeyPressesRecordTheCombination) {
    Fusion();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int value;  // -1: unchanged
    } cases[] = {
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, 49218},
        {Qt::Key_F5, Qt::NoModifier, 0x74},
        {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_Backspace, Qt::NoModifier, 8},
        {Qt::Key_Left, Qt::ShiftModifier, scShift | 0x25},
        {Qt::Key_Exclam, Qt::ShiftModifier | Qt::ControlModifier, scShift | scCtrl | '1'},  // the key under "!"
        {Qt::Key_Question, Qt::ShiftModifier, scShift | 0xBF},
        {Qt::Key_Control, Qt::ControlModifier, -1},  // a modifier alone records nothing
        {Qt::Key_Tab, Qt::NoModifier, -1},           // moves the focus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QWidget form;
        auto* field = new IHotKey(&form);
        auto* next = new IHotKey(&form);
        field->SetHotKey(0x41);
        int changes = 0;
        field->OnChange = [&changes] { changes++; };
        form.show();
        QApplication::setActiveWindow(&form);
        field->setFocus();
        QTest::keyClick(field, c.key, c.mods);
        EXPECT_EQ(field->HotKey(), c.value < 0 ? 0x41 : c.value);
        EXPECT_EQ(changes, c.value < 0 ? 0 : 1);
        if (c.key == Qt::Key_Tab) {
            EXPECT_TRUE(next->hasFocus());
        }
    }
}

TEST(HotKeyField, FocusIsReported) {
    Fusion();
    QWidget form;
    auto* field = new IHotKey(&form);
    auto* other = new IHotKey(&form);
    std::vector<bool> seen;
    field->OnFocusChanged = [&seen](bool on) { seen.push_back(on); };
    form.show();
    QApplication::setActiveWindow(&form);
    field->setFocus();
    other->setFocus();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// The field's picture with the font colour pure blue, the text unsmoothed.
QImage Painted(THotKey& field, int value) {
    QFont f = field.font();
    f.setStyleStrategy(QFont::NoAntialias);
    field.setFont(f);
    QPalette pal = field.palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    field.setPalette(pal);
    field.resize(120, 21);
    field.SetHotKey(value);
    return Grab(field);
}

TEST(HotKeyField, StandardColoursPaintAsTheSystemControl) {
    Fusion();
    THotKey plain;
    IHotKey standard;
    DHotKey older;
    EXPECT_EQ(Painted(standard, 49218), Painted(plain, 49218));
    EXPECT_EQ(Painted(older, 0), Painted(plain, 0));
}

TEST(HotKeyField, OwnPaintingFillsDrawsInFontColourAndTranslates) {
    Fusion();
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    IHotKey field;
    field.BackgroundColor = 0x0000FF;  // red, as the class library writes colours
    field.FontColor = 0x00FF00;         // green: only switches to own painting
    field.TranslateHook = German();
    QImage img = Painted(field, 0);
    EXPECT_EQ(img.pixel(0, 0), red);
    EXPECT_EQ(img.pixel(119, 20), red);
    EXPECT_TRUE(Bounds(img, green).isEmpty());
    const QRect keine = Bounds(img, blue);
    ASSERT_FALSE(keine.isEmpty());
    EXPECT_LT(keine.left(), 3);  // left-aligned
    EXPECT_NEAR(keine.center().y(), 10, 2);  // vertically centred
    // "Keine" is wider than the untranslated "None".
    field.TranslateHook = nullptr;
    EXPECT_GT(keine.width(), Bounds(Painted(field, 0), blue).width());
    // Back to the standard colours: the system look again.
    field.BackgroundColor = clWindow;
    field.FontColor = clWindowText;
    THotKey plain;
    EXPECT_EQ(Painted(field, 0), Painted(plain, 0));
}

TEST(HotKeyField, PictureTilesBehindTheText) {
    Fusion();
    DPicture picture;
    picture.image = QImage(8, 8, QImage::Format_RGB32);
    picture.image.fill(qRgb(10, 200, 30));
    IHotKey field;
    field.BackgroundPicture = &picture;  // standard colours, but a picture
    QImage img = Painted(field, 49218);
    EXPECT_EQ(img.pixel(0, 0), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(119, 20), qRgb(10, 200, 30));
    EXPECT_FALSE(Bounds(img, qRgb(0, 0, 255)).isEmpty());
    // The older twin has no picture: its standard colours paint as the system control.
    DHotKey older;
    THotKey plain;
    EXPECT_EQ(Painted(older, 49218), Painted(plain, 49218));
}

}  // namespace
