/*
 * Draws the tree's rows in place of Qt once a picture or a changed highlight colour asks for it.
 * The setters go through CheckMyOwnerDraw, which sets the switch that drawRow and drawBranches
 * test. paintEvent lays the picture under the whole viewport, then Qt calls drawRow for the
 * visible rows and MyDrawItem paints background, lines and text in that order. Both picture layers
 * take their start from GetOffsets, so that they line up as the tree scrolls.
 */
#include "DComponents/ITreeView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace cl {

ITreeView::ITreeView(QWidget* parent) : SeamControl(parent) {
    // The scroll bar counts rows, so the picture moves by whole rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // GetOffsets multiplies the scroll position by one row's height, which is right only while all
    // rows are equally high.
    setUniformRowHeights(true);
    setHeaderHidden(true);
}

void ITreeView::SetBColor(TColor c) {
    highlight_ = c;
    CheckMyOwnerDraw();
}

void ITreeView::SetFColor(TColor c) {
    highlight_text_ = c;
    CheckMyOwnerDraw();
}

void ITreeView::SetBImage(DPicture* p) {
    bimage_ = p;
    CheckMyOwnerDraw();
}

void ITreeView::SetHImage(DPicture* p) {
    himage_ = p;
    CheckMyOwnerDraw();
}

void ITreeView::CheckMyOwnerDraw() {
    // The highlight picture alone does not switch own drawing on. An assigned bimage_ does even
    // without content; the rows are then filled with the brush.
    own_draw_ = highlight_ != clHighlight || highlight_text_ != clHighlightText || bimage_;
    viewport()->update();
}

int ITreeView::Level(const QModelIndex& node) const {
    int level = 0;
    for (QModelIndex p = node.parent(); p.isValid(); p = p.parent()) level++;
    return level;
}

QRect ITreeView::RowRect(const QModelIndex& node) const {
    const QRect r = visualRect(node);
    // The left edge is 0 whatever the indentation or scrolling, so the drawing methods add Level
    // and GetXScrollOffset themselves.
    return QRect(0, r.top(), viewport()->width(), r.height());
}

void ITreeView::GetOffsets(const QModelIndex& given, int& x, int& y) const {
    x = y = 0;
    // Scrolled down by 3 rows of 20 pixels, y is -60. In a tree without nodes indexAt finds none
    // and y stays 0.
    const QModelIndex node = given.isValid() ? given : indexAt(QPoint(1, 1));
    if (node.isValid()) y -= verticalScrollBar()->value() * RowRect(node).height();
    x -= horizontalScrollBar()->value();
}

int ITreeView::GetXScrollOffset(const QModelIndex& node) const {
    int x, y;
    GetOffsets(node, x, y);
    return x;
}

void ITreeView::paintEvent(QPaintEvent* e) {
    if (PictureHasContent(bimage_)) {
        int x, y;
        GetOffsets(QModelIndex(), x, y);
        QPainter p(viewport());
        EraseWithPicture(viewport(), bimage_, FormAligned, p, x, y, Color);
    }
    // Without nodes only the erased background shows.
    if (topLevelItemCount() == 0) return;
    QTreeWidget::paintEvent(e);
}

void ITreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!own_draw_) return QTreeWidget::drawRow(painter, option, index);
    const_cast<ITreeView*>(this)->MyDrawItem(*painter, index, option.state & QStyle::State_Selected);
}

void ITreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    if (!own_draw_) QTreeWidget::drawBranches(painter, rect, index);
}

void ITreeView::MyDrawItem(QPainter& canvas, const QModelIndex& node, bool state_selected) {
    const bool own_selected = selectionModel() && selectionModel()->isSelected(node);
    const bool selected = state_selected || (!HideSelection && own_selected);
    QBrush brush(QColorOf(Color, this));
    QColor text = palette().color(QPalette::Text);
    if (selected) {
        brush = QBrush(QColorOf(highlight_, this));
        text = QColorOf(highlight_text_, this);
    }
    canvas.save();
    DrawBackground(canvas, node, selected, brush);
    DrawTreeViewStalk(canvas, node, 11);
    const QRect r = RowRect(node);
    // At level 2 with an indentation of 20 and no scrolling, the text starts at 40 + 11 + 3 = 54,
    // clear of the stalk's 11 pixels.
    const int x = r.left() + Level(node) * indentation() + 11 + GetXScrollOffset(node) + 3;
    canvas.setFont(font());
    canvas.setPen(text);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawText(QRect(x, r.top() + 1, r.width(), r.height() - 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    model()->data(node).toString());
    canvas.restore();
}

void ITreeView::DrawBackground(QPainter& canvas, const QModelIndex& node, bool selected, const QBrush& brush) {
    const QRect r = RowRect(node);
    if (!PictureHasContent(bimage_) || (selected && !bimage_->Tile)) {
        canvas.fillRect(r, brush);
        return;
    }
    // Without a highlight picture a selected row keeps the tiled one, and its text colour alone
    // marks it.
    DPicture* picture = selected && himage_ ? himage_ : bimage_;
    int x, y;
    GetOffsets(node, x, y);
    TileImageForControl(picture, canvas, x, y, r, viewport(), Color);
}

void ITreeView::DrawTreeViewStalk(QPainter& canvas, const QModelIndex& node, int w) {
    // With w 11, h is 5. In a row from 40 to 60 with x at 20, mid is 50 and s is 25: a leaf's line
    // runs across from 25 to 30, and an expand box covers 21 to 29 by 46 to 54.
    const int h = w / 2;
    const QRect r = RowRect(node);
    const int top = r.top(), bottom = r.top() + r.height();
    int x = r.left() + GetXScrollOffset(node) + Level(node) * indentation();
    const int mid = (top + bottom) / 2, s = x + h;
    const bool children = model()->hasChildren(node);
    const bool first = !node.parent().isValid() && node.row() == 0;
    auto has_next = [this](const QModelIndex& n) { return n.row() + 1 < model()->rowCount(n.parent()); };
    canvas.save();
    canvas.setPen(QColor(0x80, 0x80, 0x80));
    // Each line ends one pixel before its end point, as a pen moved to it does.
    if (!children) canvas.drawLine(s, mid, x + w - 1, mid);
    // With a box, the upper line stops at 44 in that row and the lower one starts at 56, leaving
    // the box free.
    if (!first) canvas.drawLine(s, top, s, (children ? mid - h : mid) - 1);
    if (has_next(node)) canvas.drawLine(s, children ? mid + h + 1 : mid, s, bottom - 1);
    int ax = x;
    // An ancestor's line passes through this row only if that ancestor has a sibling further down;
    // otherwise its branch has already ended above.
    for (QModelIndex a = node.parent(); a.isValid(); a = a.parent()) {
        ax -= indentation();
        if (has_next(a)) canvas.drawLine(ax + h, top, ax + h, bottom - 1);
    }
    if (children) {
        const QRect box(QPoint(s - 4, mid - 4), QPoint(s + 4, mid + 4));  // (s-4, mid-4) to (s+5, mid+5) exclusive
        canvas.fillRect(box, Qt::white);
        canvas.setPen(QColor(0x80, 0x80, 0x80));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(QRect(box.topLeft(), QSize(box.width() - 1, box.height() - 1)));
        canvas.setPen(Qt::black);
        canvas.drawLine(s - 2, mid, s + 2, mid);
        if (!isExpanded(node)) canvas.drawLine(s, mid - 2, s, mid + 2);
    }
    canvas.restore();
}

}  // namespace cl
