// GIF reader: composes a GIF's animation frames into full pictures and gives
// each as a complete 8-bit BMP file in memory, with its delay and the
// animation's loop count. Canvases over 8192 pixels a side, or frames over
// 64 M pixels together, give no frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

// One palette picture; pixels column by column (all rows of column 0 first).
struct GifImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    struct Entry {
        std::uint8_t red = 0, green = 0, blue = 0;
        bool used = false;
    } palette[256];
    int colours_total = 0;
    int transparent = -1;
    int delay = 0;  // hundredths of a second
    int loop_count = 1;

    GifImage() = default;
    GifImage(int w, int h);
    std::uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(x) * height + y]; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(x) * height + y]; }
};

constexpr int kGifMaxSide = 8192;
constexpr long long kGifMaxPixels = 64LL * 1024 * 1024;

// The frames of a GIF held in memory (at most max_frames, clamped to 100),
// each a BMP file; delays in hundredths of a second, one per frame; loop_count
// written when the data is a GIF file at all (1, then frame 0's).
std::vector<std::string> GifDataToBmpFrames(const std::string& data, std::uint32_t background,
                                            std::vector<int>& delays, int max_frames, int& loop_count);
// The same for a file; an unreadable file gives no frames and leaves loop_count.
std::vector<std::string> GifFileToBmpFrames(const std::string& file, std::uint32_t background,
                                            std::vector<int>& delays, int max_frames, int& loop_count);
// The first frame's BMP, or empty.
std::string GifFileToBmp(const std::string& file, std::uint32_t background);
// The frames composed from data (canvas copies).
int GifReadFrames(const std::string& data, std::vector<GifImage>& frames, int max_frames);
// One BMP file; the transparent entry takes the background colour (0x00BBGGRR).
std::string GifImageToBmp(GifImage& image, std::uint32_t background);

}  // namespace cl
