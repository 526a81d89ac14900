// Pictures from files and downloaded data, and the picture cache.
#include "../core/collect.h"
#include "../core/gif_writer.h"
#include "app.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

// Encodes a 6 by 4 picture of one colour in memory, through a QBuffer, and returns the raw bytes.
// The width of 6 is what the content type checks look for after decoding.
std::string encoded(const char* format, QRgb colour) {
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Probes the temporary picture path for each of the three extensions. It is called after
// successful and refused conversions alike, so a file left behind on either path shows up.
bool no_temp_files() {
    for (const char* e : {".jpg", ".bmp", ".gif"})
        if (lib_exists(TempPictureFile(e).c_str())) return false;
    return true;
}

// The outputs of one DataToPictures call. The loop starts at -9, which cannot be mistaken for the
// 4 expected of the GIF.
struct DataResult {
    bool ok = false;
    std::vector<std::unique_ptr<DPicture>> pictures;
    std::vector<int> delays;
    int loop = -9;
};
// Each call starts with fresh, empty outputs, so nothing from an earlier conversion can satisfy a
// check.
DataResult convert(const std::string& data, const std::string& type) {
    DataResult r;
    r.ok = DataToPictures(data, type, r.pictures, r.delays, r.loop);
    return r;
}

}  // namespace

TEST(PictureCache, FindsPicturesByTheirExactName) {
    cltest::TestApp();
    // The cache outlives a single test, so it is emptied before the first load and again at the
    // end. The raw pointers below must not be used after that.
    FreePictureCache();
    std::string dir = GetPath();
    std::string file = PathFile("x.bmp");
    ASSERT_TRUE(SaveFile(file, encoded("bmp", qRgb(10, 20, 30))));
    DPicture* a = LoadPictureAndCache(file);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->image.pixel(0, 0), qRgb(10, 20, 30));
    // Comparing pointers, not pixels, proves that the second load returned the cached object.
    EXPECT_EQ(LoadPictureAndCache(file), a);
    // The same file spelled otherwise is a second copy.
    std::string other = dir + "./x.bmp";
    DPicture* b = LoadPictureAndCache(other);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    // A name that failed is tried again.
    std::string later = PathFile("later.BMP");
    // This load must come before the file is written: if the failure were cached, the load after
    // SaveFile would give null too.
    EXPECT_EQ(LoadPictureAndCache(later), nullptr);
    ASSERT_TRUE(SaveFile(later, encoded("bmp", qRgb(1, 2, 3))));
    EXPECT_NE(LoadPictureAndCache(later), nullptr);  // the extension test ignores case
    EXPECT_EQ(LoadPicture(PathFile("x.png")), nullptr);
    FreePictureCache();
}

TEST(PictureCache, SingleGifPictureIsTransparentWhereItsGifIs) {
    cltest::TestApp();
    cltest::GifWriter g;
    g.control(0, 0, 0);
    g.image(0, 0, 2, 1, {0, 1});
    std::string file = PathFile("t.gif");
    ASSERT_TRUE(SaveFile(file, g.end()));
    auto p = LoadPicture(file);
    ASSERT_NE(p, nullptr);
    // The two pixels use colour numbers 0 and 1. The first comes out with alpha 0; the second is
    // compared with qRgb, which also demands full opacity.
    EXPECT_EQ(qAlpha(p->image.pixel(0, 0)), 0);
    EXPECT_EQ(p->image.pixel(1, 0), qRgb(255, 0, 0));
}

TEST(PictureCache, DataOfEachContentType) {
    cltest::TestApp();
    // Single pictures: one delay of 0.
    for (auto [type, format] : {std::pair{"image/jpeg", "jpeg"}, std::pair{"IMAGE/PJPG", "jpeg"},
                                std::pair{"image/bmp", "bmp"}, std::pair{"image/x-bitmap", "bmp"}}) {
        DataResult r = convert(encoded(format, qRgb(0, 0, 255)), type);
        EXPECT_TRUE(r.ok) << type;
        ASSERT_EQ(r.pictures.size(), 1u) << type;
        // Only the size is compared, not the colour, because JPEG is lossy.
        EXPECT_EQ(r.pictures[0]->Width(), 6);
        EXPECT_EQ(r.delays, std::vector<int>{0});
        EXPECT_TRUE(no_temp_files()) << type;
    }
    // Frames: delays in milliseconds, at least 50.
    cltest::GifWriter g;
    g.loop(3);
    g.control(0, 0);
    g.solid(0, 0, 4, 4, 1);
    g.control(0, 12);
    g.solid(0, 0, 4, 4, 2);
    DataResult gif = convert(g.end(), "image/gif");
    EXPECT_TRUE(gif.ok);
    ASSERT_EQ(gif.pictures.size(), 2u);
    // GIF delays count hundredths of a second: 0 is raised to the minimum of 50, and 12 becomes
    // 120.
    EXPECT_EQ(gif.delays, (std::vector<int>{50, 120}));
    // The reported count is one more than the 3 written to the file.
    EXPECT_EQ(gif.loop, 4);
    EXPECT_EQ(gif.pictures[1]->image.pixel(3, 3), qRgb(0, 255, 0));
    EXPECT_TRUE(no_temp_files());
    // An unknown image type is named in the log.
    LogRingInit(20);
    // The bytes are a valid PNG, so the refusal comes from the type alone. The log keeps the
    // type's spelling, capitals included.
    EXPECT_FALSE(convert(encoded("png", qRgb(1, 1, 1)), "image/PNG").ok);
    collected.clear();
    // The ring has to be dumped before it is freed; collected is shared, so it is cleared first.
    LogRingDump(collect);
    LogRingFree();
    ASSERT_FALSE(collected.empty());
    EXPECT_NE(collected.back().find("[ERROR:Unknown content-type {image/PNG}]"), std::string::npos) << collected.back();
    // Refused: not an image, an unknown image type, data that does not decode.
    for (auto [data, type] : {std::pair{encoded("png", qRgb(1, 1, 1)), "image/png"},
                              std::pair{encoded("jpeg", qRgb(1, 1, 1)), "text/plain"},
                              std::pair{std::string("not a jpeg at all"), "image/jpeg"},
                              std::pair{std::string("GIF89a broken"), "image/gif"}}) {
        DataResult r = convert(data, type);
        EXPECT_FALSE(r.ok) << type;
        EXPECT_TRUE(r.pictures.empty()) << type;
        EXPECT_TRUE(r.delays.empty()) << type;
        EXPECT_TRUE(no_temp_files()) << type;
    }
}
