// fitgrow: a sizeable form of 300x200 in the middle of the work area, which
// grows past the area when told, as a form does that shows more of itself
// (the group editor's advanced options): by a plain resize while it shows.
// "stale" does so while its platform window holds another place than the
// widget (200,150 further on).
// Standard output gets "frame X Y W H" each time the frame Qt's widget has
// for it changes (read as often as a window report reads it). Lines on
// standard input: "grow" grows it, "stale" (above), "report" prints
// "at X Y W H" (its client area as the program has it), "area X Y W H" (the
// work area), "margins L T R B" (its frame as the platform reads it now) and
// "screen X Y W H" and "state S" (its placement's state), "quit" ends the run. As a window's own
// code does: "size W H" sizes it, "font PX" gives it a font of PX pixels,
// "move X Y" moves it, "fixed" makes its size fixed, "least W H" makes that its least size,
// "dock" places it by a rule of its own, at the screen's right edge, as
// high as the work area, placed again by its frame each time that is told.
// "strip" shows the message-from strip with a notice, once and without its
// turns, which place it again each time; "report" then prints "strip X Y W H"
// (the box its shape keeps, on the screen) and "workarea X Y W H" (the root's).
#include "DComponents/TIForm.h"
#include "core/message_from.h"
#include "forms/placement.h"
#include "probe/probe.h"
#include "ui/tray/MivraMessageFrom.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

int probe_fitgrow(int, char** argv) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    cl::TIForm form;
    form.setObjectName("Grow");
    form.setWindowTitle("Grow");
    form.Position = cl::TForm::poDesktopCenter;
    form.SetClientSize(300, 200);
    form.SetSizeable(true);
    form.show();
    QTimer look;
    QRect last;
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        const QRect f = form.frameGeometry();
        if (f == last) return;
        last = f;
        std::printf("frame %d %d %d %d\n", f.x(), f.y(), f.width(), f.height());
        std::fflush(stdout);
    });
    look.start(20);
    std::unique_ptr<cl::ui::TMessageFromForm> strip;
    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char c;
        if (read(STDIN_FILENO, &c, 1) != 1) return app.quit();
        if (c != '\n') return line.push_back(c);
        const QRect area = form.screen()->availableGeometry();
        if (line == "quit") app.quit();
        if (line == "grow") form.resize(area.width() + 300, area.height() + 200);
        if (line == "stale") {
            // The platform window holds a place the widget has not heard of,
            // as after a configure notice read before its event reached the
            // widget; then the form grows past the area again and is fitted.
            const QRect g = form.geometry();
            form.windowHandle()->setGeometry(QRect(g.topLeft() + QPoint(200, 150), g.size()));
            form.resize(area.width() + 300, area.height() + 200);
        }
        std::istringstream words(line);
        std::string word;
        int a = 0, b = 0;
        words >> word >> a >> b;
        cl::WindowPlace* place = cl::WindowPlace::Of(&form);
        if (word == "size") form.resize(a, b);
        if (word == "move") form.move(a, b);
        if (word == "font") {
            QFont f = form.font();
            f.setPixelSize(a);
            form.setFont(f);
        }
        if (word == "fixed") form.SetSizeable(false);
        if (word == "least") {
            form.setMinimumSize(a, b);
            form.resize(a, b);
        }
        if (word == "dock") {
            form.FitWhenFramed = false;
            auto dock = [&form, place] {
                const QRect screen = form.screen()->geometry(), at = form.screen()->availableGeometry();
                const QMargins m = place->Margins();
                place->Put(QPoint(screen.right() + 1 - form.width() - m.left() - m.right(), at.y()),
                           QSize(form.width(), at.height() - m.top() - m.bottom()));
            };
            place->OnFramed = dock;
            dock();
        }
        if (line == "strip") {
            if (!strip) strip = std::make_unique<cl::ui::TMessageFromForm>();
            cl::TMessageFrom::WindowHooks().show("Message from Bob", false);
        }
        if (line == "report") {
            if (strip) {
                const QRect box = strip->mask().boundingRect().translated(strip->geometry().topLeft());
                const QRect root = cl::WindowPlace::WorkArea(strip.get());
                std::printf("strip %d %d %d %d\nworkarea %d %d %d %d\n", box.x(), box.y(), box.width(), box.height(),
                            root.x(), root.y(), root.width(), root.height());
            }
            const QRect g = form.geometry();
            const QMargins m = form.windowHandle()->frameMargins();
            const QRect screen = form.screen()->geometry();
            std::printf("at %d %d %d %d\narea %d %d %d %d\nscreen %d %d %d %d\nmargins %d %d %d %d\nstate %s\n", g.x(),
                        g.y(), g.width(), g.height(), area.x(), area.y(), area.width(), area.height(), screen.x(),
                        screen.y(), screen.width(), screen.height(), m.left(), m.top(), m.right(), m.bottom(),
                        cl::WindowPlace::Name(place->state()));
            std::fflush(stdout);
        }
        line.clear();
    });
    return app.exec();
}

}  // namespace

PROBE_COMMAND("fitgrow", "fitgrow", probe_fitgrow);
