/*
 * Draws the edit, memo, check box and combo box over a tiled picture: the picture is painted
 * first, then the Qt class paints its text on top, for the edit and memo with the palette's base
 * colour made transparent. Text, selection and key changes queue a full repaint, since Qt may
 * redraw just part of the control and leave the picture patchy. The rest measures and arranges
 * wrapping check boxes and sizes the combo box's list to the screen.
 */
#include "DComponents/IControls.h"

#include "core/trace.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace cl {

namespace {

// Names the dynamic property that keeps a control's own base colour while it is clear. Its
// presence is also the flag that the control is clear now.
const char kOwnBase[] = "kestrum_own_base";

// Draws the combo box's items in its own colours and pictures.
class ComboItemDelegate : public QStyledItemDelegate {
public:
    explicit ComboItemDelegate(IComboBox* box) : QStyledItemDelegate(box), box_(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class's paint is not called, so an item's whole look comes from OnDrawItem or
        // MyDrawItem.
        const bool selected = option.state & QStyle::State_Selected, disabled = !(option.state & QStyle::State_Enabled);
        if (box_->OnDrawItem)
            box_->OnDrawItem(*painter, index.row(), option.rect, selected, disabled);
        else
            box_->MyDrawItem(*painter, index.row(), option.rect, selected, disabled);
    }

private:
    // Borrowed; the box is the delegate's parent and deletes it.
    IComboBox* box_;
};

}  // namespace

bool PaintPictureBehind(QWidget* control, DPicture* picture, bool aligned) {
    if (!PictureHasContent(picture)) return false;
    // This painter ends on return, which lets the caller or the Qt class open its own on the same
    // widget.
    QPainter p(control);
    return EraseWithPicture(control, picture, aligned, p, 0, 0, TColorOf(control->palette().color(QPalette::Window)));
}

void ClearBackgroundsFor(QWidget* control, bool clear) {
    QPalette pal = control->palette();
    bool is_clear = control->property(kOwnBase).isValid();
    if (clear == is_clear) return;
    if (clear) {
        // The colour must be saved before it is overwritten. Clearing twice would save the
        // transparent one, which the early return above prevents.
        control->setProperty(kOwnBase, pal.color(QPalette::Base));
        pal.setColor(QPalette::Base, Qt::transparent);
    } else {
        pal.setColor(QPalette::Base, control->property(kOwnBase).value<QColor>());
        // Setting an invalid QVariant removes the property, so the next call sees the control as
        // not clear. A base colour set on the control in the meantime is replaced by the saved
        // one.
        control->setProperty(kOwnBase, QVariant());
    }
    control->setPalette(pal);
}

void QueueRepaint(QWidget* control) {
    // The call runs later from the event loop, when the control may already be deleted.
    QPointer<QWidget> c(control);
    QMetaObject::invokeMethod(
        control,
        [c] {
            if (!c) return;
            c->update();
            // Updating a scroll area does not repaint its viewport, where the text is drawn.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(c.data())) area->viewport()->update();
        },
        Qt::QueuedConnection);
}

// ---- ICheckBox

namespace {
// Measuring and drawing share these flags; if they differed, the caption could break into other
// lines than its height was computed for.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}  // namespace

QRect ICheckBox::CaptionRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
}

int ICheckBox::CaptionHeight() const {
    const QRect r = CaptionRect();
    return fontMetrics().boundingRect(QRect(0, 0, std::max(1, r.width()), 100000), kWrapFlags, text()).height();
}

int ICheckBox::HeightFor(int box_width) const {
    // The mark and its gap before the caption, as wide at any width.
    const int indent = sizeHint().width() - fontMetrics().horizontalAdvance(text());
    // For example, a size hint of 120 by 20 with a caption 100 wide gives an indent of 20. At a
    // box width of 80 the caption has 60 left; if it breaks into two lines of 16, the result is 20
    // + (32 - 16) = 36.
    const QRect lines =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, box_width - indent), 100000), kWrapFlags, text());
    // On one line as its size hint has it; each line more adds its height.
    return sizeHint().height() + std::max(0, lines.height() - fontMetrics().height());
}

void ICheckBox::WrapInLayout() {
    WordWrap = true;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Makes the layout ask for the sizes again; it would otherwise keep those of the unwrapped
    // caption.
    updateGeometry();
}

QSize ICheckBox::minimumSizeHint() const {
    if (!WordWrap) return PictureControl::minimumSizeHint();
    const int indent = sizeHint().width() - fontMetrics().horizontalAdvance(text());
    int widest = 0;
    for (const QString& word : text().split(' ', Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    // The height is that of one line; what further lines need comes from heightForWidth.
    return {indent + widest, sizeHint().height()};
}

int FitCheckBoxRow(QWidget* bar, const std::vector<ICheckBox*>& boxes) {
    // The bar must already have a box layout: the cast is not checked.
    auto* row = static_cast<QBoxLayout*>(bar->layout());
    const QMargins m = row->contentsMargins();
    const int room = std::max(1, bar->width() - m.left() - m.right());
    int whole = 0, shown = 0;
    // Hidden boxes take no room, and spacing is added before each shown box but the first. Widths
    // of 100 and 120 with a spacing of 6 need 226: they go side by side in a room of 232 and are
    // stacked in one of 222.
    for (ICheckBox* box : boxes)
        if (!box->isHidden()) whole += (shown++ ? row->spacing() : 0) + box->sizeHint().width();
    const bool side = whole <= room;
    row->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Stacked boxes start from the gaps between them, 12 for three boxes with a spacing of 6, and
    // add their heights. Side by side, the tallest box decides.
    int height = side || shown < 2 ? 0 : (shown - 1) * row->spacing();
    for (ICheckBox* box : boxes) {
        // Hidden boxes get a height too but do not count in the total.
        box->setFixedHeight(side ? box->sizeHint().height() : box->HeightFor(room));
        if (!box->isHidden()) height = side ? std::max(height, box->height()) : height + box->height();
    }
    return m.top() + m.bottom() + height;
}

namespace {

// Fits its bar's check boxes again whenever the bar's width, font or
// captions change; the heights it sets bring it back once, to no change.
class CheckBoxRowFollow : public QObject {
public:
    CheckBoxRowFollow(QWidget* bar, const std::vector<ICheckBox*>& boxes) : QObject(bar), boxes_(boxes) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t == QEvent::Resize || t == QEvent::LayoutRequest || t == QEvent::FontChange)
            FitCheckBoxRow(static_cast<QWidget*>(watched), boxes_);
        // The bar still handles the event itself.
        return false;
    }

private:
    // Borrowed and not updated when a box is deleted, so the boxes must live as long as the bar.
    std::vector<ICheckBox*> boxes_;
};

}  // namespace

void CheckBoxRowFollows(QWidget* bar, const std::vector<ICheckBox*>& boxes) {
    for (ICheckBox* box : boxes) {
        box->WordWrap = true;
        // An explicit minimum overrides minimumSizeHint, so the captions no longer keep the bar
        // from becoming narrow enough to need stacking.
        box->setMinimumWidth(1);
    }
    // Nothing is fitted here; the first resize or layout request does it. The bar owns the filter
    // as its parent.
    bar->installEventFilter(new CheckBoxRowFollow(bar, boxes));
}

void ICheckBox::paintEvent(QPaintEvent* e) {
    if (!WordWrap) return PictureControl::paintEvent(e);
    PaintPictureBehind(this, BImage, FormAligned);
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the mark alone; the caption follows in lines.
    option.text.clear();
    p.drawControl(QStyle::CE_CheckBox, option);
    style()->drawItemText(&p, CaptionRect(), kWrapFlags, option.palette, isEnabled(), caption, QPalette::WindowText);
}

// ---- IEdit

IEdit::IEdit(QWidget* parent) : SeamControl(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { MyInvalidateSoon(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { MyInvalidateSoon(); });
}

void IEdit::MyInvalidateSoon() {
    // Without a picture Qt's own partial repaints are enough.
    if (BImage) QueueRepaint(this);
}

void IEdit::MyInvalidateNow() {
    if (BImage) repaint();
}

void IEdit::MyDraw(QPainter& p) {
    if (BImage)
        TileImageForControl(BImage, p, 0, 0, rect(), this, Color);
    else
        p.fillRect(rect(), QColorOf(Color));
}

// A widget paints only in its paint event, which draws MyDraw.
void IEdit::MyOnChange(QObject*) { update(); }

void IEdit::paintEvent(QPaintEvent* e) {
    const bool own = background_ != clWindow || text_ != clWindowText || BImage;
    if (own) {
        // The painter must end with this block, before QLineEdit opens its own.
        QPainter p(this);
        MyDraw(p);
    }
    // Has to come before the base class paints, or its opaque base would cover what MyDraw has
    // just drawn.
    ClearBackgroundsFor(this, own);
    QLineEdit::paintEvent(e);
}

void IEdit::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    // Keys that just move the cursor change neither text nor selection, so the signals connected
    // in the constructor would miss them.
    MyInvalidateSoon();
}

// ---- IMemo

IMemo::IMemo(QWidget* parent) : SeamControl(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] { MyInvalidateSoon(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { MyInvalidateSoon(); });
}

void IMemo::MyInvalidateSoon() {
    if (BImage) QueueRepaint(this);
}

void IMemo::MyInvalidateNow() {
    if (BImage) viewport()->repaint();
}

void IMemo::paintEvent(QPaintEvent* e) {
    PaintPictureBehind(viewport(), BImage, FormAligned);
    ClearBackgroundsFor(this, BImage != nullptr);
    QPlainTextEdit::paintEvent(e);
}

void IMemo::keyPressEvent(QKeyEvent* e) {
    QPlainTextEdit::keyPressEvent(e);
    MyInvalidateSoon();
}

// A scroll moves the drawn pixels, picture included: redraw it all at once.
void IMemo::scrollContentsBy(int dx, int dy) {
    if (!BImage) {
        QPlainTextEdit::scrollContentsBy(dx, dy);
        return;
    }
    // Holds back painting while the base class scrolls, so that no shifted picture shows.
    viewport()->setUpdatesEnabled(false);
    QPlainTextEdit::scrollContentsBy(dx, dy);
    // Must come before the repaint, which does nothing while updates are off.
    viewport()->setUpdatesEnabled(true);
    MyInvalidateNow();
}

// ---- IComboBox

IComboBox::IComboBox(QWidget* parent) : SeamControl(parent) { setItemDelegate(new ComboItemDelegate(this)); }

void IComboBox::MyInvalidateSoon() {
    if (BImage) QueueRepaint(this);
}

void IComboBox::MyInvalidateNow() {
    if (BImage) repaint();
}

void IComboBox::DrawBackground(QPainter& canvas, const QRect& r, bool selected, const QColor& brush) {
    if (BImage) {
        // HImage counts just together with BImage; without one, a selected item gets the plain
        // brush.
        DPicture* picture = selected && HImage ? HImage : BImage;
        TileImageForControl(picture, canvas, 0, 0, r, this, Color);
    } else {
        canvas.fillRect(r, brush);
    }
}

void IComboBox::MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
    // The view paints its items with one painter, so the pen and font set here must not reach the
    // next item.
    canvas.save();
    QColor text = palette().color(QPalette::Text), brush = QColorOf(Color);
    if (selected) {
        text = QColorOf(HighlightTextColor);
        brush = QColorOf(HighlightColor);
    }
    // Comes after the selection colours, so a disabled selected item has the disabled text on the
    // selected background.
    if (disabled) text = QColorOf(DisabledTextColor);
    DrawBackground(canvas, r, selected, brush);
    DrawItemText(canvas, font(), text, r, 2, itemText(index));
    canvas.restore();
}

int IComboBox::DropDownCount(int client_top, int height, int item_height, int screen_height) {
    int room = screen_height - (client_top + height);
    if (client_top > room) room = client_top;
    room -= 5;
    // With a box at 300, 20 high, on a screen of 1080, the room below is 760; less 5 and divided
    // by 16 it gives 47 items. Counting an item as at least 10 high avoids a division by zero, and
    // the result is at least 10 even where fewer fit.
    return std::clamp(room / std::max(item_height, 10), 10, 1000);
}

void FitDropDownCount(QComboBox* box, int item_height) {
    // With no screen at all the height passed is 0, and the clamp in DropDownCount still yields a
    // usable count.
    QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    int item = item_height > 0 ? item_height : box->fontMetrics().height();
    box->setMaxVisibleItems(IComboBox::DropDownCount(box->mapToGlobal(QPoint(0, 0)).y(), box->height(), item,
                                                     screen ? screen->geometry().height() : 0));
}

void DrawItemText(QPainter& canvas, const QFont& font, const QColor& colour, const QRect& r, int indent,
                  const QString& text) {
    canvas.setFont(font);
    canvas.setPen(colour);
    // A rectangle narrower than the indent gets width 0, not a negative one.
    canvas.drawText(QRect(r.left() + indent, r.top(), std::max(0, r.width() - indent), r.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void IComboBox::MyOnDropDown() {
    CL_FN_HERE();
    FitDropDownCount(this, ItemHeight);
}

void IComboBox::showPopup() {
    // The count must be set before the base class opens the list, and doing it at each opening
    // takes account of a window that has moved.
    MyOnDropDown();
    QComboBox::showPopup();
}

void IComboBox::paintEvent(QPaintEvent* e) {
    PaintPictureBehind(this, BImage, FormAligned);
    QComboBox::paintEvent(e);
}

void IComboBox::keyPressEvent(QKeyEvent* e) {
    QComboBox::keyPressEvent(e);
    MyInvalidateSoon();
}

}  // namespace cl
