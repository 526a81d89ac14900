// The seam's status bar, shaped like the class library's: text panels with
// widths (panel 0 the main status, panel 1 the secondary one), an integer
// Tag, a hint shown as the tool tip while hints are on, an owner-draw
// handler for its panels and a click handler.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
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
    // Owner drawing: each panel framed, then the handler draws inside the
    // frame (the rectangle 2 pixels in from the panel's edges).
    std::function<void(QPainter& canvas, int panel, const QRect& rect)> OnDrawPanel;
    // A left click released over the bar, at the mouse's place in the bar.
    std::function<void(const QPoint& at)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<Panel> panels_;
    std::string hint_;
    bool show_hint_ = false;
};

}  // namespace cl
