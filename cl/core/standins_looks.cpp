// Stand-ins for the appearance module (see standins_looks.h).
#include "core/standins_looks.h"

#include "core/log.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace cl {

namespace {
LooksCallsType calls;
BackgroundImageType live_images;
std::string default_font;
int default_font_size = 0;
}  // namespace

LooksCallsType& LooksCalls() { return calls; }

void LooksReset() {
    calls = LooksCallsType{};
    live_images = BackgroundImageType{};
    default_font.clear();
    default_font_size = 0;
}

// ---- Until the appearance module lands.

void ColorSchemeSetImages(const BackgroundImageType& b) {
    CL_FN_HERE();
    calls.set_images.push_back(b);
    live_images = b;
}

BackgroundImageType ColorSchemeGetBackgroundImage() { return live_images; }

void SetDefaultFont(const std::string& name) { default_font = name; }
void SetDefaultFontSize(int points) { default_font_size = points; }
std::string GetDefaultFont() { return default_font; }
int GetDefaultFontSize() { return default_font_size; }

void FontChangeCheck() {
    CL_FN_HERE();
    calls.font_change_checks++;
}

bool ColorSchemeApply() {
    CL_FN_HERE();
    calls.scheme_applies++;
    return false;
}

bool ColorSchemeCancel() {
    CL_FN_HERE();
    calls.scheme_cancels++;
    return false;
}

}  // namespace cl
