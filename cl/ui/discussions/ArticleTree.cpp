/*
 * Shows a ThreadTree's rows as a tree of discussion threads and paints each row itself. SetTree
 * hooks the view to the tree, whose OnRowsChanged call makes Rebuild create one item per row;
 * items_ leads from a row to its item, and the item's data leads back to the row. Opening and
 * closing by the user is reported to the tree, while rebuilding_ silences the same signals when
 * the code sets the expansion. For painting, drawRow passes the whole row to the delegate, which
 * hands it on to ItemDraw2.
 */
#include "ui/discussions/ArticleTree.h"

#include "core/colors.h"
#include "core/files.h"
#include "core/log.h"
#include "core/thread_tree.h"
#include "forms/appearance.h"
#include "forms/icons.h"
#include "forms/layout.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"
#include "ui/discussions/Ratings.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace cl::ui {

namespace {

constexpr int kThreadRowRole = Qt::UserRole + 1;

// The item holds the row's bare address, so it is good only as long as the tree keeps that row; a
// null item gives null.
thread_row* RowData(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<thread_row*>(item->data(0, kThreadRowRole).value<quintptr>()) : nullptr;
}

// A picture that cannot be loaded becomes a null QImage, which ItemDraw2 skips without leaving a
// gap.
QImage MarkPicture(const char* file) {
    DPicture* p = LoadPictureAndCache(AddPath(file));
    return p ? p->image : QImage();
}

}  // namespace

// Made on the first call and kept; the position in the vector, 0 to 5, is the number in the
// picture's name.
const std::vector<QImage>& StateIcons() {
    static const std::vector<QImage> icons = [] {
        std::vector<QImage> v;
        for (int n = 0; n < 6; n++) v.push_back(BuiltInPicture("state" + std::to_string(n), "16"));
        return v;
    }();
    return icons;
}

ArticleRowDelegate::ArticleRowDelegate(ArticleTreeView* view) : QStyledItemDelegate(view), view_(view) {}

void ArticleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    LogDebug("CustomDrawItem defaultdraw=%d ", 0);
    view_->ItemDraw2(*painter, index, option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus);
}

ArticleTreeView::ArticleTreeView(QWidget* parent) : ITreeView(parent) {
    setObjectName("message_list");
    setIndentation(kIndent);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setItemDelegate(new ArticleRowDelegate(this));
    connect(this, &QTreeWidget::itemExpanded, this, &ArticleTreeView::Expanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &ArticleTreeView::Collapsed);
}

// A window's members (its tree among them) go before its child widgets: the
// view never touches the tree when it goes, and the tree's call finds no view
// once the view is gone.
ArticleTreeView::~ArticleTreeView() = default;

// The old tree must still exist here, since its callback is cleared through the pointer. The new
// callback holds a QPointer because the tree may outlive the view. A null tree empties the view.
void ArticleTreeView::SetTree(ThreadTree* tree) {
    if (tree_) tree_->OnRowsChanged = nullptr;
    tree_ = tree;
    QPointer<ArticleTreeView> self(this);
    if (tree_)
        tree_->OnRowsChanged = [self] {
            if (self) self->Rebuild();
        };
    Rebuild();
}

QTreeWidgetItem* ArticleTreeView::MakeItem(thread_row* row) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QStr(row->text));
    // As tall as the state icons at least, as the image list makes a row.
    item->setSizeHint(0, QSize(1, std::max(16, fontMetrics().height() + 1)));
    item->setData(0, kThreadRowRole, QVariant::fromValue(reinterpret_cast<quintptr>(row)));
    items_[row] = item;
    // The whole branch is put together before it joins the view; expansion has to wait, because
    // setExpanded does nothing on an item without a view.
    for (thread_row* c : row->children) item->addChild(MakeItem(c));
    return item;
}

void ArticleTreeView::ApplyExpansion(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); i++) ApplyExpansion(item->child(i));
    if (thread_row* r = RowData(item)) item->setExpanded(r->expanded);
}

// The clear call deletes the items, so items_ is emptied with it or it would keep dangling
// pointers. The counter stays raised until the expansion is applied, so that Expanded and
// Collapsed ignore those signals.
void ArticleTreeView::Rebuild() {
    rebuilding_++;
    setUpdatesEnabled(false);
    clear();
    items_.clear();
    if (tree_) {
        QList<QTreeWidgetItem*> top;
        for (thread_row* r : tree_->top) top.append(MakeItem(r));
        addTopLevelItems(top);
        for (QTreeWidgetItem* t : top) ApplyExpansion(t);
        if (!top.isEmpty()) scrollToItem(top.first(), QAbstractItemView::PositionAtTop);
    }
    setUpdatesEnabled(true);
    rebuilding_--;
}

QTreeWidgetItem* ArticleTreeView::ItemOf(const item_node* node) const {
    auto it = items_.find(ThreadTree::RowOf(node));
    return it == items_.end() ? nullptr : it->second;
}

item_node* ArticleTreeView::NodeOf(const QTreeWidgetItem* item) const {
    thread_row* r = RowData(item);
    return r ? r->data : nullptr;
}

item_node* ArticleTreeView::NodeOf(const QModelIndex& index) const { return NodeOf(itemFromIndex(index)); }

void ArticleTreeView::SelectNode(const thread_row* row) {
    auto it = items_.find(row);
    if (it == items_.end()) return;
    setCurrentItem(it->second);
    scrollToItem(it->second);
}

void ArticleTreeView::RedrawTreeView() {
    LogDebug("redrawTreeView()");
    viewport()->update();
}

// Reorders the existing items instead of making new ones. The rows must be those of the last
// Rebuild, under the same parents: items_.at throws for an unknown row, and an item taken out but
// not listed would not return to the view.
void ArticleTreeView::ResortTree() {
    if (!tree_) return;
    // Remembered as a node, since taking the items out changes the current item.
    const item_node* current = NodeOf(currentItem());
    // Items are taken out and put back in the rows' order; their expansion is the rows' own.
    rebuilding_++;
    setUpdatesEnabled(false);
    std::function<void(QTreeWidgetItem*, const std::vector<thread_row*>&)> order = [&](QTreeWidgetItem* parent,
                                                                                      const std::vector<thread_row*>& rows) {
        // Taking items out loses their expansion in the view, which is why ApplyExpansion runs
        // once all are back.
        QList<QTreeWidgetItem*> taken = parent ? parent->takeChildren() : QList<QTreeWidgetItem*>();
        if (!parent)
            while (topLevelItemCount() > 0) taken.append(takeTopLevelItem(0));
        for (thread_row* r : rows) {
            QTreeWidgetItem* item = items_.at(r);
            if (parent)
                parent->addChild(item);
            else
                addTopLevelItem(item);
            order(item, r->children);
        }
    };
    order(nullptr, tree_->top);
    for (int i = 0; i < topLevelItemCount(); i++) ApplyExpansion(topLevelItem(i));
    if (current) SelectNode(ThreadTree::RowOf(current));
    setUpdatesEnabled(true);
    rebuilding_--;
}

void ArticleTreeView::Expanded(QTreeWidgetItem* item) {
    if (rebuilding_ || !tree_) return;
    if (!tree_->NodeExpanded(RowData(item))) return;
    // A thread opened by the user opens to its last level, painted once.
    const bool outer = updatesEnabled();
    setUpdatesEnabled(false);
    ExpandAllBelow(item);
    if (outer) {
        const QRect r = visualItemRect(item);
        LogDebug("Invalidating %d,%d,%d,%d", r.left(), r.top(), viewport()->width(), viewport()->height());
        setUpdatesEnabled(true);
    }
}

void ArticleTreeView::ExpandAllBelow(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); i++) {
        QTreeWidgetItem* c = item->child(i);
        c->setExpanded(true);
        // Goes down even below a child that was already open, because such a child sends no signal
        // of its own.
        ExpandAllBelow(c);
    }
}

void ArticleTreeView::Collapsed(QTreeWidgetItem* item) {
    if (rebuilding_ || !tree_) return;
    tree_->NodeCollapsed(RowData(item));
}

// Only the top items are opened here; their signals reach Expanded, which opens the levels below
// when the tree's NodeExpanded agrees.
void ArticleTreeView::ExpandNowMenuClick() {
    for (int i = 0; i < topLevelItemCount(); i++)
        if (!topLevelItem(i)->isExpanded()) topLevelItem(i)->setExpanded(true);
}

void ArticleTreeView::ContractNowMenuClick() {
    for (int i = 0; i < topLevelItemCount(); i++)
        if (topLevelItem(i)->isExpanded()) topLevelItem(i)->setExpanded(false);
}

void ArticleTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The tree draws nothing of the row itself: the delegate paints it whole.
    QStyleOptionViewItem o = option;
    o.rect = RowRect(index);
    // Calling the delegate directly passes by QTreeView's own drawing, which would have set this
    // flag.
    if (selectionModel() && selectionModel()->isSelected(index)) o.state |= QStyle::State_Selected;
    itemDelegate()->paint(painter, o, index);
}

// Paints from left to right with x as the running edge: indentation, 16 pixels for the stalk, the
// marks, the state icon, the rating, then three columns of text. Anything left out takes no room,
// so the first column's text starts where the pictures end. A row without an article gets no
// marks, rating 0 and plain type.
void ArticleTreeView::ItemDraw2(QPainter& canvas, const QModelIndex& node, bool selected, bool focused) {
    LogDebug("HideSelection=%d", HideSelection ? 1 : 0);
    LogDebug("Drawing node %d,%d,%d,%d", selected ? 1 : 0, 0, 0, focused ? 1 : 0);
    const QColor brush = LookupQColor(selected ? clHighlight : clWindow);
    const QColor text = selected ? LookupQColor(clHighlightText) : LookupQColor(ColorTextAreaText());
    canvas.save();
    DrawBackground(canvas, node, selected, QBrush(brush));
    const bool picture = GetBImage() && !GetBImage()->image.isNull();
    const QRect r = RowRect(node);
    const int top = r.top(), centre = r.top() + r.height() / 2;
    int x = r.left() + GetXScrollOffset(node) + Level(node) * indentation();
    DrawTreeViewStalk(canvas, node, 11);
    x += 16;
    const item_node* n = NodeOf(node);
    const ArticleItem* a = n ? n->item : nullptr;
    auto mark = [&](const QImage& p) {
        if (!p.isNull()) {
            canvas.drawImage(x, centre - p.height() / 2, p);
            x += p.width() + 4;
        }
    };
    // Asked once each (a missing picture is not looked for on every paint);
    // kept as copies, so a cleared picture cache leaves them valid.
    static const QImage watch = MarkPicture("watch.gif"), ignore = MarkPicture("ignore.gif");
    if (a && a->is_watching) mark(watch);
    if (a && a->is_ignoring) mark(ignore);
    // The index is not checked, so GetItemImageIndex has to stay within 0 to 5, also for a null
    // node.
    canvas.drawImage(x, top, StateIcons()[static_cast<size_t>(GetItemImageIndex(n))]);
    x += 16 + 3;
    // ShowRatings may be unset, which means no ratings; DrawRatingImage returns the width to move
    // on by.
    if (ShowRatings && ShowRatings()) x += DrawRatingImage(canvas, x, centre, a ? a->rating : 0);
    x += kIndent / 2;
    static const int default_ends[] = {300, 380, 460};
    for (int i = 0; i < 3; i++) {
        // Right edges of the columns, with fixed ones when ColumnEnd is unset. The second column
        // then runs from 300 to 380 and has 380 - 300 - 10 = 70 pixels for its text.
        const int right = ColumnEnd ? ColumnEnd(i) : default_ends[i];
        const int room = right - x - 10;
        // Deep indentation can use up the first column: with x at 295 and the edge at 300 the room
        // is -5 and the text is dropped. The later columns still line up, because x moves to the
        // edge either way.
        if (room > 0) {
            QFont f = font();
            f.setBold(a && !a->is_read);
            f.setItalic(false);
            f.setStrikeOut(false);
            f.setUnderline(false);
            canvas.setFont(f);
            const QFontMetrics fm(f);
            // An article not accepted keeps the important colour even when its row is selected.
            const QColor colour = a && !a->accepted ? LookupQColor(ColorImportantText()) : text;
            const QString s = QStr(MakeTextWidth(fm, GetColumnText(n, i), room));
            // The plain colour goes behind the text only when there is no background picture,
            // which it would cover.
            if (!picture) canvas.fillRect(QRect(QPoint(x - 1, top + 1), QPoint(x + fm.horizontalAdvance(s), top + fm.height())), brush);
            canvas.setPen(colour);
            canvas.drawText(QRect(x, top + 1, room + 10, r.height() - 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
        }
        x = right;
    }
    canvas.restore();
}

}  // namespace cl::ui
