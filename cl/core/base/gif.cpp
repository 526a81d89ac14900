#include "core/gif.h"

#include "core/files.h"
#include "core/log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace cl {

GifImage::GifImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}

namespace {

// The last control extension's disposal method and delay.
struct ControlState {
    int disposal = 0;
    int delay = 0;
};

struct Reader {
    const std::string& d;
    size_t pos = 0;
    bool read(void* out, size_t n) {
        if (d.size() - pos < n) {
            pos = d.size();
            return false;
        }
        std::memcpy(out, d.data() + pos, n);
        pos += n;
        return true;
    }
    int byte() { return pos < d.size() ? static_cast<unsigned char>(d[pos++]) : -1; }
    // One data sub-block into out; its length, 0 at the block terminator, -1 at the end.
    int sub_block(std::string& out) {
        int n = byte();
        if (n < 0) return -1;
        out.assign(d, pos, std::min<size_t>(n, d.size() - pos));
        pos += out.size();
        return static_cast<int>(out.size()) == n ? n : -1;
    }
    void skip_sub_blocks() {
        std::string b;
        while (sub_block(b) > 0) {}
    }
};

int le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Writes decoded indexes left to right, down the rows (or in the four passes).
struct PixelSink {
    GifImage& img;
    bool interlaced;
    int x = 0, y = 0, pass = 0;
    bool done() const { return y >= img.height; }
    void put(int index) {
        if (done()) return;
        img.at(x, y) = static_cast<std::uint8_t>(index);
        img.palette[index].used = true;
        if (++x < img.width) return;
        x = 0;
        if (!interlaced) {
            y++;
            return;
        }
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        y += step[pass];
        while (y >= img.height && pass < 3) {
            pass++;
            y = start[pass];
        }
    }
};

// The image data: LZW codes up to 12 bits in sub-blocks; stops at the last
// row or the first error, leaving the rest 0.
void decode_image(Reader& r, GifImage& img, bool interlaced) {
    int min_size = r.byte();
    std::string data, block;
    int n;
    while ((n = r.sub_block(block)) > 0) data += block;
    if (min_size < 1 || min_size > 8 || img.width <= 0 || img.height <= 0) return;
    PixelSink sink{img, interlaced};
    const int clear = 1 << min_size, end = clear + 1;
    std::vector<std::uint16_t> prefix(4096);
    std::vector<std::uint8_t> suffix(4096), stack;
    stack.reserve(4096);
    int code_size = min_size + 1, next = end + 1, previous = -1;
    std::uint8_t first = 0;
    std::uint32_t bits = 0;
    int bit_count = 0;
    size_t at = 0;
    while (!sink.done()) {
        while (bit_count < code_size) {
            if (at >= data.size()) return;
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at++])) << bit_count;
            bit_count += 8;
        }
        int code = static_cast<int>(bits & ((1u << code_size) - 1));
        bits >>= code_size;
        bit_count -= code_size;
        if (code == clear) {
            code_size = min_size + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) return;
        if (previous < 0) {
            if (code >= clear) return;
            sink.put(code);
            previous = code;
            first = static_cast<std::uint8_t>(code);
            continue;
        }
        int in = code;
        stack.clear();
        if (code > next || (code == next && next >= 4096)) return;
        if (code == next) {
            stack.push_back(first);
            code = previous;
        }
        while (code >= clear) {
            if (code > end + 4095 || code >= 4096) return;
            stack.push_back(suffix[code]);
            code = prefix[code];
        }
        first = static_cast<std::uint8_t>(code);
        stack.push_back(first);
        if (next < 4096) {
            prefix[next] = static_cast<std::uint16_t>(previous);
            suffix[next] = first;
            next++;
            if (next == (1 << code_size) && code_size < 12) code_size++;
        }
        previous = in;
        for (auto it = stack.rbegin(); it != stack.rend() && !sink.done(); ++it) sink.put(*it);
    }
}

// A copy of src at (0, 0) on a larger image, palette and all.
GifImage grown(const GifImage& src, int w, int h) {
    GifImage out(w, h);
    std::memcpy(out.palette, src.palette, sizeof out.palette);
    out.colours_total = src.colours_total;
    out.transparent = src.transparent;
    out.delay = src.delay;
    out.loop_count = src.loop_count;
    for (int x = 0; x < src.width; x++)
        for (int y = 0; y < src.height; y++) out.at(x, y) = src.at(x, y);
    return out;
}

int map_colour(GifImage& canvas, const GifImage::Entry& c) {
    for (int i = 0; i < canvas.colours_total; i++)
        if (canvas.palette[i].used && canvas.palette[i].red == c.red && canvas.palette[i].green == c.green &&
            canvas.palette[i].blue == c.blue)
            return i;
    int slot = -1;
    for (int i = 0; i < canvas.colours_total && slot < 0; i++)
        if (!canvas.palette[i].used) slot = i;
    if (slot < 0 && canvas.colours_total < 256) slot = canvas.colours_total++;
    if (slot >= 0) {
        canvas.palette[slot] = {c.red, c.green, c.blue, true};
        return slot;
    }
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < canvas.colours_total; i++) {
        if (!canvas.palette[i].used) continue;
        long dr = canvas.palette[i].red - c.red, dg = canvas.palette[i].green - c.green,
             db = canvas.palette[i].blue - c.blue;
        long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void draw_onto(GifImage& canvas, const GifImage& frame, int left, int top) {
    int mapped[256];
    std::fill(std::begin(mapped), std::end(mapped), -1);
    for (int x = 0; x < frame.width; x++)
        for (int y = 0; y < frame.height; y++) {
            int index = frame.at(x, y);
            if (index == frame.transparent) continue;
            if (mapped[index] < 0) mapped[index] = map_colour(canvas, frame.palette[index]);
            int cx = left + x, cy = top + y;
            if (cx < canvas.width && cy < canvas.height) canvas.at(cx, cy) = static_cast<std::uint8_t>(mapped[index]);
        }
}

bool too_large(long long w, long long h, size_t frames) {
    return w > kGifMaxSide || h > kGifMaxSide || w * h * static_cast<long long>(frames) > kGifMaxPixels;
}

}  // namespace

int GifReadFrames(const std::string& data, std::vector<GifImage>& frames, int max_frames) {
    frames.clear();
    // Each file starts from a fresh control state, whatever the last file left.
    ControlState control;
    int loop_count = 1, transparent = -1, frame_delay = 0;
    Reader r{data};
    unsigned char header[6], screen[7];
    if (!r.read(header, 6) || std::memcmp(header, "GIF", 3) != 0 ||
        (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0))
        return 0;
    if (!r.read(screen, 7)) return 0;
    Rgb global[256];
    if (screen[4] & 0x80) {
        int n = 2 << (screen[4] & 7);
        if (!r.read(global, 3 * static_cast<size_t>(n))) return 0;
    }
    GifImage canvas;
    int base_w = 0, base_h = 0;
    bool have_canvas = false;
    for (;;) {
        if (static_cast<int>(frames.size()) >= max_frames) break;
        int introducer = r.byte();
        if (introducer < 0) break;
        if (introducer == ';') {
            if (!frames.empty()) {
                GifImage& last = frames.back();
                while (last.colours_total > 0 && !last.palette[last.colours_total - 1].used) last.colours_total--;
            }
            break;
        }
        if (introducer == '!') {
            int label = r.byte();
            if (label < 0) {
                frames.clear();
                return 0;
            }
            std::string block;
            if (label == 0xF9) {
                if (r.sub_block(block) >= 4) {
                    const auto* b = reinterpret_cast<const unsigned char*>(block.data());
                    control.disposal = (b[0] >> 2) & 7;
                    control.delay = le16(b + 1);
                    if (b[0] & 1) transparent = b[3];
                }
                r.skip_sub_blocks();
            } else if (label == 0xFF) {
                if (r.sub_block(block) == 11 && block == "NETSCAPE2.0") {
                    if (r.sub_block(block) == 3 && block[0] == 1) {
                        loop_count = le16(reinterpret_cast<const unsigned char*>(block.data()) + 1);
                        LogDebug("Read loopcount=%d", loop_count);
                        // A repeat count of n plays n + 1 times; 0 plays without end.
                        if (loop_count > 0) loop_count++;
                    }
                }
                r.skip_sub_blocks();
            } else {
                r.skip_sub_blocks();
            }
            frame_delay = control.delay;
            LogDebug("LoopCount=%d", loop_count);
            LogDebug("Disposal=%d", control.disposal);
            continue;
        }
        if (introducer != ',') continue;
        unsigned char desc[9];
        if (!r.read(desc, 9)) break;
        int left = le16(desc), top = le16(desc + 2), w = le16(desc + 4), h = le16(desc + 6);
        LogDebug("x1=%d, y1=%d", left, top);
        LogDebug("imw=%d,%d  %d,%d", w, h, left + w, top + h);
        int need_w = std::max(base_w, left + w), need_h = std::max(base_h, top + h);
        if (too_large(need_w, need_h, frames.size() + 1)) {
            LogError("GIF canvas %dx%d over %zu frames is too large", need_w, need_h, frames.size() + 1);
            frames.clear();
            return 0;
        }
        GifImage frame(w, h);
        frame.delay = frame_delay;
        bool interlaced = desc[8] & 0x40;
        Rgb local[256];
        const Rgb* table = global;
        if (desc[8] & 0x80) {
            int n = 1 << ((desc[8] & 7) + 1);
            if (!r.read(local, 3 * static_cast<size_t>(n))) break;
            table = local;
        }
        for (int i = 0; i < 256; i++) frame.palette[i] = {table[i].r, table[i].g, table[i].b, false};
        frame.colours_total = 256;
        decode_image(r, frame, interlaced);
        if (transparent != -1) frame.transparent = transparent;
        if (!have_canvas) {
            base_w = left + w;
            base_h = top + h;
            canvas = GifImage(base_w, base_h);
            std::memcpy(canvas.palette, frame.palette, sizeof canvas.palette);
            canvas.colours_total = frame.colours_total;
            canvas.transparent = frame.transparent;
            canvas.delay = frame.delay;
            canvas.loop_count = loop_count;
            for (int x = 0; x < w; x++)
                for (int y = 0; y < h; y++) canvas.at(left + x, top + y) = frame.at(x, y);
            have_canvas = true;
        } else {
            if (need_w > base_w || need_h > base_h) {
                canvas = grown(canvas, need_w, need_h);
                for (size_t i = 0; i < frames.size(); i++) {
                    LogDebug("resized image %zu to %d,%d %d,%d", i, base_w, base_h, need_w, need_h);
                    frames[i] = grown(frames[i], need_w, need_h);
                }
                base_w = need_w;
                base_h = need_h;
            }
            LogDebug("copy frame %zu at %d,%d,%d,%d", frames.size(), left, top, w, h);
            if (w > 0 && h > 0) {
                if (control.disposal == 2) {
                    int fill = frame.transparent < 0 ? 0 : frame.transparent;
                    std::fill(canvas.pixels.begin(), canvas.pixels.end(), static_cast<std::uint8_t>(fill));
                    draw_onto(canvas, frame, left, top);
                    canvas.transparent = frame.transparent;
                } else {
                    draw_onto(canvas, frame, left, top);
                }
            }
        }
        GifImage stored = canvas;
        stored.delay = frame_delay;
        stored.loop_count = loop_count;
        LogDebug("base_width=%d,%d", base_w, base_h);
        frames.push_back(std::move(stored));
    }
    return static_cast<int>(frames.size());
}

std::string GifImageToBmp(GifImage& image, std::uint32_t background) {
    if (image.transparent >= 0 && image.transparent < 256) {
        auto& e = image.palette[image.transparent];
        e.red = background & 0xFF;
        e.green = (background >> 8) & 0xFF;
        e.blue = (background >> 16) & 0xFF;
        e.used = true;
        // The trailer may have cut the total below the transparent entry,
        // which would then be written black instead of the background.
        image.colours_total = std::max(image.colours_total, image.transparent + 1);
    }
    const std::uint32_t row = (static_cast<std::uint32_t>(image.width) + 3) & ~3u;
    const std::uint32_t total = row * static_cast<std::uint32_t>(image.height) + 1078;
    std::string out;
    out.reserve(total);
    auto u16 = [&](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "BM";
    u32(total);
    u16(0);
    u16(0);
    u32(1078);
    u32(40);
    u32(static_cast<std::uint32_t>(image.width));
    u32(static_cast<std::uint32_t>(image.height));
    u16(1);
    u16(8);
    for (int i = 0; i < 4; i++) u32(0);  // compression, image size, resolutions
    u32(256);
    u32(0);
    for (int i = 0; i < 256; i++) {
        const auto& e = image.palette[i];
        bool in = i < image.colours_total;
        out += static_cast<char>(in ? e.blue : 0);
        out += static_cast<char>(in ? e.green : 0);
        out += static_cast<char>(in ? e.red : 0);
        out += '\0';
    }
    for (int y = image.height - 1; y >= 0; y--) {
        for (int x = 0; x < image.width; x++) out += static_cast<char>(image.at(x, y));
        out.append(row - static_cast<std::uint32_t>(image.width), '\0');
    }
    return out;
}

std::vector<std::string> GifDataToBmpFrames(const std::string& data, std::uint32_t background,
                                            std::vector<int>& delays, int max_frames, int& loop_count) {
    std::vector<std::string> out;
    delays.clear();
    max_frames = std::clamp(max_frames, 0, 100);
    std::vector<GifImage> frames;
    int n = GifReadFrames(data, frames, max_frames);
    LogDebug("num gd=%d", n);
    LogDebug("num_images=%d", n);
    loop_count = 1;
    if (!frames.empty()) loop_count = frames[0].loop_count;
    for (size_t i = 0; i < frames.size(); i++) {
        LogDebug("Got fram %zu =  %d,%d", i, frames[i].width, frames[i].height);
        delays.push_back(frames[i].delay);
        try {
            out.push_back(GifImageToBmp(frames[i], background));
        } catch (const std::exception&) {
            LogDebug("exception");
            delays.pop_back();
            break;
        }
        LogDebug("got data len=%zu", out.back().size());
        frames[i] = GifImage();
    }
    return out;
}

std::vector<std::string> GifFileToBmpFrames(const std::string& file, std::uint32_t background,
                                            std::vector<int>& delays, int max_frames, int& loop_count) {
    delays.clear();
    std::string data;
    if (!LoadFile(file, data)) return {};
    return GifDataToBmpFrames(data, background, delays, max_frames, loop_count);
}

std::string GifFileToBmp(const std::string& file, std::uint32_t background) {
    std::vector<int> delays;
    int loop = 1;
    auto frames = GifFileToBmpFrames(file, background, delays, 1, loop);
    return frames.empty() ? std::string() : frames[0];
}

}  // namespace cl
