// The main window's red icon that shows while an item waits and alerts are
// on: a click restores the program and shows the next waiting item.
#include "core/lang.h"
#include "forms/qtext.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"

#include <QMouseEvent>
#include <QPainter>

namespace cl::ui {

namespace {

class RedCircle : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(Qt::red);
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
}

void TMain_MenuForm::MainIconSetVisible(bool on) {
    if (!MainIconPanel) return;
    MainIconPlace();
    MainIconPanel->setVisible(on);
}

void TMain_MenuForm::MainIconPlace() {
    if (!MainIconPanel) return;
    MainIconPanel->move(MainPanel->width() - MainIconPanel->width() - 4, 0);
    MainIconPanel->raise();
}

}  // namespace cl::ui
