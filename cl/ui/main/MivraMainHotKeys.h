// The main window's side of the system-wide hot keys: a press of the
// platform's grab reaches the table (core/hotkeys.h), and what a press of a
// friend's or an action's hot key does in the windows.
#pragma once

class QWidget;

namespace cl {
class MMenuItem;
}

namespace cl::TMain_Menu {

// Connects the platform's presses, the table's hooks and the "Hot Keys >>"
// button (any mouse button) to the windows; RemoveHotKeys lets every grab go
// and empties the table (the main window's end).
void InstallHotKeys(QWidget* hot_keys_button);
void RemoveHotKeys();
// What a press of the action's hot key does (0-19; others nothing).
void RunHotKeyAction(int action);
// The button's menu at (x, y) over it: "Preferences" (tag -1), a separator and
// the friends not hidden, at most "max_friends_in_menu" + 1 (tag: the index
// in the friends); with no friends the hot-key preferences open at once.
void HotKeysButtonMouseDown(QWidget* button, int x, int y);
// An entry of that menu; a sender that is not an entry does nothing.
void HotKeysButtonClick(MMenuItem* sender);

}  // namespace cl::TMain_Menu
