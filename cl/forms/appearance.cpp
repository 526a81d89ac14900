#include "forms/appearance.h"

#include "core/trace.h"

#include <QApplication>
#include <QMetaMethod>
#include <QPalette>

namespace cl {

namespace {

struct TextAreaPicture {
    bool has = false;
    TColor colour = 0;
};
TextAreaPicture live_text_area, preview_text_area;

bool Is(const QWidget* w, const char* cls) { return w->inherits(cls); }

// A control's own colour setter, where its class offers one to the meta
// object (the control package's SetBColor and the like).
void CallSetter(QWidget* w, const char* name, TColor c) {
    const QMetaObject* m = w->metaObject();
    QByteArray sig = QByteArray(name) + "(TColor)";
    int i = m->indexOfMethod(sig.constData());
    if (i < 0) i = m->indexOfMethod((QByteArray(name) + "(cl::TColor)").constData());
    if (i < 0) i = m->indexOfMethod((QByteArray(name) + "(int)").constData());
    if (i >= 0) m->method(i).invoke(w, Qt::DirectConnection, Q_ARG(int, c));
}

void SetRole(QWidget* w, QPalette::ColorRole role, TColor c, bool fill = false) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, role, ToQColor(c));
    p.setColor(QPalette::Inactive, role, ToQColor(c));
    if (role != QPalette::Text && role != QPalette::WindowText && role != QPalette::ButtonText)
        p.setColor(QPalette::Disabled, role, ToQColor(c));
    w->setPalette(p);
    if (fill) w->setAutoFillBackground(true);
}

// The control's Color: the palette's fill and, where the class has one, its
// own "Color" property.
void SetColor(QWidget* w, QPalette::ColorRole role, TColor c) {
    SetRole(w, role, c, !w->isWindow() && role == QPalette::Window);
    if (w->metaObject()->indexOfProperty("Color") >= 0) w->setProperty("Color", c);
}

// "F": a control of a TIForm takes a copy of the form's font.
void OwnerFont(QWidget* w) {
    if (Is(w, "cl::TIForm")) return;
    QWidget* owner = w->window();
    if (owner && owner != w && Is(owner, "cl::TIForm")) w->setFont(owner->font());
}

void ApplyOne(QWidget* w) {
    const TColor back = ColorLookup(clBtnFace), text = ColorLookup(clWindowText), area = ColorLookup(clWindow),
                 area_text = ColorGetIndex(3), sel = ColorLookup(clHighlight), sel_text = ColorLookup(clHighlightText);
    auto window_row = [&](bool f) {
        if (f) OwnerFont(w);
        SetColor(w, QPalette::Window, back);
        SetRole(w, QPalette::WindowText, text);
    };
    auto area_row = [&] {
        OwnerFont(w);
        SetColor(w, QPalette::Base, area);
        SetRole(w, QPalette::Text, area_text);
    };
    if (Is(w, "cl::IPanel")) window_row(true);
    if (Is(w, "cl::IGroupBox")) window_row(true);
    if (Is(w, "cl::TIForm")) window_row(false);
    if (Is(w, "cl::IMemo")) {
        OwnerFont(w);
        SetColor(w, QPalette::Base, area);
        SetRole(w, QPalette::Text, text);
    }
    if (Is(w, "cl::IStatusBar")) window_row(true);
    for (const char* cls : {"cl::IButton", "cl::IPageControl", "cl::IHeaderControl"})
        if (Is(w, cls)) {
            OwnerFont(w);
            CallSetter(w, "SetBColor", back);
            SetRole(w, QPalette::Button, back);
            SetRole(w, QPalette::Window, back);
            SetRole(w, QPalette::ButtonText, text);
            SetRole(w, QPalette::WindowText, text);
        }
    if (Is(w, "cl::TCheckListBox")) area_row();
    if (Is(w, "cl::IEdit")) area_row();
    if (Is(w, "cl::IHotKey")) {
        OwnerFont(w);
        CallSetter(w, "SetBColor", area);
        SetRole(w, QPalette::Base, area);
        SetRole(w, QPalette::Text, area_text);
    }
    if (Is(w, "cl::IListBox")) {
        area_row();
        CallSetter(w, "SetBColor", sel);
        CallSetter(w, "SetFColor", sel_text);
        SetRole(w, QPalette::Highlight, sel);
        SetRole(w, QPalette::HighlightedText, sel_text);
    }
    if (Is(w, "cl::ITreeView")) area_row();
    if (Is(w, "cl::IComboBox")) {
        OwnerFont(w);
        const TextAreaPicture& pic = ColorSchemeInPreview() ? preview_text_area : live_text_area;
        SetColor(w, QPalette::Base, pic.has ? pic.colour : area);
        SetRole(w, QPalette::Text, area_text);
        SetRole(w, QPalette::ButtonText, area_text);
        CallSetter(w, "SetBColor", sel);
        CallSetter(w, "SetFColor", sel_text);
        CallSetter(w, "SetDColor", ColorLookup(clGrayText));
        SetRole(w, QPalette::Highlight, sel);
        SetRole(w, QPalette::HighlightedText, sel_text);
        QPalette p = w->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, ToQColor(ColorLookup(clGrayText)));
        w->setPalette(p);
    }
}

void ApplyTree(QWidget* w) {
    ApplyOne(w);
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) ApplyTree(c);
}

}  // namespace

QColor ToQColor(TColor colour) {
    if (!IsSysColor(colour)) {
        auto c = static_cast<std::uint32_t>(colour);
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    const QPalette p = QApplication::palette();
    switch (static_cast<std::uint32_t>(colour) & 0xFF) {
    case 0: return p.color(QPalette::Button);           // scroll bar
    case 1: return p.color(QPalette::Window);           // desktop
    case 2: return p.color(QPalette::Highlight);        // active caption
    case 3: return p.color(QPalette::Mid);              // inactive caption
    case 4: return p.color(QPalette::Window);           // menu
    case 5: return p.color(QPalette::Base);             // window
    case 6: return p.color(QPalette::Shadow);           // window frame
    case 7: return p.color(QPalette::WindowText);       // menu text
    case 8: return p.color(QPalette::Text);             // window text
    case 9: return p.color(QPalette::HighlightedText);  // caption text
    case 10: case 11: return p.color(QPalette::Window); // borders
    case 12: return p.color(QPalette::Dark);            // application workspace
    case 13: return p.color(QPalette::Highlight);
    case 14: return p.color(QPalette::HighlightedText);
    case 15: return p.color(QPalette::Button);          // button face
    case 16: return p.color(QPalette::Dark);            // button shadow
    case 17: return p.color(QPalette::Disabled, QPalette::Text);
    case 18: return p.color(QPalette::ButtonText);
    case 19: return p.color(QPalette::Disabled, QPalette::WindowText);
    case 20: return p.color(QPalette::Light);           // button highlight
    case 21: return p.color(QPalette::Shadow);          // 3-D dark shadow
    case 22: return p.color(QPalette::Midlight);        // 3-D light
    case 23: return p.color(QPalette::ToolTipText);
    case 24: return p.color(QPalette::ToolTipBase);
    case 26: return p.color(QPalette::Link);            // hot light
    case 27: return p.color(QPalette::Highlight);       // gradient active caption
    case 28: return p.color(QPalette::Mid);             // gradient inactive caption
    case 29: return p.color(QPalette::Highlight);       // menu highlight
    case 30: return p.color(QPalette::Window);          // menu bar
    default: return QColor(Qt::black);
    }
}

TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
                               static_cast<std::uint32_t>(c.blue()) << 16);
}

QColor LookupQColor(TColor colour) { return ToQColor(ColorLookup(colour)); }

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

void SetTextAreaPictureColour(bool preview, bool has_picture, TColor colour) {
    (preview ? preview_text_area : live_text_area) = TextAreaPicture{has_picture, colour};
}

}  // namespace cl
