#include "DComponents/DControls.h"
#include "forms/qtext.h"

#include "DComponents/IControls.h"
#include "core/trace.h"
#include "forms/window_kit.h"
#include "forms/states.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTabBar>

namespace cl {

namespace {

// Items drawn by the user's drawing, else by the control's own while it is
// on, else as the standard list draws them.
template <class Control>
class ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(Control* control) : QStyledItemDelegate(control), control_(control) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        if (control_->OnDrawItem)
            Call(*painter, index.row(), option.rect, selected, !(option.state & QStyle::State_Enabled));
        else if (control_->MyOwnerDraw())
            Own(*painter, index.row(), option.rect, selected, !(option.state & QStyle::State_Enabled));
        else
            QStyledItemDelegate::paint(painter, option, index);
    }

private:
    void Call(QPainter& p, int i, const QRect& r, bool selected, bool disabled) const {
        if constexpr (std::is_same_v<Control, DComboBox>)
            control_->OnDrawItem(p, i, r, selected, disabled);
        else
            control_->OnDrawItem(p, i, r, selected);
    }
    void Own(QPainter& p, int i, const QRect& r, bool selected, bool disabled) const {
        if constexpr (std::is_same_v<Control, DComboBox>)
            control_->MyDrawItem(p, i, r, selected, disabled);
        else
            control_->MyDrawItem(p, i, r, selected);
    }
    Control* control_;
};

// An item: the control's brush and font, the highlight colours when selected.
void DrawColouredItem(QPainter& canvas, const QWidget* control, const QString& text, const QRect& r, int indent,
                      bool selected, TColor highlight, TColor highlight_text, const QColor* disabled_text) {
    canvas.save();
    QColor pen = control->palette().color(QPalette::Text), brush = control->palette().color(QPalette::Base);
    if (selected) {
        pen = QColorOf(highlight_text);
        brush = QColorOf(highlight);
    }
    if (disabled_text) pen = *disabled_text;
    canvas.fillRect(r, brush);
    DrawItemText(canvas, control->font(), pen, r, indent, text);
    canvas.restore();
}

}  // namespace

// ---- DButton

void DButton::paintEvent(QPaintEvent* e) {
    if (BackgroundColor == clBtnFace && FontColor == clWindowText) {
        QPushButton::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    const QRect r = rect();
    const bool pressed = isDown();
    DrawButtonFrame(p, r, pressed, false, QColorOf(BackgroundColor));
    if (hasFocus()) DrawFocusRect(p, r);
    QRect caption(r.left() + 1, r.top() + 1, r.width() - 3, r.height() - 3);
    if (pressed) caption.translate(1, 1);
    DrawButtonCaption(p, caption, text(), !isEnabled(), FontColor, DisabledColorA, DisabledColorB);
}

// ---- DCheckBox

DCheckBox::DCheckBox(QWidget* parent) : SeamControl(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

// ---- DComboBox

DComboBox::DComboBox(QWidget* parent) : SeamControl(parent) { setItemDelegate(new ItemDelegate<DComboBox>(this)); }

void DComboBox::SetMyOwnerDraw(bool on) {
    if (on) {
        if (!OnDrawItem && !isEditable()) own_draw_ = true;
    } else {
        own_draw_ = false;
    }
    update();
}

void DComboBox::MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
    const QColor grey = QColorOf(DisabledTextColor);
    DrawColouredItem(canvas, this, itemText(index), r, 2, selected, HighlightColor, HighlightTextColor,
                     disabled ? &grey : nullptr);
}

void DComboBox::MyOnDropDown() {
    CL_FN_HERE();
    FitDropDownCount(this, ItemHeight);
}

void DComboBox::showPopup() {
    MyOnDropDown();
    QComboBox::showPopup();
}

void DComboBox::MoveDroppedList() {
    CL_FN_HERE();
    QWidget* list = view() ? view()->window() : nullptr;
    if (!list || !list->isVisible()) return;
    const QRect l = list->geometry();
    const int top = mapToGlobal(QPoint(0, 0)).y(), bottom = top + height();
    if (l.top() < bottom && l.top() + l.height() > top && maxVisibleItems() >= count())
        list->move(l.left() - 20, l.top());
}

// ---- DHeaderControl

DHeaderControl::DHeaderControl(QWidget* parent) : THeaderControl(parent) {}

void DHeaderControl::SetArrow(int section, int state) {
    if (section < 0 || section > 99) return;
    arrows_[section] = state;
    update();
}

int DHeaderControl::Arrow(int section) const { return section < 0 || section > 99 ? 0 : arrows_[section]; }

void DHeaderControl::SetBColor(TColor c) {
    background_ = c;
    update();
}

bool DHeaderControl::OwnerDrawn(int section) const {
    return section >= 0 && section < 100 && (arrows_[section] != 0 || background_ != clBtnFace);
}

void DHeaderControl::DrawSection(QPainter& p, int section, const QRect& r_in, bool pressed) {
    QRect r = r_in;
    p.fillRect(r, QColorOf(background_));
    if (r.right() >= width()) r.setRight(width() - 1);
    const int state = Arrow(section);
    const int available = r.width() - 12 - (state ? 9 : 0);
    const QString text = FitText(fontMetrics(), QStr(Sections[size_t(section)].text), available);
    QRect t(r.left() + 6, r.top(), std::max(0, r.width() - 6), r.height());
    if (pressed) t.translate(1, 1);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (state)
        DrawArrow(p, state == 1, r.left() + r.width() - 9, r.top() + r.height() / 2, 8, ArrowLight, ArrowDark);
}

// ---- DListBox

DListBox::DListBox(QWidget* parent) : SeamControl(parent) { setItemDelegate(new ItemDelegate<DListBox>(this)); }

void DListBox::SetBColor(TColor c) {
    highlight_ = c;
    CheckOwnerDraw();
}

void DListBox::SetFColor(TColor c) {
    highlight_text_ = c;
    CheckOwnerDraw();
}

void DListBox::CheckOwnerDraw() {
    const bool standard = highlight_ == clHighlight && highlight_text_ == clHighlightText;
    if (!standard && !OnDrawItem) own_draw_ = true;
    else if (standard) own_draw_ = false;
    viewport()->update();
}

void DListBox::MyDrawItem(QPainter& canvas, int index, const QRect& r, bool selected) {
    QListWidgetItem* it = item(index);
    DrawColouredItem(canvas, this, it ? it->text() : QString(), r, 5, selected, highlight_, highlight_text_, nullptr);
}

// ---- DTabSheet, DPageControl

DTabSheet::DTabSheet(QWidget* parent) : SeamControl(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Every tab filled in the control's colour, its caption centred.
DPageControl::DPageControl(QWidget* parent) : SeamControl(parent) {
    setTabBar(new OwnerDrawnTabs(this, [this](QPainter& p, int i, int visible, const QRect& r) {
        QWidget* page = VisiblePage(visible);
        p.fillRect(r, QColorOf(GetBColor()));
        QFont f = tabBar()->font();
        auto* sheet = qobject_cast<DTabSheet*>(page);
        f.setBold(sheet && sheet->Tag > 0);
        p.setFont(f);
        p.setPen(tabBar()->palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, tabBar()->tabText(i));
    }));
}

void DPageControl::SetBColor(TColor c) {
    tab_colour_ = c;
    tabBar()->update();
}

QWidget* DPageControl::VisiblePage(int visible_index) const {
    for (int i = 0; i < count(); i++)
        if (isTabVisible(i) && visible_index-- == 0) return widget(i);
    return nullptr;
}

}  // namespace cl
