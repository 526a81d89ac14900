#include "core/ugroups_tab.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/replies.h"
#include "core/sendto.h"
#include "core/text.h"
#include "core/trace.h"

#include <algorithm>
#include <cctype>

namespace cl::TMain_Menu {

namespace {

struct ugroups_state {
    std::vector<ugroup> groups;
    int selection = -1;
    ugroup popup;
};

ugroups_state& state() {
    static ugroups_state s = [] {
        ugroups_state fresh;
        fresh.popup.hid = -1;
        return fresh;
    }();
    return s;
}

// Byte-wise, after lower-casing: a's name before b's.
bool NameBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

int Count() { return static_cast<int>(state().groups.size()); }
bool ValidIndex(int index) { return index >= 0 && index < Count(); }

int SelectedRow() { return UGroupsTabHooks().selected_row ? UGroupsTabHooks().selected_row() : -1; }

void Repaint() {
    if (UGroupsTabHooks().repaint) UGroupsTabHooks().repaint();
}

void ClearDeleteMarks() {
    for (ugroup& g : state().groups) g.to_delete = 0;
}

void OpenWindow(const ugroup& g) {
    if (UGroupsTabHooks().open_window) UGroupsTabHooks().open_window(g);
}

void OpenDetails(const ugroup& g) {
    if (UGroupsTabHooks().open_details) UGroupsTabHooks().open_details(g.hid, g.ugid, g.name, 0);
}

const ugroup* Find(int hid, int ugid) {
    for (const ugroup& g : state().groups)
        if (g.hid == hid && g.ugid == ugid) return &g;
    return nullptr;
}

}  // namespace

std::vector<ugroup>& UGroups() { return state().groups; }
int& UGroupListSelection() { return state().selection; }
ugroup& PopupUGroup() { return state().popup; }

ugroups_tab_hooks& UGroupsTabHooks() {
    static ugroups_tab_hooks hooks;
    return hooks;
}

void UGroupData(const std::string& value) { AddUGroup(UgroupFromItem(value)); }

void AddUGroup(ugroup u) {
    CL_FN_HERE();
    std::vector<ugroup>& groups = state().groups;
    int insert = 0;
    for (std::size_t i = 0; i < groups.size(); i++) {
        ugroup& e = groups[i];
        if (e.ugid == u.ugid && e.hid == u.hid) {
            const bool changed =
                e.can_change_receive != u.can_change_receive || e.receive != u.receive || e.can_send != u.can_send;
            e = u;
            if (changed) Repaint();
            return;
        }
        if (NameBefore(e.name, u.name) || (e.is_public == 0 && u.is_public != 0)) insert = static_cast<int>(i) + 1;
    }
    LogDebug("new_ind=%d", insert);
    groups.insert(groups.begin() + insert, u);
    if (UGroupsTabHooks().insert_row) UGroupsTabHooks().insert_row(insert);
    const int selection = state().selection;
    if (selection >= 0 && selection < Count() && UGroupsTabHooks().select_row) UGroupsTabHooks().select_row(selection);
    UGroupsChanged();
}

void RemoveUGroup(int index) {
    CL_FN_HERE();
    if (!ValidIndex(index)) return;
    if (UGroupsTabHooks().delete_row) UGroupsTabHooks().delete_row(index);
    state().groups.erase(state().groups.begin() + index);
}

void ClearUGroups() {
    CL_FN_HERE();
    state().selection = SelectedRow();
    state().groups.clear();
    if (UGroupsTabHooks().clear_rows) UGroupsTabHooks().clear_rows();
    UGroupsChanged();
}

void UGroupsChanged() {
    LogDebug("UGroupsChanged()");
    CheckDllFriendList();
}

std::string UGroupsChangeArgs() {
    std::string args;
    const std::vector<ugroup>& groups = state().groups;
    for (std::size_t n = 0; n < groups.size(); n++) {
        const ugroup& g = groups[n];
        const std::string i = std::to_string(n);
        AddArgs(args, "c_i_" + i, static_cast<long long>(n));
        AddArgs(args, "c_hid_" + i, g.hid);
        AddArgs(args, "c_ugid_" + i, g.ugid);
        if (g.to_delete) AddArgs(args, "c_delete_" + i, "true");
        if (g.receive) AddArgs(args, "c_receive_" + i, "true");
    }
    AddArgs(args, "cmd", "cmd_ugroup_list_save");
    return args;
}

void UGroupsChange() {
    CL_FN_HERE();
    const std::string args = UGroupsChangeArgs();
    for (int i = 0; i < Count();) {
        if (state().groups[static_cast<std::size_t>(i)].to_delete) {
            RemoveUGroup(i);
            UGroupsChanged();
        } else {
            i++;
        }
    }
    if (UGroupsTabHooks().status_text) UGroupsTabHooks().status_text(alang_get("Saving User Group Changes"));
    if (UGroupsTabHooks().post) UGroupsTabHooks().post(args);
}

void UGroupsChangeCallback(void*, const std::string& header, const std::string&) {
    if (!header.empty() && UGroupsTabHooks().status_text) UGroupsTabHooks().status_text("");
}

void UGroupClicked() {
    CL_FN_HERE();
    const int index = SelectedRow();
    if (!ValidIndex(index)) return;
    const ugroup g = state().groups[static_cast<std::size_t>(index)];
    LogDebug("Selecting ugroup %s", g.name.c_str());
    if (g.can_send)
        OpenWindow(g);
    else
        OpenDetails(g);
}

void DeleteSelectedUGroup() {
    CL_FN_HERE();
    const int index = SelectedRow();
    if (!ValidIndex(index)) return;
    ClearDeleteMarks();
    state().groups[static_cast<std::size_t>(index)].to_delete = 1;
    UGroupsChange();
}

bool UGroupListLeftClick(int row, int x) {
    LogDebug("over index=%d", row);
    if (!ValidIndex(row) || x < 2 || x > 12) return false;
    ugroup& g = state().groups[static_cast<std::size_t>(row)];
    if (!g.can_change_receive) return false;
    g.receive = g.receive ? 0 : 1;
    ClearDeleteMarks();
    UGroupsChange();
    Repaint();
    return true;
}

std::vector<ugroup_popup_entry> UGroupPopupEntries(int row) {
    state().popup.hid = -1;
    std::vector<ugroup_popup_entry> entries;
    if (!ValidIndex(row)) return entries;
    const ugroup& g = state().groups[static_cast<std::size_t>(row)];
    state().popup = g;
    const char* name = g.name.c_str();
    using E = ugroup_popup_entry;
    if (g.can_send) entries.push_back({LangAnsiStringf("Send message to \"%s\"", name), E::kSendMessage});
    entries.push_back({LangAnsiStringf("Properties and members of \"%s\"", name), E::kDetails});
    entries.push_back({LangAnsiStringf("Remove \"%s\" from user group list", name), E::kRemove});
    return entries;
}

void UGroupSendMessage() {
    if (state().popup.can_send) OpenWindow(state().popup);
}

void UGroupDetails() { OpenDetails(state().popup); }

void UGroupRemove() {
    const ugroup& p = state().popup;
    bool flagged = false;
    for (ugroup& g : state().groups) {
        g.to_delete = g.hid == p.hid && g.ugid == p.ugid ? 1 : 0;
        flagged = flagged || g.to_delete;
    }
    if (flagged) UGroupsChange();
}

std::vector<std::string> UGroupRowTexts(const ugroup& g) {
    return {"", g.name, alang_get(g.can_send ? "Yes" : "No"), alang_get(g.is_public ? "Public" : "Personal")};
}

bool CanSendToUGroup(int hid, int ugid) { return CanSendToUGroup(state().groups, hid, ugid); }

bool DoesReceiveFromUGroup(int hid, int ugid) {
    const ugroup* g = Find(hid, ugid);
    return !g || g->receive != 0;
}

}  // namespace cl::TMain_Menu
