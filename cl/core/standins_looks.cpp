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
}  // namespace

LooksCallsType& LooksCalls() { return calls; }

void LooksReset() {
    calls = LooksCallsType{};
    live_images = BackgroundImageType{};
    FontDefaultsReset();
}

// ---- Until the appearance module lands.

void ColorSchemeSetImages(const BackgroundImageType& b) {
    CL_FN_HERE();
    calls.set_images.push_back(b);
    live_images = b;
}

BackgroundImageType ColorSchemeGetBackgroundImage() { return live_images; }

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
