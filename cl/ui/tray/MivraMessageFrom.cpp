#include "ui/tray/MivraMessageFrom.h"

#include "core/colors.h"
#include "core/desktop.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_display.h"
#include "core/message_from.h"
#include "core/startconfig.h"
#include "DComponents/drawing.h"
#include "forms/lang_forms.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "ui/tray/MivraAlerter.h"
#include "ui/tray/shapes.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace cl::ui {

namespace {
constexpr int kBorder = 1;

void SetColor(QWidget* w, QPalette::ColorRole role, TColor c) {
    QPalette p = w->palette();
    p.setColor(role, QColorOf(c, w));
    w->setPalette(p);
}
}  // namespace

TMessageFromForm::TMessageFromForm(QWidget* parent) : TIForm(parent) {
    setObjectName("MessageFrom");
    // A tool window (no task-bar button) above the others that never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    SetClientSize(448, 85);
    TheLabel = new ILabel(this);
    TheLabel->setObjectName("TheLabel");
    TheLabel->setAutoFillBackground(true);
    TheLabel->move(5, 5);
    TheLabel->setText(QStr(alang_get("Message from")));
    TheLabel->adjustSize();
    MessageFromTimer = new QTimer(this);
    MessageFromTimer->setObjectName("MessageFromTimer");
    MessageFromTimer->setInterval(200);
    connect(MessageFromTimer, &QTimer::timeout, this, [this] { MessageFromTimerTimer(); });
    // Off screen until a notice places it.
    WindowPlace::Of(this)->Put(QPoint(-1000, 0), size());
    // A window docked (or undocked) while a notice shows: the strip goes to
    // the new corner at once, not over the docked window until its next turn.
    WindowPlace::Of(this)->OnAreaChanged = [this] { setMask(MakeTheRegion()); };

    TMessageFrom::window_hooks& h = TMessageFrom::WindowHooks();
    h.show = [this](const std::string& caption, bool highlight) { ShowStrip(caption, highlight); };
    h.hide = [this] { hide(); };
    h.set_timer = [this](bool on) {
        if (!on) MessageFromTimer->stop();
        else if (!MessageFromTimer->isActive()) MessageFromTimer->start();
    };
    h.display_new_message = [] { TMain_Menu::DisplayNewMessage(); };
    TMessageFrom::ClearAll();
    setWindowTitle(QStr(ProgramName() + " (New Message From)"));
    lang_window_ = LangWindowAdd(LangWindowKind::kMessageFrom, [this] { DoLang(); });
    DoLang();
}

TMessageFromForm::~TMessageFromForm() {
    LangWindowRemove(lang_window_);
    MessageFromTimer->stop();
    TMessageFrom::WindowHooks() = {};
}

void TMessageFromForm::DoLang() {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    TheLabel->setText(QStr(alang_get("Message from")));
    TheLabel->adjustSize();
    // The frame is the form's colour around the label's.
    SetColor(this, QPalette::Window, ColorPopupText());
    SetLabelColors(TMessageFrom::Current().highlight);
}

void TMessageFromForm::SetLabelColors(bool highlight) {
    SetColor(TheLabel, QPalette::Window, ColorPopupBackground());
    SetColor(TheLabel, QPalette::WindowText, highlight ? ColorImportantText() : ColorPopupText());
}

void TMessageFromForm::MessageFromTimerTimer() {
    // A modal dialog may have disabled the window meanwhile.
    setEnabled(true);
    TMessageFrom::ShowMessageFrom();
}

QRegion TMessageFromForm::MakeTheRegion() {
    // The root's work area as it stands (Qt's screen may not have taken a
    // docked window's strip yet), the alerter's too; the desktop where none.
    QRect area = WindowPlace::WorkArea(this);
    if (area.isEmpty())
        if (QScreen* s = QGuiApplication::primaryScreen()) area = s->virtualGeometry();
    const int right = area.x() + area.width(), bottom = area.y() + area.height();
    const int x0 = TheLabel->x() - kBorder, y0 = TheLabel->y() - kBorder;
    const int w = TheLabel->width() + 2 * kBorder, h = TheLabel->height() + 2 * kBorder;
    // The window is as large as the box, so no part of it lies off screen for
    // the window manager to push back.
    setFixedSize(x0 + w, y0 + h);
    WindowPlace::Of(this)->Put(QPoint(right - w - x0, bottom - h - y0), size());
    LogDebug("rgn=%d,%d,%d,%d,%d,%d", x0, y0, w, h, kBorder, kBorder);
    return RoundRectRegion(x0, y0, x0 + w, y0 + h, 2 * kBorder, 2 * kBorder);
}

void TMessageFromForm::ShowStrip(const std::string& caption, bool highlight) {
    if (TheLabel->text() != QStr(caption)) {
        TheLabel->setText(QStr(caption));
        TheLabel->adjustSize();
    }
    SetLabelColors(highlight);
    setEnabled(true);
    setMask(MakeTheRegion());
    show();
    // Above the other top-most windows, at every tick.
    raise();
    platform::desktop().set_above(winId(), true);
}

void TMessageFromForm::showEvent(QShowEvent* e) {
    LogDebug("*** TMessageFrom WM_SHOW_WINDOW(%d,%d)", 1, 0);
    TIForm::showEvent(e);
}

void TMessageFromForm::hideEvent(QHideEvent* e) {
    LogDebug("*** TMessageFrom WM_SHOW_WINDOW(%d,%d)", 0, 0);
    TIForm::hideEvent(e);
}

void TMessageFromForm::mousePressEvent(QMouseEvent* e) {
    // The label passes its clicks on to the form.
    e->accept();
    AlerterClickSoon();
}

}  // namespace cl::ui
