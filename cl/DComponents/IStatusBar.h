// The status bar of the client's windows: with a picture it draws its
// panels itself (sunken frame, tiled picture, text, an optional pulsing
// indicator, one panel's text as a link); it follows the mouse over its
// panels (enter, move and leave events with a HoverTime timer).
#pragma once

#include "DComponents/drawing.h"
#include "forms/statusbar.h"

#include <QTimer>
#include <functional>

namespace cl {

class IStatusBar : public StatusBar {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER Color)
public:
    explicit IStatusBar(QWidget* parent = nullptr, int panels = 2);

    DPicture* BImage = nullptr;  // borrowed
    bool FormAligned = true;
    bool IndicatorOn = false;
    int IndicatorPanel = 0;
    int IndicatorPhase = 0;  // 0 to 10
    std::function<void(int panel)> OnPanelClick;
    int LinkPanel = 0;
    int HoverPanel = -1;
    int HighlightPanel = -1;
    TColor HighlightPanelColor = clBlue;
    bool MouseInside = false;
    bool Tracking = false;
    int HoverTime = 1000;
    TColor Color = clBtnFace;
    // With a picture, the bar's own panel drawing (OnDrawPanel) serves, else MyDrawStatusPanel.

    // Panel i spans (x0, 0, x1, height), edges included; the last runs to the bar's right.
    QRect PanelRect(int i) const;
    void MyDrawStatusPanel(QPainter& p, int panel, const QRect& r);
    // A panel text's top: 2 for a font taller than 12 pixels, else 1 below r's top.
    static int TextTop(const QFont& font, const QRect& r);
    // The ball in the 10 x 10 pixel square at (x, y); nothing when x is 0
    // or the phase below 0. Also the request lamp of every status bar.
    static void DrawIndicator(QPainter& p, int x, int y, int phase);
    // Green at phases 0 and 10, blue at 5.
    static QColor IndicatorColour(int phase);
    void BeginTracking();
    virtual void HintDo(bool) {}

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool InPanel(int i, const QPoint& pt) const;
    QTimer hover_timer_;
};

}  // namespace cl
