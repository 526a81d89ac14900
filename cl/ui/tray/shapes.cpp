#include "ui/tray/shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cl::ui {

QRegion RoundRectRegion(int x1, int y1, int x2, int y2, int ew, int eh) {
    const int w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0) return {};
    const int cw = std::min(ew, w), ch = std::min(eh, h);
    if (cw < 2 || ch < 2) return QRegion(x1, y1, w, h);
    if (cw == w && ch == h) return QRegion(x1, y1, w, h, QRegion::Ellipse);
    QRegion r(x1 + cw / 2, y1, w - 2 * (cw / 2), h);
    r += QRegion(x1, y1 + ch / 2, w, h - 2 * (ch / 2));
    for (int x : {x1, x2 - cw})
        for (int y : {y1, y2 - ch}) r += QRegion(x, y, cw, ch, QRegion::Ellipse);
    return r;
}

namespace {
// Half the width of a disc's row dy rows below its top half's last one, in whole pixels.
int HalfSpan(int r, int dy) {
    const double c = dy + 0.5;
    return c >= r ? 0 : static_cast<int>(std::lround(std::sqrt(double(r) * r - c * c)));
}
}  // namespace

// Row by row: a ring one pixel wide then keeps at least one pixel on each
// side of every row, where the difference of two ellipse regions breaks up.
QRegion RingRegion(int x, int y, int inner, int outer) {
    std::vector<QRect> rows;
    for (int dy = -outer; dy < outer; dy++) {
        const int d = dy < 0 ? -dy - 1 : dy;
        const int o = HalfSpan(outer, d), i = inner > 0 ? HalfSpan(inner, d) : 0;
        if (o == 0) continue;
        if (i == 0) {
            rows.emplace_back(x - o, y + dy, 2 * o, 1);
        } else if (o > i) {
            rows.emplace_back(x - o, y + dy, o - i, 1);
            rows.emplace_back(x + i, y + dy, o - i, 1);
        }
    }
    QRegion r;
    r.setRects(rows.data(), static_cast<int>(rows.size()));
    return r;
}

QRegion CircleRegion(int x, int y, int r) { return RingRegion(x, y, 0, r); }

QRegion NoShapeRegion() { return RoundRectRegion(-20, -20, -1, -1, 1, 1); }

}  // namespace cl::ui
