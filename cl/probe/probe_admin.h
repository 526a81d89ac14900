// The administration probe's shared waits and its page runs, one per page
// file: each prints its page's lines and, with save, an unedited save.
#pragma once

#include <functional>
#include <string>

namespace cl::ui {
class TMainConfig;
}

namespace cl::probe {

// One reply more than before, or false after the wait.
bool AdminReply(cl::ui::TMainConfig* w, const std::function<void()>& ask);
// The text on one line, line ends made blanks, the trailing ones dropped.
std::string AdminOneLine(std::string t);

// slaves: "row N ..." per slave row, "item add ..." for the add row.
bool AdminSlavesPage(cl::ui::TMainConfig* w, bool save);
// groups: "item N ..." per group, "row N on|off LABEL" per permission.
bool AdminGroupsPage(cl::ui::TMainConfig* w, bool save);
// prefs: "item TEXT" per entry of the preference list.
bool AdminPrefsPage(cl::ui::TMainConfig* w, bool save);

}  // namespace cl::probe
