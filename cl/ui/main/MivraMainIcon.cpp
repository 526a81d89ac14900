// The main window's red icon that shows while an item waits and alerts are
// on: a click restores the program and shows the next waiting item. The
// heartbeat repaints it in the scheme's two alerter colours in turn.
#include "DComponents/drawing.h"
#include "core/colors.h"
#include "core/lang.h"
#include "forms/qtext.h"
#include "net/ticks.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace cl::ui {

namespace {

class RedCircle : public QWidget {
public:
    using QWidget::QWidget;
    QColor brush = Qt::red;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(brush);
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent*) override {
        if (TLoginForm* login = Login()) login->RestoreAndShow();
    }
};

}  // namespace

void TMain_MenuForm::BuildMainIcon() {
    MainIconPanel = new QWidget(MainPanel);
    MainIconPanel->setObjectName("MainIconPanel");
    MainIconPanel->resize(20, 20);
    MainIcon = new RedCircle(MainIconPanel);
    MainIcon->setObjectName("MainIcon");
    MainIcon->setGeometry(0, 0, 20, 20);
    MainIcon->setToolTip(QStr(alang_get("Click Here To Receive Your Message")));
    MainIconPanel->hide();
    // The colour: the scheme's "Alerter Primary" or "Alerter Secondary".
    auto paint = [circle = QPointer<RedCircle>(static_cast<RedCircle*>(MainIcon))](const std::string& colour) {
        if (!circle) return;
        circle->brush =
            QColorOf(colour == "Alerter Secondary" ? ColorAlerterSecondary() : ColorAlerterPrimary(), circle);
        circle->update();
    };
    paint("Alerter Primary");
    tick_hooks().PaintMainIcon = paint;
}

void TMain_MenuForm::MainIconSetVisible(bool on) {
    if (!MainIconPanel) return;
    MainIconPlace();
    MainIconPanel->setVisible(on);
}

void TMain_MenuForm::MainIconPlace() {
    if (!MainIconPanel) return;
    // Left of the reconnect button where that shows: both stand at the panel's right edge.
    const bool beside = ReconnecIButton && ReconnecIButton->isVisibleTo(MainPanel);
    const int right = beside ? ReconnecIButton->x() + 2 : MainPanel->width();
    MainIconPanel->move(right - MainIconPanel->width() - 4, 0);
    MainIconPanel->raise();
}

}  // namespace cl::ui
