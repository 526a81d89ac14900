// What the administration window's probe pages share: waiting for one more
// reply, and a text on one line. Each page's function is declared here and
// named in probe_admin.cpp's page table.
#pragma once

#include "ui/admin/MivraMainConfig.h"

#include <functional>
#include <string>

namespace cl::probe {

// One reply more than before, or false after the wait.
bool AdminReply(cl::ui::TMainConfig* w, const std::function<void()>& ask);
std::string AdminOneLine(std::string t);

bool AdminGroupsPage(cl::ui::TMainConfig* w, bool save);

}  // namespace cl::probe
