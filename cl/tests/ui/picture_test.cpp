// Picture colour operations.
#include "forms/picture.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {
QImage Filled(int w, int h, QRgb colour) {
    // QImage leaves new pixels uninitialised, so the fill is needed before any comparison.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}
}  // namespace

TEST(Picture, AdjustByPercentages) {
    struct Row {
        int value, percent, result;
    };
    // A positive percentage moves the value towards 255 by that share of the distance: 100 at 50
    // gives 100 + 155 * 50 / 100 = 177, fraction dropped. A negative one scales it down: 255 at -1
    // gives 252. Percentages beyond 100 either way act like 100.
    const Row rows[] = {
        {100, 50, 177}, {100, -50, 50}, {100, 0, 100}, {100, 100, 255}, {100, -100, 0},
        {100, 250, 255}, {100, -250, 0}, {0, 50, 127}, {255, 50, 255}, {255, -1, 252},
    };
    for (const auto& r : rows) {
        QImage img = Filled(3, 2, qRgb(r.value, r.value, r.value));
        AdjustPicture(img, r.percent, r.percent, r.percent);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) EXPECT_EQ(qRed(img.pixel(x, y)), r.result) << r.value << " " << r.percent;
    }
    // One channel at a time, and pixels that differ from their predecessor.
    QImage img(2, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(10, 20, 30));
    img.setPixel(1, 0, qRgb(200, 100, 0));
    // The arguments are red, green and blue in that order: red drops to 0, green stays, blue rises
    // to 255.
    AdjustPicture(img, -100, 0, 100);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 20, 255));
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 100, 255));
    // Other formats are brought to 32 bits first.
    QImage indexed = Filled(2, 2, qRgb(100, 100, 100)).convertToFormat(QImage::Format_RGB888);
    // The picture holds 24 bits a pixel here, and the call changes the caller's own image, format
    // included.
    AdjustPicture(indexed, 50, 50, 50);
    EXPECT_EQ(indexed.format(), QImage::Format_RGB32);
    EXPECT_EQ(qGreen(indexed.pixel(1, 1)), 177);
}

TEST(Picture, AverageColour) {
    QImage red = Filled(1, 1, qRgb(255, 0, 0));
    // Red sits in the lowest byte of the result, unlike in QRgb, so pure red is 255.
    EXPECT_EQ(MAKE_RGB(red), 255);
    QImage empty;
    EXPECT_EQ(MAKE_RGB(empty), 0);
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 10, 255));
    two.setPixel(1, 0, qRgb(3, 20, 0));
    // Each channel is averaged separately and rounded down: red 3 / 2 = 1, green 30 / 2 = 15, blue
    // 255 / 2 = 127.
    EXPECT_EQ(MAKE_RGB(two), 1 + 15 * 256 + 127 * 65536);
}

TEST(Picture, Copies) {
    EXPECT_EQ(CopyPicture(nullptr), nullptr);
    EXPECT_EQ(CopyAndAdjustPicture(nullptr, 10, 10, 10), nullptr);
    DPicture source;
    source.image = Filled(2, 2, qRgb(100, 100, 100));
    // A new DPicture has flag 1, so a 0 in the copy must have come from the source. The value 7,
    // in contrast, is not carried over.
    source.flag = 0;
    source.value = 7;
    auto copy = CopyPicture(&source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flag, 0);
    EXPECT_EQ(copy->value, 0);
    EXPECT_EQ(copy->image, source.image);
    auto adjusted = CopyAndAdjustPicture(&source, 50, 50, 50);
    EXPECT_EQ(qBlue(adjusted->image.pixel(0, 0)), 177);
    EXPECT_EQ(qBlue(source.image.pixel(0, 0)), 100);  // the source is untouched
    EXPECT_EQ(DPicture{}.flag, 1);
}
