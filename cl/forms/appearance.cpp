#include "forms/appearance.h"

#include "core/trace.h"
#include "forms/layout.h"
#include "forms/window_kit.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"

#include <QApplication>
#include <QPalette>

namespace cl {

namespace {

struct TextAreaPicture {
    bool has = false;
    TColor colour = 0;
};
TextAreaPicture live_text_area, preview_text_area;

void SetRole(QWidget* w, QPalette::ColorRole role, TColor c, bool fill = false) {
    QPalette p = w->palette();
    const QColor q = QColorOf(c);
    p.setColor(QPalette::Active, role, q);
    p.setColor(QPalette::Inactive, role, q);
    if (role != QPalette::Text && role != QPalette::WindowText && role != QPalette::ButtonText)
        p.setColor(QPalette::Disabled, role, q);
    w->setPalette(p);
    if (fill) w->setAutoFillBackground(true);
}

// "F": a control of a TIForm takes a copy of the form's font.
void OwnerFont(QWidget* w) {
    if (qobject_cast<TIForm*>(w)) return;
    QWidget* owner = w->window();
    if (owner && owner != w && qobject_cast<TIForm*>(owner)) w->setFont(owner->font());
}

void ApplyOne(QWidget* w) {
    const TColor back = ColorLookup(clBtnFace), text = ColorLookup(clWindowText), area = ColorLookup(clWindow),
                 area_text = ColorGetIndex(3), sel = ColorLookup(clHighlight), sel_text = ColorLookup(clHighlightText);
    // Color is the control's fill: the palette role it paints with.
    auto window_row = [&](bool f) {
        if (f) OwnerFont(w);
        SetRole(w, QPalette::Window, back, !w->isWindow());
        SetRole(w, QPalette::WindowText, text);
    };
    auto area_row = [&] {
        OwnerFont(w);
        SetRole(w, QPalette::Base, area);
        SetRole(w, QPalette::Text, area_text);
    };
    if (qobject_cast<IPanel*>(w)) window_row(true);
    if (qobject_cast<IGroupBox*>(w)) window_row(true);
    if (qobject_cast<TIForm*>(w)) window_row(false);
    if (qobject_cast<IMemo*>(w)) {
        OwnerFont(w);
        SetRole(w, QPalette::Base, area);
        SetRole(w, QPalette::Text, text);
    }
    if (auto* bar = qobject_cast<IStatusBar*>(w)) {
        window_row(true);
        bar->Color = back;
    }
    auto button_row = [&] {
        OwnerFont(w);
        SetRole(w, QPalette::Button, back);
        SetRole(w, QPalette::Window, back);
        SetRole(w, QPalette::ButtonText, text);
        SetRole(w, QPalette::WindowText, text);
    };
    if (auto* b = qobject_cast<IButton*>(w)) {
        button_row();
        b->SetBColor(back);
        b->FontColor = text;
    }
    if (qobject_cast<IPageControl*>(w)) button_row();
    if (auto* e = qobject_cast<IEdit*>(w)) {
        area_row();
        e->Color = area;
    }
    if (auto* list = qobject_cast<IListBox*>(w)) {
        area_row();
        SetRole(list, QPalette::Highlight, sel);
        SetRole(list, QPalette::HighlightedText, sel_text);
    }
    if (auto* combo = qobject_cast<IComboBox*>(w)) {
        ComboFixDropDownCount(combo);
        OwnerFont(w);
        const TextAreaPicture& pic = ColorSchemeInPreview() ? preview_text_area : live_text_area;
        combo->Color = pic.has ? pic.colour : area;
        SetRole(w, QPalette::Base, combo->Color);
        SetRole(w, QPalette::Text, area_text);
        SetRole(w, QPalette::ButtonText, area_text);
        combo->SetBColor(sel);
        combo->SetFColor(sel_text);
        combo->SetDColor(ColorLookup(clGrayText));
        SetRole(w, QPalette::Highlight, sel);
        SetRole(w, QPalette::HighlightedText, sel_text);
    }
}

void ApplyTree(QWidget* w) {
    ApplyOne(w);
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) ApplyTree(c);
}

}  // namespace

QColor LookupQColor(TColor colour) { return QColorOf(ColorLookup(colour)); }

void ApplyColors(QWidget* control) {
    CL_FN_HERE();
    if (!ColorSchemeInitialised() || !control) return;
    ApplyTree(control);
}

bool RecursiveIsVisible(const QWidget* control) {
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (!w->isVisible()) return false;
    return true;
}

void CanvasColorFix(QPainter& canvas, bool selected) {
    canvas.setBrush(QColorOf(ColorLookup(selected ? clHighlight : clWindow)));
    canvas.setPen(QColorOf(selected ? ColorLookup(clHighlightText) : ColorGetIndex(3)));
}

void CanvasColorFix(QPainter& canvas, bool selected, const QWidget* control) {
    auto* list = qobject_cast<const IListBox*>(control);
    if (list && list->HideSelection && !list->hasFocus()) selected = false;
    CanvasColorFix(canvas, selected);
}

void ListBoxColorFix(QPainter& canvas, bool selected, QWidget* control, const QRect& r) {
    CanvasColorFix(canvas, selected, control);
    if (auto* list = qobject_cast<IListBox*>(control)) list->DrawBackground(canvas, r, selected);
}

void ComboColorFix(QPainter& canvas, bool selected, QWidget* combo, const QRect& r) {
    CanvasColorFix(canvas, selected);
    if (auto* box = qobject_cast<IComboBox*>(combo)) box->DrawBackground(canvas, r, selected, canvas.brush().color());
}

void SetTextAreaPictureColour(bool preview, bool has_picture, TColor colour) {
    (preview ? preview_text_area : live_text_area) = TextAreaPicture{has_picture, colour};
}

}  // namespace cl
