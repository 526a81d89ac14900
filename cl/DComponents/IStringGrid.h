// A string grid that draws its cells itself in its own colours (per cell
// through cell styles), frames the cell under the mouse and the rectangle
// swept with the left button held, asks its owner whether the cell under the
// mouse is hot, and tells the owner of hover, hint and painting moments.
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <optional>

namespace cl {

// A cell's own look while UseCellObjects is on.
struct CellStyle {
    bool bold = false;
    TColor color = clWindowText;
};

class IStringGrid : public SeamControl<QTableWidget> {
    Q_OBJECT
    Q_PROPERTY(int BackgroundColor READ GetBColor WRITE SetBColor)
    Q_PROPERTY(int FontColor READ GetFColor WRITE SetFColor)
public:
    // The class library grid's defaults: 5 by 5 cells of 64 by 24, no headers.
    explicit IStringGrid(QWidget* parent = nullptr);

    TColor GetBColor() const { return BColor; }
    void SetBColor(TColor c) { BColor = c; }
    TColor GetFColor() const { return FColor; }
    void SetFColor(TColor c) { FColor = c; }

    TColor BColor = clWindow;
    TColor FColor = clWindowText;
    DPicture* BImage = nullptr;  // borrowed
    bool FormAligned = false;
    bool LeftAlignText = false;
    bool UseCellObjects = false;
    bool MouseInside = false;
    bool ButtonDown = false;
    bool HoverTracking = false;
    int HoverTime = 200;
    bool TrackingHover = false;
    int DownCol = 0, DownRow = 0;
    int HoverCol = -1, HoverRow = -1;
    int BevelWidth = 1;  // the frames' line width
    std::function<void(IStringGrid* sender, const QRect& updated)> OnPainted;
    std::function<bool(IStringGrid* sender, bool over)> OnMouseOver;
    std::function<void(IStringGrid* sender, bool show)> OnHint;
    bool MouseOver = false;
    bool HotCell = false;

    // The grid's text and cell styles by column and row (out of range: none).
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    std::optional<CellStyle> Objects(int col, int row) const;
    void SetObjects(int col, int row, std::optional<CellStyle> style);

    // The cell at a viewport point, (-1, -1) off the cells.
    void MouseToCell(const QPoint& at, int& col, int& row) const;
    QRect CellRect(int col, int row) const;

    void MyDrawCell(QPainter& canvas, int col, int row, const QRect& r);
    void RedrawCell(int col, int row);
    void MouseOverDo(bool over);
    void HintDo(bool show);
    void BeginTracking();

    // The mouse handlers (viewport coordinates); a press answers false when swallowed.
    void WMMouseMove(const QPoint& at);
    bool WMLButtonDown(const QPoint& at);
    void WMLButtonUp();
    void WMMouseHover();
    void WMMouseLeave();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTableWidgetItem* Item(int col, int row, bool make);
    QPoint mouse_{-1, -1};  // the last point the mouse was seen at, for painting
    QTimer hover_timer_;
    // A hover notice ends the hover request only: leave stays asked for.
    bool leave_tracked_ = false;
};

}  // namespace cl
