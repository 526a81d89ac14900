// Text widths and control layout on real widgets, offscreen, in the test
// fonts (DejaVu Sans for the class library's families; "Hello World" at
// 11 px is 63 pixels wide).
#include "forms/qtext.h"
#include "app.h"
#include "forms/layout.h"
#include "forms/window_kit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <algorithm>

using namespace cl;

namespace {
int W(const QWidget& w, const char* text) {
    return QFontMetrics(w.font(), &w).horizontalAdvance(cl::QStr(text));
}
}  // namespace

TEST(Layout, FittedWidths) {
    cltest::TestApp();
    IButton button;
    SetCaption(&button, "Hello World");
    EXPECT_EQ(ButtonWidth(&button), 78);
    SetCaption(&button, "");
    EXPECT_EQ(ButtonWidth(&button), 30);
    ICheckBox check;
    SetCaption(&check, "Hello World");
    // The caption and 19 pixels, but never less than the style draws the box
    // and its caption in: its box and spacing are wider here than 19.
    EXPECT_EQ(CheckBoxWidth(&check), std::max(82, check.sizeHint().width()));
    EXPECT_GT(check.sizeHint().width(), 82);
    IRadioButton radio;
    SetCaption(&radio, "Hello World");
    EXPECT_EQ(ControlFitWidth(&radio), std::max(82, radio.sizeHint().width()));
    QWidget form;
    ILabel label(&form);
    SetCaption(&label, "Hello World");
    EXPECT_EQ(LabelWidth(&label), 68);
    IStaticText text;
    SetCaption(&text, "Hello World");
    EXPECT_EQ(ControlFitWidth(&text), 68);
    IComboBox combo;
    EXPECT_EQ(ComboBoxWidth(&combo), 40);
    combo.addItem("a");
    EXPECT_EQ(ComboBoxWidth(&combo), 40);  // at least 10
    combo.addItem("Hello World");
    EXPECT_EQ(ControlFitWidth(&combo), 93);
    QLineEdit other;
    other.resize(123, 20);
    EXPECT_EQ(ControlFitWidth(&other), 123);
    EXPECT_EQ(MyTextWidth(&button, "Hello World"), 63);
    QFont f = DefaultFormFont();
    EXPECT_EQ(TextWidth(&button, f, "Hello World"), 63);
    EXPECT_GT(TextWidth(&button, f, "Hello World", true), 63);
    EXPECT_EQ(TextWidth(nullptr, f, "Hello World"), 63);
}

TEST(Layout, MakeTextWidth) {
    cltest::TestApp();
    QFontMetrics m(DefaultFormFont());
    auto width = [&](const std::string& s) { return m.horizontalAdvance(QString::fromStdString(s)); };
    EXPECT_EQ(MakeTextWidth(m, "Hello World", 63), "Hello World");
    EXPECT_EQ(MakeTextWidth(m, "Hello World", 0), "");
    EXPECT_EQ(MakeTextWidth(m, "Hello World", -5), "");
    for (int max : {62, 40, 20, 12, 5, 1}) {
        std::string s = MakeTextWidth(m, "Hello World", max);
        EXPECT_LE(width(s), max) << max << " " << s;
        if (width("...") <= max) {
            EXPECT_EQ(s.substr(s.size() - 3), "...") << max;
        }
    }
    std::string s = MakeTextWidth(m, "Hello World", 40);
    EXPECT_EQ(s.rfind("Hel", 0), 0u);
    EXPECT_EQ(MakeTextWidth(m, "Hello World", 1), "");
    // Shortened by whole characters: never a byte of one left at the end.
    const std::string accented = "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m \xe2\x82\xac\xe2\x82\xac";
    for (int max = 1; max <= width(accented); max++) {
        const std::string cut = MakeTextWidth(m, accented, max);
        EXPECT_EQ(QString::fromUtf8(cut).toUtf8().toStdString(), cut) << max;
    }
}

TEST(Layout, RowsAndAnchors) {
    cltest::TestApp();
    QWidget form;
    IButton a(&form), b(&form), c(&form);
    SetCaption(&a, "Hello World");
    SetCaption(&b, "Hidden");
    SetCaption(&c, "Hello World");
    a.setGeometry(10, 5, 20, 20);
    b.hide();
    ControlsAlign({&a, &b, &c, nullptr});
    EXPECT_EQ(Left(&a), 10);
    EXPECT_EQ(Width(&a), 78);
    EXPECT_EQ(Left(&c), 10 + 78 + 5);  // the hidden one takes no room
    QWidget panel;
    IButton p1(&panel), p2(&panel);
    SetCaption(&p1, "Hello World");
    SetCaption(&p2, "");
    p1.move(4, 0);
    PanelControlsAlign(&panel, {&p1, &p2});
    EXPECT_EQ(Left(&p2), 4 + 78 + 5);
    EXPECT_EQ(Width(&panel), 4 + 78 + 5 + 30 + 5);

    // Anchored right only: the right edge stays.
    IButton r(&form);
    SetCaption(&r, "Hello World");
    r.setGeometry(200, 0, 50, 20);
    SetAnchors(&r, akRight | akTop);
    CheckControlFix(&r);
    EXPECT_EQ(Width(&r), 78);
    EXPECT_EQ(Left(&r) + Width(&r), 250);
    SetAnchors(&r, akLeft | akRight);
    CheckControlFix(&r);
    EXPECT_EQ(Left(&r), 172);

    // A label and its control: the control starts 5 after the label, at least 20 wide.
    ILabel label(&form);
    QLineEdit edit(&form);
    label.setGeometry(0, 0, 50, 20);
    edit.setGeometry(40, 0, 100, 20);
    LabelControlAlign(&label, &edit);
    EXPECT_EQ(Left(&edit), 55);
    EXPECT_EQ(Left(&edit) + Width(&edit), 140);
    edit.setGeometry(40, 0, 30, 20);
    LabelControlAlign(&label, &edit);
    EXPECT_EQ(Width(&edit), 20);
    EXPECT_EQ(Left(&edit), 50);

    IButton browse(&form);
    SetCaption(&browse, "Hello World");
    browse.setGeometry(300, 0, 10, 20);
    edit.setGeometry(100, 0, 10, 20);
    EdiIButtonAlign(&edit, &browse);
    EXPECT_EQ(Width(&edit), 300 - 100 - 5);

    QWidget box;
    IButton x1(&box), x2(&box);
    SetCaption(&x1, "Hello World");
    SetCaption(&x2, "Hi");
    PanelFixWidth(&box, true);
    EXPECT_EQ(Width(&x2), 78);
    EXPECT_EQ(Width(&box), 88);
}

TEST(Layout, DropDownCount) {
    struct Row {
        int item, box, top, screen, count;
    };
    const Row rows[] = {
        {13, 21, 100, 768, (768 - 21 - 100 - 2) / 13},
        {13, 21, 700, 768, (700 - 2) / 13},   // more room above
        {50, 21, 100, 300, 10},               // never fewer than 10
        {1, 21, 100, 5000, 100},              // item height at least 10, never more than 100
        {10, 21, 0, 1000, (1000 - 21 - 2) / 10},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DropDownCountFor(r.item, r.box, r.top, r.screen), r.count) << r.item << " " << r.screen;
    cltest::TestApp();
    IComboBox combo;
    combo.ItemHeight = 1000;
    ComboFixDropDownCount(&combo);
    EXPECT_EQ(combo.maxVisibleItems(), 10);
    combo.ItemHeight = 10;
    ComboFixDropDownCount(&combo);
    EXPECT_GE(combo.maxVisibleItems(), 10);
    EXPECT_LE(combo.maxVisibleItems(), 100);
}

TEST(Layout, ControlsInsideCaptions) {
    cltest::TestApp();
    EXPECT_EQ(RemoveAmpersand("&Save && close"), "Save && close");
    EXPECT_EQ(RemoveDoublePercents("100%% of %%%s"), "100% of %s");
    QWidget form;
    ICheckBox box(&form);
    QLineEdit edit(&form), edit2(&form);
    box.move(10, 0);
    edit.resize(40, 20);
    edit2.resize(30, 20);
    std::string spaces = MakeSpacesFor(&box, box.font(), &edit);
    EXPECT_GE(W(box, spaces.c_str()), 45);
    EXPECT_LT(W(box, spaces.substr(1).c_str()), 45);
    QWidget wide;
    wide.resize(100000, 10);
    EXPECT_EQ(MakeSpacesFor(&box, box.font(), &wide).size(), 101u);

    // "%%" is measured as one '%' and shown as one through the formatter.
    CheckboxSubEditAlign(&box, &edit, "&Keep 100%% for %s days");
    EXPECT_EQ(Left(&edit), 10 + 20 + W(box, "Keep 100% for "));
    EXPECT_EQ(Caption(&box), "&Keep 100% for " + spaces + " days");

    CheckboxSubEditAlign(&box, &edit, &edit2, nullptr, "From %s to %s now");
    EXPECT_EQ(Left(&edit), 30 + W(box, "From "));
    EXPECT_EQ(Left(&edit2), Left(&edit) + W(box, (spaces + " to ").c_str()));

    ILabel label(&form);
    label.move(7, 0);
    edit.move(0, 0);
    LabelSubEditAlign(&form, &label, &edit, "No places here");
    EXPECT_EQ(Left(&edit), 0);
    EXPECT_EQ(Caption(&label), "No places here");
    // A caption's stray conversion is shown, never formatted.
    LabelSubEditAlign(&form, &label, &edit, "%d items in %s");
    EXPECT_EQ(Caption(&label), "%d items in " + spaces);
}

// A sentence with controls in it, broken into rows where the box would be
// wider than its room: each control over its own blanks on its row, the rows
// a blank line apart and the box as tall as they are; where it fits, one row
// as CheckboxSubEditAlign lays it.
TEST(Layout, ControlsInsideWrappedCaptions) {
    cltest::TestApp();
    QWidget form;
    ICheckBox box(&form);
    QLineEdit edit(&form), combo(&form);
    box.setGeometry(2, 2, 500, 17);
    edit.resize(40, 21);
    combo.resize(60, 21);
    const std::string format = "At %s show me my list if I am online and repeat every %s";
    const std::string s1 = MakeSpacesFor(&box, box.font(), &edit), s2 = MakeSpacesFor(&box, box.font(), &combo);

    EXPECT_EQ(CheckboxSubEditWrap(&box, &edit, &combo, format, 100000), 1);
    EXPECT_EQ(Caption(&box), "At " + s1 + " show me my list if I am online and repeat every " + s2);
    EXPECT_EQ(Left(&edit), 2 + 20 + W(box, "At "));
    const int whole = CheckBoxWidth(&box);

    // Too narrow for one row: two, the second from "repeat" on, each within the room.
    const int room = CheckBoxWidth(&box) - W(box, " repeat every ") - W(box, s2.c_str()) + 5;
    ASSERT_LT(room, whole);
    EXPECT_EQ(CheckboxSubEditWrap(&box, &edit, &combo, format, room), 2);
    const std::string first = "At " + s1 + " show me my list if I am online and";
    EXPECT_EQ(Caption(&box), first + "\n\nrepeat every " + s2);
    EXPECT_LE(box.sizeHint().width(), room);
    EXPECT_EQ(Left(&edit), 2 + 20 + W(box, "At "));
    EXPECT_EQ(Left(&combo), 2 + 20 + W(box, "repeat every "));
    // The combo's row is two lines below the edit's, both inside the box.
    const int pitch = box.fontMetrics().lineSpacing();
    EXPECT_EQ(combo.y() - edit.y(), 2 * pitch);
    EXPECT_GE(edit.y(), box.y());
    EXPECT_LE(combo.y() + combo.height(), box.y() + box.height());
    EXPECT_FALSE(edit.geometry().intersects(combo.geometry()));

    // A word wider than the room alone keeps a row of its own, never an empty one.
    EXPECT_EQ(CheckboxSubEditWrap(&box, &edit, nullptr, "Unbreakable %s", 30), 2);
    EXPECT_EQ(Caption(&box), "Unbreakable\n\n" + s1);
}

// A caption wider than its room goes on in lines broken between words, each
// line within the room; given room again it is one line once more.
TEST(Layout, CaptionsBreakIntoLines) {
    cltest::TestApp();
    ICheckBox box;
    const QString whole = "Send only to recipients who are online at reminder time";
    box.setText(whole);
    const int one_line = box.sizeHint().width();
    BreakCaption(&box, one_line);
    EXPECT_EQ(box.text(), whole);
    BreakCaption(&box, one_line * 2 / 3);
    EXPECT_TRUE(box.text().contains('\n'));
    EXPECT_LE(box.sizeHint().width(), one_line * 2 / 3);
    EXPECT_EQ(QString(box.text()).replace('\n', ' '), whole);
    BreakCaption(&box, QWIDGETSIZE_MAX);
    EXPECT_EQ(box.text(), whole);
}
