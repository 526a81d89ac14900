// config: the connection settings dialog, as the login window shows it,
// after the program's start-up steps; then the server address in use.
// While it shows, standard error reports (each after the dialog painted it)
// where the focus went, which page is shown and what the server field and
// the secure box show, so a driving script can wait for them.
#include "probe/probe.h"

#include "core/config.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "ui/common/ClientContext.h"
#include "ui/login/MivraConfig.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {

// The named control the focus is in (a control's own parts have no name).
std::string NamedFocus(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return cl::StdStr(w->objectName());
    return "";
}

int probe_config(int argc, char** argv) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    if (!cl::StartUp(argc, argv)) return 1;
    {
        cl::ui::ClientContext context = cl::ui::CurrentContext();
        cl::ui::TConfigForm form(context, cl::Config);
        auto report = [&form] {
            QTimer::singleShot(0, &form, [&form] {
                form.repaint();
                std::fprintf(stderr, "t_host %s secure %d\n", cl::StdStr(form.t_host->currentText()).c_str(),
                             form.UseSecureCheckbox->isChecked() ? 1 : 0);
                std::fflush(stderr);
            });
        };
        QObject::connect(form.t_host, &QComboBox::editTextChanged, &form, report);
        QObject::connect(form.UseSecureCheckbox, &QCheckBox::toggled, &form, report);
        QObject::connect(&app, &QApplication::focusChanged, &form, [&form](QWidget*, QWidget* now) {
            QTimer::singleShot(0, &form, [&form, name = NamedFocus(now)] {
                form.repaint();
                std::fprintf(stderr, "focus %s\n", name.c_str());
                std::fflush(stderr);
            });
        });
        QObject::connect(form.AdvancedTabs, &QTabWidget::currentChanged, &form, [&form](int index) {
            QTimer::singleShot(0, &form, [&form, index] {
                form.repaint();
                std::fprintf(stderr, "page %d\n", index);
                std::fflush(stderr);
            });
        });
        cl::MyShowModal(&form);
    }
    std::printf("GetHost %s\n", cl::Config.GetHost().c_str());
    cl::ShutDown();
    return 0;
}

}  // namespace

PROBE_COMMAND("config", "config", probe_config);
