#include "DComponents/IHotKey.h"

#include "core/log.h"
#include "core/trace.h"
#include "forms/qtext.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace cl {

namespace {

struct QtKeyCode {
    int qt_key;
    int code;
};
constexpr QtKeyCode kQtKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},        {Qt::Key_Return, 0x0D},     {Qt::Key_Enter, 0x0D},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},      {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},       {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},
    {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14},   {Qt::Key_NumLock, 0x90},    {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Equal, 0xBB},      {Qt::Key_Comma, 0xBC},      {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},    {Qt::Key_Slash, 0xBF},      {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
};
// Qt names a key pressed with Shift by its shifted character: the key under
// it (US layout) is the one the combination holds.
constexpr QtKeyCode kShiftedKeys[] = {
    {Qt::Key_Exclam, '1'},       {Qt::Key_At, '2'},          {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},      {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},  {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},    {Qt::Key_ParenRight, '0'},  {Qt::Key_Underscore, 0xBD}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_BraceLeft, 0xDB},   {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Bar, 0xDC},       {Qt::Key_Colon, 0xBA},
    {Qt::Key_QuoteDbl, 0xDE},    {Qt::Key_Less, 0xBC},       {Qt::Key_Greater, 0xBE},   {Qt::Key_Question, 0xBF},
    {Qt::Key_AsciiTilde, 0xC0},
};
constexpr QtKeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
    {Qt::Key_Delete, 0x6E},   {Qt::Key_Slash, 0x6F},
};

}  // namespace

std::string HotKeyToText(int hot_key, const TranslateFn& lang) {
    auto tr = [&lang](const std::string& t) { return lang ? lang(t) : t; };
    if (hot_key == 0) return tr("None");
    std::string text = ShortCutToText(hot_key);
    if (!text.empty()) return text;
    // Modifier names alone are built only where they are not translated.
    if (tr("Ctrl") != "Ctrl") return {};
    auto add = [&text](const std::string& part) {
        if (!text.empty()) text += "+";
        text += part;
    };
    if (hot_key & scCtrl) add(tr("Ctrl"));
    if (hot_key & scAlt) add(tr("Alt"));
    if (hot_key & scShift) add(tr("Shift"));
    if (!text.empty()) text += "+";
    return text;
}

int KeyCodeOfQtKey(int qt_key, bool keypad) {
    if (keypad) {
        if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 0x60 + (qt_key - Qt::Key_0);
        for (const QtKeyCode& k : kKeypadKeys)
            if (k.qt_key == qt_key) return k.code;
    }
    if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)) return qt_key;
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 0x70 + (qt_key - Qt::Key_F1);
    for (const QtKeyCode& k : kQtKeys)
        if (k.qt_key == qt_key) return k.code;
    for (const QtKeyCode& k : kShiftedKeys)
        if (k.qt_key == qt_key) return k.code;
    return 0;
}

// ---- THotKey

THotKey::THotKey(QWidget* parent) : SeamControl(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void THotKey::SetHotKey(int hot_key) {
    hot_key_ = hot_key & 0xFFFF;
    update();
}

QSize THotKey::sizeHint() const { return QSize(121, fontMetrics().height() + 8); }

void THotKey::StandardPaint(QPainter& p) {
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
    const QRect text_rect = rect().adjusted(3, 0, -3, 0);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStr(cl::HotKeyToText(hot_key_)));
}

void THotKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    StandardPaint(p);
}

void THotKey::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Tab without modifiers still moves the focus, as in the system control.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) return;
    const int code = KeyCodeOfQtKey(key, e->modifiers() & Qt::KeypadModifier);
    if (code == 0) return;
    int value = code;
    if (e->modifiers() & Qt::ShiftModifier) value |= scShift;
    if (e->modifiers() & Qt::ControlModifier) value |= scCtrl;
    if (e->modifiers() & Qt::AltModifier) value |= scAlt;
    if (value == hot_key_) return;
    SetHotKey(value);
    if (OnChange) OnChange();
}

void THotKey::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (OnFocusChanged) OnFocusChanged(true);
}

void THotKey::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (OnFocusChanged) OnFocusChanged(false);
}

// ---- DHotKey, IHotKey

DHotKey::DHotKey(QWidget* parent) : THotKey(parent) {}

std::string DHotKey::alang_get(const std::string& text) const { return TranslateHook ? TranslateHook(text) : text; }

std::string DHotKey::HotKeyToText(int hot_key) const {
    return cl::HotKeyToText(hot_key, [this](const std::string& t) { return alang_get(t); });
}

void DHotKey::DrawItem(QPaintEvent* e) {
    DPicture* picture = Picture();
    QPainter p(this);
    if (BackgroundColor == clWindow && FontColor == clWindowText && !picture) {
        StandardPaint(p);
        return;
    }
    const QRect area = e->rect();
    if (picture) {
        TileImageForControl(picture, p, 0, 0, area, this, TColorOf(palette().color(QPalette::Base)));
    } else {
        p.fillRect(area, QColorOf(BackgroundColor, this));
    }
    // The text in the font's colour: FontColor only chose own painting.
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStr(HotKeyToText(HotKey())));
}

}  // namespace cl
