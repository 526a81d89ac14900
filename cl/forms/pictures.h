// The picture sets built from the background image settings (the live set
// every window uses, the preview set of the colour page) and the walk that
// gives a control tree its pictures.
#pragma once

#include "DComponents/DPicture.h"
#include "core/colors.h"
#include "core/config.h"

#include <memory>

class QWidget;

namespace cl {

struct BackgroundImageDataType {
    std::unique_ptr<DPicture> window, button_copy, text_area;  // owned
    DPicture* button = nullptr;     // the button copy, else the window picture
    DPicture* highlight = nullptr;  // the button picture when there is a text-area picture
    TColor text_area_colour = 0;    // the text-area picture's average colour
    BackgroundImageType settings;
    bool built = false;
};
BackgroundImageDataType& LiveImages();
BackgroundImageDataType& PreviewImages();
// (Re)builds a set; nothing when its settings are the same. Equal settings
// of the other set lend copies of its pictures instead of a reload.
void BackgroundImageDataInit(BackgroundImageDataType& set, const BackgroundImageType& settings, bool preview);
DPicture* ColorSchemeBackgroundImage();
DPicture* ColorSchemeButtonImage();
DPicture* ColorSchemeTextAreaImage();

// Gives the control tree the pictures of the set (the live one by default);
// nothing before ColorSchemeInit, nor for the forms "Main" and "MessageFrom".
void ApplyTransparencyAndBackgroundImage(QWidget* control, BackgroundImageDataType& set);
void ApplyTransparencyAndBackgroundImage(QWidget* control);

// Back to empty sets (tests).
void PicturesReset();

}  // namespace cl
