// The pop-up entries "Tell me when %s comes online" and "Tell me when %s
// goes offline", and what the notices the main window raises of itself
// (relogin, upgrades, to-do reminders, tips) ask of the windows.
#pragma once

namespace cl::TMain_Menu {

// Assigns TellOnlineClick and TellOfflineClick, the scheduled notices'
// hooks and their two-second checks; the main window's making.
void InstallNoticeHandlers();
// Its destruction: the hooks and checks are emptied.
void RemoveNoticeHandlers();

}  // namespace cl::TMain_Menu
