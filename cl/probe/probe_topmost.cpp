// topmost: a form "Owner" kept above the others, then the shared question
// box "Question" with a picture asked modally over it, itself kept above
// while it runs. Standard output gets "owner shown", "box shown" once the box
// is kept above, "answer N" when it ends and "owner above again" once the
// owner is back above; the run ends when the owner closes (Escape).
#include "forms/form.h"
#include "forms/window_kit.h"
#include "forms/wutil.h"
#include "probe/probe.h"
#include "ui/main/MivraMain.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool shown(QWidget& w) { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }

int probe_topmost(int, char** argv) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    cl::TForm owner;
    owner.setWindowTitle("Owner");
    owner.resize(420, 300);
    owner.show();
    cl::MakeTopMost(&owner);
    QObject::connect(&owner, &QDialog::finished, &app, &QCoreApplication::quit);

    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 200));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    picture.save(&buffer, "BMP");
    cl::TConfirm* box = cl::Confirm();
    box->SetImage(48, 48, "image/bmp", bmp.toStdString());
    box->FirsIButton->ModalResult = 1;
    box->SecondButton->ModalResult = 2;
    box->focus_first = true;
    box->escape_first = false;

    // Inside the box's modal run: the box is kept above once it shows.
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, box, [&] {
        if (!shown(*box)) return;
        inside.stop();
        cl::MakeTopMost(box);
        say("box shown");
    });
    QTimer ask;
    ask.setSingleShot(true);
    QObject::connect(&ask, &QTimer::timeout, &owner, [&] {
        if (!shown(owner)) {
            ask.start(100);
            return;
        }
        say("owner shown");
        inside.start(100);
        int answer = cl::TMain::ModalDialog(&owner, "Question", "The picture stands beside\r\nthese two lines", "&OK",
                                            "Cancel", true);
        std::printf("answer %d\n", answer);
        std::fflush(stdout);
        QTimer::singleShot(200, &owner, [&] {
            if (owner.windowFlags() & Qt::WindowStaysOnTopHint) say("owner above again");
        });
    });
    ask.start(100);
    app.exec();
    cl::FreeConfirm();
    return 0;
}

}  // namespace

PROBE_COMMAND("topmost", "topmost", probe_topmost);
