// MivraClient: the desktop client. For now it runs its start-up steps, one
// turn of the event loop and its exit order, then ends.
#include "core/standins.h"
#include "platform/system.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    cl::platform::use_system();
    QApplication app(argc, argv);
    if (!cl::StartUp(argc, argv)) return 1;
    // Each time the loop is about to wait, the application is idle.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { cl::ApplicationIdle(); });
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    int rc = app.exec();
    cl::ShutDown();
    return rc;
}
