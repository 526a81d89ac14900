#include "forms/form.h"

#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/wutil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace cl {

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
        if (Position == poDesktopCenter) {
            if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
                QRect area = s->availableGeometry();
                move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
            }
        }
        if (!filtering_) {
            qApp->installEventFilter(this);
            filtering_ = true;
        }
        // Controls added since the form last took its font.
        for (QWidget* w : findChildren<QWidget*>())
            if (!w->isWindow() && w->window() == this) FollowFormFont(w);
        if (OnShow) OnShow();
        fit_on_frame_ = true;
    }
    QDialog::showEvent(e);
}

void TForm::FitOnceFramed(bool changed_by_program) {
    // Not framed yet, or never (the offscreen platform has no window manager).
    if (!FitWhenFramed || !isVisible() || frameGeometry() == geometry() || WindowFrame(this).isNull()) return;
    // Once framed, and after each change the program makes: a window the
    // person moves or sizes past the screen stays where it is put.
    if (!fit_on_frame_ && !changed_by_program) return;
    fit_on_frame_ = false;
    // The window manager sizes a maximised window to the work area itself.
    if (isMaximized() || isFullScreen()) return;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect frame = frameGeometry(), area = s->availableGeometry();
    // A window docked to an edge stands in the strip it keeps for itself.
    const bool docked = s->geometry().contains(frame) && !area.intersects(frame);
    if (!area.contains(frame) && !docked) FitToDesktop2(this);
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
    // An event the focused control ignored goes on to its parents: the form
    // saw it already.
    if (e == previewed_ && previewed_by_ && w->isAncestorOf(qobject_cast<QWidget*>(previewed_by_))) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    char key;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) key = '\r';
    else if (k->key() == Qt::Key_Escape) key = 27;
    else if (k->text().size() == 1 && k->text()[0].unicode() < 256) key = static_cast<char>(k->text()[0].unicode());
    else return false;
    previewed_ = e;
    previewed_by_ = watched;
    OnKeyPress(key);
    return key == 0;
}

}  // namespace cl
