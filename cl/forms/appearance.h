// Colours of the scheme in force on widgets: a TColor as a QColor (a system
// colour through the palette role of that colour) and the walk that gives a
// control tree its colours. Control classes are told by their class names,
// so the control package above this layer is reached without including it.
#pragma once

#include "core/colors.h"

#include <QColor>
#include <QWidget>

namespace cl {

// 0x00BBGGRR as it is; system colour n as the application palette's role for
// it (window text, highlight, tooltip base, ...); unknown system colours black.
QColor ToQColor(TColor colour);
TColor FromQColor(const QColor& colour);
// ColorLookup of a design-time colour, as a QColor.
QColor LookupQColor(TColor colour);

// Colours the control and all its children from the scheme in force (the
// rows of the control classes, in order); nothing before ColorSchemeInit.
void ApplyColors(QWidget* control);
// True when the control and every parent are visible; true for none.
bool RecursiveIsVisible(const QWidget* control);

// The text-area colour of the picture set in use (preview or live), and
// whether it has a text-area picture; set where the picture sets are built.
void SetTextAreaPictureColour(bool preview, bool has_picture, TColor colour);

}  // namespace cl
