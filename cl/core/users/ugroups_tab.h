// The User Groups tab without its widgets: the user's user groups in list
// order (row i of the list shows entry i), saving the receive flags and
// removals ("cmd_ugroup_list_save"), opening a group's message or details
// window, and the questions other windows ask of the list. The view fills
// the hooks.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// Every user group of the user: by lower-cased name, personal ones before
// public ones of the same place.
std::vector<ugroup>& UGroups();
// The row selected when the list was last cleared (-1 none).
int& UGroupListSelection();
// The entry under the last right click; its hid is -1 when the click hit no row.
ugroup& PopupUGroup();

struct ugroups_tab_hooks {
    std::function<void(int row)> insert_row, delete_row;
    std::function<void()> clear_rows;
    std::function<int()> selected_row;        // -1 none
    std::function<void(int row)> select_row;  // -1 leaves no row selected
    std::function<void()> repaint;
    std::function<void(const std::string& text)> status_text;
    // Posts the save to the main server; its reply goes to UGroupsChangeCallback.
    std::function<void(const std::string& args)> post;
    // The message window addressed to the group.
    std::function<void(const ugroup& g)> open_window;
    // The group's details window (host id, user-group id, name, flag).
    std::function<void(int hid, int ugid, const std::string& name, int flag)> open_details;
};
ugroups_tab_hooks& UGroupsTabHooks();

// One "ugroup" item of the subscription data.
void UGroupData(const std::string& value);
void AddUGroup(ugroup u);
void RemoveUGroup(int index);
void ClearUGroups();
// After every change of the rows: the send-to list of friends and groups
// has no taker on this platform, so it only logs.
void UGroupsChanged();

// The save's argument string: every entry's index and ids, its removal and receive marks.
std::string UGroupsChangeArgs();
// Sends the save, then drops the entries marked for removal.
void UGroupsChange();
void UGroupsChangeCallback(void* context, const std::string& header, const std::string& body);

// Opens the selected row's group: its message window when the user may send
// to it, else its details.
void UGroupClicked();
// Delete and Backspace: marks the selected row's group for removal and saves.
void DeleteSelectedUGroup();
// A left click at x on row: toggles receive (x 2..12) where it may be
// changed and saves the list. True when changed.
bool UGroupListLeftClick(int row, int x);

// The popup of a right click on row: its entries in order, empty when the
// row names no entry. Sets PopupUGroup.
struct ugroup_popup_entry {
    std::string caption;
    enum Action { kSendMessage, kDetails, kRemove } action;
};
std::vector<ugroup_popup_entry> UGroupPopupEntries(int row);
// The popup's handlers, on PopupUGroup.
void UGroupSendMessage();
void UGroupDetails();
void UGroupRemove();

// The texts of columns 1 to 3 (entry 0 is the check box's column, empty):
// name, "Yes"/"No", "Public"/"Personal".
std::vector<std::string> UGroupRowTexts(const ugroup& g);

// Unlisted groups: may not be sent to, are received from.
bool CanSendToUGroup(int hid, int ugid);
bool DoesReceiveFromUGroup(int hid, int ugid);

}  // namespace cl::TMain_Menu
