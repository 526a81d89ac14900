// The appearance module's calls that need no widgets: the background image
// settings and the font change check (the forms layer registers the widget
// halves).
#pragma once

#include "core/colors.h"
#include "core/config.h"
#include "core/fonts.h"

#include <string>

namespace cl {

// ---- The background image settings (the pictures are built by the forms
// layer through the builder it registers).
bool BackgroundImageCompare(const BackgroundImageType& a, const BackgroundImageType& b);
// Builds the preview or the live picture set from the settings.
using PictureSetBuilder = void (*)(bool preview, const BackgroundImageType& settings);
void SetPictureSetBuilder(PictureSetBuilder builder);
// Makes the settings live when they differ from the live ones; every change
// after the first re-applies all windows.
void ColorSchemeSetImages(const BackgroundImageType& b);
BackgroundImageType ColorSchemeGetBackgroundImage();
// The live settings, for change in place; then BackgroundImageManualChange.
BackgroundImageType& GetBackgroundImageInfo();
// After a change in place: the live pictures rebuilt, the client settings
// saved and every window re-applied.
void BackgroundImageManualChange();
// The installation's default_background_image and default_background_adjust made live.
void DefaultImagesInit();

// ---- The font choice: re-read and, when it changed, applied to every
// window by the check the forms layer registers (false without one).
using FontChangeChecker = bool (*)();
void SetFontChangeChecker(FontChangeChecker checker);
bool FontChangeCheck();

// Back to the start: no live images, no default font.
void LooksReset();

}  // namespace cl
