/*
 * Keeps two default font names and sizes for the whole process, and holds the calculations for
 * font heights and for ampersands in labels. The defaults are plain shared variables without a
 * lock; empty names and zero sizes mean that nothing has been set.
 */
#include "core/fonts.h"

#include <cmath>
#include <cstdint>

namespace cl {

namespace {
std::string default_font, default_font2;
int default_size = 0, default_size2 = 0;
}  // namespace

void SetDefaultFont(const std::string& name) { default_font = name; }
void SetDefaultFont2(const std::string& name) { default_font2 = name; }
void SetDefaultFontSize(int points) { default_size = points; }
void SetDefaultFontSize2(int points) { default_size2 = points; }
std::string GetDefaultFont() { return default_font; }
std::string GetDefaultFont2() { return default_font2; }
int GetDefaultFontSize() { return default_size; }
int GetDefaultFontSize2() { return default_size2; }

void FontDefaultsReset() {
    default_font.clear();
    default_font2.clear();
    default_size = default_size2 = 0;
}

int ClampMessageFontHeight(int height) {
    // Heights are negative here, so "greater" means smaller type. Zero, positive values and -1 to
    // -5 all become -11, -20 becomes -16, and -6 to -16 pass unchanged.
    if (height >= -5) return -11;
    if (height < -16) return -16;
    return height;
}

int FontHeightForPoints(int points, int dpi) {
    // MulDiv: the product in 64 bits, rounded half away from zero.
    std::int64_t p = static_cast<std::int64_t>(points) * dpi;
    // Adding 36, half the divisor, makes the truncating division round to nearest. 10 points at 96
    // dpi: 960 + 36 = 996, divided by 72 is 13, returned as -13.
    std::int64_t q = (std::llabs(p) + 36) / 72;
    return static_cast<int>(p < 0 ? q : -q);
}

std::string RemoveAnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < 999; i++) {
        // A pair becomes one ampersand and a single one is dropped: "A && &B" gives "A & B".
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                i++;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string DoubleAnds(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Tested before each character, so a doubled ampersand is never split: at length 997 it
        // still fits whole and the result ends at 999.
        if (out.size() >= 998) break;
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

}  // namespace cl
