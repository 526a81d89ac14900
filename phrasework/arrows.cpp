/*
 * Puts two auto-repeating arrow buttons side by side; both go through Step, which asks, moves and
 * then reports.
 */
#include "arrows.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <algorithm>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int by : {-1, 1}) {
        auto* b = new QToolButton(this);
        b->setObjectName(by < 0 ? "ArrowsLeft" : "ArrowsRight");
        b->setArrowType(by < 0 ? Qt::LeftArrow : Qt::RightArrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, by] { Step(by); });
        row->addWidget(b);
    }
}

void TUpDown::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    SetPosition(position_);
}

// The lower bound is applied last and so wins over a smaller max_: the range 1 to 0 gives position
// 1.
void TUpDown::SetPosition(int position) { position_ = std::max(min_, std::min(position, max_)); }

void TUpDown::Step(int by) {
    bool allow = true;
    if (OnChanging) OnChanging(allow);
    if (!allow) return;
    SetPosition(position_ + by);
    // Runs even when clamping left the position unchanged, as at either end.
    if (OnClick) OnClick();
}
