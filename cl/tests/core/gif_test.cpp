// The GIF reader: frames composed on one canvas, delays, loop counts,
// disposal, canvas growth and the BMP output; fixtures written here so that
// each case holds exactly the blocks it is about.
#include "core/gif.h"
#include "gif_writer.h"
#include "testsupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace cl;
using cltest::GifWriter;

namespace {

struct Read {
    std::vector<std::string> bmps;
    std::vector<int> delays;
    int loop = -9;
};
Read read_gif(const std::string& data, int max = 100, std::uint32_t background = 0xFFFFFF) {
    Read r;
    r.bmps = GifDataToBmpFrames(data, background, r.delays, max, r.loop);
    return r;
}

int le32(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
           static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<unsigned char>(b[at + 3]) << 24;
}
// The BMP pixel at (x, y) as 0xRRGGBB.
int bmp_pixel(const std::string& bmp, int x, int y) {
    int w = le32(bmp, 18), h = le32(bmp, 22), row = (w + 3) & ~3;
    unsigned char index = static_cast<unsigned char>(bmp[1078 + static_cast<size_t>(h - 1 - y) * row + x]);
    size_t e = 54 + 4u * index;
    return static_cast<unsigned char>(bmp[e + 2]) << 16 | static_cast<unsigned char>(bmp[e + 1]) << 8 |
           static_cast<unsigned char>(bmp[e]);
}

}  // namespace

TEST(Gif, LoopCounts) {
    struct Row {
        int repeat;  // -1: no NETSCAPE2.0 block
        int loop;
    };
    for (const Row& r : {Row{-1, 1}, Row{0, 0}, Row{3, 4}}) {
        GifWriter g;
        if (r.repeat >= 0) g.loop(r.repeat);
        g.solid(0, 0, 4, 4, 1);
        Read got = read_gif(g.end());
        ASSERT_EQ(got.bmps.size(), 1u);
        EXPECT_EQ(got.loop, r.loop) << r.repeat;
    }
}

TEST(Gif, FramesDelaysAndTheCanvas) {
    GifWriter g(8, 8);
    g.control(0, 7);
    g.solid(1, 2, 2, 2, 1);  // the canvas is (1 + 2) x (2 + 2), whatever the screen says
    g.solid(0, 0, 1, 1, 2);  // no control block of its own: the last delay
    g.control(0, 20, 3);
    g.solid(1, 2, 1, 1, 3);  // transparent pixels show the frame below
    Read got = read_gif(g.end());
    ASSERT_EQ(got.bmps.size(), 3u);
    EXPECT_EQ(got.delays, (std::vector<int>{7, 7, 20}));
    EXPECT_EQ(le32(got.bmps[0], 18), 3);
    EXPECT_EQ(le32(got.bmps[0], 22), 4);
    EXPECT_EQ(bmp_pixel(got.bmps[0], 0, 0), 0x000000);  // left of and above the image: index 0
    EXPECT_EQ(bmp_pixel(got.bmps[0], 1, 2), 0xFF0000);
    EXPECT_EQ(bmp_pixel(got.bmps[1], 0, 0), 0x00FF00);
    EXPECT_EQ(bmp_pixel(got.bmps[1], 2, 3), 0xFF0000);
    EXPECT_EQ(bmp_pixel(got.bmps[2], 1, 2), 0xFF0000);
    // The maximum stops the read.
    Read one = read_gif(g.end(), 1);
    EXPECT_EQ(one.bmps.size(), 1u);
}

TEST(Gif, DisposalTwoClearsTheCanvas) {
    GifWriter g;
    g.solid(0, 0, 4, 4, 1);
    g.control(2, 0, 3);
    g.solid(0, 0, 2, 2, 2);
    Read got = read_gif(g.end(), 100, 0x00CCBBAA);
    ASSERT_EQ(got.bmps.size(), 2u);
    EXPECT_EQ(bmp_pixel(got.bmps[1], 0, 0), 0x00FF00);
    EXPECT_EQ(bmp_pixel(got.bmps[1], 3, 3), 0xAABBCC);  // the background colour, not the red below
    EXPECT_EQ(bmp_pixel(got.bmps[0], 3, 3), 0xFF0000);
}

TEST(Gif, ALargerLaterFrameGrowsEveryFrame) {
    GifWriter g;
    g.solid(0, 0, 4, 4, 1);
    g.solid(4, 4, 4, 4, 2);
    Read got = read_gif(g.end());
    ASSERT_EQ(got.bmps.size(), 2u);
    for (const auto& b : got.bmps) {
        EXPECT_EQ(le32(b, 18), 8);
        EXPECT_EQ(le32(b, 22), 8);
    }
    EXPECT_EQ(bmp_pixel(got.bmps[0], 0, 0), 0xFF0000);
    EXPECT_EQ(bmp_pixel(got.bmps[0], 7, 7), 0x000000);  // the new area of the earlier frame
    EXPECT_EQ(bmp_pixel(got.bmps[1], 7, 7), 0x00FF00);
}

TEST(Gif, BmpRowsArePaddedToFourBytes) {
    for (int w : {5, 8}) {
        GifImage img(w, 2);
        img.colours_total = 2;
        img.palette[1] = {10, 20, 30, true};
        for (int x = 0; x < w; x++) img.at(x, 0) = 1;
        std::string bmp = GifImageToBmp(img, 0);
        ASSERT_EQ(bmp.size(), 1078u + 8 * 2) << w;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32(bmp, 2), 1078 + 16);
        EXPECT_EQ(le32(bmp, 10), 1078);
        // Bottom row (row 1, index 0) first, then row 0 (index 1); zero padding.
        std::string row1 = bmp.substr(1078, 8), row0 = bmp.substr(1086, 8);
        EXPECT_EQ(row1, std::string(8, '\0')) << w;
        EXPECT_EQ(row0, std::string(static_cast<size_t>(w), '\x01') + std::string(8 - static_cast<size_t>(w), '\0')) << w;
        EXPECT_EQ(bmp.substr(54 + 4, 4), std::string("\x1E\x14\x0A\0", 4));  // blue, green, red, 0
        EXPECT_EQ(bmp.substr(54 + 8, 4), std::string(4, '\0'));           // beyond the colours total
    }
}

TEST(Gif, RefusesHugeCanvasesAndBrokenFiles) {
    GifWriter wide;
    wide.solid(8192, 0, 1, 1, 1);  // 8193 pixels wide
    EXPECT_TRUE(read_gif(wide.end()).bmps.empty());
    GifWriter many;
    many.solid(0, 0, 1, 1, 1);
    many.out += ',';
    many.u16(0), many.u16(0), many.u16(8192), many.u16(8192);
    many.out += std::string("\0\x08\0", 3);  // two canvases of 8192 x 8192: over 64 M pixels
    EXPECT_TRUE(read_gif(many.end()).bmps.empty());
    EXPECT_TRUE(read_gif("GIF88a" + std::string(20, '\0')).bmps.empty());
    GifWriter cut;
    cut.solid(0, 0, 4, 4, 1);
    EXPECT_EQ(read_gif(cut.out).bmps.size(), 1u);       // broken off after a frame: that frame
    EXPECT_TRUE(read_gif(cut.out + "!").bmps.empty());  // right after an extension introducer: none
}

TEST(Gif, EachFileStartsWithAFreshControlState) {
    GifWriter a;
    a.control(2, 30, 1);
    a.solid(0, 0, 4, 4, 1);
    ASSERT_EQ(read_gif(a.end()).delays, std::vector<int>{30});
    GifWriter b;
    b.solid(0, 0, 4, 4, 1);
    b.solid(0, 0, 2, 2, 2);
    Read got = read_gif(b.end(), 100, 0x0000FF);
    EXPECT_EQ(got.delays, (std::vector<int>{0, 0}));
    EXPECT_EQ(bmp_pixel(got.bmps[1], 3, 3), 0xFF0000);  // no disposal or transparency carried over
}

TEST(Gif, ReadsWhatImageMagickWrites) {
    if (const std::string missing = ktest::missing_tools({"convert"}); !missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir dir;
    std::string file = dir.file("anim.gif");
    std::string cmd = "convert -size 8x8 -delay 0 xc:red -delay 7 xc:green -delay 20 xc:blue -loop 2 " + file;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<int> delays;
    int loop = -9;
    auto frames = GifFileToBmpFrames(file, 0xFFFFFF, delays, 100, loop);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(delays, (std::vector<int>{0, 7, 20}));
    EXPECT_EQ(loop, 2);  // two plays: ImageMagick writes the repeat count 1
    EXPECT_EQ(bmp_pixel(frames[0], 4, 4), 0xFF0000);
    EXPECT_EQ(bmp_pixel(frames[1], 4, 4), 0x008000);
    EXPECT_EQ(bmp_pixel(frames[2], 7, 7), 0x0000FF);
    EXPECT_EQ(GifFileToBmp(file, 0), frames[0]);
    EXPECT_TRUE(GifFileToBmp(dir.file("missing.gif"), 0).empty());
    // A larger interlaced picture decodes row for row as ImageMagick wrote it.
    std::string big = dir.file("big.gif"), ref = dir.file("big.txt");
    ASSERT_EQ(std::system(("convert -size 37x23 gradient:red-blue -interlace GIF " + big).c_str()), 0);
    std::string one = GifFileToBmp(big, 0);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(std::system(("convert " + big + " -format '%[pixel:p{5,17}] %[pixel:p{36,0}]' info: > " + ref).c_str()), 0);
    char expect[64];
    std::snprintf(expect, sizeof expect, "srgb(%d,%d,%d) srgb(%d,%d,%d)", bmp_pixel(one, 5, 17) >> 16,
                  bmp_pixel(one, 5, 17) >> 8 & 0xFF, bmp_pixel(one, 5, 17) & 0xFF, bmp_pixel(one, 36, 0) >> 16,
                  bmp_pixel(one, 36, 0) >> 8 & 0xFF, bmp_pixel(one, 36, 0) & 0xFF);
    EXPECT_EQ(ktest::read_file(ref), expect);
}

TEST(Gif, CutAndMangledFilesAreReadSafely) {
    GifWriter g(8, 8);
    g.loop(0);
    g.control(0, 5, 2);
    g.solid(0, 0, 8, 8, 1);
    g.control(2, 5);
    g.image(2, 2, 3, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0});
    const std::string whole = g.end();
    ASSERT_EQ(read_gif(whole).bmps.size(), 2u);
    // Every cut of the file, and bytes flipped all through it: frames or
    // none, never a read outside the data (the sanitizer build watches).
    for (size_t n = 0; n < whole.size(); n++) {
        Read r = read_gif(whole.substr(0, n));
        EXPECT_LE(r.bmps.size(), 2u);
        EXPECT_EQ(r.bmps.size(), r.delays.size());
    }
    std::srand(7);
    for (int round = 0; round < 300; round++) {
        std::string mangled = whole;
        for (int k = 0; k < 3; k++) mangled[13 + std::rand() % (mangled.size() - 13)] = static_cast<char>(std::rand());
        Read r = read_gif(mangled);
        for (const auto& b : r.bmps) EXPECT_EQ(b.compare(0, 2, "BM"), 0);
    }
}
