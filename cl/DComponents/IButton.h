// The push button of every client window: a standard button until its
// colours, a picture or code asks for its own face; hover shows HImage and
// HighlightImage (enter and leave events with a HoverTime timer).
#pragma once

#include "DComponents/drawing.h"
#include "forms/control.h"

#include <QPushButton>
#include <QTimer>
#include <string>

namespace cl {

class IButton : public SeamControl<QPushButton> {
    Q_OBJECT
    Q_PROPERTY(int Color MEMBER Color)
public:
    // A click sets the form's ModalResult (forms/form.h) to the button's,
    // before the click handlers run.
    explicit IButton(QWidget* parent = nullptr);
    int ModalResult = 0;

    TColor GetBColor() const { return BackgroundColor; }
    // Invokable for the colour scheme (forms/appearance.h); int is TColor.
    Q_INVOKABLE void SetBColor(int c) { BackgroundColor = c; }
    TColor GetDisabledColor1() const { return DisabledColorA; }
    void SetDisabledColor1(TColor c) { DisabledColorA = c; }
    TColor GetDisabledColor2() const { return DisabledColorB; }
    void SetDisabledColor2(TColor c) { DisabledColorB = c; }
    void SetButtonSelected(bool on);

    TColor BackgroundColor = clBtnFace;
    TColor DisabledColorA = clBtnHighlight;
    TColor DisabledColorB = clBtnShadow;
    // The font's colour and the control's Color (the fill around an untiled picture).
    TColor FontColor = clWindowText;
    TColor Color = clBtnFace;
    std::string ImageName, HighlightImageName, DisabledImageName;  // stored only
    bool ButtonSelected = false;
    DPicture* BImage = nullptr;  // borrowed, as all pictures here
    DPicture* HImage = nullptr;
    DPicture* CornerImage = nullptr;
    bool FormAligned = true;
    DPicture *Image = nullptr, *HighlightImage = nullptr, *DisabledImage = nullptr;
    bool ForceOwnerDraw = false;
    bool MouseOver = false;
    bool Tracking = false;
    int HoverTime = 1000;

    struct DrawState {
        bool selected = false, focus = false, disabled = false;
    };
    void MyDrawButton112(QPainter& p, const DrawState& state, TColor face, TColor text, TColor disabled_a,
                         TColor disabled_b);
    void BeginTracking();
    virtual void HintDo(bool) {}

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void MouseMove();
    void Hover();
    QTimer hover_timer_;
};

}  // namespace cl
