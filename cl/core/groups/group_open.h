// Opening a group's window: the controller installs the real opener; without
// one (nobody logged in) the request is only a logged step
// "ShowGroupWindow(hid:gid)" (TMain_Menu::Record).
#pragma once

#include "core/records.h"

#include <functional>

namespace cl::TMain {

// Opens or brings forward the window of the group; auto_opened: a room the
// login opened, not the user (it picks which docking preference applies).
void ShowGroupWindow(const group& g, bool auto_opened);
std::function<void(const group& g, bool auto_opened)>& GroupWindowOpener();

}  // namespace cl::TMain
