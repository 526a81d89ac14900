// Text widths and control layout: captions pass through the language table,
// so windows measure them at run time, size buttons, check boxes, labels and
// combo boxes to them, line controls up in rows, widen panels, shorten texts
// for list columns and place controls inside a caption's "%s" places.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <initializer_list>
#include <string>

class QAbstractButton;

class QGroupBox;

namespace cl {

class IComboBox;

// ---- Measuring.
int MyTextWidth(const QWidget* control, const std::string& text);
int TextWidth(const QWidget* control, const QFont& font, const std::string& text);
int TextWidth(const QWidget* control, const QFont& font, const std::string& text, bool bold);
// The text, shortened with "..." to fit the width (possibly empty).
std::string MakeTextWidth(const QFontMetrics& canvas, const std::string& text, int max_width);

// ---- Fitting widths.
int ButtonWidth(const QWidget* button);
int CheckBoxWidth(const QWidget* box);
int RadioButtonWidth(const QWidget* button);
int LabelWidth(const QWidget* label);
int StaticTextWidth(const QWidget* text);
int ComboBoxWidth(const QWidget* combo);
int ControlFitWidth(const QWidget* control);

// ---- Laying out.
void CheckControlFix(QWidget* control);
// The height a control of a one-line row needs: its designed height, grown
// by as much as its font's lines are higher than those of the forms' own
// font at its default height (so a larger font never clips the text).
int FontRowHeight(const QWidget* control, int designed);
void LabelControlAlign(const QWidget* label, QWidget* control);
void ControlControlAlign(QWidget* first, QWidget* second);
void EdiIButtonAlign(QWidget* edit, QWidget* button);
void PanelFixWidth(QWidget* panel, bool same_width);
// Left to right from the first control's Left; hidden ones take no room.
// The list ends at its end or at a null.
void ControlsAlign(std::initializer_list<QWidget*> controls);
void PanelControlsAlign(QWidget* panel, std::initializer_list<QWidget*> controls);
void ComboFixDropDownCount(IComboBox* combo);
// The drop-down count for an item height, a box height, the box's top on the
// screen and the screen's height: 10 to 100.
int DropDownCountFor(int item_height, int box_height, int top, int screen_height);
void ComponentInvalidateAndUpdate(QWidget* control);
void RecursiveComponentInvalidateAndUpdate(QWidget* control);

// ---- Controls inside captions.
std::string MakeSpacesFor(const QWidget* measure, const QFont& font, const QWidget* other);
std::string RemoveAmpersand(const std::string& text);
std::string RemoveDoublePercents(const std::string& text);
// Places the controls over the caption's "%s" places; returns the caption to show.
std::string ControlSubEditAlign(const QWidget* measure, int x, const QFont& font, QWidget* c1, QWidget* c2,
                                QWidget* c3, const std::string& format);
void CheckboxSubEditAlign(QWidget* box, QWidget* c1, const std::string& format);
void CheckboxSubEditAlign(QWidget* box, QWidget* c1, QWidget* c2, QWidget* c3, const std::string& format);
// The button's caption in one line, or broken between words into lines
// where that makes the button wider than `room`.
void BreakCaption(QAbstractButton* button, int room);
// A group box's title in one line where the box holds it at its font, else
// in lines in a label that wraps over the box's top edge, the box's own title
// left empty. Returns the height its lines take past one line (0 in one).
int GroupTitleInLines(QGroupBox* box);
// The title a group box was last given, also while GroupTitleInLines shows it in lines.
QString GroupTitle(const QGroupBox* box);
// As CheckboxSubEditAlign, the sentence broken between words into rows where
// the box would be wider than `room`, a blank line between two, each control
// over its blanks on its row; the box is made as tall as its rows. Returns
// the count of rows.
int CheckboxSubEditWrap(QWidget* box, QWidget* c1, QWidget* c2, const std::string& format, int room);
void LabelSubEditAlign(const QWidget* measure, QWidget* label, QWidget* c1, const std::string& format);
void LabelSubEditAlign(const QWidget* measure, QWidget* label, QWidget* c1, QWidget* c2, const std::string& format);

}  // namespace cl
