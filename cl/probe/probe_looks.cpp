// Probe commands of the appearance code: colours of the scheme in force,
// font heights and caption texts.
#include "core/colors.h"
#include "core/fonts.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>

namespace {

// colorlookup COLOUR...: each design-time colour in the scheme in force
// (the data folder's ColorSchemes.txt, then the shipped schemes).
int probe_colorlookup(int argc, char** argv) {
    cl::ColorSchemeInit(cl::ColorSchemeUserFile(), cl::ColorSchemeShippedFile());
    for (int i = 1; i < argc; i++)
        std::printf("%ld\n", static_cast<long>(cl::ColorLookup(static_cast<cl::TColor>(std::strtol(argv[i], nullptr, 10)))));
    return 0;
}

// fontheight HEIGHT...: a system message-font height as the forms take it.
int probe_fontheight(int argc, char** argv) {
    for (int i = 1; i < argc; i++) std::printf("%d\n", cl::ClampMessageFontHeight(std::atoi(argv[i])));
    return 0;
}

// ands CAPTION...: each caption as shown, without accelerator marks.
int probe_ands(int argc, char** argv) {
    for (int i = 1; i < argc; i++) std::printf("%s\n", cl::RemoveAnds(argv[i]).c_str());
    return 0;
}

}  // namespace

PROBE_COMMAND("colorlookup", "colorlookup COLOUR...", probe_colorlookup);
PROBE_COMMAND("fontheight", "fontheight HEIGHT...", probe_fontheight);
PROBE_COMMAND("ands", "ands CAPTION...", probe_ands);
