// Picture colour operations for the colour schemes' background and
// highlight images: the average colour, a per-channel lightening or
// darkening by percentages, and copies of a control-package picture.
#pragma once

#include "forms/window_kit.h"

#include <QImage>
#include <memory>

namespace cl {

// Average colour as red + green * 256 + blue * 65536.
int MAKE_RGB(QImage& picture);
// -100 black .. 0 unchanged .. 100 white, per channel; beyond ±100 acts as ±100.
void AdjustPicture(QImage& picture, int red, int green, int blue);
std::unique_ptr<DPicture> CopyPicture(const DPicture* source);
std::unique_ptr<DPicture> CopyAndAdjustPicture(const DPicture* source, int red, int green, int blue);

}  // namespace cl
