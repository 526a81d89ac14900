/*
 * Draws a list's rows over a tiled picture or in chosen highlight colours. The setters store a
 * colour or picture and call CheckMyOwnerDraw, which works out own_draw_; the delegate reads that
 * flag for each row it paints and picks the user's handler, MyDrawItem or Qt's own look.
 * paintEvent first lays the picture under the rows, shifted by the rows scrolled away, and keeps
 * an empty list with a picture disabled until it has rows again.
 */
#include "DComponents/IListBox.h"

#include "DComponents/IControls.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace cl {

namespace {

class ListItemDelegate : public QStyledItemDelegate {
public:
    explicit ListItemDelegate(IListBox* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        // OnDrawItem is looked up at each paint and wins over own_draw_, so a handler set later
        // takes effect without another CheckMyOwnerDraw.
        if (list_->OnDrawItem)
            list_->OnDrawItem(*painter, index.row(), option.rect, selected);
        else if (list_->MyOwnerDraw())
            list_->MyDrawItem(*painter, index.row(), option.rect, selected);
        else
            QStyledItemDelegate::paint(painter, option, index);
        painter->restore();
    }
    // The height must be ItemHeight for each row, because the picture offsets are computed as rows
    // times ItemHeight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), list_->ItemHeight);
    }

private:
    IListBox* list_;
};

}  // namespace

IListBox::IListBox(QWidget* parent) : SeamControl(parent) {
    setItemDelegate(new ListItemDelegate(this));
    setUniformItemSizes(true);
    // The scroll bar counts rows, so its value is the top index.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

void IListBox::SetBColor(TColor c) {
    highlight_ = c;
    CheckMyOwnerDraw();
}

void IListBox::SetFColor(TColor c) {
    highlight_text_ = c;
    CheckMyOwnerDraw();
}

void IListBox::SetBImage(DPicture* p) {
    bimage_ = p;
    CheckMyOwnerDraw();
}

void IListBox::SetHImage(DPicture* p) {
    himage_ = p;
    CheckMyOwnerDraw();
}

void IListBox::CheckMyOwnerDraw() {
    // A highlight picture does not count here: himage_ shows once bimage_ or a changed colour has
    // turned own drawing on.
    const bool wanted = highlight_ != clHighlight || highlight_text_ != clHighlightText || bimage_;
    // A user's drawing (the main window's lists) stays in charge.
    own_draw_ = wanted && !OnDrawItem;
    viewport()->update();
}

bool IListBox::ShowsSelected(bool selected) const { return selected && !(HideSelection && !hasFocus()); }

// The caller sets the canvas brush first, as it is the fill when no picture has content. With row
// 3 on top and 16 pixel rows the picture starts at -48, so it moves with the text.
void IListBox::DrawBackground(QPainter& canvas, const QRect& r, bool selected) {
    selected = ShowsSelected(selected);
    DPicture* picture = bimage_;
    // A centred highlight picture is not used: the highlight colour serves.
    if (selected) picture = himage_ && himage_->Tile ? himage_ : nullptr;
    if (PictureHasContent(picture)) {
        TileImageForControl(picture, canvas, 0, -(TopIndex() * ItemHeight), r, viewport(), Color);
        canvas.setBrush(Qt::NoBrush);
    } else {
        canvas.fillRect(r, canvas.brush());
    }
}

void IListBox::MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected) {
    canvas.setFont(font());
    QColor text = palette().color(QPalette::Text);
    canvas.setBrush(palette().color(QPalette::Base));
    if (ShowsSelected(selected)) {
        text = QColorOf(highlight_text_);
        canvas.setBrush(QColorOf(highlight_));
    }
    DrawBackground(canvas, r, selected);
    // An index without an item still gets its background, with empty text.
    const QListWidgetItem* it = item(index);
    canvas.setPen(text);
    canvas.drawText(QRect(r.left() + 5, r.top(), std::max(0, r.width() - 5), r.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, it ? it->text() : QString());
}

bool IListBox::Selected(int i) const {
    const QListWidgetItem* it = item(i);
    return it && it->isSelected();
}

int IListBox::TopIndex() const { return count() ? verticalScrollBar()->value() : 0; }

void IListBox::SetTopIndex(int i) { verticalScrollBar()->setValue(i); }

int IListBox::ItemAtPos(const QPoint& at, bool existing) const {
    const int row = indexAt(at).row();
    if (row >= 0) return row;
    return existing ? -1 : count();
}

void IListBox::paintEvent(QPaintEvent* e) {
    if (bimage_ && count() == 0) {
        // The flag is set only when the list was enabled, so a list disabled from outside is not
        // turned on later.
        if (isEnabled()) {
            setEnabled(false);
            disabled_for_empty_ = true;
        }
        // Only the picture shows on an empty list.
        QPainter p(viewport());
        EraseWithPicture(viewport(), bimage_, FormAligned, p, 0, 0, Color);
        return;
    }
    // Only a list that turned itself off turns itself on: one its window
    // disabled stays so.
    if (disabled_for_empty_) {
        disabled_for_empty_ = false;
        setEnabled(true);
    }
    if (bimage_) {
        QPainter p(viewport());
        // The same shift as in DrawBackground, so the picture runs on without a seam below the
        // last row.
        EraseWithPicture(viewport(), bimage_, FormAligned, p, 0, -(TopIndex() * ItemHeight), Color);
    }
    QListWidget::paintEvent(e);
}

}  // namespace cl
