// The picture of every background and highlight image: borrowed by forms
// and controls from the colour scheme, which owns it.
#pragma once

#include <QImage>

namespace cl {

struct DPicture {
    QImage image;
    // True: repeated over the whole area; false: drawn once, centred on the
    // owning form, the rest filled with a colour.
    bool Tile = true;
    // 1 at creation; 0 keeps an owner-drawn list from drawing it behind selected rows.
    unsigned char flag = 1;
    int value = 0;
    int Width() const { return image.width(); }
    int Height() const { return image.height(); }
};

}  // namespace cl
