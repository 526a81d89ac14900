// The widget half of the client's languages (core/lang.h): the common look
// step every window's DoLang runs first, and the development mode's
// collection of each window's texts into the statements of its DoLang.
#pragma once

#include <QObject>
#include <QWidget>
#include <string>

namespace cl {

// Transparency and background images, a repaint, the chosen font, the
// scheme colours and the hint colour, on the form and its controls.
void lang_fix_font(QWidget* form);
// The form font size the user chose.
int lang_font_size();

// ---- Development mode.
// LangAdd2 with the control's objectName as target.
void LangAdd(const QObject* control, const std::string& property, const std::string& text);
// The comment line asking to fix the control's own font.
void LangWarning(const QObject* control);
// The lines of the component and of every one it owns (those first).
void LangDo(const QObject* component);
// One window's lines into "Lang<base>.cpp" in the data folder, replaced only
// when they changed.
void FormLangDo(QWidget* form, const std::string& base);

}  // namespace cl
