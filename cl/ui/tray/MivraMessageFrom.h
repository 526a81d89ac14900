// The message-from strip: one short line at the bottom right corner of the
// work area, above the other windows, shaped to its label and a one-pixel
// frame; it shows what the notice queue (core/message_from.h) chooses and
// re-raises itself every 200 ms. A click brings the client back; the
// notice stays queued.
#pragma once

#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"

#include <QRegion>
#include <QTimer>
#include <string>

namespace cl::ui {

class TMessageFromForm : public TIForm {
    Q_OBJECT
public:
    explicit TMessageFromForm(QWidget* parent = nullptr);
    ~TMessageFromForm() override;

    ILabel* TheLabel;
    QTimer* MessageFromTimer;

    void DoLang();
    void MessageFromTimerTimer();
    // Places the form so that the label's framed box ends on the work area's
    // right and bottom edges, and gives the box's shape.
    QRegion MakeTheRegion();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void ShowStrip(const std::string& caption, bool highlight);
    void SetLabelColors(bool highlight);
    int lang_window_ = 0;
};

TMessageFromForm* MessageFrom();

}  // namespace cl::ui
