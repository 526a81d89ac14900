/*
 * Shows a chat conversation in a QListView whose rows are painted from display-line records
 * instead of model text. An arriving message is wrapped into records held by state, and
 * ChatLinesModel is then told how many rows were added. The delegate later reads the records by
 * row number, so the model's row count and state.display_count have to stay in step. A full
 * rebuild or a clear does this inside a model reset.
 */
#include "ui/groups/ChatMessageList.h"

#include "DComponents/drawing.h"
#include "core/chat_commands.h"
#include "core/files.h"
#include "core/log.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"
#include "forms/textprint.h"

#include <QListView>
#include <QPainter>
#include <QScrollBar>

namespace cl::ui {

namespace {

// May return null, so callers test the result before using it.
DPicture* ChatPicture(const std::string& file) { return LoadPictureAndCache(AddPath(file)); }

// Takes just the row number from the index; the content comes from the owner's state.
class ChatLinesDelegate : public QStyledItemDelegate {
public:
    ChatLinesDelegate(ChatMessageList* owner, QListView* list) : QStyledItemDelegate(list), owner_(owner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        bool selected = option.state & QStyle::State_Selected;
        painter->save();
        ChatListDrawItem(*painter, owner_->list(), index.row(), option.rect, selected, owner_->state.display_lines,
                         owner_->state.display_count);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), owner_->ItemHeight());
    }

private:
    ChatMessageList* owner_;
};

}  // namespace

ListMeasurer::ListMeasurer(const QWidget* list) : metrics_(list->font()) {}

int ListMeasurer::TextWidth(const std::string& text) const { return metrics_.horizontalAdvance(QStr(text)); }

int ListMeasurer::PictureWidth(const std::string& file) const {
    DPicture* p = ChatPicture(file);
    return p ? p->Width() : 0;
}

void ChatListDrawItem(QPainter& canvas, QWidget* list, int row, const QRect& r, bool selected,
                      const std::vector<message>& lines, int count) {
    ListBoxColorFix(canvas, selected, list, r);
    // Both limits are checked: count is the number of rows in use, and the vector's size guards
    // the access itself.
    if (row < 0 || row >= count || row >= static_cast<int>(lines.size())) return;
    canvas.setFont(list->font());
    for (const chat_piece& p : ChatRowPieces(lines[static_cast<size_t>(row)], selected, ListMeasurer(list))) {
        if (!p.picture.empty()) {
            // Centres the picture in the row. For a row at top 0 and 13 high, bottom() is 12, so a
            // picture 11 high starts at 6 - 5 = 1.
            if (DPicture* pic = ChatPicture(p.picture))
                canvas.drawImage(r.left() + p.x, (r.top() + r.bottom()) / 2 - pic->Height() / 2, pic->image);
            continue;
        }
        canvas.setPen(QColorOf(p.colour, list));
        // QRect::right() is left + width - 1, hence the + 1. In a row 200 wide from 0, a piece at
        // x 50 gets 199 - 50 + 1 = 150. A piece starting past the edge gets width 1, not a
        // negative one.
        QRect at(r.left() + p.x, r.top(), std::max(0, r.right() - r.left() - p.x) + 1, r.height());
        canvas.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(p.text));
    }
}

int ChatLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ChatLinesModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.isValid() && index.row() < rows_) return QStringLiteral("x");
    return {};
}

// The caller passes the old row count as first. With first 10 and n 3, rows 10 to 12 are announced
// and the count becomes 13.
void ChatLinesModel::Append(int first, int n) {
    if (n <= 0) return;
    beginInsertRows(QModelIndex(), first, first + n - 1);
    rows_ = first + n;
    endInsertRows();
}

void ChatLinesModel::RemoveRow(int row) {
    if (row < 0 || row >= rows_) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_--;
    endRemoveRows();
}

// Must be paired with EndReset, which sets the new count before the view reads the model again.
void ChatLinesModel::BeginReset() { beginResetModel(); }

void ChatLinesModel::EndReset(int n) {
    rows_ = n;
    endResetModel();
}

ChatMessageList::ChatMessageList(QListView* list, QObject* parent)
    : QObject(parent), list_(list), model_(new ChatLinesModel(this)) {
    list_->setModel(model_);
    list_->setItemDelegate(new ChatLinesDelegate(this, list_));
    list_->setUniformItemSizes(true);
    // The scroll bar then counts rows, not pixels, which AddDisplayMessage relies on when it moves
    // the bar by n.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    state.hooks.add_display = [this](const message& m) { AddDisplayMessage(m); };
}

void ChatMessageList::FixItemHeight() {
    item_height_ = FontItemHeight(list_->font());
    // Makes the view lay its rows out again with the new height.
    emit model_->layoutChanged();
}

void ChatMessageList::AddDisplayMessage(const message& m) {
    CL_FN("TChatExample::AddDisplayMessage");
    // Read before the call below, which takes display_count by reference, so it marks where the
    // new rows begin.
    int first = state.display_count;
    int n = AddChatDisplayMessage(m, true, state.display_lines, state.display_count, list_->width(),
                                  ListMeasurer(list_));
    // During a rebuild the records are still made, but row inserts must not be announced inside a
    // model reset; EndReset reports the total instead.
    if (rebuilding_ || n == 0) return;
    model_->Append(first, n);
    QScrollBar* bar = list_->verticalScrollBar();
    bar->setValue(bar->value() + n);
}

void ChatMessageList::ReAddMessages(const std::string& intro, bool is_encrypted) {
    model_->BeginReset();
    rebuilding_ = true;
    state.ReAddMessages(intro, is_encrypted);
    rebuilding_ = false;
    model_->EndReset(state.display_count);
    list_->scrollToBottom();
}

int ChatMessageList::DeleteMessage(int mid, int selected) {
    // Rows are taken out of the model through the callback as the item is deleted, and RemoveRow
    // ignores a row out of range.
    return DeleteChatItem(state, mid, selected, [this](int row) { model_->RemoveRow(row); });
}

void ChatMessageList::ClearMessages() {
    model_->BeginReset();
    state.ClearMessages();
    model_->EndReset(0);
}

}  // namespace cl::ui
