// The panels of every registered status bar, drawn and clicked for the
// login window, and the repeats of the tray's new-message sound.
#include "ui/login/MivraLogin.h"

#include "DComponents/drawing.h"
#include "core/colors.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/pictures.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"

#include <algorithm>

namespace cl::TLogin {

// For a placed lamp, Tag holds two values: the last digit picks the indicator drawn, and the rest,
// Tag / 10, is the left edge that StatusClick tests against.
void DrawStatusLamp(QPainter& canvas, StatusBar* bar, int x, int y) {
    IStatusBar::DrawIndicator(canvas, x, y, bar->Tag % 10);
}

// Paints one panel from the back forwards: background, lamp, then text. A panel number outside the
// bar's list gives empty text, so only the background shows.
void DrawStatusPanel(StatusBar* bar, QPainter& canvas, int panel, const QRect& rect) {
    const QColor face = LookupQColor(clBtnFace);
    auto* own = qobject_cast<IStatusBar*>(bar);
    DPicture* picture = ColorSchemeBackgroundImage();
    if (PictureHasContent(picture)) {
        LogDebug("Rect=%d,%d  -> %d,%d", rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
        TileImageForControl(picture, canvas, 0, 0, rect, bar, own ? own->Color : ColorLookup(clBtnFace));
    } else {
        canvas.fillRect(rect, face);
    }
    const auto& panels = bar->Panels();
    std::string text = panel >= 0 && static_cast<size_t>(panel) < panels.size() ? panels[size_t(panel)].text : "";
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    int offset = 1;
    if (bar->Tag >= 0 && panels.size() > 1 && panel == 1) {
        // A lamp not placed yet takes its place at the panel's left edge.
        if (bar->Tag < 10) bar->Tag = rect.left() * 10 + 20;
        DrawStatusLamp(canvas, bar, rect.left() + 2, 6);
        offset = 16;
    }
    // A leading star is a marker, not text: "*Offline" is drawn as "Offline" in the marked colour.
    // Only the first star is removed.
    const bool important = !text.empty() && text[0] == '*';
    if (important) text.erase(0, 1);
    canvas.setPen(QColorOf(important ? ColorGetIndex(6) : clWindowText, bar));
    canvas.setFont(bar->font());
    const int x = rect.left() + offset, y = IStatusBar::TextTop(bar->font(), rect);
    // QRect's right and bottom are inclusive, hence the + 1. The lower bound covers a panel
    // narrower than its offset, where the width would turn negative.
    canvas.drawText(QRect(x, y, std::max(0, rect.right() + 1 - x), rect.bottom() + 1 - y),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(text));
}

// Only the lamp reacts. With Tag at 1200 the hit area runs from x 120 to 130 and y 6 to 16, edges
// included; a negative Tag means the bar has no lamp.
void StatusClick(StatusBar* bar, const QPoint& at) {
    CL_FN("TLogin::StatusClick");
    LogDebug("s2");
    if (bar->Tag < 0) return;
    const int left = bar->Tag / 10;
    if (at.x() < left || at.x() > left + 10 || at.y() < 6 || at.y() > 16) return;
    // The window's callbacks hear "Canceled", as after Escape.
    if (MivraConsManager* m = cons_manager()) m->CancelStatusWithParent(static_cast<const QWidget*>(bar->window()), true);
    LogDebug("s3");
}

}  // namespace cl::TLogin

namespace cl::ui {

// The sound plays on every call, but the interval changes only when the count is down to 1 or
// less. Starting from 3, the first call leaves the interval alone and the second sets it from the
// preferences.
void TLoginForm::TraySoundTimerCall() {
    CL_FN("TLogin::TraySoundTimerCall");
    SoundRepeatsLeft--;
    if (SoundRepeatsLeft <= 1) {
        const local_prefs* block = TMain_Menu::LocalPrefsBlock();
        // Without a preferences block the wait is 60 seconds. The upper limit also keeps the
        // product below in range: 999999 * 1000 still fits a 32-bit int.
        const int seconds = std::clamp(block ? block->sound_repeat_after : 60, 1, 999999);
        TraySoundTimer->set_interval(seconds * 1000);
        LogDebug("interval=%d\n", seconds);
        LogDebug("i2=%d\n", seconds);
    }
    TMain::TryPlaySound(false);
}

}  // namespace cl::ui
