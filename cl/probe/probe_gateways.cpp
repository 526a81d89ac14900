// gateways SERVER_LIST VALUE [--show [STATUS_LINE]]: the gateway page's table
// from the server's list and the user's value; prints "NAME SUFFIX LOGIN" per
// gateway, then "value TEXT" with the value an Apply would store. With --show
// the preferences window shows the page until it is closed.
// transportstatus LINE...: each status line recorded, then "TEXT" with the
// state text of its gateway at the next refresh.
// importcontacts FORMAT FILE SUFFIX: FORMAT semicolon, contact or buddy; prints
// "add friend [NAME]=[ADDRESS]" per contact found and the notice after it.
#include "core/controller.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/transports.h"
#include "probe/probe.h"
#include "ui/common/ClientContext.h"
#include "ui/main/MivraMain.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsTransports.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int ShowPage(char** argv, int argc) {
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    if (!cl::platform::make_private_folder(cl::GetPath())) return 1;
    cl::ui::ClientContext context = cl::ui::CurrentContext();
    cl::ui::TMainForm main(context);
    cl::Controller().gateway_list = argv[1];
    cl::Prefs().jabber_gateways = argv[2];
    if (argc > 4) cl::TransportStatusSet(argv[4]);
    cl::ui::TPreferencesForm* prefs = cl::ui::PreferencesWindow();
    prefs->ShowWithPage(cl::ui::PrefsSheet(prefs, "TransportsTab"));
    if (cl::ui::TransportPages* tp = cl::ui::TransportPagesOf(prefs)) tp->EverySecond();
    std::printf("shown\n");
    std::fflush(stdout);
    app.setQuitOnLastWindowClosed(true);
    return app.exec();
}

int probe_gateways(int argc, char** argv) {
    if (argc < 3 || argc > 5 || (argc > 3 && std::strcmp(argv[3], "--show"))) {
        std::fprintf(stderr, "usage: gateways SERVER_LIST VALUE [--show [STATUS_LINE]]\n");
        return 2;
    }
    if (argc > 3) return ShowPage(argv, argc);
    std::vector<cl::TransportType> table;
    bool whole = cl::TransportTableBuild(argv[1], argv[2], "No Name", table);
    for (const cl::TransportType& t : table)
        std::printf("%s %s %s\n", t.name.c_str(), t.suffix.c_str(), t.user_name.c_str());
    std::printf("value %s\n", cl::TransportValueOnApply(table, whole, argv[2]).c_str());
    return 0;
}
PROBE_COMMAND("gateways", "gateways SERVER_LIST VALUE [--show [STATUS_LINE]]", probe_gateways);

int probe_transportstatus(int argc, char** argv) {
    int dots = 0;
    for (int i = 1; i < argc; i++) {
        cl::TransportStatusSet(argv[i]);
        const char* blank = std::strchr(argv[i], ' ');
        std::string suffix = blank ? std::string(blank + 1) : "";
        suffix = suffix.substr(0, suffix.find(' '));
        dots = (dots + 1) % 4;
        std::printf("%s\n", cl::TransportStatusText(suffix, dots).c_str());
    }
    return 0;
}
PROBE_COMMAND("transportstatus", "transportstatus LINE...", probe_transportstatus);

int probe_importcontacts(int argc, char** argv) {
    cl::ImportFormat format;
    if (argc == 4 && !std::strcmp(argv[1], "semicolon")) format = cl::ImportFormat::Semicolon;
    else if (argc == 4 && !std::strcmp(argv[1], "contact")) format = cl::ImportFormat::Contact;
    else if (argc == 4 && !std::strcmp(argv[1], "buddy")) format = cl::ImportFormat::Buddy;
    else {
        std::fprintf(stderr, "usage: importcontacts semicolon|contact|buddy FILE SUFFIX\n");
        return 2;
    }
    int count = cl::ImportContactsFile(format, argv[2], argv[3], [](const std::string& display, const std::string& address) {
        std::printf("add friend [%s]=[%s]\n", display.c_str(), address.c_str());
    });
    std::printf("%s\n", cl::ImportResultText(count).c_str());
    return 0;
}
PROBE_COMMAND("importcontacts", "importcontacts semicolon|contact|buddy FILE SUFFIX", probe_importcontacts);

}  // namespace
