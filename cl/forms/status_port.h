// The status bars as the connection manager sees them; installed with
// SetStatusBarPort(&FormsStatusBarPort()) by whoever makes the manager.
#pragma once

#include "forms/statusbar.h"
#include "net/MivraConsManager.h"

namespace cl {

StatusBarPort& FormsStatusBarPort();
// The request lamp at (x, y) of the bar, in the phase Tag mod 10: its square
// is drawn again by the bar's panel drawing. Nothing when x is 0 or the
// phase is negative.
void DrawStatusLamp(StatusBar* bar, int panel, int x, int y);

}  // namespace cl
