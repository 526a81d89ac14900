// The Edit menu every window gets, without widgets: its entries by the login
// state and the user's rights, the items' states from what the focused
// control is, and the quoting of a selected text.
#pragma once

#include <string>
#include <vector>

namespace cl::TMain {

enum class edit_action {
    separator,
    undo,
    cut,
    copy,
    paste,
    del,
    select_all,
    quote,
    unquote,
    preferences,
    server_config,
    create_user,
};

struct edit_entry {
    std::string caption;   // translated; "-" for a separator
    std::string shortcut;  // "Ctrl+Z" style; empty for none
    edit_action action = edit_action::separator;
};

// What decides the entries past the text commands. The administration
// entries are only offered where the server allows them; it still checks
// every request itself.
struct edit_menu_facts {
    bool logged_in = false;
    bool is_admin = false;
    bool is_admin2 = false;  // the second administrator flag
    bool create_users = false;
    std::string program_name;
};
std::vector<edit_entry> EditMenuEntries(const edit_menu_facts& facts);

// The focused control of the menu's window, as the commands tell kinds apart.
struct edit_focus {
    bool text_field = false;    // an edit, memo or rich edit
    bool memo_or_rich = false;  // a memo or rich edit
    bool read_only = false;     // the field's read-only property
    bool password = false;      // an edit with a password character
    bool can_undo = false;
    int selection_length = 0;
    bool chat_list = false;  // a chat room's message list
    bool talk_list = false;  // a private talk's list
    bool list_box = false;   // a list box with a valid selected item
    bool combo = false;
    bool combo_has_edit = false;  // drop-down with an edit part
    int combo_selection_length = 0;
};

struct edit_states {
    bool undo = false, cut = false, copy = false, paste = false, del = false, select_all = false;
    bool quote_enabled = false, quote_visible = false;  // both quoting items
};
edit_states EditMenuStates(const edit_focus& focus);

// Each line of the text (split at line feeds, one carriage return before
// each dropped, no empty line after a final line feed) with the prefix in
// front and "\r\n" after it.
std::string QuoteText(const std::string& text, const std::string& prefix);
// The same lines, each losing one leading prefix where it has one.
std::string UnQuoteText(const std::string& text, const std::string& prefix);

}  // namespace cl::TMain
