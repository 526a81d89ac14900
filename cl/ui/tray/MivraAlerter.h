// The new-message alerter's window: 800 x 800, its centre on a corner of the
// desktop, shaped at every step to the disc and the rings the ripple
// (core/alerter.h) shows. A click brings the client back; the alert stays on.
#pragma once

#include "DComponents/IContainers.h"
#include "DComponents/TIForm.h"
#include "core/alerter.h"

#include <QRegion>
#include <QTimer>
#include <vector>

namespace cl::ui {

// The disc the shape cuts: a circle filling its panel in the brush colour.
class TCircleShape : public QWidget {
    Q_OBJECT
public:
    explicit TCircleShape(QWidget* parent);
    QColor brush;
    std::function<void()> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

class TAlerterForm : public TIForm {
    Q_OBJECT
public:
    explicit TAlerterForm(QWidget* parent = nullptr);
    ~TAlerterForm() override;

    IPanel* CirclePanel;
    TCircleShape* Circle;
    QTimer* AlertTimer;

    void DoLang();
    void AlertTimerTimer();
    void CircleMouseDown();
    // The shape table as last built, entry k with k rings.
    const std::vector<QRegion>& Regions() const { return regions_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void MakeRipplesRegions(const TAlerter::RippleTable& table);
    void ShowAt(int left, int top, int entry);
    void HideShape();
    std::vector<QRegion> regions_;
    int lang_window_ = 0;
};

// Queues the client's restoring from the tray: the alerter's and the strip's click.
void AlerterClickSoon();

// The two alert windows of the run (the alerter, then the message-from
// strip), made once at start-up and freed at the end; null outside.
void CreateAlertWindows();
void FreeAlertWindows();
TAlerterForm* Alerter();

}  // namespace cl::ui
