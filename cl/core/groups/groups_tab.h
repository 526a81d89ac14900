// The Groups tab without its widgets: the subscribed chat rooms and
// discussion groups in list order, the row map of the list, saving the
// subscription flags ("cmd_sub_save"), opening and removing groups, and the
// captions of the Messages and Groups tabs. The view fills the hooks.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// Every subscription, chat rooms first, then discussion groups, each kind by
// lower-cased title.
std::vector<group>& Groups();
// One entry per row of the list: the index of that row's group in Groups().
std::vector<int>& GroupListMap();
// The row selected when the list was last cleared (-1 none).
int& GroupListSelection();
// The group whose row was last right-clicked (-1 none).
int& PopupGroupIndex();
// False while a subscription reload runs: the lists draw no rows.
bool& ListsDrawEnabled();

// The two tab captions and their marks (the tab sheet's Tag: -1 all bold,
// a positive mark bolds the caption from that character on, 0 plain).
struct tab_captions {
    std::string messages, groups;
    int messages_mark = 0, groups_mark = 0;
};

struct groups_tab_hooks {
    std::function<void(int row)> insert_row, delete_row;
    std::function<void()> clear_rows;
    std::function<int()> selected_row;     // -1 none
    std::function<void(int row)> select_row;  // -1 leaves no row selected
    std::function<void()> repaint_groups, repaint_ugroups;
    // The captions, and whether the page control must be repainted.
    std::function<void(const tab_captions&, bool repaint)> set_captions;
    std::function<void(const std::string& text)> status_text;
    // Posts the save to the main server; its reply goes to GroupsChangeCallback.
    std::function<void(const std::string& args)> post;
    std::function<void()> sub_reload;  // fresh subscription data at once
    // The messages listed in the Messages tab and the messages held.
    std::function<void(int& listed, int& held)> message_counts;
    std::function<void(const group& g)> compose_new_message;
};
groups_tab_hooks& GroupsTabHooks();

// The texts of columns 2 to 7 of the group's row (entries 0 and 1 are the
// check boxes' columns, empty): title, items, new, users ("-" for a
// discussion), "%s ago" or "Unknown", "Chat Room" or "Discussion".
std::vector<std::string> GroupRowTexts(const group& g, std::int64_t now);

// A discussion group whose new count compares above "0" byte by byte.
bool GroupHasNews(const group& g);
// The kind of the group is switched on in the preferences (it has a row).
bool GroupKindShown(const group& g);

void AddGroup(group g);
void RemoveGroup(int index);
void ClearGroups();
void PutGroupsInList();
void StartSubReload();
void EndSubReload();

// The save's argument string: every subscription's index, ids and flags.
std::string GroupsChangeArgs();
// Sends the save, then drops the groups marked for removal.
void GroupsChange();
void GroupsChangeCallback(void* context, const std::string& header, const std::string& body);
// Marks the one group for removal and saves (no removal while group finding is off).
void RemoveSubscription(int index);
// Inverts the subscription's auto-open and saves every subscription, none
// marked for removal; false when the room is not subscribed.
bool SwitchAutoOpen(int hid, int gid);

void GroupClicked();
void DeleteSelectedGroup();
// The Delete key: consumed always; removes the selected row's group unless group finding is off.
void GroupListDeleteKey();

// The captions for the counters and the news switch (pure).
tab_captions TabCaptions(int listed, int held, int unread, bool groups_news);
void TabHeadersCheck();
// The marks the tabs carry now (what TabHeadersCheck compares against).
tab_captions& TabMarks();

int GroupListToIndex(int row);
int GroupIndexToList(int index);
int FindSubscribedGroupIndex(int hid, int gid);

// The server allows outgoing discussion e-mail; group finding is off for the user.
bool DiscussionEmailAllowed();
bool HideFindGroups();

// The popup of a right click on row: its entries in order (caption and
// handler name), empty when the row names no group. Sets PopupGroupIndex.
struct group_popup_entry {
    std::string caption;
    enum Action { kGoTo, kSendMessage, kExternal, kMembers, kModify, kRemove } action;
};
std::vector<group_popup_entry> GroupPopupEntries(int row);
// The popup's handlers, on PopupGroupIndex.
void SelectThisGroup1Click();
void SendMessageToDiscussionClick();
void deletethisgroup2Click();

// A left click at x on row: toggles the e-mail (x 2..12) or instant-message
// box (e0 + 2 .. e0 + 12) of a discussion group and saves. True when changed.
bool GroupListLeftClick(int row, int x, int column0_end);

}  // namespace cl::TMain_Menu
