#include "forms/form.h"

#include "core/log.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/wutil.h"

#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

namespace cl {

// The window manager tells a window's frame by a property of the window
// (_NET_FRAME_EXTENTS), which Qt reads without an event of its own, often
// after the window's last move or resize: a shown form is checked against
// the screen when its frame is told, however late that comes.
class FrameExtentsWatch : public QAbstractNativeEventFilter {
public:
    // Once for the application, on the X platform.
    static void Start() {
        static QPointer<QCoreApplication> started_for;
        if (!qApp || started_for == qApp || QGuiApplication::platformName() != "xcb") return;
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return;
        started_for = qApp;
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (!r) return;
        // Kept for the process: the application drops its filters as it ends.
        static auto* watch = new FrameExtentsWatch;
        watch->extents_ = r->atom;
        std::free(r);
        qApp->installNativeEventFilter(watch);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if (p->atom != extents_) return false;
        // Once Qt has taken the event too: it reads the frame anew then.
        if (auto* form = qobject_cast<TForm*>(QWidget::find(p->window)))
            QMetaObject::invokeMethod(form, [form] { form->FitOnceFramed(false); }, Qt::QueuedConnection);
        return false;
    }

private:
    xcb_atom_t extents_ = XCB_ATOM_NONE;
};

namespace {

// A control's place in design pixels, and the place scaling last gave it:
// while it is still there, the next scaling starts from the design again,
// so that growing and shrinking the font leaves no rounding behind.
const char* const kDesignRect = "cl_design_rect";
const char* const kScaledRect = "cl_scaled_rect";
const char* const kUnscaled = "cl_unscaled";

// Widgets whose insides are Qt's own: a combo box's edit, a list's viewport.
bool OwnsItsInsides(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QScrollBar*>(w) || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w) ||
           qobject_cast<const QLineEdit*>(w);
}

// Widgets that place their own children: those children are not scaled,
// though what lies inside them is.
bool PlacesItsChildren(const QWidget* w) {
    return qobject_cast<const QSplitter*>(w) || qobject_cast<const QStackedWidget*>(w) ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QMainWindow*>(w) ||
           qobject_cast<const QToolBar*>(w) || qobject_cast<const QStatusBar*>(w) ||
           qobject_cast<const QDockWidget*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

bool LayoutHolds(QLayout* layout, QWidget* w) {
    if (!layout) return false;
    if (layout->indexOf(w) >= 0) return true;
    for (int i = 0; i < layout->count(); i++)
        if (LayoutHolds(layout->itemAt(i)->layout(), w)) return true;
    return false;
}

// The scroll area whose content the widget is.
const QScrollArea* ScrolledBy(const QWidget* w) {
    const QWidget* viewport = w->parentWidget();
    auto* area = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->widget() == w ? area : nullptr;
}

enum class Scaling { none, fixed, size, place };

// How much of the control's place the form's scaling sets: nothing for Qt's
// own parts, only a fixed width or height for what a layout or a container
// places, the size alone for a scroll area's content, else the whole place.
Scaling ScalingOf(const QWidget* form, QWidget* w) {
    if (w->isWindow() || w->window() != form || w->objectName().startsWith(QLatin1String("qt_"))) return Scaling::none;
    QWidget* parent = w->parentWidget();
    if (!parent) return Scaling::none;
    for (const QWidget* p = parent; p && p != form; p = p->parentWidget())
        if (OwnsItsInsides(p)) return Scaling::none;
    for (const QWidget* p = w; p && p != form; p = p->parentWidget())
        if (p->property(kUnscaled).toBool()) return Scaling::none;
    if (LayoutHolds(parent->layout(), w)) return Scaling::fixed;
    if (const QScrollArea* area = ScrolledBy(w)) return area->widgetResizable() ? Scaling::fixed : Scaling::size;
    if (PlacesItsChildren(parent) || (parent->parentWidget() && PlacesItsChildren(parent->parentWidget()) &&
                                      parent->objectName().startsWith(QLatin1String("qt_"))))
        return Scaling::fixed;
    return Scaling::place;
}

const char* const kDesignFixed = "cl_design_fixed";
const char* const kScaledFixed = "cl_scaled_fixed";

// A fixed width or height (a layout's row holds it) grows as a place does;
// -1 in a dimension that is not fixed.
void ScaleFixedSize(QWidget* w, double old_x, double old_y, double x, double y) {
    const QSize least = w->minimumSize(), most = w->maximumSize();
    const QSize now(least.width() == most.width() ? most.width() : -1,
                    least.height() == most.height() ? most.height() : -1);
    if (now.width() <= 0 && now.height() <= 0) return;
    const QVariant design = w->property(kDesignFixed), scaled = w->property(kScaledFixed);
    QSizeF d(now.width() / old_x, now.height() / old_y);
    if (design.isValid() && scaled.isValid() && scaled.toSize() == now) d = design.toSizeF();
    const QSize to(now.width() > 0 ? qRound(d.width() * x) : -1, now.height() > 0 ? qRound(d.height() * y) : -1);
    if (to.width() > 0) w->setFixedWidth(to.width());
    if (to.height() > 0) w->setFixedHeight(to.height());
    w->setProperty(kDesignFixed, d);
    w->setProperty(kScaledFixed, to);
}

// Edges rounded, not sizes, so that controls that touch still touch.
QRect ScaledRect(const QRectF& d, double x, double y) {
    const int left = qRound(d.x() * x), top = qRound(d.y() * y);
    return QRect(left, top, qRound((d.x() + d.width()) * x) - left, qRound((d.y() + d.height()) * y) - top);
}

QRectF DesignRect(const QWidget* w, const QRect& now, double x, double y) {
    const QVariant design = w->property(kDesignRect), scaled = w->property(kScaledRect);
    if (design.isValid() && scaled.isValid() && scaled.toRect() == now) return design.toRectF();
    return QRectF(now.x() / x, now.y() / y, now.width() / x, now.height() / y);
}

}  // namespace

QFont FormDesignFont() {
    QFont design = DefaultFormFont();
    design.setPixelSize(std::max(design.pixelSize(), std::abs(SystemFontHeight())));
    return design;
}

void FontScaleOf(const QFont& font, double& x, double& y) {
    const QFont design = FormDesignFont();
    // The average character as dialog units measure it.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const QFontMetricsF have(font), want(design);
    x = std::max(1.0, have.horizontalAdvance(letters) / std::max(1.0, want.horizontalAdvance(letters)));
    y = std::max(1.0, have.height() / std::max(1.0, want.height()));
}

void KeepDesignPixels(QWidget* control) {
    if (control) control->setProperty(kUnscaled, true);
}

int FormScaleX(const QWidget* control, int design) {
    const auto* form = control ? qobject_cast<const TForm*>(control->window()) : nullptr;
    return form ? form->ScaleX(design) : design;
}

int FormScaleY(const QWidget* control, int design) {
    const auto* form = control ? qobject_cast<const TForm*>(control->window()) : nullptr;
    return form ? form->ScaleY(design) : design;
}

int TForm::ScaleX(int design) const { return qRound(design * scale_x_); }
int TForm::ScaleY(int design) const { return qRound(design * scale_y_); }

void TForm::ApplyFontScale() {
    double x, y;
    FontScaleOf(font(), x, y);
    if (x == scale_x_ && y == scale_y_) return;
    const double old_x = scale_x_, old_y = scale_y_;
    scale_x_ = x;
    scale_y_ = y;
    // Every design place is read before any is changed: a container that
    // places its children when it is resized would otherwise move some
    // before they are read. Parents come before their children, so each is
    // placed inside a parent already of its new size.
    struct Place {
        QWidget* w;
        Scaling how;
        QRect now;
        QRectF design;
    };
    std::vector<Place> places;
    for (QWidget* w : findChildren<QWidget*>())
        if (const Scaling how = ScalingOf(this, w); how != Scaling::none)
            places.push_back({w, how, w->geometry(), DesignRect(w, w->geometry(), old_x, old_y)});
    std::vector<QWidget*> parents{this};
    for (const Place& p : places) {
        ScaleFixedSize(p.w, old_x, old_y, x, y);
        if (p.how == Scaling::fixed) continue;
        QRect r = ScaledRect(p.design, x, y);
        if (p.how == Scaling::size) r.moveTopLeft(p.now.topLeft());
        p.w->setGeometry(r);
        p.w->setProperty(kDesignRect, p.design);
        p.w->setProperty(kScaledRect, p.w->geometry());
        if (std::find(parents.begin(), parents.end(), p.w->parentWidget()) == parents.end())
            parents.push_back(p.w->parentWidget());
    }
    // The form's client area, and the least size a sizeable one takes.
    const QRect now(0, 0, width(), height());
    const QRect size = ScaledRect(DesignRect(this, now, old_x, old_y), x, y);
    setProperty(kDesignRect, DesignRect(this, now, old_x, old_y));
    if (minimumSize() == maximumSize()) {
        setFixedSize(size.size());
    } else {
        // A layout's least size follows its controls by itself.
        const QSize least = minimumSize();
        if (!least.isEmpty() && !layout())
            setMinimumSize(qRound(least.width() * x / old_x), qRound(least.height() * y / old_y));
        resize(size.size());
    }
    setProperty(kScaledRect, QRect(0, 0, width(), height()));
    for (QWidget* p : parents) AlignChildren(p);
    if (isVisible()) fit_on_frame_ = true;
}

TForm::TForm(QWidget* parent) : QDialog(parent) {
    CL_FN_HERE();
    setFont(DefaultFormFont());
    // No "?" button: the help context is the client's own.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

TForm::~TForm() {
    CL_FN_HERE();
    if (filtering_) qApp->removeEventFilter(this);
    if (OnDestroy) OnDestroy();
}

void TForm::SetModalResult(int result) {
    CL_FN_HERE();
    modal_result_ = result;
    if (result == mrNone || !modal_) return;
    // As the class library's modal loop: the form closes when the event that
    // set the result is over, so the rest of its handler still runs.
    QTimer::singleShot(0, this, [this] {
        if (modal_ && modal_result_ != mrNone) done(modal_result_);
    });
}

int TForm::ShowModal() {
    CL_FN_HERE();
    modal_result_ = mrNone;
    modal_ = true;
    exec();
    modal_ = false;
    return modal_result_;
}

void TForm::Release() {
    CL_FN_HERE();
    deleteLater();
}

void TForm::SetClientSize(int width, int height) {
    CL_FN_HERE();
    if (sizeable_) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
    // A shown form that grows is checked against the screen again once the
    // window manager has it at its new size.
    if (isVisible()) fit_on_frame_ = true;
}

void TForm::SetSizeable(bool sizeable) {
    CL_FN_HERE();
    if (sizeable_ == sizeable) return;
    sizeable_ = sizeable;
    SetClientSize(width(), height());
}

void TForm::done(int result) {
    CL_FN_HERE();
    modal_result_ = result;
    QDialog::done(result);
}

void TForm::reject() {
    CL_FN_HERE();
    // Escape or the close box: the class library's modal answer is Cancel.
    bool can_close = true;
    if (OnCloseQuery) OnCloseQuery(can_close);
    if (!can_close) return;
    if (OnClose) OnClose();
    done(mrCancel);
}

void TForm::showEvent(QShowEvent* e) {
    CL_FN_HERE();
    if (!e->spontaneous()) {
        CentreOnArea();
        if (!filtering_) {
            qApp->installEventFilter(this);
            filtering_ = true;
        }
        // Controls added since the form last took its font.
        for (QWidget* w : findChildren<QWidget*>())
            if (!w->isWindow() && w->window() == this) FollowFormFont(w);
        const QSize designed = size();
        if (OnShow) OnShow();
        // What the showing changed (the font the settings name, taken at the
        // login window's first showing, grows it) is centred and fitted
        // before the window is mapped: mapped past the screen, the window
        // stood there until the window manager had framed it, and the fit
        // then was all that brought it in.
        if (size() != designed) CentreOnArea();
        FitBeforeMapping();
        FrameExtentsWatch::Start();
        fit_on_frame_ = true;
        frame_waits_ = 0;
        // Checked once the loop has shown it, whether or not a move follows.
        QTimer::singleShot(0, this, [this] { FitOnceFramed(false); });
    }
    QDialog::showEvent(e);
}

void TForm::CentreOnArea() {
    if (Position != poDesktopCenter) return;
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TForm::FitBeforeMapping() {
    if (!FitWhenFramed || isMaximized() || isFullScreen()) return;
    // A window the window manager never frames places itself (the alerter
    // centred on the screen's corner), as the fit once framed leaves it.
    if (windowFlags().testFlag(Qt::FramelessWindowHint) || windowType() == Qt::Popup || windowType() == Qt::ToolTip)
        return;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    // The frame it will get, as the fits take it before the window manager has framed it.
    const QMargins m = WindowFrame(this);
    const QRect frame(FrameCorner(this), size().grownBy(m)), area = s->availableGeometry();
    if (area.contains(frame)) return;
    LogDebug("Fit of %s before it shows: frame %d,%d %dx%d into %d,%d %dx%d", qPrintable(windowTitle()), frame.x(),
             frame.y(), frame.width(), frame.height(), area.x(), area.y(), area.width(), area.height());
    FitToDesktop2(this);
}

void TForm::FitOnceFramed(bool changed_by_program) {
    // Never framed (the offscreen platform has no window manager).
    if (!FitWhenFramed || !isVisible() || WindowFrame(this).isNull()) return;
    // A change the program makes before the window manager has framed the
    // window is checked once it has.
    if (changed_by_program) fit_on_frame_ = true;
    const std::optional<QMargins> framed = FrameTold(this);
    if (!framed) {
        // Not framed yet: a window manager that tells the frame's extents
        // has the window checked when it does (FrameExtentsWatch); for one
        // that does not, the frame is looked for again shortly, for a
        // second at most.
        if (fit_on_frame_ && frame_waits_ < 50 && !frame_wait_) {
            frame_waits_++;
            frame_wait_ = true;
            QTimer::singleShot(20, this, [this] {
                frame_wait_ = false;
                FitOnceFramed(false);
            });
        } else if (fit_on_frame_ && frame_waits_ >= 50) {
            LogDebug("Fit of %s: no frame after %d waits", qPrintable(windowTitle()), frame_waits_);
        }
        return;
    }
    frame_waits_ = 0;
    // Once framed, and after each change the program makes: a window the
    // person moves or sizes past the screen stays where it is put.
    if (!fit_on_frame_) return;
    fit_on_frame_ = false;
    // The window manager sizes a maximised window to the work area itself.
    if (isMaximized() || isFullScreen()) return;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect frame = geometry().marginsAdded(*framed), area = s->availableGeometry();
    // A window docked to an edge stands in the strip it keeps for itself.
    const bool docked = s->geometry().contains(frame) && !area.intersects(frame);
    if (area.contains(frame) || docked) {
        fit_tries_ = 0;
        return;
    }
    // The window manager may still place it after the fit (a window as wide
    // as the area it puts by its client's corner): checked again when it
    // answers, a few times, so that a window it keeps elsewhere is left there.
    if (++fit_tries_ <= 4) fit_on_frame_ = true;
    else fit_tries_ = 0;
    LogDebug("Fit of %s: frame %d,%d %dx%d into %d,%d %dx%d (try %d, %d waits)", qPrintable(windowTitle()), frame.x(),
             frame.y(), frame.width(), frame.height(), area.x(), area.y(), area.width(), area.height(), fit_tries_,
             frame_waits_);
    FitToDesktop2(this);
}

void TForm::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    FitOnceFramed(!e->spontaneous());
}

void TForm::hideEvent(QHideEvent* e) {
    CL_FN_HERE();
    QDialog::hideEvent(e);
    if (e->spontaneous()) return;
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    if (OnHide) OnHide();
}

void TForm::changeEvent(QEvent* e) {
    CL_FN_HERE();
    QDialog::changeEvent(e);
    if (e->type() == QEvent::FontChange) ApplyFontScale();
    if (e->type() == QEvent::WindowStateChange && isMinimized()) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        if (!(before & Qt::WindowMinimized)) maximized_before_minimize_ = (before | windowState()) & Qt::WindowMaximized;
    }
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && OnActivate) OnActivate();
}

void TForm::resizeEvent(QResizeEvent* e) {
    CL_FN_HERE();
    QDialog::resizeEvent(e);
    AlignChildren(this);
    FitOnceFramed(!e->spontaneous());
}

bool TForm::eventFilter(QObject* watched, QEvent* e) {
    // A control added while the form shows (rows of a reply) takes its font too.
    if (e->type() == QEvent::Polish) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && w != this && !w->isWindow() && w->window() == this)
            FollowFormFont(w);
        return false;
    }
    if (e->type() != QEvent::KeyPress || !KeyPreview || !OnKeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this) return false;
    // A key the focused control ignored goes on to its parents one at a
    // time, and the form saw it at the first. Qt makes each key event at
    // the same address, so the key last seen is told by its time, its key
    // and its coming to the parent of the control it came to before; that
    // control is held by QPointer, as it may be freed before the next key
    // (a page's rows rebuilt by a reply).
    auto* k = static_cast<QKeyEvent*>(e);
    if (e == previewed_ && k->timestamp() == previewed_time_ && k->key() == previewed_key_)
        if (auto* by = qobject_cast<QWidget*>(previewed_by_.data()); by && by->parentWidget() == w) {
            previewed_by_ = watched;
            return false;
        }
    char key;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // A shown default button takes Enter before the form's preview, as
        // the class library's dialog keys come before its key press.
        for (const QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible() && b->isEnabled()) return false;
        key = '\r';
    } else if (k->key() == Qt::Key_Escape) {
        key = 27;
    } else if (k->text().size() == 1 && k->text()[0].unicode() < 256) {
        key = static_cast<char>(k->text()[0].unicode());
    } else {
        return false;
    }
    previewed_ = e;
    previewed_by_ = watched;
    previewed_time_ = k->timestamp();
    previewed_key_ = k->key();
    OnKeyPress(key);
    return key == 0;
}

}  // namespace cl
