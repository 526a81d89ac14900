// Pixel helpers of the drawing tests: the style they assume, a widget's
// picture and where a colour lies in it.
#pragma once

#include "app.h"

#include <QApplication>
#include <QBuffer>
#include <string>
#include <QImage>
#include <QRect>
#include <QStyleFactory>
#include <QWidget>

namespace cltest {

// The test application in the Fusion style, which the pixel checks assume.
inline void Fusion() {
    TestApp();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
}

// A plain picture of the size and colour as PNG bytes.
inline std::string ImageOf(int width, int height, Qt::GlobalColor colour, const char* format) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    picture.save(&buffer, format);
    return bytes.toStdString();
}
inline std::string PngOf(int width, int height, Qt::GlobalColor colour) { return ImageOf(width, height, colour, "PNG"); }

inline QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The smallest rectangle holding every pixel of the colour within the
// area (the whole picture by default); empty when none.
inline QRect Bounds(const QImage& img, QRgb colour, const QRect& within) {
    QRect r;
    for (int y = within.top(); y <= within.bottom(); y++)
        for (int x = within.left(); x <= within.right(); x++)
            if (img.pixel(x, y) == colour) r |= QRect(x, y, 1, 1);
    return r;
}
inline QRect Bounds(const QImage& img, QRgb colour) { return Bounds(img, colour, img.rect()); }

}  // namespace cltest
