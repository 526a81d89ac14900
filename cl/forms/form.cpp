#include "forms/form.h"

#include "core/log.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/placement.h"
#include "forms/scrollpage.h"
#include "forms/wutil.h"

#include <QAbstractItemView>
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

namespace cl {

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
    // Scaled from its least, its controls on it: the fit pages it again where the area is short.
    ScrollPage::Release(this);
    scale_x_ = x;
    scale_y_ = y;
    // A window sized in screen pixels by its own rules keeps them.
    if (property(kUnscaled).toBool()) return;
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
        // A layout's least size follows its controls by itself. Neither the
        // least nor the size passes the work area: Qt grows a shown window
        // to its least at once, and a maximised one kept the size asked
        // until the window manager maximised it again, a frame larger than
        // the screen for a moment.
        const QSize least = minimumSize();
        const QSize room = WindowPlace::WorkArea(this).size().shrunkBy(WindowFrame(this));
        if (!least.isEmpty() && !layout())
            setMinimumSize(
                QSize(qRound(least.width() * x / old_x), qRound(least.height() * y / old_y)).boundedTo(room));
        if (!isVisible()) resize(size.size());
        else if (!isMaximized() && !isFullScreen())
            WindowPlace::Of(this)->Ask(FrameCorner(this), size.size().boundedTo(room));
    }
    setProperty(kScaledRect, QRect(0, 0, width(), height()));
    for (QWidget* p : parents) AlignChildren(p);
    if (isVisible()) WindowPlace::Of(this)->AskFit();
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
        // A shown form is sized by its placement, inside the work area.
        if (isVisible()) return WindowPlace::Of(this)->Ask(FrameCorner(this), QSize(width, height));
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
    // A shown form that grows is fitted into the work area again.
    if (isVisible()) WindowPlace::Of(this)->AskFit();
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
        WindowPlace::Of(this)->FitBeforeMapping();
    }
    QDialog::showEvent(e);
}

void TForm::CentreOnArea() {
    if (Position != poDesktopCenter) return;
    WindowPlace* place = WindowPlace::Of(this);
    const QRect area = WindowPlace::WorkArea(this);
    const QSize frame = size().grownBy(WindowFrame(this));
    place->Ask(QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2),
               size());
}

void TForm::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // The program's own move; the window manager's and the person's are spontaneous.
    if (!e->spontaneous()) WindowPlace::Of(this)->AskFit();
}

void TForm::hideEvent(QHideEvent* e) {
    CL_FN_HERE();
    QDialog::hideEvent(e);
    if (e->spontaneous()) return;
    // Hidden, it is sized and filled again by its own code, which counts on
    // its controls standing on it; shown again it is paged where still short.
    ScrollPage::Release(this);
    WindowPlace::Of(this)->Hidden();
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
    if (!e->spontaneous()) WindowPlace::Of(this)->AskFit();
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
