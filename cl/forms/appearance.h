// Colours of the scheme in force on widgets: the walk that gives a control
// tree its colours (a TColor becomes a QColor through QColorOf of the
// control package's drawing, a system colour through its palette role).
#pragma once

#include "core/colors.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace cl {

// ColorLookup of a design-time colour, as a QColor.
QColor LookupQColor(TColor colour);

// Colours the control and all its children from the scheme in force (the
// rows of the control classes, in order); nothing before ColorSchemeInit.
void ApplyColors(QWidget* control);
// True when the control and every parent are visible; true for none.
bool RecursiveIsVisible(const QWidget* control);

// One item's canvas colours, brush and pen: the selected ones, else the text
// area's. With the control, a selection the list hides while unfocused
// counts as none.
void CanvasColorFix(QPainter& canvas, bool selected);
void CanvasColorFix(QPainter& canvas, bool selected, const QWidget* control);
// The colours, then the item's background from the list or combo box.
void ListBoxColorFix(QPainter& canvas, bool selected, QWidget* control, const QRect& r);
void ComboColorFix(QPainter& canvas, bool selected, QWidget* combo, const QRect& r);

// The text-area colour of the picture set in use (preview or live), and
// whether it has a text-area picture; set where the picture sets are built.
void SetTextAreaPictureColour(bool preview, bool has_picture, TColor colour);

}  // namespace cl
