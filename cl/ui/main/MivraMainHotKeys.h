// The main window's side of the system-wide hot keys: a press of the
// platform's grab reaches the table (core/hotkeys.h), and what a press of a
// friend's or an action's hot key does in the windows.
#pragma once

namespace cl::TMain_Menu {

// Connects the platform's presses and the table's hooks to the windows;
// RemoveHotKeys lets every grab go and empties the table (the main window's end).
void InstallHotKeys();
void RemoveHotKeys();
// What a press of the action's hot key does (0-19; others nothing).
void RunHotKeyAction(int action);

}  // namespace cl::TMain_Menu
