// MivraClient: the desktop client. For now it runs its start-up steps, one
// turn of the event loop and its exit order, then ends; with -dolang first
// it writes the windows' text statements instead.
#include "core/lang.h"
#include "core/standins.h"
#include "platform/system.h"
#include "ui/common/LangCreate.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv) {
    cl::platform::use_system();
    QApplication app(argc, argv);
    if (!cl::StartUp(argc, argv)) return 1;
    if (argc > 1 && std::strcmp(argv[1], "-dolang") == 0) {
        cl::ui::lang_do_create();
        cl::ShutDown();
        return 0;
    }
    // The windows of a normal start exist.
    cl::lang_set_created(1);
    // Each time the loop is about to wait, the application is idle.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { cl::ApplicationIdle(); });
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    int rc = app.exec();
    cl::ShutDown();
    return rc;
}
