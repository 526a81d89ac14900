// The font state that needs no Qt: the installation's default fonts, the
// height rules and the caption texts. The widget half is forms/fonts.h.
#pragma once

#include <string>

namespace cl {

// The installation's defaults (configuration keys default_font_name,
// default_font_name2, default_font_size, default_font_size2).
void SetDefaultFont(const std::string& name);
void SetDefaultFont2(const std::string& name);
void SetDefaultFontSize(int points);
void SetDefaultFontSize2(int points);
std::string GetDefaultFont();
std::string GetDefaultFont2();
int GetDefaultFontSize();
int GetDefaultFontSize2();

// A system message-font height as the forms take it: -11 for 5 pixels or
// less (or a positive cell height), at most 16 pixels.
int ClampMessageFontHeight(int height);
// -points * dpi / 72, rounded as MulDiv rounds.
int FontHeightForPoints(int points, int dpi);

// A caption without accelerator marks ("&&" is "&", a lone "&" dropped);
// at most 999 characters.
std::string RemoveAnds(const std::string& text);
// Every "&" doubled; stops once 998 characters are made.
std::string DoubleAnds(const std::string& text);

// The installation's install_font: with copy, the file is copied into the
// user's font folder ($XDG_DATA_HOME/fonts) unless a file of its name is
// there (then false, nothing registered); the target is then registered
// through the registrar. Failures are logged and answered false.
bool InstallFont(const std::string& path, bool copy);
// Registers a font file with the running application (the forms layer's
// font database); true when it added a font. None: nothing registers.
using FontRegistrar = bool (*)(const std::string& path);
void SetFontRegistrar(FontRegistrar registrar);
// The folder InstallFont copies into.
std::string UserFontsFolder();

// Back to no defaults (tests).
void FontDefaultsReset();

}  // namespace cl
