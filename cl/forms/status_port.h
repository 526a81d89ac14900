// The status bars as the connection manager sees them; installed with
// SetStatusBarPort(&FormsStatusBarPort()) by whoever makes the manager.
#pragma once

#include "forms/statusbar.h"
#include "net/MivraConsManager.h"

namespace cl {

StatusBarPort& FormsStatusBarPort();
// The lamp step last drawn in the bar, -1 when none.
int LastStatusLamp(const StatusBar* bar);

}  // namespace cl
