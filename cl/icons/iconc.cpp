// Draws the client's pictures from their SVG sources at build time:
//   kestrum-iconc png SVG PREFIX SIZE...  PREFIX-SIZE.png for each SIZE
//   kestrum-iconc ico SVG OUT.ico SIZE... one icon file holding every size
//   kestrum-iconc gif SVG OUT.gif SIZE    one picture, one transparent entry
// A SIZE is N (square) or WxH. Exit status 1, with the reason, when the
// source cannot be drawn or the output cannot be written.
#include "gif_writer.h"

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

bool parse_size(const std::string& text, QSize& out) {
    int w = 0, h = 0;
    char x = 0;
    if (std::sscanf(text.c_str(), "%d%c%d", &w, &x, &h) == 3 && x == 'x') {
    } else if (std::sscanf(text.c_str(), "%d", &w) == 1) {
        h = w;
    } else {
        return false;
    }
    if (w < 1 || h < 1 || w > 256 || h > 256) return false;
    out = QSize(w, h);
    return true;
}

QImage draw(QSvgRenderer& svg, QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, size.width(), size.height()));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& b, unsigned v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One icon image: PNG at 256 (as icon files keep their largest size), a
// 32-bit bitmap with its mask below that, which every reader knows.
QByteArray ico_image(const QImage& img) {
    QByteArray b;
    if (img.width() >= 256) {
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return b;
    }
    const int w = img.width(), h = img.height();
    const int mask_row = ((w + 31) / 32) * 4;
    put32(b, 40);
    put32(b, std::uint32_t(w));
    put32(b, std::uint32_t(h * 2));
    put16(b, 1);
    put16(b, 32);
    put32(b, 0);
    put32(b, std::uint32_t(w * h * 4 + mask_row * h));
    for (int i = 0; i < 4; i++) put32(b, 0);
    for (int y = h - 1; y >= 0; y--) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; x++) {
            b.append(char(qBlue(line[x])));
            b.append(char(qGreen(line[x])));
            b.append(char(qRed(line[x])));
            b.append(char(qAlpha(line[x])));
        }
    }
    for (int y = h - 1; y >= 0; y--) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        QByteArray row(mask_row, '\0');
        for (int x = 0; x < w; x++)
            if (qAlpha(line[x]) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        b.append(row);
    }
    return b;
}

QByteArray ico_file(const std::vector<QImage>& images) {
    QByteArray head, body;
    put16(head, 0);
    put16(head, 1);
    put16(head, unsigned(images.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (const QImage& img : images) {
        QByteArray data = ico_image(img);
        head.append(char(img.width() >= 256 ? 0 : img.width()));
        head.append(char(img.height() >= 256 ? 0 : img.height()));
        head.append('\0');
        head.append('\0');
        put16(head, 1);
        put16(head, 32);
        put32(head, std::uint32_t(data.size()));
        put32(head, offset);
        offset += std::uint32_t(data.size());
        body.append(data);
    }
    return head + body;
}

// GIF keeps one transparent entry and no partial cover: a half-covered pixel
// is drawn over white (the lists' ground), a less covered one is left out.
// Entry 0 is the transparent one, in the colour the client's reader keys.
QByteArray gif_file(const QImage& img) {
    std::vector<QRgb> palette{qRgb(0xFE, 0xFF, 0xFF)};
    std::map<QRgb, int> index;
    std::vector<int> pixels;
    // Fewer bits per channel until the colours fit in 255 entries.
    for (int shift = 0; shift <= 4; shift++) {
        palette.resize(1);
        index.clear();
        pixels.clear();
        const unsigned keep = 0xFFu << shift & 0xFFu;
        for (int y = 0; y < img.height(); y++)
            for (int x = 0; x < img.width(); x++) {
                const QRgb c = img.pixel(x, y);
                const int a = qAlpha(c);
                if (a < 128) {
                    pixels.push_back(0);
                    continue;
                }
                auto over_white = [a](int v) { return (v * a + 255 * (255 - a)) / 255; };
                QRgb solid = qRgb(over_white(qRed(c)) & keep, over_white(qGreen(c)) & keep,
                                  over_white(qBlue(c)) & keep);
                if (solid == palette[0]) solid = qRgb(0xFF, 0xFF, 0xFF);
                auto [it, added] = index.emplace(solid, int(palette.size()));
                if (added) palette.push_back(solid);
                pixels.push_back(it->second < 256 ? it->second : 0);
            }
        if (palette.size() <= 256) break;
    }
    if (palette.size() > 256) palette.resize(256);
    std::string colours;
    for (QRgb c : palette) colours += {char(qRed(c)), char(qGreen(c)), char(qBlue(c))};
    cl::GifWriter gif = cl::GifWriter::with_colours(img.width(), img.height(), colours);
    gif.control(0, 0, 0);
    gif.image(0, 0, img.width(), img.height(), pixels);
    const std::string bytes = gif.end();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool write(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        std::fprintf(stderr, "kestrum-iconc: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kestrum-iconc png SVG PREFIX SIZE...\n"
                 "       kestrum-iconc ico SVG OUT.ico SIZE...\n"
                 "       kestrum-iconc gif SVG OUT.gif SIZE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const std::string command = argv[1];
    const QString source = QString::fromLocal8Bit(argv[2]), out = QString::fromLocal8Bit(argv[3]);
    std::vector<QSize> sizes;
    for (int i = 4; i < argc; i++) {
        QSize s;
        if (!parse_size(argv[i], s)) {
            std::fprintf(stderr, "kestrum-iconc: bad size %s\n", argv[i]);
            return 2;
        }
        sizes.push_back(s);
    }
    QSvgRenderer svg(source);
    if (!svg.isValid()) {
        std::fprintf(stderr, "kestrum-iconc: cannot draw %s\n", argv[2]);
        return 1;
    }
    if (command == "png") {
        for (size_t i = 0; i < sizes.size(); i++) {
            const QString path = out + "-" + QString::fromLocal8Bit(argv[4 + i]) + ".png";
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            if (!draw(svg, sizes[i]).save(&buf, "PNG") || !write(path, png)) return 1;
        }
        return 0;
    }
    if (command == "ico") {
        std::vector<QImage> images;
        for (QSize s : sizes) images.push_back(draw(svg, s));
        return write(out, ico_file(images)) ? 0 : 1;
    }
    if (command == "gif" && sizes.size() == 1) return write(out, gif_file(draw(svg, sizes[0]))) ? 0 : 1;
    return usage();
}
