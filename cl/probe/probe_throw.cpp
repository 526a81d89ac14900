// throw N: N exceptions thrown by a timer's handler one second apart, each
// reaching the application's hook and so the exception report. The report's
// box is closed from a timer once it shows; its title and text go to
// standard output. A throw that showed no box prints "dropped".
#include "core/client_start.h"
#include "core/exception_report.h"
#include "core/trace.h"
#include "forms/qtext.h"
#include "probe/probe.h"
#include "ui/common/ClientContext.h"
#include "ui/login/MivraApplication.h"
#include "ui/main/MivraMain.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

int probe_throw(int argc, char** argv) {
    if (argc != 2 || std::atoi(argv[1]) < 1) return 1;
    const int count = std::atoi(argv[1]);
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    cl::ui::MivraApplication app(qt_argc, qt_argv);
    if (!cl::StartUp(qt_argc, qt_argv)) return 1;
    cl::ui::ClientContext context = cl::ui::CurrentContext();
    cl::ui::TMainForm main(context);
    int boxes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!cl::IsInExceptionReport() || !main.isVisible()) return;
        boxes++;
        std::printf("%s\n%s\n", cl::StdStr(main.windowTitle()).c_str(),
                    cl::StdStr(main.Memo1->toPlainText()).c_str());
        std::fflush(stdout);
        main.button->click();
    });
    closer.start(100);
    int thrown = 0, boxes_before = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (thrown > 0 && boxes == boxes_before) {
            std::printf("dropped\n");
            std::fflush(stdout);
        }
        if (thrown == count) {
            QCoreApplication::quit();
            return;
        }
        boxes_before = boxes;
        thrown++;
        CL_AT();
        throw std::runtime_error("probe exception " + std::to_string(thrown));
    });
    tick.start(1000);
    return QApplication::exec();
}

}  // namespace

PROBE_COMMAND("throw", "throw N", probe_throw);
