// A GIF built block by block: the pictures the build draws (cl/icons), and
// the tests' GIFs for the reader and the pictures.
#pragma once

#include <string>
#include <vector>

namespace cl {

// A GIF built block by block; image data as 9-bit codes with a clear code
// every 200 pixels, so the code size never grows.
struct GifWriter {
    std::string out;
    void u16(int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    // A global table of 4 colours: black, red, green, blue.
    explicit GifWriter(int w = 4, int h = 4, bool table = true) {
        out = "GIF89a";
        u16(w);
        u16(h);
        out += static_cast<char>(table ? 0x81 : 0x00);
        out += '\0';
        out += '\0';
        if (table) out += std::string("\0\0\0\xFF\0\0\0\xFF\0\0\0\xFF", 12);
    }
    // A global table of the given colours (red, green, blue each), at most 256.
    static GifWriter with_colours(int w, int h, std::string colours) {
        GifWriter g(w, h, false);
        int bits = 1;
        while ((3 << bits) < static_cast<int>(colours.size())) bits++;
        colours.resize(static_cast<size_t>(3 << bits), '\0');
        g.out[10] = static_cast<char>(0x80 | (bits - 1));
        g.out += colours;
        return g;
    }
    void loop(int repeat) {
        out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
        u16(repeat);
        out += '\0';
    }
    void control(int disposal, int delay, int transparent = -1) {
        out += "\x21\xF9\x04";
        out += static_cast<char>((disposal << 2) | (transparent >= 0 ? 1 : 0));
        u16(delay);
        out += static_cast<char>(transparent >= 0 ? transparent : 0);
        out += '\0';
    }
    // pixels row by row, palette indexes.
    void image(int left, int top, int w, int h, const std::vector<int>& pixels) {
        out += ',';
        u16(left);
        u16(top);
        u16(w);
        u16(h);
        out += '\0';
        out += '\x08';  // minimum code size: 8 bits, codes of 9
        std::string data;
        unsigned bits = 0;
        int count = 0;
        auto code = [&](int c) {
            bits |= static_cast<unsigned>(c) << count;
            count += 9;
            while (count >= 8) {
                data += static_cast<char>(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        };
        for (size_t i = 0; i < pixels.size(); i++) {
            if (i % 200 == 0) code(256);
            code(pixels[i]);
        }
        code(257);
        if (count > 0) data += static_cast<char>(bits & 0xFF);
        for (size_t at = 0; at < data.size(); at += 255) {
            std::string block = data.substr(at, 255);
            out += static_cast<char>(block.size());
            out += block;
        }
        out += '\0';
    }
    void solid(int left, int top, int w, int h, int index) {
        image(left, top, w, h, std::vector<int>(static_cast<size_t>(w) * h, index));
    }
    std::string end() { return out + ";"; }
};

}  // namespace cl
