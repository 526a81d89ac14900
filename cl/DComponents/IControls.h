// The text and choice controls that put the colour scheme's picture behind
// their text: the picture is tiled into the control first, then the widget
// draws its text over it on a clear background. Edit-type controls queue a
// whole repaint after every change that scrolls or redraws text.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <functional>
#include <vector>

namespace cl {

// The common erase: the picture tiled into the control, or nothing.
bool PaintPictureBehind(QWidget* control, DPicture* picture, bool aligned);
// Makes the widget's base and window clear while it has a picture and its
// own again without one (set only on a change, so painting does not loop).
void ClearBackgroundsFor(QWidget* control, bool clear);
// The drop-down count that fits the screen for the box's place (the
// larger room above or below it) and the item height.
void FitDropDownCount(QComboBox* box, int item_height);
// An item's text in the font and colour at (left + indent, top), one line.
void DrawItemText(QPainter& canvas, const QFont& font, const QColor& colour, const QRect& r, int indent,
                  const QString& text);
// Queues one repaint of the whole control.
void QueueRepaint(QWidget* control);

// A control whose picture is tiled behind what the widget draws.
template <class Base>
class PictureControl : public SeamControl<Base> {
public:
    using SeamControl<Base>::SeamControl;
    DPicture* BImage = nullptr;  // borrowed, as all pictures here
    bool FormAligned = true;

protected:
    void paintEvent(QPaintEvent* e) override {
        PaintPictureBehind(this, BImage, FormAligned);
        Base::paintEvent(e);
    }
};

// As the class library's: a click anywhere on the control counts, not only
// on its mark and text.
class ICheckBox : public PictureControl<QCheckBox> {
    Q_OBJECT
    // Read by the tests' report hook, as QLabel's is.
    Q_PROPERTY(bool wordWrap MEMBER WordWrap)
public:
    using PictureControl::PictureControl;
    // As the class library's WordWrap: the caption breaks between words to
    // stay inside the control's width, its lines beside the mark.
    bool WordWrap = false;
    // Where the caption is drawn, and the height its lines take there.
    QRect CaptionRect() const;
    int CaptionHeight() const;
    // The height the box takes at that width, its caption broken into lines.
    int HeightFor(int box_width) const;
    // The caption wraps, and a layout gives the box the height its lines
    // take at the width it has, down to its widest word.
    void WrapInLayout();
    bool hasHeightForWidth() const override { return WordWrap; }
    int heightForWidth(int box_width) const override { return HeightFor(box_width); }
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent* e) override;
};
// Check boxes in a bar of their own, laid out by the bar's box layout: side
// by side where the bar holds their captions whole, else one above the
// other, each caption broken into the lines it needs at the bar's width.
// Returns the height they take with the layout's margins and spacing.
int FitCheckBoxRow(QWidget* bar, const std::vector<ICheckBox*>& boxes);
// The same for a bar its parent's layout places, at each of the bar's
// resizes, font changes and new captions; the boxes wrap and give way to
// the bar's width.
void CheckBoxRowFollows(QWidget* bar, const std::vector<ICheckBox*>& boxes);

class IRadioButton : public PictureControl<QRadioButton> {
    Q_OBJECT
public:
    using PictureControl::PictureControl;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
class IStaticText : public PictureControl<QLabel> {
    Q_OBJECT
public:
    using PictureControl::PictureControl;
};
// Without a window of its own: its parent's picture shows through it.
class ILabel : public SeamControl<QLabel> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};

class IEdit : public SeamControl<QLineEdit> {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER Color)
public:
    explicit IEdit(QWidget* parent = nullptr);
    TColor GetBColor() const { return background_; }
    // Invokable for the colour scheme (forms/appearance.h); int is TColor.
    Q_INVOKABLE void SetBColor(int c) { background_ = c; update(); }
    TColor GetFColor() const { return text_; }
    Q_INVOKABLE void SetFColor(int c) { text_ = c; update(); }
    TColor Color = clWindow;  // the control's own colour: the fill
    DPicture* BImage = nullptr;
    bool FormAligned = true;
    void MyInvalidateSoon();
    void MyInvalidateNow();
    void MyDraw(QPainter& p);
    // Shaped as a change handler; the edit does not attach it.
    void MyOnChange(QObject* sender);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TColor background_ = clWindow, text_ = clWindowText;
};

class IMemo : public SeamControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit IMemo(QWidget* parent = nullptr);
    DPicture* BImage = nullptr;
    bool FormAligned = true;
    void MyInvalidateSoon();
    void MyInvalidateNow();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
};

class IComboBox : public SeamControl<QComboBox> {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER Color)
public:
    explicit IComboBox(QWidget* parent = nullptr);
    TColor GetBColor() const { return HighlightColor; }
    // Invokable for the colour scheme (forms/appearance.h); int is TColor.
    Q_INVOKABLE void SetBColor(int c) { HighlightColor = c; }
    TColor GetFColor() const { return HighlightTextColor; }
    Q_INVOKABLE void SetFColor(int c) { HighlightTextColor = c; }
    TColor GetDColor() const { return DisabledTextColor; }
    Q_INVOKABLE void SetDColor(int c) { DisabledTextColor = c; }
    TColor HighlightColor = clHighlight, HighlightTextColor = clHighlightText, DisabledTextColor = clGrayText;
    TColor Color = clWindow;
    DPicture* BImage = nullptr;
    DPicture* HImage = nullptr;  // behind the selected item
    bool FormAligned = true;
    // The owner-drawn item height; 0 takes the font's line height.
    int ItemHeight = 0;
    bool MyOwnerDraw = false;
    void SetMyOwnerDraw(bool on) { MyOwnerDraw = on; }
    // An item drawing of the box's user, in place of MyDrawItem.
    std::function<void(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled)> OnDrawItem;
    void MyInvalidateSoon();
    void MyInvalidateNow();
    // One item's background: the picture (HImage when selected and set), else the brush.
    void DrawBackground(QPainter& canvas, const QRect& r, bool selected, const QColor& brush);
    void MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled);
    // The visible items that fit the larger room above or below the control.
    static int DropDownCount(int client_top, int height, int item_height, int screen_height);
    void MyOnDropDown();
    void ClearEditRect(void*) {}

protected:
    void showPopup() override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace cl
