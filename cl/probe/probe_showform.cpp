// showform: a demo form with the package's controls in the colour scheme of
// the data folder. Standard output gets "form at X Y" (the client origin on
// the screen), "edit at X Y W H" and "panel two at X Y" once the form has
// painted, and "panel click N" for each click on a status panel; the run
// ends when the form closes.
#include "DComponents/IButton.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/colors.h"
#include "forms/appearance.h"
#include "forms/fonts.h"
#include "probe/probe.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

int probe_showform(int, char** argv) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    cl::ColorSchemeInit(cl::ColorSchemeUserFile(), cl::ColorSchemeShippedFile());
    cl::TIForm form;
    form.setObjectName("Demo");
    form.setWindowTitle("Demo");
    form.SetClientSize(320, 200);
    auto* ok = new cl::IButton(&form);
    ok->setObjectName("OK");
    ok->setText("OK");
    ok->setGeometry(200, 20, 75, 25);
    auto* edit = new cl::IEdit(&form);
    edit->setObjectName("Edit");
    edit->setGeometry(20, 60, 160, 24);
    auto* check = new cl::ICheckBox(&form);
    check->setObjectName("Check");
    check->setText("Check");
    check->setGeometry(20, 100, 120, 20);
    auto* bar = new cl::IStatusBar(&form, 2);
    bar->setObjectName("Status");
    bar->Panels()[0] = {"one", 120};
    bar->Panels()[1] = {"two", 120};
    // Along the client area's bottom at the height the fonts give it.
    cl::status_fix_font(bar);
    bar->setGeometry(0, 200 - bar->height(), 320, bar->height());
    bar->OnPanelClick = [](int panel) {
        std::printf("panel click %d\n", panel);
        std::fflush(stdout);
    };
    cl::FontFixForm(&form);
    cl::ApplyColors(&form);
    form.show();
    // Reported once the window shows where the window manager put it: exposed,
    // and at the same place on two looks in a row.
    QTimer look;
    QPoint last(-1, -1);
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        QPoint now = form.mapToGlobal(QPoint(0, 0));
        bool settled = form.windowHandle() && form.windowHandle()->isExposed() && now == last;
        last = now;
        if (!settled) return;
        look.stop();
        form.repaint();
        QPoint origin = form.mapToGlobal(QPoint(0, 0)), e = edit->mapToGlobal(QPoint(0, 0));
        QPoint two = bar->mapToGlobal(bar->PanelRect(1).center());
        std::printf("form at %d %d\nedit at %d %d %d %d\npanel two at %d %d\n", origin.x(), origin.y(), e.x(), e.y(),
                    edit->width(), edit->height(), two.x(), two.y());
        std::fflush(stdout);
    });
    look.start(100);
    form.exec();
    return 0;
}

}  // namespace

PROBE_COMMAND("showform", "showform", probe_showform);
