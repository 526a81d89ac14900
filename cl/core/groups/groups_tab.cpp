#include "core/groups_tab.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/unread_notice.h"
#include "core/userref.h"

#include <algorithm>
#include <cctype>

namespace cl::TMain_Menu {

namespace {

struct groups_state {
    std::vector<group> groups;
    std::vector<int> map;
    int selection = -1;
    int popup_index = -1;
    bool draw = true;
    tab_captions marks;
};

groups_state& state() {
    static groups_state s;
    return s;
}

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int Rows() { return static_cast<int>(state().map.size()); }
bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(state().groups.size()); }

void SelectRow(int row) {
    if (GroupsTabHooks().select_row) GroupsTabHooks().select_row(row);
}

int SelectedRow() { return GroupsTabHooks().selected_row ? GroupsTabHooks().selected_row() : -1; }

void RepaintGroups() {
    if (GroupsTabHooks().repaint_groups) GroupsTabHooks().repaint_groups();
}

void ClearDeleteMarks() {
    for (group& g : state().groups) g.delete_mark = false;
}

}  // namespace

std::vector<group>& Groups() { return state().groups; }
std::vector<int>& GroupListMap() { return state().map; }
int& GroupListSelection() { return state().selection; }
int& PopupGroupIndex() { return state().popup_index; }
bool& ListsDrawEnabled() { return state().draw; }
tab_captions& TabMarks() { return state().marks; }

groups_tab_hooks& GroupsTabHooks() {
    static groups_tab_hooks hooks;
    return hooks;
}

std::vector<std::string> GroupRowTexts(const group& g, std::int64_t now) {
    std::vector<std::string> t(8);
    t[2] = g.title;
    t[3] = g.total_items;
    t[4] = g.new_items;
    t[5] = g.is_chat ? g.users_present : "-";
    t[6] = g.last_post == 0 ? alang_get("Unknown")
                            : LangAnsiStringf("%s ago", lib_time_approx2(static_cast<long long>(now - g.last_post)));
    t[7] = alang_get(g.is_chat ? "Chat Room" : "Discussion");
    return t;
}

bool GroupHasNews(const group& g) { return !g.is_chat && g.new_items.compare("0") > 0; }

bool GroupKindShown(const group& g) { return g.is_chat ? Prefs().UseChat() : Prefs().UseDisc(); }

bool DiscussionEmailAllowed() { return Controller().ser.pref_14 != 0; }
bool HideFindGroups() { return Controller().groups_locked; }

void AddGroup(group g) {
    CL_FN_HERE();
    const std::string lower = Lower(g.title);
    LogDebug("Add group %d:%s\n", g.is_chat ? 1 : 0, lower.c_str());
    LogDebug("Add group. max_file_size=%d", g.value_c);
    std::vector<group>& groups = state().groups;
    std::vector<int>& map = state().map;
    int insert = 0;
    for (std::size_t i = 0; i < groups.size(); i++) {
        group& e = groups[i];
        if (e.gid == g.gid && e.hid == g.hid) {
            const bool counts_changed =
                e.users_present != g.users_present || e.total_items != g.total_items || e.new_items != g.new_items;
            e = g;
            if (counts_changed) {
                RepaintGroups();
                TabHeadersCheck();
            }
            return;
        }
        if ((!g.is_chat && e.is_chat) || (g.is_chat == e.is_chat && Lower(e.title) < lower))
            insert = static_cast<int>(i) + 1;
    }
    LogDebug("new_ind=%d", insert);
    groups.insert(groups.begin() + insert, g);
    for (int& entry : map)
        if (entry >= insert) entry++;
    if (GroupKindShown(g)) {
        auto at = std::find_if(map.begin(), map.end(), [insert](int entry) { return entry >= insert; });
        const int row = static_cast<int>(at - map.begin());
        LogDebug("new_list_ind=%d,%d", row, Rows());
        map.insert(at, insert);
        if (GroupsTabHooks().insert_row) GroupsTabHooks().insert_row(row);
        LogDebug("new_list_ind2=%d,%d", row, Rows());
    }
    if (state().selection >= 0 && state().selection < Rows()) SelectRow(state().selection);
    TabHeadersCheck();
}

void RemoveGroup(int index) {
    CL_FN_HERE();
    if (!ValidIndex(index)) return;
    const int row = GroupIndexToList(index);
    std::vector<int>& map = state().map;
    for (int& entry : map)
        if (entry > index) entry--;
    if (row >= 0) {
        map.erase(map.begin() + row);
        if (GroupsTabHooks().delete_row) GroupsTabHooks().delete_row(row);
    }
    state().groups.erase(state().groups.begin() + index);
    TabHeadersCheck();
}

void ClearGroups() {
    CL_FN_HERE();
    state().selection = SelectedRow();
    state().groups.clear();
    if (GroupsTabHooks().clear_rows) GroupsTabHooks().clear_rows();
    state().map.clear();
}

void PutGroupsInList() {
    CL_FN_HERE();
    std::vector<group> copy = state().groups;
    state().map.clear();
    if (GroupsTabHooks().clear_rows) GroupsTabHooks().clear_rows();
    state().groups.clear();
    for (const group& g : copy) AddGroup(g);
}

void StartSubReload() { state().draw = false; }

void EndSubReload() {
    state().draw = true;
    if (GroupsTabHooks().repaint_ugroups) GroupsTabHooks().repaint_ugroups();
    RepaintGroups();
}

std::string GroupsChangeArgs() {
    std::string args;
    const std::vector<group>& groups = state().groups;
    for (std::size_t n = 0; n < groups.size(); n++) {
        const group& g = groups[n];
        const std::string i = std::to_string(n);
        AddArgs(args, "c_i_" + i, static_cast<long long>(n));
        AddArgs(args, "c_hid_" + i, g.hid);
        AddArgs(args, "c_gid_" + i, g.gid);
        if (g.delete_mark) AddArgs(args, "c_delete_" + i, "true");
        if (g.email_notify && !g.is_chat) AddArgs(args, "c_email_" + i, "true");
        if (g.message_notify && !g.is_chat) AddArgs(args, "c_im_" + i, "true");
        if (g.auto_open) AddArgs(args, "c_auto_open_" + i, "true");
    }
    AddArgs(args, "cmd_sub_save", "cmd_sub_save");
    return args;
}

void GroupsChange() {
    CL_FN_HERE();
    const std::string args = GroupsChangeArgs();
    for (int i = 0; i < static_cast<int>(state().groups.size());) {
        if (state().groups[static_cast<std::size_t>(i)].delete_mark)
            RemoveGroup(i);
        else
            i++;
    }
    if (GroupsTabHooks().status_text) GroupsTabHooks().status_text(alang_get("Saving Group Changes"));
    if (GroupsTabHooks().post) GroupsTabHooks().post(args);
}

void GroupsChangeCallback(void*, const std::string& header, const std::string&) {
    if (!header.empty() && GroupsTabHooks().status_text) GroupsTabHooks().status_text("");
}

void RemoveSubscription(int index) {
    if (HideFindGroups() || !ValidIndex(index)) return;
    ClearDeleteMarks();
    state().groups[static_cast<std::size_t>(index)].delete_mark = true;
    GroupsChange();
}

bool SwitchAutoOpen(int hid, int gid) {
    const int index = FindSubscribedGroupIndex(hid, gid);
    if (!ValidIndex(index)) return false;
    group& g = state().groups[static_cast<std::size_t>(index)];
    g.auto_open = !g.auto_open;
    ClearDeleteMarks();
    GroupsChange();
    RepaintGroups();
    return true;
}

void GroupClicked() {
    CL_FN_HERE();
    const int index = GroupListToIndex(SelectedRow());
    if (!ValidIndex(index)) return;
    const group g = state().groups[static_cast<std::size_t>(index)];
    LogDebug("Selecting group %s", g.title.c_str());
    TMain::ShowGroupWindow(g, false);
    if (GroupsTabHooks().sub_reload) GroupsTabHooks().sub_reload();
}

void DeleteSelectedGroup() {
    CL_FN_HERE();
    if (HideFindGroups()) return;
    RemoveSubscription(GroupListToIndex(SelectedRow()));
}

void GroupListDeleteKey() {
    if (HideFindGroups()) return;
    ClearDeleteMarks();
    const int index = GroupListToIndex(SelectedRow());
    if (!ValidIndex(index)) return;
    state().groups[static_cast<std::size_t>(index)].delete_mark = true;
    GroupsChange();
}

tab_captions TabCaptions(int listed, int held, int unread, bool groups_news) {
    tab_captions c;
    c.messages = LangAnsiStringf("&Messages (%d of %d)", listed, held);
    if (unread > 0) {
        c.messages_mark = static_cast<int>(c.messages.size()) + 1;
        c.messages += AnsiStringf("      (%d %s)", unread, alang_get("unread").c_str());
    }
    c.groups = alang_get("Groups");
    if (groups_news) {
        c.groups = "  " + c.groups + "  ";
        c.groups_mark = -1;
    }
    return c;
}

void TabHeadersCheck() {
    int listed = messages_len, held = messages_len;
    if (GroupsTabHooks().message_counts) GroupsTabHooks().message_counts(listed, held);
    bool news = false;
    if (Prefs().UseDisc())
        for (const group& g : state().groups) news = news || GroupHasNews(g);
    const tab_captions c = TabCaptions(listed, held, UnreadMessageCount(), news);
    tab_captions& marks = state().marks;
    const bool repaint = marks.groups_mark != c.groups_mark || marks.messages_mark != c.messages_mark;
    marks = c;
    if (GroupsTabHooks().set_captions) GroupsTabHooks().set_captions(c, repaint);
}

int GroupListToIndex(int row) { return row >= 0 && row < Rows() ? state().map[static_cast<std::size_t>(row)] : -1; }

int GroupIndexToList(int index) {
    const std::vector<int>& map = state().map;
    auto at = std::find(map.begin(), map.end(), index);
    return at == map.end() ? -1 : static_cast<int>(at - map.begin());
}

int FindSubscribedGroupIndex(int hid, int gid) {
    const std::vector<group>& groups = state().groups;
    for (std::size_t i = 0; i < groups.size(); i++)
        if (groups[i].hid == hid && groups[i].gid == gid) return static_cast<int>(i);
    return -1;
}

std::vector<group_popup_entry> GroupPopupEntries(int row) {
    LogDebug("over index=%d", row);
    state().popup_index = GroupListToIndex(row);
    std::vector<group_popup_entry> entries;
    if (row < 0 || !ValidIndex(state().popup_index)) return entries;
    const group& g = state().groups[static_cast<std::size_t>(state().popup_index)];
    const char* title = g.title.c_str();
    using E = group_popup_entry;
    entries.push_back({LangAnsiStringf("Go to %s", title), E::kGoTo});
    if (!g.is_chat) entries.push_back({LangAnsiStringf("Send message to %s", title), E::kSendMessage});
    if (!g.group_ref.empty())
        entries.push_back({LangAnsiStringf("View %s using external news-reading program", title), E::kExternal});
    if (g.can_modify_members) entries.push_back({LangAnsiStringf("Members of %s", title), E::kMembers});
    if (g.can_modify_group) entries.push_back({LangAnsiStringf("Modify %s", title), E::kModify});
    if (!HideFindGroups()) entries.push_back({LangAnsiStringf("Remove subscription to %s", title), E::kRemove});
    return entries;
}

void SelectThisGroup1Click() {
    if (!ValidIndex(state().popup_index)) {
        SelectRow(-1);
        return;
    }
    SelectRow(GroupIndexToList(state().popup_index));
    GroupClicked();
}

void SendMessageToDiscussionClick() {
    if (!ValidIndex(state().popup_index)) {
        SelectRow(-1);
        return;
    }
    SelectRow(GroupIndexToList(state().popup_index));
    const group g = state().groups[static_cast<std::size_t>(state().popup_index)];
    if (GroupsTabHooks().compose_new_message) GroupsTabHooks().compose_new_message(g);
}

void deletethisgroup2Click() { RemoveSubscription(state().popup_index); }

bool GroupListLeftClick(int row, int x, int column0_end) {
    LogDebug("over index=%d", row);
    if (row < 0 || row >= static_cast<int>(state().groups.size())) return false;
    const int index = GroupListToIndex(row);
    if (!ValidIndex(index)) return false;
    group& g = state().groups[static_cast<std::size_t>(index)];
    if (g.is_chat) return false;
    bool changed = false;
    if (x >= 2 && x <= 12 && DiscussionEmailAllowed()) {
        g.email_notify = !g.email_notify;
        changed = true;
    }
    if (x >= column0_end + 2 && x <= column0_end + 12 && Prefs().UseIM()) {
        g.message_notify = !g.message_notify;
        changed = true;
    }
    if (!changed) return false;
    ClearDeleteMarks();
    GroupsChange();
    RepaintGroups();
    return true;
}

}  // namespace cl::TMain_Menu
