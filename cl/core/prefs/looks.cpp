// The appearance module's calls without widgets (see looks.h).
#include "core/looks.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/startconfig.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace cl {

namespace {
BackgroundImageType live_images;
bool images_first_done = false;
PictureSetBuilder builder = nullptr;
FontChangeChecker font_checker = nullptr;
}  // namespace

void LooksReset() {
    live_images = BackgroundImageType{};
    images_first_done = false;
    FontDefaultsReset();
}

bool BackgroundImageCompare(const BackgroundImageType& a, const BackgroundImageType& b) {
    return a.on == b.on && a.name == b.name && std::equal(a.adjust, a.adjust + 12, b.adjust) &&
           a.apply_to_text == b.apply_to_text && a.tile == b.tile;
}

void SetPictureSetBuilder(PictureSetBuilder b) { builder = b; }

void ColorSchemeSetImages(const BackgroundImageType& b) {
    CL_FN_HERE();
    if (BackgroundImageCompare(b, live_images)) return;
    live_images = b;
    if (builder) builder(false, live_images);
    // The first change is made in start-up, before any window exists.
    if (images_first_done) lang_changed();
    images_first_done = true;
}

BackgroundImageType ColorSchemeGetBackgroundImage() { return live_images; }
BackgroundImageType& GetBackgroundImageInfo() { return live_images; }

void BackgroundImageManualChange() {
    CL_FN_HERE();
    if (builder) builder(false, live_images);
    // The settings file is written from the settings' own copy.
    Config.background_image = live_images;
    Config.WriteIni2();
    lang_changed();
}

void DefaultImagesInit() {
    CL_FN_HERE();
    BackgroundImageType b;
    ParseBackgroundImage(b, DefaultBackgroundImage());
    ParseBackgroundAdjust(b, DefaultBackgroundAdjust());
    ColorSchemeSetImages(b);
}

void SetFontChangeChecker(FontChangeChecker checker) { font_checker = checker; }

bool FontChangeCheck() {
    CL_FN_HERE();
    return font_checker && font_checker();
}

}  // namespace cl
