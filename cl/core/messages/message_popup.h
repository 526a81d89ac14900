// The Messages tab's pop-up menu as rows: which entries the focused message
// and the selection get, in order, and the filing into folders by a menu
// item's tag. The window builds its menu from these rows.
#pragma once

#include "core/message_view.h"
#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// One entry: a caption (translated) and the command its click runs, or a
// block another part fills ("@sender", "@file_to_folder", "@reminders",
// "@forward", "@recipients", "@attachments"); "-" is a separator. Entries
// of a submenu are in items.
struct popup_row {
    std::string caption;
    std::string command;
    char key = 0;  // the shortcut, without modifiers
    std::vector<popup_row> items;
};

std::vector<popup_row> MessagesPopupRows(const message& focused, const selection_counts& counts, bool have_friends);

constexpr int kFolderTagNew = 100;
constexpr int kMaxFolders = 99;

// The modify code a "File To Folder" tag chooses, or -1. The new-folder
// tag asks ask_name (empty for a cancel) and tells too_many when the user
// has the most folders already.
int FileToFolderDo(int tag, const std::function<std::string()>& ask_name, const std::function<void()>& too_many);

}  // namespace cl::TMain_Menu
