#include "ui/tray/MivraAlerter.h"

#include "core/colors.h"
#include "core/desktop.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "DComponents/drawing.h"
#include "forms/lang_forms.h"
#include "forms/placement.h"
#include "forms/qtext.h"
#include "net/deferred.h"
#include "ui/login/MivraLogin.h"
#include "ui/tray/MivraMessageFrom.h"
#include "ui/tray/shapes.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace cl::ui {

namespace {
TAlerterForm* the_alerter = nullptr;
TMessageFromForm* the_strip = nullptr;
}  // namespace

TCircleShape::TCircleShape(QWidget* parent) : QWidget(parent), brush(Qt::red) {}

void TCircleShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(brush);
    p.drawEllipse(rect().adjusted(0, 0, -1, -1));
}

void TCircleShape::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (OnMouseDown) OnMouseDown();
}

TAlerterForm::TAlerterForm(QWidget* parent) : TIForm(parent) {
    setObjectName("Alerter");
    // A tool window (no task-bar button) above the others that never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetClientSize(104, 67);
    CirclePanel = new IPanel(this);
    CirclePanel->setObjectName("CirclePanel");
    Circle = new TCircleShape(CirclePanel);
    Circle->setObjectName("Circle");
    Circle->OnMouseDown = [this] { CircleMouseDown(); };
    AlertTimer = new QTimer(this);
    AlertTimer->setObjectName("AlertTimer");
    AlertTimer->setInterval(50);
    connect(AlertTimer, &QTimer::timeout, this, [this] { AlertTimerTimer(); });

    TAlerter::window_hooks& h = TAlerter::WindowHooks();
    h.build = [this](const TAlerter::RippleTable& t) { MakeRipplesRegions(t); };
    h.show = [this](int left, int top, int entry) { ShowAt(left, top, entry); };
    h.hide = [this](bool) { HideShape(); };
    h.set_timer = [this](bool on, int interval) {
        AlertTimer->setInterval(interval);
        if (!on) AlertTimer->stop();
        else if (!AlertTimer->isActive()) AlertTimer->start();
    };
    h.enable = [this] { setEnabled(true); };
    // The work area's corner: on the screen's own, a docked window's strip or
    // a panel there lay under the rings, the quick window's buttons out of reach.
    h.desktop = [this] {
        const QRect g = WindowPlace::WorkArea(this);
        return TAlerter::Rect{g.x(), g.y(), g.width(), g.height()};
    };

    // Its size is the ripple's in screen pixels, at every font.
    KeepDesignPixels(this);
    // The form's creation: set up once, hidden, set up from the preferences at the next start.
    TAlerter::Setup();
    setFixedSize(TAlerter::kWindowSize, TAlerter::kWindowSize);
    WindowPlace::Of(this)->Put(QPoint(-TAlerter::kCentre, -TAlerter::kCentre), size());
    // Docked or undocked while it shows: on the new corner at once, not at its
    // next step (a second and more apart at the slowest speed).
    WindowPlace::Of(this)->OnAreaChanged = [] { TAlerter::RipplePlaceAgain(); };
    CirclePanel->setGeometry(rect());
    Circle->setGeometry(CirclePanel->rect());
    TAlerter::HideRipple();
    TAlerter::ClearSetup();
    setWindowTitle(QStr(ProgramName() + " (New Message)"));
    // The form counts as shown from its creation: only its window is ever hidden.
    TAlerter::RippleSetWindowShowing();
    lang_window_ = LangWindowAdd(LangWindowKind::kAlerter, [this] { DoLang(); });
    DoLang();
}

TAlerterForm::~TAlerterForm() {
    LangWindowRemove(lang_window_);
    AlertTimer->stop();
    regions_.clear();
    TAlerter::WindowHooks() = {};
}

void TAlerterForm::DoLang() {
    if (!lang_do_change()) return;
    lang_fix_font(this);
    const QString hint = QStr(LangAnsiStringf(alang_get("%s Message").c_str(), CProgramName()));
    Circle->setToolTip(hint);
    setToolTip(hint);
    Circle->brush = QColorOf(ColorAlerterPrimary(), Circle);
    Circle->update();
}

void TAlerterForm::MakeRipplesRegions(const TAlerter::RippleTable& t) {
    regions_.clear();
    QRegion disc = CircleRegion(t.cx, t.cy, t.r0 + t.a);
    regions_.push_back(disc);
    QRegion all = disc;
    for (int i = 1; i < t.count; i++) {
        const int inner = t.r0 + i * (t.a + t.b), outer = inner + t.a;
        QRegion ring = RingRegion(t.cx, t.cy, inner, outer);
        regions_.push_back(ring + all);
        all += ring;
    }
}

void TAlerterForm::ShowAt(int left, int top, int entry) {
    // Centred on the corner by its own rules: placed where it asks, never fitted.
    WindowPlace::Of(this)->Put(QPoint(left, top), size());
    // The window keeps its own copy of the prepared shape, less what of the
    // screen lies outside the work area: the rings there covered what stands
    // beside it (a docked window's buttons, a panel).
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRegion beside = s ? QRegion(s->geometry()).subtracted(WindowPlace::WorkArea(this)) : QRegion();
    if (entry >= 0 && entry < static_cast<int>(regions_.size()))
        setMask(regions_[static_cast<size_t>(entry)].subtracted(beside.translated(-left, -top)));
    show();
    raise();
    platform::desktop().set_above(winId(), true);
}

void TAlerterForm::HideShape() {
    setMask(NoShapeRegion());
    hide();
}

void TAlerterForm::AlertTimerTimer() {
    // A modal dialog may have disabled the window meanwhile.
    setEnabled(true);
    TAlerter::RippleNext();
}

void TAlerterForm::CircleMouseDown() {
    LogInfo("AlerterClick");
    AlerterClickSoon();
}

void TAlerterForm::showEvent(QShowEvent* e) {
    LogDebug("*** ALERTER WM_SHOW_WINDOW(%d,%d)", 1, 0);
    TIForm::showEvent(e);
}

void TAlerterForm::hideEvent(QHideEvent* e) {
    LogDebug("*** ALERTER WM_SHOW_WINDOW(%d,%d)", 0, 0);
    TIForm::hideEvent(e);
}

void TAlerterForm::mousePressEvent(QMouseEvent* e) {
    LogInfo("Alerter Mouse Down");
    TIForm::mousePressEvent(e);
}

void AlerterClickSoon() {
    if (TLoginForm* login = Login()) TLogin::MakeCallSoonDo(&TLoginForm::AlerterClick, login, 0, __FILE__, __LINE__);
}

void CreateAlertWindows() {
    if (!the_alerter) the_alerter = new TAlerterForm();
    if (!the_strip) the_strip = new TMessageFromForm();
}

void FreeAlertWindows() {
    delete the_strip;
    the_strip = nullptr;
    delete the_alerter;
    the_alerter = nullptr;
}

TAlerterForm* Alerter() { return the_alerter; }
TMessageFromForm* MessageFrom() { return the_strip; }

}  // namespace cl::ui
