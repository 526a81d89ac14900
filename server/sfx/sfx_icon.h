// The extractor's own icon: one 32x32 image of 256 colours as an icon file
// (header, one directory entry, bitmap header, palette, pixels, mask). The
// extractor program carries its image from the 32nd byte on, which is where
// the package builder patches in a site's installer icon.
#pragma once

#include <array>
#include <cstdint>

namespace sfx {

constexpr int ICON_SIZE = 2238;
constexpr int ICON_IMAGE_OFFSET = 22; // header and one directory entry

constexpr std::array<unsigned char, ICON_SIZE> builtin_icon() {
    std::array<unsigned char, ICON_SIZE> a{};
    auto put16 = [&a](int at, unsigned v) {
        a[at] = static_cast<unsigned char>(v);
        a[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    put16(2, 1);
    put16(4, 1);
    a[6] = 32;
    a[7] = 32;
    put16(10, 1);
    put16(12, 8);
    put32(14, ICON_SIZE - ICON_IMAGE_OFFSET);
    put32(18, ICON_IMAGE_OFFSET);
    const int bmp = ICON_IMAGE_OFFSET;
    put32(bmp, 40);
    put32(bmp + 4, 32);
    put32(bmp + 8, 64); // an icon's bitmap counts its mask's rows too
    put16(bmp + 12, 1);
    put16(bmp + 14, 8);
    put32(bmp + 20, 1024 + 128);
    const int palette = bmp + 40;
    for (int i = 0; i < 256; i++) {
        a[palette + 4 * i] = static_cast<unsigned char>(255 - i);
        a[palette + 4 * i + 1] = static_cast<unsigned char>(i / 2 + 64);
        a[palette + 4 * i + 2] = static_cast<unsigned char>(i);
    }
    const int pixels = palette + 1024;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) a[pixels + y * 32 + x] = static_cast<unsigned char>((x * 8 + y * 3) & 0xff);
    // The mask (128 bytes) stays zero: every pixel shows.
    return a;
}

} // namespace sfx
