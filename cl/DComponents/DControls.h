// The package's older colour-adjustable controls. No client window places
// them; each draws itself only where a colour differs from the standard
// control's, and its text on one line, vertically centred.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"
#include "forms/headercontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

namespace cl {

class DButton : public SeamControl<QPushButton> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    TColor GetBColor() const { return BackgroundColor; }
    void SetBColor(TColor c) { BackgroundColor = c; }
    TColor GetDisabledColor1() const { return DisabledColorA; }
    void SetDisabledColor1(TColor c) { DisabledColorA = c; }
    TColor GetDisabledColor2() const { return DisabledColorB; }
    void SetDisabledColor2(TColor c) { DisabledColorB = c; }
    TColor BackgroundColor = clBtnFace;
    TColor DisabledColorA = clBtnHighlight;
    TColor DisabledColorB = clBtnShadow;
    TColor FontColor = clWindowText;  // the font's colour

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Its background is its parent's: nothing of its own is erased.
class DCheckBox : public SeamControl<QCheckBox> {
    Q_OBJECT
public:
    explicit DCheckBox(QWidget* parent = nullptr);
};

class DComboBox : public SeamControl<QComboBox> {
    Q_OBJECT
public:
    explicit DComboBox(QWidget* parent = nullptr);
    TColor GetBColor() const { return HighlightColor; }
    void SetBColor(TColor c) { HighlightColor = c; }
    TColor GetFColor() const { return HighlightTextColor; }
    void SetFColor(TColor c) { HighlightTextColor = c; }
    TColor GetDColor() const { return DisabledTextColor; }
    void SetDColor(TColor c) { DisabledTextColor = c; }
    TColor HighlightColor = clHighlight, HighlightTextColor = clHighlightText, DisabledTextColor = clGrayText;
    // The item height of the drop-down count; 0 takes the font's line height.
    int ItemHeight = 0;
    // A user's item drawing; while set, SetMyOwnerDraw(true) does nothing.
    std::function<void(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled)> OnDrawItem;
    // Own item drawing, only for a drop-down list (not editable) without a
    // user's drawing; off only while it is the box's own.
    void SetMyOwnerDraw(bool on);
    bool MyOwnerDraw() const { return own_draw_; }
    void MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled);
    void MyOnDropDown();
    // A dropped list that covers the box and shows every item moves 20
    // pixels to the left.
    void MoveDroppedList();
    void showPopup() override;

private:
    bool own_draw_ = false;
};

// A header of sections, each drawn by the control when it has an arrow or
// the background is not the button face, else as the standard header.
class DHeaderControl : public THeaderControl {
    Q_OBJECT
public:
    explicit DHeaderControl(QWidget* parent = nullptr);
    TColor ArrowLight = clWhite, ArrowDark = clGray;
    // Sections 0 to 99: 0 none, 1 one way, any other value the other way.
    void SetArrow(int section, int state);
    int Arrow(int section) const;
    void SetBColor(TColor c);
    TColor GetBColor() const { return background_; }
    bool OwnerDrawn(int section) const;
    void DrawSection(QPainter& p, int section, const QRect& r, bool pressed);

protected:
    bool SectionOwnerDrawn(int section) const override { return OwnerDrawn(section); }
    void DrawOwnSection(QPainter& p, int section, const QRect& r, bool pressed) override {
        DrawSection(p, section, r, pressed);
    }

private:
    TColor background_ = clBtnFace;
    int arrows_[100] = {};
};

class DListBox : public SeamControl<QListWidget> {
    Q_OBJECT
public:
    explicit DListBox(QWidget* parent = nullptr);
    TColor GetBColor() const { return highlight_; }
    void SetBColor(TColor c);
    TColor GetFColor() const { return highlight_text_; }
    void SetFColor(TColor c);
    std::function<void(QPainter& canvas, int index, const QRect& r, bool selected)> OnDrawItem;
    bool MyOwnerDraw() const { return own_draw_; }
    void MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected);

private:
    void CheckOwnerDraw();
    TColor highlight_ = clHighlight, highlight_text_ = clHighlightText;
    bool own_draw_ = false;
};

// A page's Tag above 0 shows its tab caption bold.
class DTabSheet : public SeamControl<QWidget> {
    Q_OBJECT
public:
    explicit DTabSheet(QWidget* parent = nullptr);
    int Tag = 0;
};

// Every tab drawn by the control, in its tab background colour.
class DPageControl : public SeamControl<QTabWidget> {
    Q_OBJECT
public:
    explicit DPageControl(QWidget* parent = nullptr);
    void SetBColor(TColor c);
    TColor GetBColor() const { return tab_colour_; }
    // The page of the visible tab index: pages whose tab is hidden are not counted.
    QWidget* VisiblePage(int visible_index) const;

private:
    TColor tab_colour_ = clBtnFace;
};

}  // namespace cl
