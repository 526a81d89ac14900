// The connection manager's view of the status bars (net/MivraConsManager.h):
// panel texts, the progress tag and the request lamp.
#include "forms/status.h"
#include "forms/status_port.h"

namespace cl {

namespace {
class FormsPort : public StatusBarPort {
public:
    bool Simple(StatusBar* bar) override { return bar->Panels().size() <= 1; }
    int PanelCount(StatusBar* bar) override { return static_cast<int>(bar->Panels().size()); }
    int Tag(StatusBar* bar) override { return bar->Tag; }
    void SetTag(StatusBar* bar, int tag) override { bar->Tag = tag; }
    void SetText(StatusBar* bar, int panel, const std::string& text) override {
        auto& panels = bar->Panels();
        if (panel < 0 || panel >= static_cast<int>(panels.size())) return;
        panels[static_cast<size_t>(panel)].text = text;
        if (panel == 0)
            StatusUpdate(bar);
        else
            StatusUpdate2(bar, false);
    }
    void DrawStatusLamp(StatusBar* bar, int panel, int x, int y) override { cl::DrawStatusLamp(bar, panel, x, y); }
    // The window the bar sits in: the form a cancellation by parent names
    // (a form's address is that of its QWidget).
    const void* Owner(StatusBar* bar) override { return static_cast<const QWidget*>(bar->window()); }
};
}  // namespace

StatusBarPort& FormsStatusBarPort() {
    static FormsPort port;
    return port;
}

// Widgets paint only in their paint events: the lamp's square is painted
// again there, by the bar's panel drawing, in the phase of the Tag.
void DrawStatusLamp(StatusBar* bar, int, int x, int y) {
    if (!bar || x == 0 || bar->Tag % 10 < 0) return;
    bar->update(QRect(x, y, 10, 10));
}

}  // namespace cl
