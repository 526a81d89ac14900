/*
 * A multi-column list that paints its own header, sorts by clicked column, draws check boxes in
 * chosen columns and edits texts in place. A header click reaches ColumnClick, which changes the
 * sort state; SortChanged then updates the arrows and runs CustomSort, and the items compare
 * themselves through OnCompare. Column widths, order and sort state travel as one comma-separated
 * text. The per-column arrays hold kMaxColumns entries, so their indexes are checked before use.
 * An edit passes through edit, commitData and closeEditor, which share editing_.
 */
#include "DComponents/IListView.h"
#include "forms/qtext.h"

#include "core/log.h"
#include "forms/headercontrol.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cl {

namespace {

constexpr int kDataRole = Qt::UserRole + 1;

// Items sort through their list's compare handler.
class ListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Without a handler no item is less than another, so a stable sort leaves the rows as they
    // are. A negative result from the handler puts this item first.
    bool operator<(const QTreeWidgetItem& other) const override {
        auto* list = qobject_cast<IListView*>(treeWidget());
        if (!list || !list->OnCompare) return false;
        int compare = 0;
        list->OnCompare(const_cast<ListItem*>(this), const_cast<QTreeWidgetItem*>(&other), 0, compare);
        return compare < 0;
    }
};

// The header: every section painted by the list, in display order, the
// pressed one as the list's header pressed state.
class ListHeader : public QHeaderView {
public:
    explicit ListHeader(IListView* list) : QHeaderView(Qt::Horizontal, list), list_(list) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setFont(font());
        if (count() == 0) {
            p.fillRect(viewport()->rect(), QColorOf(list_->BColor, list_));
            return;
        }
        for (int pos = 0; pos < count(); pos++) {
            const int c = logicalIndex(pos);
            if (isSectionHidden(c)) continue;
            const QRect r(sectionViewportPosition(c), 0, sectionSize(c), viewport()->height());
            p.save();
            list_->DrawHeaderSection(p, r, c, c == pressed_);
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Outside the sections this gives -1, which matches no column, so nothing is drawn
        // pressed.
        if (e->button() == Qt::LeftButton) pressed_ = logicalIndexAt(e->position().toPoint());
        QHeaderView::mousePressEvent(e);
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Cleared before the base handler, which emits sectionClicked: a repaint during the click
        // handling already shows the section released.
        pressed_ = -1;
        QHeaderView::mouseReleaseEvent(e);
        viewport()->update();
    }

private:
    IListView* list_;
    int pressed_ = -1;
};

// Check-box columns draw their box in place of the text.
class ListDelegate : public QStyledItemDelegate {
public:
    explicit ListDelegate(IListView* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int c = index.column();
        // The bounds are tested before CheckboxColumn is read; a column past the limit falls
        // through to the normal text.
        if (c >= 0 && c < IListView::kMaxColumns && list_->CheckboxColumn[c]) {
            painter->save();
            list_->DrawCheckbox(*painter, option.rect, index.row(), c);
            painter->restore();
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    IListView* list_;
};

// The class library's Frame3D: the rectangle's edge in two colours, then the
// rectangle one pixel in (right and bottom exclusive).
void Frame3D(QPainter& p, QRect& r, const QColor& top_left, const QColor& bottom_right) {
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    p.setPen(top_left);
    p.drawLine(l, b, l, t);
    p.drawLine(l, t, rr, t);
    p.setPen(bottom_right);
    p.drawLine(rr, t, rr, b);
    p.drawLine(rr, b, l - 1, b);
    // The caller's rectangle itself shrinks, and DrawHeaderSection later tests the arrow's
    // position against the smaller one.
    r.adjust(1, 1, -1, -1);
}

}  // namespace

IListView::IListView(QWidget* parent) : SeamControl(parent) {
    // The first click on a column sorts it upwards unless SetDefaultSortUp says otherwise.
    std::fill(std::begin(DefaultSortUp), std::end(DefaultSortUp), true);
    setHeader(new ListHeader(this));
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);  // a layout text may narrow a column to nothing
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    // After the view's own sorting is off, which also turns header clicks off.
    header()->setSectionsClickable(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new ListDelegate(this));
    // A tree widget starts with one column; removing it lets the first AddColumn fill column 0.
    setColumnCount(0);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int c) { ColumnClick(c); });
    CalculateArrows();
}

IListView::~IListView() = default;

void IListView::AddColumn(const QString& caption, int width) {
    const int c = columnCount();
    setColumnCount(c + 1);
    headerItem()->setText(c, caption);
    setColumnWidth(c, width);
}

// The constructor appends the row to the tree, which owns it; the returned pointer is borrowed.
// Column 0 takes the caption, so sub_items[0] lands in column 1. The editable flag is needed for
// the in-place editor to open.
QTreeWidgetItem* IListView::AddItem(const QString& caption, const QStringList& sub_items, int data) {
    auto* item = new ListItem(this);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, caption);
    for (int s = 0; s < sub_items.size(); s++) item->setText(s + 1, sub_items[s]);
    SetItemData(item, data);
    return item;
}

int IListView::IndexOf(const QTreeWidgetItem* item) const {
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

// No item gives -1, while an item whose number was never set gives 0.
int IListView::ItemData(const QTreeWidgetItem* item) { return item ? item->data(0, kDataRole).toInt() : -1; }

void IListView::SetItemData(QTreeWidgetItem* item, int data) { item->setData(0, kDataRole, data); }

// Sub-item s is column s + 1; a null item or an index out of range gives an empty text.
QString IListView::SubItem(const QTreeWidgetItem* item, int s) {
    return item && s >= 0 && s + 1 < item->columnCount() ? item->text(s + 1) : QString();
}

int IListView::SubItemCount(const QTreeWidgetItem* item) { return item ? std::max(0, item->columnCount() - 1) : 0; }

// Compares byte by byte in upper case, and a text that is the start of the other comes first:
// "abc" against "AB" gives 1. The cast to unsigned char is required, since toupper is undefined
// for negative values.
int IListView::UpperCompare(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        const int x = std::toupper(static_cast<unsigned char>(a[i])), y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// order[pos] is the column shown at position pos, not the position of a column. With no columns
// the result is false and order stays untouched.
bool IListView::GetColumnOrderArray(std::vector<int>& order) const {
    const int n = std::min(columnCount(), kMaxColumns);
    if (n == 0) return false;
    order.resize(size_t(n));
    for (int pos = 0; pos < n; pos++) order[size_t(pos)] = header()->logicalIndex(pos);
    return true;
}

// The order must name each column exactly once; this is checked in full before the first move, so
// a refused order changes nothing.
bool IListView::SetColumnOrderArray(const std::vector<int>& order) {
    const int n = columnCount();
    if (static_cast<int>(order.size()) != n || n == 0) return false;
    std::vector<bool> seen(size_t(n), false);
    for (int c : order) {
        if (c < 0 || c >= n || seen[size_t(c)]) return false;
        seen[size_t(c)] = true;
    }
    // Working from the left, each move takes a section from pos or further right, so positions
    // already settled stay put. To get 2,0,1 from 0,1,2, the first move brings 2 to the front and
    // the rest already fits.
    for (int pos = 0; pos < n; pos++) header()->moveSection(header()->visualIndex(order[size_t(pos)]), pos);
    return true;
}

// Five leading fields, then a pair for each column. Widths 100 and 50 with the columns swapped,
// arrows on, sorted upwards by column 1 and clicks sorting give "1,1,1,1,0,100,1,50,0,". In pair i
// the width belongs to column i, but the second number is the column shown at position i.
std::string IListView::GetColumnSettings() const {
    std::string text = "1," + std::to_string(ShowColumnSortingArrows ? 1 : 0) + "," + std::to_string(SortColumn) +
                       "," + std::to_string(SortColumnUp ? 1 : 0) + "," + std::to_string(NoColumnClickSort ? 1 : 0) +
                       ",";
    std::vector<int> order;
    if (!GetColumnOrderArray(order)) return text;
    for (size_t i = 0; i < order.size(); i++)
        text += std::to_string(columnWidth(int(i))) + "," + std::to_string(order[i]) + ",";
    return text;
}

void IListView::SetColumnSettings(const std::string& settings) {
    // The layout before the first call is kept for RestoreDefaultColumnSettings, so this must come
    // before any change, and it happens even if the text is then refused.
    if (DefaultColumnSettings.empty()) DefaultColumnSettings = GetColumnSettings();
    const std::string text = settings.substr(0, 9999);
    std::vector<int> fields;
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = text.find(',', at);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        // Empty fields are skipped and not counted, so the final comma adds nothing; a field that
        // is not a number reads as 0.
        if (end > at) fields.push_back(std::atoi(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    // A text with fewer than the five leading fields, or not starting with 1, is ignored as a
    // whole.
    if (fields.size() < 5 || fields[0] != 1) return;
    // A text names no more columns than the list has (and than the order
    // array holds): more would only be refused.
    const size_t most = size_t(std::min(columnCount(), kMaxColumns));
    std::vector<int> order;
    for (size_t i = 0; i < most; i++) {
        // Pair i sits behind the five leading fields: column 0 uses fields 5 and 6, column 1 uses
        // 7 and 8.
        const size_t w = 5 + 2 * i;
        if (w >= fields.size()) break;
        // The mask keeps the width between 0 and 65535, even for a negative number.
        setColumnWidth(int(i), fields[w] & 0xFFFF);
        if (w + 1 >= fields.size()) break;
        order.push_back(fields[w + 1]);
    }
    // An incomplete or repeated order is refused here, while the widths set above remain.
    SetColumnOrderArray(order);
    ShowColumnSortingArrows = fields[1] != 0;
    // Stored directly and not through SetSortColumn, so loading a layout does not sort the rows.
    SortColumn = fields[2];
    SortColumnUp = fields[3] != 0;
    NoColumnClickSort = fields[4] != 0;
    CalculateArrows();
}

void IListView::RestoreDefaultColumnSettings() {
    if (DefaultColumnSettings.empty()) return;
    SetColumnSettings(DefaultColumnSettings);
    viewport()->update();
    RedrawColumnHeaders();
}

// 0 is no arrow, 1 up and 2 down. After this at most one column has an arrow, and a sort column
// out of range gives none.
void IListView::CalculateArrows() {
    std::fill(std::begin(Arrows), std::end(Arrows), 0);
    if (ShowColumnSortingArrows && SortColumn >= 0 && SortColumn < kMaxColumns)
        Arrows[SortColumn] = SortColumnUp ? 1 : 2;
}

void IListView::RedrawColumnHeaders() { header()->viewport()->update(); }

void IListView::SetSortColumn(int c) {
    // An unchanged column is skipped only while the arrows show; with them off the call goes on,
    // because SortChanged also turns them on.
    if (ShowColumnSortingArrows && c == SortColumn) return;
    SortColumn = c;
    SortChanged();
}

void IListView::SetSortColumnUp(bool up) {
    if (ShowColumnSortingArrows && up == SortColumnUp) return;
    SortColumnUp = up;
    SortChanged();
}

void IListView::SortChanged() {
    ShowColumnSortingArrows = true;
    CalculateArrows();
    RedrawColumnHeaders();
    CustomSort();
}

void IListView::SetShowColumnSortingArrows(bool on) {
    if (on == ShowColumnSortingArrows) return;
    ShowColumnSortingArrows = on;
    CalculateArrows();
    RedrawColumnHeaders();
    // The built-in comparison is installed only where no handler is set, and it stays when the
    // arrows are turned off again.
    if (on && !OnCompare)
        OnCompare = [this](QTreeWidgetItem* a, QTreeWidgetItem* b, int data, int& compare) {
            DefaultCompareFunction(a, b, data, compare);
        };
    CustomSort();
}

void IListView::SetDefaultSortUp(int c, bool up) {
    if (c >= 0 && c < kMaxColumns) DefaultSortUp[c] = up;
}

void IListView::SetCheckboxColumn(int c, bool on) {
    if (c >= 0 && c < kMaxColumns) CheckboxColumn[c] = on;
}

void IListView::SetArrow(int c, int value) {
    if (c >= 0 && c < kMaxColumns) Arrows[c] = value;
}

void IListView::CustomSort() {
    // in_sort_ stops a compare handler that changes the sort state from starting a second sort
    // inside the first.
    if (!OnCompare || in_sort_) return;
    in_sort_ = true;
    // The model's sort is stable and keeps selection and focus.
    sortItems(0, Qt::AscendingOrder);
    in_sort_ = false;
}

void IListView::DefaultCompareFunction(QTreeWidgetItem* item1, QTreeWidgetItem* item2, int, int& compare) {
    auto text = [this](const QTreeWidgetItem* item) {
        return SortColumn <= 0 ? item->text(0) : SubItem(item, SortColumn - 1);
    };
    // The texts are passed in reverse, which gives the downward order, and the sign is turned for
    // upward. For "a" and "b" sorted upwards the result 1 becomes -1, so "a" comes first. A sort
    // column of 0 or less means the caption.
    compare = UpperCompare(StdStr(text(item2)), StdStr(text(item1)));
    if (SortColumnUp) compare = -compare;
}

void IListView::ColumnClick(int c) {
    if (!NoColumnClickSort && ShowColumnSortingArrows) {
        if (c == SortColumn) {
            SetSortColumnUp(!SortColumnUp);
        } else {
            // The direction is assigned directly so that only SetSortColumn sorts; going through
            // SetSortColumnUp could sort once by the old column first.
            SortColumnUp = c >= 0 && c < kMaxColumns ? DefaultSortUp[c] : false;
            SetSortColumn(c);
        }
    }
    // Called after the sorting, and also when clicks do not sort.
    if (OnColumnClick) OnColumnClick(c);
}

QString IListView::HeaderCaption(int column, int width) const {
    const QString caption = headerItem() ? headerItem()->text(column) : QString();
    return THeaderControl::FitText(QFontMetrics(header()->font()), caption, CaptionRoom(column, width));
}

// A column 100 wide leaves 88 pixels for the caption, or 79 beside an arrow. A very narrow one
// gives a negative number, which the drawing raises to 0.
int IListView::CaptionRoom(int column, int width) const {
    const bool arrow = column >= 0 && column < kMaxColumns && Arrows[column] != 0;
    return width - 12 - (arrow ? 9 : 0);
}

void IListView::DrawHeaderSection(QPainter& canvas, const QRect& r, int column, bool pressed) {
    QRect fill = r;
    // The last column's background runs far past its edge to cover the header's empty space on the
    // right; the view clips the rest.
    if (column == GetRightMostIndex()) fill.setRight(fill.right() + 9999);
    canvas.setBrush(QColorOf(BColor, this));
    if (PictureHasContent(HeaderImage))
        TileImageForControl(HeaderImage, canvas, 0, 0, fill, header()->viewport(), Color);
    else
        canvas.fillRect(fill, canvas.brush());
    QRect frame = r.adjusted(0, 0, -1, 0);
    const QColor light = QColorOf(clBtnHighlight, this), dark = QColorOf(clBlack);
    const bool arrow = column >= 0 && column < kMaxColumns && Arrows[column] != 0;
    // Swapping the light and dark edges makes the section look pushed in; the text moves one pixel
    // down and right to match.
    if (pressed)
        Frame3D(canvas, frame, dark, light);
    else
        Frame3D(canvas, frame, light, dark);
    const int w = CaptionRoom(column, r.width());
    if (arrow) frame.setRight(frame.right() - 9);
    const QString caption = HeaderCaption(column, r.width());
    canvas.setFont(header()->font());
    QRect text(r.left() + 6, r.top(), std::max(w, 0) + 9, r.height());
    if (pressed) text.translate(1, 1);
    canvas.setPen(QColorOf(HeaderFontColor, this));
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (!arrow) return;
    const int size = 8, h = 4;
    // x and y are the arrow's centre. In a section from 0 to 99 x is 91 and the arrow spans 87 to
    // 95; in one 13 wide it would start at 0, left of the frame's inside, and is left out.
    const int x = r.left() + r.width() - size / 2 - 5, y = r.top() + r.height() / 2;
    if (x - h < frame.left()) return;
    const QColor a = QColorOf(ArrowColorA), b = QColorOf(ArrowColorB);
    // 1 has its base below and its tip on top; any other value that is not 0 points down.
    if (Arrows[column] == 1) {
        canvas.setPen(a);
        canvas.drawLine(x - h, y + h, x + h, y + h);
        canvas.drawLine(x + h, y + h, x, y - h);
        canvas.setPen(b);
        canvas.drawLine(x, y - h, x - h, y + h);
    } else {
        canvas.setPen(b);
        canvas.drawLine(x + h, y - h, x - h, y - h);
        canvas.drawLine(x - h, y - h, x, y + h);
        canvas.setPen(a);
        canvas.drawLine(x, y + h, x + h, y - h);
    }
}

void IListView::DrawCheckbox(QPainter& canvas, const QRect& cell, int item, int column) {
    // Without a handler the box is drawn empty and enabled.
    bool checked = false, enabled = true;
    if (OnGetCheckbox) OnGetCheckbox(item, column, checked, enabled);
    canvas.fillRect(cell, QColorOf(clWindow, this));
    // Centres the 11 pixel box: in a row 16 high it starts 3 pixels down.
    const int d = cell.height() / 2 - 5;
    const QRect box(cell.left() + 2, cell.top() + d, 11, 11);
    canvas.fillRect(box, enabled ? QColorOf(clWindow, this) : QColor(0xC0, 0xC0, 0xC0));
    canvas.setPen(QColor(0x80, 0x80, 0x80));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(box.adjusted(0, 0, -1, -1));
    if (!checked) return;
    canvas.setPen(enabled ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
    const int x = box.left(), y = box.top();
    // The same two-stroke tick is drawn three times, each one pixel lower, to make it thick.
    for (int k = 0; k < 3; k++) {
        canvas.drawLine(x + 2, y + 4 + k, x + 4, y + 6 + k);
        canvas.drawLine(x + 4, y + 6 + k, x + 9, y + 1 + k);
    }
}

bool IListView::CheckboxClickAt(const QPoint& at) {
    QTreeWidgetItem* item = itemAt(at);
    if (!item) return false;
    const int i = IndexOf(item);
    int hit = -1;
    for (int c = 0; c < columnCount(); c++) {
        QRect r;
        if (!GetSubItemRect(i, c, r)) continue;
        const int left = r.left(), right = r.left() + r.width(), mid = (r.top() + r.top() + r.height()) / 2;
        const int x = at.x(), y = at.y();
        // The zone follows the box that DrawCheckbox paints: in a row from 0 to 16 mid is 8, so y
        // from 3 to 13 counts. Change both together. The tests against left and right keep a
        // narrow column from reacting outside its cell.
        if (left < x && x < right && left + 2 <= x && x <= left + 13 && mid - 5 <= y && y < mid + 6) hit = c;
    }
    if (hit < 0 || hit >= kMaxColumns || !CheckboxColumn[hit] || !OnCheckboxClick) return false;
    // This handler takes the column first and then the row, the reverse of OnGetCheckbox.
    OnCheckboxClick(hit, i);
    viewport()->update();
    return true;
}

// Gives a column index, not a position, and -1 when there are no columns.
int IListView::GetRightMostIndex() const {
    std::vector<int> order;
    if (!GetColumnOrderArray(order)) return std::min(columnCount(), kMaxColumns) - 1;
    return order.back();
}

// r is written only on success; callers must look at the result before using it.
bool IListView::GetColumnRect(const QTreeWidgetItem* item, int c, QRect& r) const {
    if (!item || c < 0 || c >= columnCount()) return false;
    const QModelIndex index = indexFromItem(const_cast<QTreeWidgetItem*>(item), c);
    if (!index.isValid()) return false;
    r = visualRect(index);
    LogError("second got %d,%d= %d,%d - %d,%d", IndexOf(item), c, r.left(), r.top(), r.left() + r.width(),
             r.top() + r.height());
    return true;
}

int IListView::GetColumnAt(const QTreeWidgetItem* item, int x, int y) const {
    for (int c = 0; c < columnCount(); c++) {
        QRect r;
        if (GetColumnRect(item, c, r) && r.contains(x, y)) return c;
    }
    return -1;
}

bool IListView::GetSubItemRect(int i, int s, QRect& r) const { return GetColumnRect(Item(i), s, r); }

int IListView::SelectedDataIndex() const {
    for (int i = 0; i < ItemCount(); i++)
        if (Item(i)->isSelected()) return ItemData(Item(i));
    return -1;
}

// Keeps the items' numbers without a gap after number n goes: the item holding the highest number
// takes over n. With four items and n = 1, the item numbered 3 becomes 1. It expects the numbers 0
// to count - 1, each used once. Removing the highest number needs no renumbering.
void IListView::RemovedDataIndex(int n) {
    const int count = ItemCount();
    QTreeWidgetItem *removed = nullptr, *last = nullptr;
    for (int i = 0; i < count; i++) {
        if (ItemData(Item(i)) == n && !removed) removed = Item(i);
        else if (ItemData(Item(i)) == count - 1 && !last) last = Item(i);
    }
    if (!removed) return;
    setUpdatesEnabled(false);
    delete removed;
    if (n != count - 1 && last) SetItemData(last, n);
    setUpdatesEnabled(true);
}

void IListView::SetMultiColumnEditing(bool on) {
    MultiColumnEditing = on;
    if (!on) return;
    SavedOnMouseDown = OnMouseDown;
    OnMouseDown = [this](QMouseEvent* e) { MultiMouseDown(e); };
}

void IListView::MultiMouseDown(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    QTreeWidgetItem* item = itemAt(at);
    if (!item) {
        // A click beside the items forgets the column, so the next click on it opens the editor
        // again.
        EditColumn = -1;
        return;
    }
    const int c = GetColumnAt(item, at.x(), at.y());
    if (c == EditColumn) return;
    // Must be set before editItem, because edit reads EditColumn to choose the cell.
    EditColumn = c;
    if (c >= 0) editItem(item, c);
    viewport()->update();
}

void IListView::paintEvent(QPaintEvent* e) {
    if (PictureHasContent(BImage)) {
        QPainter p(viewport());
        // Painted before the base class draws the rows, so the picture lies beneath them.
        EraseWithPicture(viewport(), BImage, FormAligned, p, 0, 0, Color);
    }
    QTreeWidget::paintEvent(e);
}

void IListView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) CheckboxClickAt(e->position().toPoint());
    // The press goes on to the base class even after a check box took it, so the row is still
    // selected; OnMouseDown then sees the new selection.
    QTreeWidget::mousePressEvent(e);
    if (OnMouseDown) OnMouseDown(e);
}

bool IListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!index.isValid()) return false;
    // The caption is edited unless multi-column editing picked another column.
    const int column = MultiColumnEditing && EditColumn > 0 ? EditColumn : 0;
    const QModelIndex target = index.siblingAtColumn(column);
    QTreeWidgetItem* item = itemFromIndex(target);
    if (!item) return false;
    // A click on the selected item only arms the delayed edit, which comes back here.
    if (trigger != SelectedClicked) {
        bool allow = true;
        if (OnEditing) OnEditing(item, allow);
        // A refusal from OnEditing ends here, before an editor exists.
        if (!allow) return false;
    }
    const bool handled = QTreeWidget::edit(target, trigger, event);
    // The view's state is tested because the base call can accept a trigger without opening an
    // editor. The cell is remembered for commitData.
    if (state() == EditingState) {
        LabelEditing = true;
        editing_ = target;
    }
    return handled;
}

// Writes the text to the item itself instead of leaving it to the delegate, so that OnEdited runs
// before a caption is stored. An editor that is not a line edit, or a cell that has gone, takes
// the base class's way.
void IListView::commitData(QWidget* editor) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = line && editing_.isValid() ? itemFromIndex(editing_) : nullptr;
    if (!item) {
        QTreeWidget::commitData(editor);
        return;
    }
    const int column = editing_.column();
    QString text = line->text();
    if (column == 0) {
        if (OnEdited) OnEdited(item, text);
    } else {
        // Without this reset MultiMouseDown would take the next click on the same column as
        // already being edited and ignore it.
        EditColumn = -1;
    }
    item->setText(column, text);
}

void IListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    LabelEditing = false;
    // Dropped only now, as commitData still needs the cell when the editor is committed before
    // closing.
    editing_ = QPersistentModelIndex();
    QTreeWidget::closeEditor(editor, hint);
}

}  // namespace cl
