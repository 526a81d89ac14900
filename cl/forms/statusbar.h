// The seam's status bar, shaped like the class library's: text panels with
// widths (panel 0 the main status, panel 1 the secondary one), an integer
// Tag and a hint shown as the tool tip while hints are on.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace cl {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    struct Panel {
        std::string text;
        int width = 50;
    };
    explicit StatusBar(QWidget* parent = nullptr, int panels = 2);
    std::vector<Panel>& Panels() { return panels_; }
    const std::vector<Panel>& Panels() const { return panels_; }
    int Tag = 0;
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return show_hint_; }
    void SetShowHint(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Panel> panels_;
    std::string hint_;
    bool show_hint_ = false;
};

}  // namespace cl
