// Opening a group's window: the controller installs the real opener; without
// one (tests of the layers below the windows) the call is recorded in
// TMain_Menu::Calls() as "ShowGroupWindow(hid:gid)".
#pragma once

#include "core/records.h"

#include <functional>

namespace cl::TMain {

// Opens or brings forward the window of the group; auto_opened: a room the
// login opened, not the user (it picks which docking preference applies).
void ShowGroupWindow(const group& g, bool auto_opened);
std::function<void(const group& g, bool auto_opened)>& GroupWindowOpener();

}  // namespace cl::TMain
