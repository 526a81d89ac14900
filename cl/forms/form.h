// The seam's form base, a dialog with the class library's form behaviour
// that the windows rely on: the events in
// their order (show, activate, key press, close query, close, hide,
// destroy) as assignable handlers, ModalResult (a button or handler that
// sets it closes a modal form once the current event is done), Tag, key
// preview (the form sees typed characters before its controls) and Release.
// The client's windows derive from TIForm (DComponents/TIForm.h), which adds
// the background picture.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

namespace cl {

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TForm : public QDialog {
    Q_OBJECT
public:
    enum TPosition { poDesigned, poDesktopCenter };
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    int ModalResult() const { return modal_result_; }
    // Non-zero while the form shows modally: it closes with that result
    // after the current event.
    void SetModalResult(int result);
    int ShowModal();
    // Frees the form after the current event.
    void Release();
    // The client area's size, fixed (the single border), or only preset
    // when the form is sizeable.
    void SetClientSize(int width, int height);
    void SetSizeable(bool sizeable);
    bool Sizeable() const { return sizeable_; }
    // Pixel sizes of the form's design grown with its font: by how much the
    // font's average character is wider, and its lines higher, than those of
    // the forms' own font at its default height (never below 1). Every
    // control the program places itself is scaled when the form's font
    // changes; a size the window's code sets later in design pixels goes
    // through these.
    int ScaleX(int design) const;
    int ScaleY(int design) const;
    double ScaleFactorX() const { return scale_x_; }
    double ScaleFactorY() const { return scale_y_; }

    int Tag = 0;
    bool KeyPreview = false;
    int HelpContext = 0;
    TPosition Position = poDesigned;
    // Once the window manager has framed the shown form, and after the
    // program moves or sizes it, a frame that passes the work area is
    // fitted into it (forms/placement.h); a form that places itself by
    // rules of its own (docking to an edge) turns it off before it shows.
    bool FitWhenFramed = true;
    // Fitted below its least size, its controls go onto a page that scrolls
    // (forms/scrollpage.h); a form that gives way on its own (a question that
    // wraps, pages that scroll already) turns it off.
    bool PageWhenShort = true;

    std::function<void()> OnShow, OnActivate, OnHide, OnClose, OnDestroy;
    // The typed character: '\r' for Enter, 27 for Escape; set it to 0 to swallow it.
    std::function<void(char& key)> OnKeyPress;
    std::function<void(bool& can_close)> OnCloseQuery;

    // Maximised when it was last minimised (the window manager's minimise
    // may drop the maximised state it leaves).
    bool MaximizedBeforeMinimize() const { return maximized_before_minimize_; }

    void done(int result) override;
    // Escape and the close box: the close query, the close, then Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int modal_result_ = mrNone;
    bool modal_ = false;
    bool sizeable_ = false;
    bool filtering_ = false;
    // A form placed at the work area's centre is put there for its size now.
    void CentreOnArea();
    void ApplyFontScale();
    double scale_x_ = 1, scale_y_ = 1;
    bool maximized_before_minimize_ = false;
    // The key press last previewed, its time and key, and the control it
    // last came to, which may be freed before the next key.
    const QEvent* previewed_ = nullptr;
    QPointer<QObject> previewed_by_;
    unsigned long long previewed_time_ = 0;
    int previewed_key_ = 0;
};

// The forms' own font at its default height, which the design pixels are of.
QFont FormDesignFont();
// The scale factors of a font against the forms' own font at its default
// height: x by the average character width, y by the line height; at least 1.
void FontScaleOf(const QFont& font, double& x, double& y);
// The control and what it holds keep their design pixels when the form's
// font grows: sizes set by pictures rather than by text.
void KeepDesignPixels(QWidget* control);
// The design pixels scaled as the control's form is; unchanged outside a form.
int FormScaleX(const QWidget* control, int design);
int FormScaleY(const QWidget* control, int design);

}  // namespace cl
