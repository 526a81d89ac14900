// The client's one font choice on widgets: the form font height, the font
// pickers and the fixes of forms and memos. The defaults are core/fonts.h.
#pragma once

#include <string>
#include <vector>

class QFont;
class QPainter;
class QRect;
class QTextEdit;
class QWidget;

namespace cl {

class IComboBox;

// The choice in force, from the first source there is: the preferences
// while a user is logged in, the connection-settings dialog while it
// exists, else the installation's defaults. The second font's name and size
// come from the preferences only, else they are the first font's.
std::string GetCurrentFontName();
int GetCurrentFontSize();
std::string GetCurrentFont2Name();
int GetCurrentFont2Size();
// The font every form copies; none before FontsInit.
const QFont* GetCurrentFont();
// Re-reads the choice; when it changed, the fonts are derived anew and
// every window re-applied (lang_changed). False before FontsInit.
bool FontChangeCheckNow();
// Tool tips take the font; the second font is derived anew.
void AssignFonts(const QFont& font);
// The font of a text control of the kind (its Tag): the second font for
// 1, 2 or 3 while im_fixed_font, disc_fixed_font or data_fixed_font is on,
// else the main font at the current size.
QFont GetPrefFont(int kind);
// A fixed-width font at the text size: the second font when its family is a
// fixed-width one, else the default fixed-width family.
QFont GetFixedWidthFont();
QFont GetMessageFont();
// A rich-text control in its kind's font and the text-area text colour,
// the text already in it included.
void FontsFixRichEdit(QTextEdit* control);
// The same with the given font in place of the kind's.
void FontsFixRichEdit(QTextEdit* control, const QFont& f);
// The name box's item drawing: each name in its own face.
void FontComboDrawItem(IComboBox* box, QPainter& canvas, int index, const QRect& r, bool selected, bool disabled);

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
// True when a font name was chosen or a size given.
bool CustomFontsEnabled();
// A status bar in the current font, ten pixels higher than its characters;
// without custom fonts the system font and 20 pixels.
void status_fix_font(QWidget* bar);

// The families the pickers offer, in the system's order; the fixed-pitch
// ones; and the default fixed-width family: the first installed one of
// FixedFontPreference, else one named Courier, else the first.
const std::vector<std::string>& InstalledFonts();
const std::vector<std::string>& FixedWidthFonts();
std::string DefaultFixedWidthFont();
const std::vector<std::string>& FixedFontPreference();
// True when the name is a fixed-width family; else it becomes the default one.
bool CheckFixedWidthFontName(std::string& name);

// The first form's font is the base of every later choice.
void FontsInit(QWidget* form);
// The form takes the current font at the current height.
void FontFixForm(QWidget* form);
// The tab sheets, check boxes, radio buttons and labels of the tree take
// their parent's font, as the class library's controls that keep their
// parent's font do (the forms' other controls take a copy of the form's
// with its colours); from the top down, so each hands on what it took.
void ParentFontFix(QWidget* root);
// The control takes its window's font (family and size, its own style kept)
// while it is still in the font controls are made with, or took it before.
// FontFixForm does it for every control of the form; a control added later
// does it when it is first shown.
void FollowFormFont(QWidget* control);
void FontsFixMemo(QWidget* memo);
// The name box: "Windows Default" and the installed families (with
// fixed_only: the fixed-width families); the size box: "Default" and the
// usual sizes; the given choice selected (no change event).
void FillFonts(QWidget* form, IComboBox* name_box, IComboBox* size_box, const std::string& name, int size,
               bool fixed_only = false);
// "Windows Default" gives the empty name, "Default" the size 0.
void ParseFonts(IComboBox* name_box, IComboBox* size_box, std::string& name, int& size);
// Back to no fonts (tests).
void FontsReset();

// ---- The preferences window: whether its object exists (set when it is
// made, cleared when it goes) and the choice of its font boxes (FontName,
// FontSize, FontName2, FontSize2), which the window and the local block keep.
bool PreferencesFormExists();
void SetPreferencesFormExists(bool exists);
struct PreferencesFontsType {
    std::string name, name2;
    int size = 0, size2 = 0;
};
PreferencesFontsType& PreferencesFonts();

}  // namespace cl
