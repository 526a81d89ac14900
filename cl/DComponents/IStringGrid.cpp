/*
 * Turns mouse events into a hovered cell, a swept rectangle and notices to the owner, and paints
 * cells from that state. The event overrides store the mouse point and call the WM handlers, which
 * update the state and mark cells for repainting; the delegate then has MyDrawCell draw them.
 * MyDrawCell finds the mouse cell from mouse_, while HoverCol and HoverRow keep the cell last
 * handled, so that its old frame can be cleared.
 */
#include "DComponents/IStringGrid.h"

#include "core/trace.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

// Lets a CellStyle travel in a QVariant; it must stand outside the namespace and before the first
// such use.
Q_DECLARE_METATYPE(cl::CellStyle)

namespace cl {

namespace {

constexpr int kStyleRole = Qt::UserRole + 1;

// Every cell is drawn by the grid's own cell drawing.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(IStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        grid_->MyDrawCell(*painter, index.column(), index.row(), option.rect);
        painter->restore();
    }

private:
    IStringGrid* grid_;
};

bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

IStringGrid::IStringGrid(QWidget* parent) : SeamControl(parent) {
    setColumnCount(5);
    setRowCount(5);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    // The view does not own its delegate; the grid, as its parent, deletes it.
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    hover_timer_.setSingleShot(true);
    connect(&hover_timer_, &QTimer::timeout, this, [this] { WMMouseHover(); });
}

// Cells start without items, so one is made on demand and handed to the table, which then owns it.
// The range test comes first, or an item for a cell that does not exist would have no owner. Qt
// takes the row first, this class the column.
QTableWidgetItem* IStringGrid::Item(int col, int row, bool make) {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return nullptr;
    QTableWidgetItem* it = item(row, col);
    if (!it && make) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    return it;
}

QString IStringGrid::Cells(int col, int row) const {
    const QTableWidgetItem* it = const_cast<IStringGrid*>(this)->Item(col, row, false);
    return it ? it->text() : QString();
}

void IStringGrid::SetCells(int col, int row, const QString& text) {
    if (QTableWidgetItem* it = Item(col, row, true)) it->setText(text);
}

std::optional<CellStyle> IStringGrid::Objects(int col, int row) const {
    const QTableWidgetItem* it = const_cast<IStringGrid*>(this)->Item(col, row, false);
    if (!it) return std::nullopt;
    const QVariant v = it->data(kStyleRole);
    if (!v.isValid()) return std::nullopt;
    return v.value<CellStyle>();
}

void IStringGrid::SetObjects(int col, int row, std::optional<CellStyle> style) {
    // Clearing the style of a cell without an item makes none.
    QTableWidgetItem* it = Item(col, row, style.has_value());
    if (!it) return;
    it->setData(kStyleRole, style ? QVariant::fromValue(*style) : QVariant());
}

void IStringGrid::MouseToCell(const QPoint& at, int& col, int& row) const {
    const QModelIndex index = indexAt(at);
    col = index.isValid() ? index.column() : -1;
    row = index.isValid() ? index.row() : -1;
}

QRect IStringGrid::CellRect(int col, int row) const { return visualRect(model()->index(row, col)); }

void IStringGrid::MyDrawCell(QPainter& canvas, int col, int row, const QRect& r) {
    canvas.fillRect(r, QColorOf(BColor, this));
    int mouse_col, mouse_row;
    MouseToCell(mouse_, mouse_col, mouse_row);
    const bool mouse_on_cell = mouse_col != -1 && mouse_row != -1;
    QRect inside = r;
    // A sweep may run in any direction: pressed at column 1, row 1 with the mouse at column 3, row
    // 0, it frames columns 1 to 3 of rows 0 and 1.
    if (ButtonDown && mouse_on_cell && Between(col, DownCol, mouse_col) && Between(row, DownRow, mouse_row))
        Frame3D(canvas, inside, clBtnShadow, clBtnShadow, BevelWidth);
    else if (col == mouse_col && row == mouse_row && MouseInside && HoverTracking && !HotCell)
        Frame3D(canvas, inside, clBtnShadow, clBtnShadow, BevelWidth);

    QFont f = font();
    TColor colour = FColor;
    if (UseCellObjects) {
        if (std::optional<CellStyle> style = Objects(col, row)) {
            colour = style->color;
            // A style can add bold but not take it away from the grid's own font.
            if (style->bold) f.setBold(true);
        }
    }
    canvas.setFont(f);
    canvas.setPen(QColorOf(colour, this));
    canvas.setBrush(Qt::NoBrush);
    const int flags = LeftAlignText ? int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine)
                                    : int(Qt::AlignCenter | Qt::TextSingleLine);
    canvas.drawText(r, flags, Cells(col, row));
}

void IStringGrid::RedrawCell(int col, int row) {
    if (col < 0 || row < 0) return;
    viewport()->update(CellRect(col, row));
}

void IStringGrid::MouseOverDo(bool over) {
    const bool old = HotCell;
    HotCell = false;
    // With the mouse already out, a further notice of leaving stops here and does not reach the
    // owner.
    if (!MouseOver && !over) return;
    MouseOver = over;
    if (OnMouseOver) HotCell = OnMouseOver(this, over);
    if (HotCell != old) RedrawCell(HoverCol, HoverRow);
}

void IStringGrid::HintDo(bool show) {
    if (OnHint) OnHint(this, show);
}

void IStringGrid::BeginTracking() {
    if (TrackingHover) return;
    TrackingHover = true;
    leave_tracked_ = true;
    hover_timer_.start(HoverTime);
}

void IStringGrid::WMMouseMove(const QPoint& at) {
    if (!HoverTracking || !MouseTrackingAvailable()) return;
    if (!MouseInside) {
        // When the mouse comes back to the cell it left, the comparison below finds no change, so
        // this redraw is what brings the frame back.
        MouseInside = true;
        RedrawCell(HoverCol, HoverRow);
    }
    int col, row;
    MouseToCell(at, col, row);
    if (ButtonDown) {
        // The old frame and the new one both lie in this rectangle.
        const int left = std::min({DownCol, col, HoverCol}), right = std::max({DownCol, col, HoverCol});
        const int top = std::min({DownRow, row, HoverRow}), bottom = std::max({DownRow, row, HoverRow});
        // Pressed in column 1, last in 4 and now in 2, columns 1 to 4 are redrawn and the frames
        // in 3 and 4 go. An index of -1 is skipped by RedrawCell.
        for (int x = left; x <= right; x++)
            for (int y = top; y <= bottom; y++) RedrawCell(x, y);
    } else if (col != HoverCol || row != HoverRow) {
        HintDo(false);
        RedrawCell(HoverCol, HoverRow);
        RedrawCell(col, row);
    }
    // Set before MouseOverDo, which redraws this cell when the owner's answer changes.
    HoverCol = col;
    HoverRow = row;
    MouseOverDo(true);
    BeginTracking();
}

bool IStringGrid::WMLButtonDown(const QPoint& at) {
    // If the owner answers true, no sweep starts and mousePressEvent keeps the press from the
    // table, so it selects nothing.
    if (OnMouseOver && OnMouseOver(this, MouseInside)) return false;
    ButtonDown = true;
    MouseToCell(at, DownCol, DownRow);
    return true;
}

void IStringGrid::WMLButtonUp() { ButtonDown = false; }

void IStringGrid::WMMouseHover() {
    // Cleared first, or BeginTracking would return without starting the timer for the next notice.
    TrackingHover = false;
    HintDo(true);
    BeginTracking();
}

void IStringGrid::WMMouseLeave() {
    hover_timer_.stop();
    // mouse_ keeps its last point after a leave, so MouseInside and ButtonDown are what stop
    // MyDrawCell from framing a cell there.
    MouseInside = false;
    ButtonDown = false;
    TrackingHover = false;
    leave_tracked_ = false;
    RedrawCell(HoverCol, HoverRow);
    MouseOverDo(false);
    HintDo(false);
}

void IStringGrid::paintEvent(QPaintEvent* e) {
    CL_FN_HERE();
    {
        // The inner block ends this painter before the table opens its own: a widget takes one
        // active painter at a time.
        QPainter p(viewport());
        EraseWithPicture(viewport(), BImage, FormAligned, p, 0, 0, clWindow);
    }
    QTableWidget::paintEvent(e);
    if (OnPainted && !e->rect().isEmpty()) OnPainted(this, e->rect());
}

// Leave notices come only once tracking asked for them.
bool IStringGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Leave && leave_tracked_) WMMouseLeave();
    return QTableWidget::viewportEvent(e);
}

// Mouse moves go on to the grid after the hover logic: its own selection
// and scrolling still see them.
void IStringGrid::mouseMoveEvent(QMouseEvent* e) {
    mouse_ = e->position().toPoint();
    WMMouseMove(mouse_);
    QTableWidget::mouseMoveEvent(e);
}

void IStringGrid::mousePressEvent(QMouseEvent* e) {
    mouse_ = e->position().toPoint();
    if (e->button() == Qt::LeftButton && !WMLButtonDown(mouse_)) return;
    QTableWidget::mousePressEvent(e);
}

void IStringGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) WMLButtonUp();
    QTableWidget::mouseReleaseEvent(e);
}

}  // namespace cl
