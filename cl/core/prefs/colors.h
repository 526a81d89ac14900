// The colour table of 19 entries, the colour schemes and their files
// (ColorSchemes.txt in the data folder, the shipped ColorSchemes.default).
// Colours keep the TColor form: 0x00BBGGRR, or 0x80000000 + n for system
// colour n. No Qt here: the forms layer maps colours to palette roles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

using TColor = std::int32_t;

constexpr int kColorEntries = 19;
constexpr TColor SysColor(int n) { return static_cast<TColor>(0x80000000u + static_cast<unsigned>(n)); }
constexpr TColor clBtnFace = SysColor(15), clWindow = SysColor(5), clWindowText = SysColor(8),
                 clHighlight = SysColor(13), clHighlightText = SysColor(14), clGrayText = SysColor(17),
                 clMenu = SysColor(4), clMenuText = SysColor(7), clInfoBk = SysColor(24);
inline bool IsSysColor(TColor c) { return c < 0; }

// The entry's default and its name (English, untranslated); entry 0..18.
TColor ColorDefault(int entry);
const char* ColorEntryName(int entry);

struct KestrumColorScheme {
    std::string name;
    TColor colors[kColorEntries] = {};
};
using ColorSchemeList = std::vector<KestrumColorScheme>;

// Builds the applied list: "Windows Default", the user file's schemes,
// "Custom", the shipped schemes not yet present; applies the first starred one.
void ColorSchemeInit(const std::string& user_file, const std::string& shipped_file);
// The user file in the data folder and the shipped file, the data folder's
// copy first, else the program folder's.
std::string ColorSchemeUserFile();
std::string ColorSchemeShippedFile();
// Reads one scheme file into the list; an unreadable file adds nothing.
void ColorSchemeReadFile(const std::string& path, ColorSchemeList& list);
// The new scheme's index, -1 when the list has a scheme of that name.
int AddColorScheme(const std::string& name, const std::string& colours, ColorSchemeList& list);
void ColorSchemeSet(int index);
bool ColorSchemeInitialised();
const ColorSchemeList& ColorSchemesApplied();
int ColorSchemeAppliedIndex();

// Which pictures a picture set holds, for the black-text rules; the forms
// layer sets them when it builds a set.
struct PictureShape {
    bool window = false, text_area = false, tile = false;
};
void ColorSchemeSetPictureShape(bool preview, const PictureShape& shape);
// Preview mode: colours come from the preview list and the preview pictures.
void ColorSchemeSetPreview(const ColorSchemeList& list, int index);
void ColorSchemePreviewMode(bool on);
bool ColorSchemeInPreview();

TColor ColorGetIndex(int entry);
TColor ColorWindowText();
TColor ColorTextAreaText();
TColor ColorImportantText();
TColor ColorImportantText2();
TColor ColorUnimportantText();
TColor ColorHyperlinks();
TColor ColorAlerterPrimary();
TColor ColorAlerterSecondary();
TColor ColorPopupBackground();
TColor ColorPopupText();
TColor ColorOnlineUsers();
TColor ColorIdleUsers();
TColor ColorOfflineUsers();
// A design-time colour in the scheme in force: the first table entry whose
// default it is, else itself.
TColor ColorLookup(TColor colour);

// ---- The colour page's working copy.
const ColorSchemeList& ColorSchemesPreview();
int ColorSchemePreviewIndex();
// The index is kept only when it names a scheme of the preview list.
void ColorSchemeSetPreviewIndex(int index);
// One colour of the previewed scheme.
void ColorSchemeSetPreviewColour(int entry, TColor colour);
// The first scheme of that name from index 1 on, else 1 (the page edits no
// colour of "Windows Default").
int ColorSchemeCustomIndex();
// The preview list from the shipped file only: "Windows Default", its
// schemes, "Custom"; the preview index its starred scheme, else 0.
void ColorSchemeRestoreDefaultsList();
// The user file's text: every scheme but the first, the applied one starred.
std::string ColorSchemeFileText(const ColorSchemeList& list, int applied_index);
// The preview list and index become the applied ones and the user file is
// rewritten (when its path is known); true when a colour of the applied
// scheme changed.
bool ColorSchemeApplyPreview();

// A tint box's text as a percentage: an integer (0 when not one) held to
// -100..100; and the value as the box shows it, "+" before 0 and up.
int ParseAdjText(const std::string& text);
std::string AdjText(int value);

// Back to before ColorSchemeInit (tests).
void ColorSchemeReset();

}  // namespace cl
