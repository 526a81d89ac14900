// Probe command of the tray's right-click menu: the items the stored order
// shows for a logged-in user who uses every feature, is no administrator and
// has no to-do list, one line joined with " | " ("-" a separator).
#include "core/controller.h"
#include "core/prefs.h"
#include "forms/standins_users.h"
#include "probe/probe.h"
#include "ui/prefs/PrefsTrayMenu.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int probe_traymenu(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "--simple") != 0) {
        std::fprintf(stderr, "usage: traymenu --simple 0|1 ORDER\n");
        return 1;
    }
    cl::TPreferences& p = cl::Prefs();
    p.only_show_simple = std::strcmp(argv[2], "0") != 0;
    p.tray_menu_items = argv[3];
    p.use_instant_messages = p.use_discussions = p.use_chat_rooms = 1;
    cl::TMain::FeatureCaps& f = cl::TMain::Features();
    f.im = f.disc = f.chat = f.ugroups = true;
    f.todo = false;
    cl::TMain::SetIsAdmin(false);
    std::string line;
    for (const cl::tray_menu_entry& e : cl::ui::TrayRightClickMenu().entries)
        line += (line.empty() ? "" : " | ") + e.title;
    std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

PROBE_COMMAND("traymenu", "traymenu --simple 0|1 ORDER", probe_traymenu);
