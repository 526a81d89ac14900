// The entries of the File and Windows menus that every window gets from the
// controller, as lists without widgets: the File menu's variants from the
// login state, the Windows menu from the open windows' captions.
#pragma once

#include <string>
#include <vector>

namespace cl::TMain {

enum class menu_action {
    separator,
    extra,  // the window's own item of the slot in tag
    close_window,
    restore,
    minimize,
    upgrade_logged_in,
    upgrade_logged_out,
    logout,
    exit,
    window,  // brings the registered window of index tag forward
};

struct menu_entry {
    std::string caption;   // translated; "-" for a separator
    std::string shortcut;  // "Ctrl+Q" style; empty for none
    menu_action action = menu_action::separator;
    int tag = 0;
};

struct file_menu_facts {
    bool minimized = false;        // the application is minimised
    bool upgrade_offered = false;  // the server offers a newer version
    bool logged_in = false;
    std::string version;  // the offered version
};

// The File menu: the extras present (slot numbers in order), a separator
// after them, then the standard items.
std::vector<menu_entry> FileMenuEntries(const std::vector<int>& extra_slots, const file_menu_facts& facts);
// The Windows menu: one entry per window caption, Ctrl+0 to Ctrl+9 for the first ten.
std::vector<menu_entry> WinMenuEntries(const std::vector<std::string>& captions);
// The facts of the current login state.
file_menu_facts CurrentFileMenuFacts();

}  // namespace cl::TMain
