// The connection manager's view of the status bars (net/MivraConsManager.h):
// panel texts, the progress tag and the request lamp.
#include "forms/status.h"
#include "forms/status_port.h"

#include <map>

namespace cl {

namespace {
// The status panel that draws the lamp is not built yet: the step each bar
// was last given stands in for the drawing.
std::map<const StatusBar*, int> lamp_steps;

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
    void DrawStatusLamp(StatusBar* bar, int, int step, int) override { lamp_steps[bar] = step; }
    // The window the bar sits in: the form a cancellation by parent names
    // (a form's address is that of its QWidget).
    const void* Owner(StatusBar* bar) override { return static_cast<const QWidget*>(bar->window()); }
};
}  // namespace

StatusBarPort& FormsStatusBarPort() {
    static FormsPort port;
    return port;
}

int LastStatusLamp(const StatusBar* bar) {
    auto it = lamp_steps.find(bar);
    return it == lamp_steps.end() ? -1 : it->second;
}

}  // namespace cl
