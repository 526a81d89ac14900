/*
 * Puts texts into a status bar's panels and reports replies there. StatusText and StatusText2 go
 * through SetPanel, which stores the text and lets StatusUpdate2 refit the widths, rebuild the
 * hint and queue a paint. The star of a marked text is part of the stored panel text, so
 * GetStatus2Text and the hint take it off again. StatusText, StatusText2 and the reply checks
 * accept a null bar; the functions that read or refit panels need a real one.
 */
#include "forms/status.h"

#include "core/log.h"
#include "core/reply.h"
#include "core/trace.h"
#include "forms/layout.h"
#include "forms/qtext.h"

#include <QFontMetrics>
#include <algorithm>

namespace cl {

namespace {

std::string Unmarked(const std::string& text) { return !text.empty() && text[0] == '*' ? text.substr(1) : text; }

void SetPanel(StatusBar* bar, size_t panel, const char* format, const std::string& text, bool marked) {
    // Logged before the null check, so a text for a missing bar still leaves a trace. The format
    // must take an int and two strings, in that order.
    LogInfo(format, marked ? 1 : 0, bar ? "" : "(NULL) ", text.c_str());
    if (!bar) return;
    // With Tag at -1 the phase Tag % 10 is -1 too, and DrawStatusLamp skips a negative phase.
    bar->Tag = -1;
    if (bar->Panels().size() <= panel) bar->Panels().resize(panel + 1);
    bar->Panels()[panel].text = marked ? "*" + text : text;
    StatusUpdate(bar);
}

}  // namespace

void StatusText(StatusBar* bar, const std::string& text, bool marked) {
    CL_FN_HERE();
    SetPanel(bar, 0, "Status Text %d %s{%s}", text, marked);
}

void StatusTextAndRepaint(StatusBar* bar, const std::string& text) {
    CL_FN_HERE();
    StatusText(bar, text);
    // The update() below SetPanel only queues a paint; repaint() shows the text at once, even if
    // the caller then keeps the event loop busy.
    if (bar) bar->repaint();
}

void StatusText2(StatusBar* bar, const std::string& text, bool marked) {
    CL_FN_HERE();
    SetPanel(bar, 1, "Status Text2 %d %s{%s}", text, marked);
}

void StatusClear(StatusBar* bar) {
    CL_FN_HERE();
    StatusText(bar, "");
    StatusText2(bar, "");
}

void StatusText2Append(StatusBar* bar, const std::string& text) {
    CL_FN_HERE();
    if (bar->Panels().size() < 2) bar->Panels().resize(2);
    bar->Panels()[1].text += text;
}

void StatusUpdate(StatusBar* bar) {
    CL_FN_HERE();
    StatusUpdate2(bar, true);
}

void StatusUpdate2(StatusBar* bar, bool fit) {
    CL_FN_HERE();
    std::string hint;
    for (auto& panel : bar->Panels()) {
        if (fit) {
            int w1 = QFontMetrics(bar->font(), bar).horizontalAdvance(QStr(panel.text));
            int w2 = MyTextWidth(bar, panel.text);
            int w3 = TextWidth(bar, bar->font(), panel.text);
            LogDebug("w1=%d w2=%d w3=%d", w1, w2, w3);
            // Measured widths w1 = 80 and w3 = 84 give 94; w2 is only logged.
            panel.width = std::max(w1, w3) + 10;
        }
        if (!panel.text.empty()) {
            if (!hint.empty()) hint += " - ";
            hint += Unmarked(panel.text);
        }
    }
    bar->SetHint(hint);
    bar->SetShowHint(!hint.empty());
    bar->update();
}

std::string GetStatus2Text(const StatusBar* bar) {
    CL_FN_HERE();
    if (bar->Panels().size() < 2) return "";
    std::string text = Unmarked(bar->Panels()[1].text);
    LogDebug("panel 1 text=[%s]", text.c_str());
    // A lone "*" in panel 1 counts as empty too, since its star is already gone.
    if (text.empty()) {
        text = bar->Panels()[0].text;
        LogDebug("panel 0 text=[%s]", text.c_str());
        text = Unmarked(text);
    }
    return text;
}

bool Success2(const std::string& reply, StatusBar* bar) {
    CL_FN_HERE();
    if (IsSuccess(reply)) {
        StatusText(bar, "");
        return true;
    }
    StatusText2(bar, FetchMessage(reply), true);
    return false;
}

bool Success3(const std::string& header, const std::string& body, StatusBar* bar) {
    CL_FN_HERE();
    if (header.empty()) {
        StatusText2(bar, body);
        return false;
    }
    return Success2(body, bar);
}

}  // namespace cl
