/*
 * Averages, scales and copies pictures in memory. MAKE_RGB and AdjustPicture first bring the image
 * they are given to 32-bit pixels, in place, then walk it row by row. CopyAndAdjustPicture runs
 * AdjustPicture on what CopyPicture made, so its source stays as it was.
 */
#include "forms/picture.h"

#include "core/log.h"
#include "core/trace.h"

#include <algorithm>

namespace cl {

namespace {

// The class library's pixel word is 0x00RRGGBB; Qt's 32-bit form keeps the
// top byte 0xff, so the word is compared and written without it.
constexpr QImage::Format kPixelFormat = QImage::Format_RGB32;

// The loops below cast rows to QRgb, which holds only for four bytes a pixel. The caller's image
// is replaced when it has another format.
void To32Bits(QImage& picture) {
    if (picture.format() != kPixelFormat) picture = picture.convertToFormat(kPixelFormat);
}

// Up to 1 the factor scales towards 0; the part above 1 covers that share of the way to 255. With
// v = 100, f = 0.5 gives 50 and f = 1.5 gives 100 + 155 * 0.5 = 177.5, cut to 177.
int Channel(int v, double f) {
    double r = f > 1 ? v + (255 - v) * (f - 1) : v * f;
    return std::min(255, static_cast<int>(r));
}

}  // namespace

int MAKE_RGB(QImage& picture) {
    CL_FN_HERE();
    To32Bits(picture);
    long long r = 0, g = 0, b = 0, count = 0;
    for (int y = 0; y < picture.height(); y++) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); x++) {
            r += qRed(row[x]);
            g += qGreen(row[x]);
            b += qBlue(row[x]);
            count++;
        }
    }
    // An empty image divides by 1 and so averages to 0, black.
    if (count < 1) count = 1;
    int ar = static_cast<int>(r / count), ag = static_cast<int>(g / count), ab = static_cast<int>(b / count);
    LogDebug("tots=%d,%d,%d", ar, ag, ab);
    return ar + ag * 256 + ab * 65536;
}

void AdjustPicture(QImage& picture, int red, int green, int blue) {
    CL_FN_HERE();
    To32Bits(picture);
    // Percent to factor: -100 becomes 0, 0 becomes 1 and 100 becomes 2, the range Channel works
    // on.
    const double fr = (std::clamp(red, -100, 100) + 100) * 0.01;
    const double fg = (std::clamp(green, -100, 100) + 100) * 0.01;
    const double fb = (std::clamp(blue, -100, 100) + 100) * 0.01;
    LogStep("Adjust start %d,%d", picture.height(), picture.width());
    long slow = 0, fast = 0;
    bool have_last = false;
    QRgb last_in = 0, last_out = 0;
    for (int y = 0; y < picture.height(); y++) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); x++) {
            QRgb in = row[x] & 0xffffff;
            // Equal neighbours reuse the last result, which depends on the pixel's colour alone;
            // the run carries on from the end of one row into the next.
            if (have_last && in == last_in) {
                row[x] = last_out;
                fast++;
                continue;
            }
            QRgb out = qRgb(Channel(qRed(in), fr), Channel(qGreen(in), fg), Channel(qBlue(in), fb));
            row[x] = out;
            last_in = in;
            last_out = out;
            have_last = true;
            slow++;
        }
    }
    LogStep("end slow=%ld fast=%ld\n", slow, fast);
}

std::unique_ptr<DPicture> CopyPicture(const DPicture* source) {
    CL_FN_HERE();
    if (!source) return nullptr;
    auto copy = std::make_unique<DPicture>();
    // copy() duplicates the pixels at once, so the two pictures share no image data.
    copy->image = source->image.copy();
    copy->flag = source->flag;
    copy->Tile = source->Tile;
    return copy;
}

std::unique_ptr<DPicture> CopyAndAdjustPicture(const DPicture* source, int red, int green, int blue) {
    CL_FN_HERE();
    auto copy = CopyPicture(source);
    if (copy) AdjustPicture(copy->image, red, green, blue);
    return copy;
}

}  // namespace cl
