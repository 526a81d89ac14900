// Window shapes as the alert windows build them, in the desktop's rectangle
// convention: a rectangle from (x1, y1) to (x2, y2) holds x1..x2-1 and y1..y2-1.
#pragma once

#include <QRegion>

namespace cl::ui {

// A rectangle with corners rounded by an ellipse of ew x eh.
QRegion RoundRectRegion(int x1, int y1, int x2, int y2, int ew, int eh);
// A disc of radius r around (x, y).
QRegion CircleRegion(int x, int y, int r);
// The disc of radius outer less the disc of radius inner.
QRegion RingRegion(int x, int y, int inner, int outer);
// Nothing of a window shows through it (a rectangle left of and above the window).
QRegion NoShapeRegion();

}  // namespace cl::ui
