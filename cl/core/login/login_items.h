// The per-login items of the main window: what a login reply's named lines
// set in the controller, the preferences and the main window's own state.
// The window (ui/main/MivraMainMenu) shows the result; the reading needs no
// widget.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

struct login_items_state {
    bool online_tellme = false, offline_tellme = false;
    bool logging_in = false;
    std::vector<std::string> visibility_level_names;
    std::vector<FolderType> folders;  // sorted by name
    bool folders_received = false;
    bool ads_in_main_window = true, ads_in_chat_rooms = false;
    bool sd_unused = false;  // read from "sd", not used
};
login_items_state& LoginItemsState();

// Before a login reply's lines are read.
void LoginItemsClear();
// Takes one item; false when the name is none of the login items.
bool LoginItemsCheck(const std::string& name, const std::string& value);
// Whether a value stays escaped as a whole (each field is unescaped alone).
bool TplDecodeException(const std::string& name);
// Stores a "ser_data" value: a field that is missing or not a number keeps
// the value it had.
void TakeSerData(const std::string& value);

// The end of a login in the main window.
void LoginComplete();
// The window's part of the end of a login, after the core steps; empty
// while no main window is made.
std::function<void()>& LoginCompleteHook();
// The window's part of LoginItemsClear and of the tell-me items.
std::function<void()>& LoginItemsChangedHook();

// The folder "cache/" in the logged-in user's folder, with its parents.
void CreateUserDirectories();

}  // namespace cl::TMain_Menu
