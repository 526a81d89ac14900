// The guard every tray command applies to the menu entry that was clicked,
// and the preference toggle built on it, which every preference check entry
// of the client takes unless it brings its own handler.
#pragma once

#include "forms/popup.h"

#include <QObject>

namespace cl::TLogin {

// The clicked entry when a tray command may act on it: a menu entry, the
// shell ready for commands and a user logged in; else null.
MMenuItem* GuardedMenuItem(QObject* sender);
// -1 for no sender, not ready, not a menu entry or nobody logged in, else the entry's Tag.
int TraySelectedMenuTag(QObject* sender);
// The same guard, and -1 for an entry bound to no flag; flips the entry's
// flag (0 becomes 1, anything else 0), saves, returns the new value.
int ChangePref(QObject* sender);
void TrayChangePref(MMenuItem* sender);
// TrayChangePref as a click handler.
const ClickHandler& TrayChangePref();

}  // namespace cl::TLogin
