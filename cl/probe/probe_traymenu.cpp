// Probe command of the tray's right-click menu: the top level of the tray
// popup for a logged-in user who uses every feature, is no administrator,
// has no to-do list and no upgrade offered, one line joined with " | " ("-"
// a separator). --connected 0 builds it while the connection is down; ORDER
// is the stored order (empty: the built-in one).
#include "core/controller.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "forms/user_action.h"
#include "net/capabilities.h"
#include "probe/probe.h"
#include "ui/tray/TrayMenu.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int probe_traymenu(int argc, char** argv) {
    std::string simple, connected = "1", order;
    bool have_simple = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--simple") == 0 && i + 1 < argc) {
            simple = argv[++i];
            have_simple = true;
        } else if (std::strcmp(argv[i], "--connected") == 0 && i + 1 < argc) {
            connected = argv[++i];
        } else {
            order = argv[i];
        }
    }
    if (!have_simple) {
        std::fprintf(stderr, "usage: traymenu --simple 0|1 [--connected 0|1] [ORDER]\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    cl::TPreferences& p = cl::Prefs();
    p.only_show_simple = simple != "0";
    p.tray_menu_items = order;
    p.use_instant_messages = p.use_discussions = p.use_chat_rooms = 1;
    cl::TMain::FeatureCaps& f = cl::TMain::Features();
    f.im = f.disc = f.chat = f.ugroups = true;
    f.todo = false;
    cl::TMain::Capabilities().is_root = false;
    cl::TrayMenuEnv& env = cl::TrayEnv();
    cl::TLogin::self().LoggedIn = cl::TLogin::self().ShellReady = true;
    env.connected = connected != "0";
    cl::TLogin::BuildTrayPopup(false, false);
    std::printf("%s\n", cl::TrayMenuText(cl::TrayPopupMenu()).c_str());
    cl::TLogin::TrayFreePopup();
    return 0;
}

}  // namespace

PROBE_COMMAND("traymenu", "traymenu --simple 0|1 [--connected 0|1] [ORDER]", probe_traymenu);
