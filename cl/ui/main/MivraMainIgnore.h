// The pop-up entry "Ignore %s" and its checked form: ignoring the chosen
// user, or no longer, with a report on the menu's status bar.
#pragma once

namespace cl::TMain_Menu {

// Assigns AddIgnoreExecute and DeleteIgnoreExecute.
void InstallIgnoreHandlers();

}  // namespace cl::TMain_Menu
