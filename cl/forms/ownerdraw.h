// Owner-drawn list helpers (a check box inside an item, whether an item is
// painted as selected, repainting on focus changes), shortcut texts and the
// file-menu entries of the windows.
#pragma once

#include "forms/user_action.h"

#include <QPainter>
#include <QPoint>
#include <initializer_list>
#include <string>

class QListWidget;
class QString;
class QWidget;

namespace cl {

class MMenuItem;

// Lines from point to point with the system's rule that the end point of
// each line is not drawn (diagonals and straight lines, in the pen's colour).
void PolyLineNoEnd(QPainter& canvas, std::initializer_list<QPoint> points);

void MyCheckboxDraw(QPainter& canvas, int left, int top, int right, int bottom, bool ticked, bool enabled,
                    bool draw_box);
bool DrawSelected(bool selected, const QWidget* control);
// The text an owner drawing drew on the row of that index, from left to
// right in the view's pixels: kept on the list (its "cl_drawn_rows"), where
// a window's report reads whether the row holds it.
void NoteDrawnText(QWidget* list, int index, const QString& text, int left, int right);
void RepaintIfMultiSelected(QListWidget* list);

// The class library's shortcut flags above the key code.
constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// "Ctrl+Shift+A", "Alt+F4", "Del": the key code with its flags; 0 when the
// text is not a shortcut.
int MyTextToShortCut(const std::string& text);
// The text of a shortcut value: "Shift+", "Ctrl+", "Alt+" and the key's
// name; "" for 0 or a key without a name.
std::string ShortCutToText(int shortcut);

// A menu item owned by the form, Ctrl + the key as its shortcut.
MMenuItem* MakeMenu(QWidget* owner, const std::string& caption, const ClickHandler& handler, char key,
                    bool enabled);

}  // namespace cl
