// textview: a linked text view holding "See http://127.0.0.1:9/ now", a
// line "> quoted" and a line "C:\x\y.txt", with the text views' menu. Links
// open into a recording shell: standard output gets "confirm LINK" for each
// confirmation asked (answered yes), "open LINK" for each address the shell
// was given and "menu: ITEM|..." with the visible items of each menu shown.
// Once shown: "address at X Y", "path at X Y" (screen points inside them),
// "address rect X Y W H", "quote rect X Y W H" and the colours "link R G B",
// "quote R G B". The run ends when the window closes (Escape).
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "platform/fake/shell_fake.h"
#include "probe/probe.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int probe_textview(int, char** argv) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    cl::platform::FakeShell shell;
    shell.on_open = [](const std::string& link) { say("open " + link); };
    cl::platform::set_shell(&shell);
    cl::SetModalHook([](const cl::ModalQuestion& q) {
        if (q.kind == "openlink") say("confirm " + q.text);
        return cl::ModalAnswer{1, ""};
    });
    constexpr cl::TColor text = 0x000000, quote = 0x008000, link = 0xFF0000;  // black, green, blue
    QDialog window;
    window.setWindowTitle("Text View");
    window.resize(420, 160);
    auto* view = new cl::ZRichEdit(&window);
    view->setGeometry(0, 0, 420, 160);
    view->setReadOnly(true);
    view->SetUndoLimit(0);
    QFont font = view->font();
    font.setPixelSize(16);
    view->setFont(font);
    view->LinksSetText("See http://127.0.0.1:9/ now\n> quoted\nC:\\x\\y.txt", true, true, false, text, quote, link);
    QMenu menu(view);
    cl::ZRichEditPopup p;
    p.menu = &menu;
    QAction** items[] = {&p.undo, &p.cut, &p.copy, &p.paste, &p.del, &p.select_all, &p.copy_link,
                         &p.open_existing, &p.open_new, &p.find, &p.font, &p.fixed_width, &p.background,
                         &p.text_background};
    const char* captions[] = {"Undo", "Cut", "Copy", "Paste", "Delete", "Select all", "Copy link location",
                              "Open link in existing window", "Open link in new window", "Find",
                              "Change Font/Background Image ...", "Fixed Width Font", "Background Image",
                              "Text Background Image"};
    for (size_t i = 0; i < std::size(items); i++) *items[i] = menu.addAction(captions[i]);
    view->SetPopup(p);
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] {
        std::string line = "menu:";
        const char* sep = " ";
        for (QAction* a : menu.actions())
            if (a->isVisible()) {
                line += sep;
                line += cl::StdStr(a->text());
                sep = "|";
            }
        say(line);
    });
    window.show();
    const std::string& stored = view->StoredText;
    auto screen_rect = [&](size_t from, size_t to) {
        QTextCursor a(view->document()), b(view->document());
        a.setPosition(static_cast<int>(from));
        b.setPosition(static_cast<int>(to));
        QRect ra = view->cursorRect(a), rb = view->cursorRect(b);
        QPoint origin = view->viewport()->mapToGlobal(ra.topLeft());
        return QRect(origin.x(), origin.y(), rb.x() - ra.x(), ra.height());
    };
    QTimer look;
    QPoint last(-1, -1);
    QObject::connect(&look, &QTimer::timeout, &window, [&] {
        QPoint now = window.mapToGlobal(QPoint(0, 0));
        bool settled = window.windowHandle() && window.windowHandle()->isExposed() && now == last;
        last = now;
        if (!settled) return;
        look.stop();
        window.repaint();
        size_t address = stored.find("http"), path = stored.find("C:\\");
        QRect ar = screen_rect(address, address + std::string("http://127.0.0.1:9/").size());
        QRect qr = screen_rect(stored.find("quoted"), stored.find("quoted") + 6);
        QRect pr = screen_rect(path, path + 10);
        auto text_of = [](const char* what, QRect r) {
            return std::string(what) + " " + std::to_string(r.x()) + " " + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + " " + std::to_string(r.height());
        };
        say(text_of("address rect", ar));
        say(text_of("quote rect", qr));
        say("link 0 0 255");
        say("quote 0 128 0");
        say("address at " + std::to_string(ar.x() + ar.width() / 2) + " " + std::to_string(ar.center().y()));
        say("path at " + std::to_string(pr.x() + pr.width() / 2) + " " + std::to_string(pr.center().y()));
    });
    look.start(100);
    window.exec();
    cl::SetModalHook(nullptr);
    cl::platform::set_shell(nullptr);
    return 0;
}

}  // namespace

PROBE_COMMAND("textview", "textview", probe_textview);
