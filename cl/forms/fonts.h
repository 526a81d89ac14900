// The client's one font choice on widgets: the form font height, the font
// pickers and the fixes of forms and memos. The defaults are core/fonts.h.
#pragma once

#include <string>

class QWidget;

namespace cl {

class IComboBox;

// The system message font's pixel height (Qt's default font), clamped
// (core/startconfig.h has DefaultFontSize for the configured size).
int SystemFontHeight();
// Sets the explicit-size flag to (points != 0) and the height to
// -points * logical dpi / 72.
void SetFontSize(int points);
// The current font height; the system default while it is 0.
int GetFontSize();
// After a system settings change: true when the height followed it.
bool ResetFontSize();
bool CustomFontsEnabled();

void FontFixForm(QWidget* form);
void FontsFixMemo(QWidget* memo);
// The name box: "Windows Default" and the installed families (with
// fixed_only: the fixed-width families); the size box: "Default" and the
// usual sizes; the given choice selected (no change event).
void FillFonts(QWidget* form, IComboBox* name_box, IComboBox* size_box, const std::string& name, int size,
               bool fixed_only = false);
// "Windows Default" gives the empty name, "Default" the size 0.
void ParseFonts(IComboBox* name_box, IComboBox* size_box, std::string& name, int& size);

}  // namespace cl
