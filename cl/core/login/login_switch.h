// Switching to another saved account from the tray: the accounts that can
// be switched to, each paired with the configured server it belongs to, and
// the "Switch Account" group that lists them.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl::TLogin {

// The saved accounts whose server address (host:port in the block) is one
// of the configured servers (each may begin with "http://" or "https://"),
// each copy's address rewritten to the configured one with its scheme
// ("http://" when it had none), cut to 199 characters. A saved port equal to
// http_port_match also matches the same host with https_port_match, so such
// an account can be listed twice. Sorted by address, then by name, both
// without regard to letter case.
std::vector<saved_user> SortedSwitchList(const std::vector<saved_user>& users,
                                         const std::vector<std::string>& servers, int http_port_match,
                                         int https_port_match);
// The same over the reloaded accounts file and the connection settings.
std::vector<saved_user> GetSortedSavedUserList();

// One item of the "Switch Account" group; its tag is the account's position
// in the sorted list.
struct SwitchMenuItem {
    std::string text;
    int tag = 0;
    bool checked = false;
};
// The group as the tray menu shows it: a sub-menu under the caption (layout
// 0) or items merged into the tray menu behind an indent (layout not 0).
struct SwitchMenu {
    std::string caption;
    int layout = 0;
    std::vector<SwitchMenuItem> items;  // none: the group is not offered
};
// The group for the sorted list: nothing for fewer than two accounts; labels
// "address - name" when the first and last addresses differ, else the name;
// the item of the current server (byte for byte) and the session's name
// (with letter case) ticked.
SwitchMenu SwitchAccountItems(const std::vector<saved_user>& sorted, const std::string& current_host,
                              const std::string& session_name, int layout);

}  // namespace cl::TLogin
