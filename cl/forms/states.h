// Small looks many windows share: a window's own task-bar button by
// preference, the sort arrow of list headers, and the text colour of a
// user's online state.
#pragma once

#include "core/colors.h"

#include <QPainter>

class QWidget;

namespace cl {

// Creation hooks: with task_bar_messages2 (message windows) or
// task_bar_other (every other window) on, the window gets its own button.
void MessageCreateParams(QWidget* form);
void OtherCreateParams(QWidget* form);
// A child widget (on) or a window of its own (off); the rest of the flags kept.
void SetChildFlag(QWidget* form, bool on);
// Adds or drops the window's task-bar button; a window already in the
// wanted state is left alone, not even hidden.
void FormSetTaskBar(QWidget* form, bool on);
// Whether the window has a task-bar button of its own.
bool HasTaskBarButton(const QWidget* form);

// A triangle in the square of the size centred on (x, y), pointing up for
// up; the other way while invert_sorting_arrows is off. Base and right side light.
void DrawArrow(QPainter& canvas, bool up, int x, int y, int size, TColor light, TColor dark);

// The scheme's "Online Users" colour for 2 and 4, "Idle Users" for 3,
// "Offline Users" for anything else.
TColor StateToColor(int state);

}  // namespace cl
