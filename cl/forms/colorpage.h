// The "Color Scheme" group of the preferences and connection-settings
// windows: picks a scheme, edits single colours and the background picture,
// previews every change inside the group only and, on apply, makes the
// preview live and rewrites ColorSchemes.txt. The owning window calls these
// from its fill, apply, OK, cancel, hide and restore-defaults handlers.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "core/config.h"

#include <QPainter>
#include <QRect>
#include <functional>
#include <string>

namespace cl {

// The group's controls, in the order the page takes them.
struct ColorSchemeControls {
    IComboBox *ColorCombo1 = nullptr, *ColorCombo2 = nullptr;
    IButton* ColorPanel = nullptr;
    IGroupBox* ColorBox = nullptr;
    ICheckBox* BackgroundImageCheckbox = nullptr;
    IEdit* BackgroundImageFileName = nullptr;
    IButton* BackgroundImageBrowse = nullptr;
    ICheckBox* ImageAdjustCheckbox = nullptr;
    IEdit *a_red = nullptr, *a_green = nullptr, *a_blue = nullptr;
    ICheckBox* ButtonImageCheckbox = nullptr;
    IEdit *bi_red = nullptr, *bi_green = nullptr, *bi_blue = nullptr;
    ICheckBox* TextAdjustCheckbox = nullptr;
    IEdit *t_red = nullptr, *t_green = nullptr, *t_blue = nullptr;
    ICheckBox* ApplyTextImage = nullptr;
    ICheckBox* TileCheckbox = nullptr;
};

// Makes the group's controls (and the restore button) in a box of 428 by
// 236 pixels at x, y of the parent; both windows lay it out alike.
void MakeColorSchemeGroup(QWidget* parent, int x, int y, ColorSchemeControls& c, IButton*& restore);
// The group's translated captions; then its buttons sized to them, each
// scheme box ending 5 pixels before the button beside it.
void ColorSchemeGroupTexts(const ColorSchemeControls& c, IButton* restore);
void ColorSchemeGroupFit(const ColorSchemeControls& c, IButton* restore);
// The group's rows as high as their fonts need (their designed places at the
// forms' own font), the group as high as its rows; part of the fit.
void ColorSchemeGroupRows(const ColorSchemeControls& c, IButton* restore);

// Binds and fills the group from the state in force and previews it; the
// callback (may be empty) runs on every change the user makes.
void ColorSchemeSetComboBox(const ColorSchemeControls& c, std::function<void()> changed);
// The previewed images and scheme made live, ColorSchemes.txt rewritten;
// true when something visible changed (the caller re-applies all windows).
bool ColorSchemeApply();
// Drops a pending image preview; true when one was pending.
bool ColorSchemeCancel();
// The preview list rebuilt from the shipped file only, and shown.
void ColorSchemeRestoreDefaults();

// The two previews, now or deferred (colours after the current event, the
// picture 2 seconds after the last change).
void DoPreviewColors();
void DoPreviewColorsSoon();
void DoPreviewImages();
void DoPreviewImagesSoon();

// The handlers the group's controls are bound to.
void ColorSchemeComboChange();
void ColorEntryComboChange();
void ColorChangeButtonClick();
void BackgroundImageBrowseClick();
void ColorSchemeImagesChange();
void ColorSchemeImageEditKeyPress();
void ColorEntryDrawItem(IComboBox* combo, QPainter& canvas, int index, const QRect& r, bool selected);
void SetOnColorChanges(const std::string& title, ICheckBox* box, IEdit* red, IEdit* green, IEdit* blue);
void CheckBackgroundImageCheckControlsEnabled();

// The image settings the group previews (tests).
const BackgroundImageType& ColorSchemePreviewImages();

}  // namespace cl
