/*
 * Keeps the colour schemes, reads and writes them as text, and answers which colour an entry has
 * at the moment. One State holds two lists: applied, which is in force, and preview, which takes
 * the edits until ColorSchemeApplyPreview copies it over applied and saves it. ColorSchemeInit has
 * to run first; before it, lookups give the built-in table. The named getters go through
 * ColorGetIndex, which takes the preview list in preview mode.
 */
#include "core/colors.h"
#include "core/sizes.h"

#include "core/files.h"
#include "core/paths.h"
#include "core/startconfig.h"
#include "core/trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace cl {

namespace {

struct Entry {
    const char* name;
    TColor colour;
};
// Position is meaning here: scheme files list their colours in this order and the getters below
// use fixed indexes. Moving an entry would change what saved schemes and getters refer to.
const Entry kTable[kColorEntries] = {
    {"Window Background", clBtnFace},
    {"Text Area Background", clWindow},
    {"Window Text", clWindowText},
    {"Text Area Text", clWindowText},
    {"Selected Text Background", clHighlight},
    {"Selected Text", clHighlightText},
    {"Important Text", 0x0000FF},
    {"Unimportant Text", clGrayText},
    {"Menu Bar", clMenu},
    {"Menu Text", clMenuText},
    {"Hyperlinks", 0xFF0000},
    {"Alerter Primary", 0x0000FF},
    {"Alerter Secondary", 0x008000},
    {"Popup Background", 0x00FFFF},
    {"Popup Text", 0x000000},
    {"Hint Background", clInfoBk},
    {"Online Users", 0x008000},
    {"Idle Users", 0x2F8288},
    {"Offline Users", 0x464D46},
};

struct State {
    bool initialised = false;
    std::string user_file, shipped_file;
    // -1 until a starred scheme has been read. ColorSchemeReadFile sets it for whichever list it
    // fills, so both functions that build a list reset it first.
    int default_index = -1;
    ColorSchemeList applied, preview;
    int applied_index = 0, preview_index = 0;
    bool preview_mode = false;
    PictureShape live_pictures, preview_pictures;
};
State state;

// An integer as the scheme files write it: leading blanks, then a signed
// decimal number or hexadecimal after "$" or "0x"; anything else is 0.
TColor ReadColourValue(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    std::string rest = s.substr(i);
    int base = 10;
    if (!rest.empty() && rest[0] == '$') {
        base = 16;
        rest.erase(0, 1);
    } else if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        rest.erase(0, 2);
    }
    if (rest.empty()) return 0;
    // strtoll itself would accept a sign or blanks after the prefix, as in "$-5"; this refuses
    // them.
    if (base == 16 && !std::isxdigit(static_cast<unsigned char>(rest[0]))) return 0;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would turn a good
    // value into 0.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(rest.c_str(), &end, base);
    if (end == rest.c_str() || *end != '\0' || errno == ERANGE) return 0;
    // Decimal values are signed 32-bit; hexadecimal ones may use the top bit.
    if (base == 10 && (v < INT32_MIN || v > INT32_MAX)) return 0;
    if (base == 16 && v > 0xFFFFFFFFLL) return 0;
    // The unsigned step keeps the bit pattern, so "$80000005" and "-2147483643" give the same
    // colour.
    return static_cast<TColor>(static_cast<std::uint32_t>(v));
}

// A preview index outside its list falls back to the applied scheme. applied must not be empty
// here: ColorSchemeInit adds a first scheme, and ColorGetIndex calls this only once initialised.
const KestrumColorScheme& InForce() {
    if (state.preview_mode && state.preview_index >= 0 && state.preview_index < static_cast<int>(state.preview.size()))
        return state.preview[state.preview_index];
    return state.applied[state.applied_index];
}

}  // namespace

TColor ColorDefault(int entry) { return entry >= 0 && entry < kColorEntries ? kTable[entry].colour : 0; }
const char* ColorEntryName(int entry) { return entry >= 0 && entry < kColorEntries ? kTable[entry].name : ""; }

// Names are unique within a list: a repeated one gives -1 and the earlier scheme stays, so the
// order of adding decides which wins. Entries without a value keep the table's colour, so empty
// text gives a complete default scheme, and surplus values are ignored.
int AddColorScheme(const std::string& name, const std::string& colours, ColorSchemeList& list) {
    for (const auto& s : list)
        if (s.name == name) return -1;
    KestrumColorScheme scheme;
    scheme.name = name;
    for (int i = 0; i < kColorEntries; i++) scheme.colors[i] = kTable[i].colour;
    std::string rest = colours;
    for (int n = 0; !rest.empty(); n++) {
        std::string value;
        size_t blank = rest.find(' ');
        if (blank == std::string::npos || blank == 0) {
            value = rest;
            rest.clear();
        } else {
            value = rest.substr(0, blank);
            rest = rest.substr(blank + 1);
        }
        if (n < kColorEntries) scheme.colors[n] = ReadColourValue(value);
    }
    list.push_back(scheme);
    return static_cast<int>(list.size()) - 1;
}

void ColorSchemeReadFile(const std::string& path, ColorSchemeList& list) {
    CL_FN_HERE();
    std::ifstream in(path);
    if (!in) return;
    std::string line, name;
    bool starred = true;
    while (std::getline(in, line)) {
        if (line.size() > 9998) line.resize(9998);
        size_t cut = line.find_first_of("\r\n");
        if (cut != std::string::npos) line.resize(cut);
        if (line.empty() || line[0] == '#') continue;
        size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        // Only the first blank separates, so a scheme name may contain blanks.
        std::string key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "name" || key == "*name") {
            name = value;
            starred = key[0] == '*';
        } else if (key == "colors" && !name.empty()) {
            // name is not cleared afterwards, so a second "colors" line under it is refused as a
            // duplicate.
            int index = AddColorScheme(name, value, list);
            // The first starred scheme that was really added wins; a duplicate returns -1 and
            // cannot become the default.
            if (index >= 0 && starred && state.default_index == -1) state.default_index = index;
        }
    }
}

void ColorSchemeInit(const std::string& user_file, const std::string& shipped_file) {
    CL_FN_HERE();
    state.initialised = true;
    state.user_file = user_file;
    state.shipped_file = shipped_file;
    state.default_index = -1;
    state.applied.clear();
    state.applied_index = 0;
    // The order settles duplicates and the default. "Windows Default" gets index 0, the user's
    // schemes and star come before the shipped ones, and the empty "Custom" is added only when the
    // user file had none.
    AddColorScheme("Windows Default", "", state.applied);
    ColorSchemeReadFile(user_file, state.applied);
    AddColorScheme("Custom", "", state.applied);
    ColorSchemeReadFile(shipped_file, state.applied);
    if (state.default_index == -1) state.default_index = 0;
    ColorSchemeSet(state.default_index);
}

std::string ColorSchemeUserFile() { return PathFile("ColorSchemes.txt"); }

// Prefers a copy in the data path. The fallback is not checked for existence, since
// ColorSchemeReadFile just returns when it cannot open a file.
std::string ColorSchemeShippedFile() {
    std::string in_data = PathFile("ColorSchemes.default");
    return lib_exists(in_data.c_str()) ? in_data : AddPath("ColorSchemes.default");
}

void ColorSchemeSet(int index) {
    if (index >= 0 && index < static_cast<int>(state.applied.size())) state.applied_index = index;
}

bool ColorSchemeInitialised() { return state.initialised; }
const ColorSchemeList& ColorSchemesApplied() { return state.applied; }
int ColorSchemeAppliedIndex() { return state.applied_index; }

void ColorSchemeSetPictureShape(bool preview, const PictureShape& shape) {
    (preview ? state.preview_pictures : state.live_pictures) = shape;
}

// The index is stored as given; the functions that use it to reach a scheme test it against the
// list first.
void ColorSchemeSetPreview(const ColorSchemeList& list, int index) {
    state.preview = list;
    state.preview_index = index;
}

void ColorSchemePreviewMode(bool on) { state.preview_mode = on; }
bool ColorSchemeInPreview() { return state.preview_mode; }

TColor ColorGetIndex(int entry) {
    if (entry < 0 || entry >= kColorEntries) return 0;
    if (!state.initialised) return kTable[entry].colour;
    TColor c = InForce().colors[entry];
    const PictureShape& pictures = state.preview_mode ? state.preview_pictures : state.live_pictures;
    // Over a picture, text left at the system colour turns black, while a colour the scheme sets
    // itself stays. The menu case depends on the colour alone, not on the entry, and needs a tiled
    // window picture.
    if (c == clWindowText) {
        if (entry == 2 && pictures.window) return 0;
        if (entry == 3 && pictures.text_area) return 0;
    } else if (c == clMenuText && pictures.window && pictures.tile) {
        return 0;
    }
    return c;
}

TColor ColorWindowText() { return ColorGetIndex(2); }
TColor ColorTextAreaText() { return ColorGetIndex(3); }
TColor ColorImportantText() { return ColorGetIndex(6); }
TColor ColorImportantText2() { return ColorGetIndex(6); }
TColor ColorUnimportantText() { return ColorGetIndex(7); }
TColor ColorHyperlinks() { return ColorGetIndex(10); }
TColor ColorAlerterPrimary() { return ColorGetIndex(11); }
TColor ColorAlerterSecondary() { return ColorGetIndex(12); }
TColor ColorPopupBackground() { return ColorGetIndex(13); }
TColor ColorPopupText() { return ColorGetIndex(14); }
TColor ColorOnlineUsers() { return ColorGetIndex(16); }
TColor ColorIdleUsers() { return ColorGetIndex(17); }
TColor ColorOfflineUsers() { return ColorGetIndex(18); }

// Translates a built-in colour to the present one of the first entry that has it as default.
// Defaults repeat: 0x0000FF finds "Important Text", entry 6, and not "Alerter Primary", entry 11.
// A colour outside the table comes back unchanged.
TColor ColorLookup(TColor colour) {
    if (!state.initialised) return colour;
    for (int i = 0; i < kColorEntries; i++)
        if (kTable[i].colour == colour) return ColorGetIndex(i);
    return colour;
}

const ColorSchemeList& ColorSchemesPreview() { return state.preview; }
int ColorSchemePreviewIndex() { return state.preview_index; }

void ColorSchemeSetPreviewIndex(int index) {
    if (index >= 0 && index < static_cast<int>(state.preview.size())) state.preview_index = index;
}

void ColorSchemeSetPreviewColour(int entry, TColor colour) {
    if (entry < 0 || entry >= kColorEntries) return;
    if (state.preview_index < 0 || state.preview_index >= static_cast<int>(state.preview.size())) return;
    state.preview[state.preview_index].colors[entry] = colour;
}

// Skips index 0, which holds "Windows Default". The 1 returned when nothing matches may lie
// outside a short list; ColorSchemeSetPreviewIndex ignores it then.
int ColorSchemeCustomIndex() {
    for (size_t i = 1; i < state.preview.size(); i++)
        if (state.preview[i].name == "Custom") return static_cast<int>(i);
    return 1;
}

// Rebuilds only the preview, so nothing in force changes until ColorSchemeApplyPreview. "Custom"
// is added after reading, so a shipped scheme of that name would be kept.
void ColorSchemeRestoreDefaultsList() {
    CL_FN_HERE();
    if (!state.initialised) return;
    state.default_index = -1;
    state.preview.clear();
    AddColorScheme("Windows Default", "", state.preview);
    ColorSchemeReadFile(state.shipped_file, state.preview);
    AddColorScheme("Custom", "", state.preview);
    state.preview_index = state.default_index == -1 ? 0 : state.default_index;
}

// Writes the form ColorSchemeReadFile reads, with the star on the applied scheme so that the next
// start finds it again. Index 0 is left out because ColorSchemeInit creates it itself.
std::string ColorSchemeFileText(const ColorSchemeList& list, int applied_index) {
    std::string out;
    for (size_t i = 1; i < list.size(); i++) {
        out += static_cast<int>(i) == applied_index ? "*name " : "name ";
        out += list[i].name;
        out += "\ncolors";
        for (TColor c : list[i].colors) {
            out += ' ';
            out += std::to_string(c);
        }
        out += "\n\n";
    }
    return out;
}

bool ColorSchemeApplyPreview() {
    CL_FN_HERE();
    // Nothing to apply before start-up built the lists.
    if (!state.initialised || state.preview.empty() || state.applied.empty()) return false;
    // A copy, not a reference, because the next statement replaces the list it comes from.
    const KestrumColorScheme before = state.applied[state.applied_index];
    state.applied = state.preview;
    state.applied_index = state.preview_index >= 0 && state.preview_index < static_cast<int>(state.applied.size())
                              ? state.preview_index
                              : 0;
    // Written on every apply; a file that cannot be written is told, and the
    // applied state holds only until the end of the run.
    if (!state.user_file.empty())
        SaveFileWithErrorBox(state.user_file, ColorSchemeFileText(state.applied, state.applied_index), false);
    // Tells whether the colours in force changed, not whether the file was saved. Switching to
    // another scheme with equal colours gives false.
    return !std::equal(before.colors, before.colors + kColorEntries, state.applied[state.applied_index].colors);
}

int ParseAdjText(const std::string& text) { return std::clamp(StrToIntDef(text, 0), -100, 100); }

// to_string supplies only the minus, so the plus is added here: 0 gives "+0", -5 gives "-5" and
// 250 gives "+100".
std::string AdjText(int value) {
    value = std::clamp(value, -100, 100);
    std::string text = value >= 0 ? "+" : "";
    text += std::to_string(value);
    return text;
}

void ColorSchemeReset() { state = State{}; }

}  // namespace cl
