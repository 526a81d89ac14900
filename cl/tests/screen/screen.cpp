// kestrum-screen: the e2e runs' look at the whole screen of $DISPLAY, one
// GetImage of the root window, for a fraction of the processor time
// ImageMagick's import takes to start and to convert the picture pixel by
// pixel (a run looks at the screen hundreds of times).
//
//   kestrum-screen sum         prints a sum of the screen's pixels, the same
//                              for the same picture: a run compares two to
//                              tell a screen still being drawn
//   kestrum-screen shot FILE   writes the screen to FILE as an RGB PNG
//                              (deflated at zlib's fastest level), under
//                              another name first and renamed,
//                              so that FILE is never a picture in part
//
// Status 0 on success, 1 with a message on standard error otherwise.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <zlib.h>

namespace {

// One colour's field of a pixel, scaled to 8 bits whatever its width.
struct Field {
    uint32_t mask = 0, top = 1;
    int shift = 0;
    explicit Field(uint32_t m) : mask(m) {
        while (m && !(m & 1)) {
            m >>= 1;
            shift++;
        }
        top = m ? m : 1;
    }
    uint8_t of(uint32_t pixel) const {
        const uint32_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>(top == 255 ? v : v * 255 / top);
    }
};

// The screen's pixels row after row, with their colours' bits alone.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    Field red{0}, green{0}, blue{0};
};

bool grab(Picture& p, std::string& why) {
    int screen_no = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_no);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        why = "no X server at $DISPLAY";
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_no && it.rem; i++) xcb_screen_next(&it);
    const xcb_screen_t* s = it.data;
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == s->root_visual) {
                visual = v.data;
                break;
            }
    int bpp = 0, pad = 32;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == s->root_depth) {
            bpp = f.data->bits_per_pixel;
            pad = f.data->scanline_pad;
        }
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || (bpp != 32 && bpp != 24 && bpp != 16)) {
        xcb_disconnect(c);
        why = "the screen is not true colour at 16, 24 or 32 bits a pixel";
        return false;
    }
    p.w = s->width_in_pixels;
    p.h = s->height_in_pixels;
    xcb_generic_error_t* e = nullptr;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, 0, 0, p.w, p.h, ~0u), &e);
    if (!r) {
        std::free(e);
        xcb_disconnect(c);
        why = "the X server gave no picture of the screen";
        return false;
    }
    const uint8_t* data = xcb_get_image_data(r);
    const int bytes = bpp / 8;
    const size_t stride = (static_cast<size_t>(p.w) * bpp + pad - 1) / pad * (pad / 8);
    if (static_cast<size_t>(xcb_get_image_data_length(r)) < stride * p.h) {
        std::free(r);
        xcb_disconnect(c);
        why = "the X server's picture is shorter than the screen";
        return false;
    }
    const bool msb = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    p.red = Field(visual->red_mask);
    p.green = Field(visual->green_mask);
    p.blue = Field(visual->blue_mask);
    const uint32_t colours = visual->red_mask | visual->green_mask | visual->blue_mask;
    p.pixels.resize(static_cast<size_t>(p.w) * p.h);
    uint32_t* out = p.pixels.data();
    for (int y = 0; y < p.h; y++) {
        const uint8_t* row = data + stride * y;
        for (int x = 0; x < p.w; x++) {
            const uint8_t* px = row + static_cast<size_t>(x) * bytes;
            uint32_t v = 0;
            if (bytes == 4 && !msb) std::memcpy(&v, px, 4);  // the X server's usual layout, this machine's order
            else
                for (int b = 0; b < bytes; b++) v |= static_cast<uint32_t>(px[msb ? bytes - 1 - b : b]) << (8 * b);
            *out++ = v & colours;
        }
    }
    std::free(r);
    xcb_disconnect(c);
    return true;
}

// FNV-1a over the pixels.
uint64_t sum_of(const Picture& p) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : p.pixels) h = (h ^ v) * 1099511628211ull;
    return h;
}

void put32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; i--) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void chunk(std::string& png, const char* type, const std::string& body) {
    put32(png, static_cast<uint32_t>(body.size()));
    const size_t start = png.size();
    png.append(type, 4);
    png += body;
    const auto* at = reinterpret_cast<const Bytef*>(png.data() + start);
    put32(png, static_cast<uint32_t>(crc32(0, at, static_cast<uInt>(png.size() - start))));
}

// The rows, each with the filter "up" (a screen's windows repeat down their
// height more than along a row), deflated at the fastest level.
bool png_of(const Picture& p, std::string& png, std::string& why) {
    const size_t row = static_cast<size_t>(p.w) * 3;
    std::vector<uint8_t> rgb(row * p.h), raw(p.h * (row + 1));
    uint8_t* at = rgb.data();
    for (uint32_t v : p.pixels) {
        *at++ = p.red.of(v);
        *at++ = p.green.of(v);
        *at++ = p.blue.of(v);
    }
    for (int y = 0; y < p.h; y++) {
        uint8_t* to = raw.data() + y * (row + 1);
        const uint8_t* from = rgb.data() + y * row;
        to[0] = y ? 2 : 0;
        for (size_t i = 0; i < row; i++) to[1 + i] = y ? static_cast<uint8_t>(from[i] - from[i - row]) : from[i];
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        why = "zlib could not deflate the picture";
        return false;
    }
    packed.resize(packed_size);
    std::string head;
    put32(head, static_cast<uint32_t>(p.w));
    put32(head, static_cast<uint32_t>(p.h));
    head += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filters, no interlace
    png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", head);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return true;
}

bool write_whole(const std::string& file, const std::string& bytes, std::string& why) {
    const std::string part = file + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        why = "cannot write " + part + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written || std::rename(part.c_str(), file.c_str()) != 0) {
        why = "cannot write " + file + ": " + std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (!((what == "sum" && argc == 2) || (what == "shot" && argc == 3))) {
        std::fprintf(stderr, "usage: kestrum-screen sum | kestrum-screen shot FILE\n");
        return 1;
    }
    Picture p;
    std::string why, png;
    bool done = grab(p, why);
    if (done && what == "sum") std::printf("%016llx\n", static_cast<unsigned long long>(sum_of(p)));
    if (done && what == "shot") done = png_of(p, png, why) && write_whole(argv[2], png, why);
    if (!done) std::fprintf(stderr, "kestrum-screen: %s\n", why.c_str());
    return done ? 0 : 1;
}
