// Files dropped from the shell on the main window (or handed in by the quick
// message window): a window to the friend, discussion group or user group
// under the drop, else an empty message window, with the files attached.
#include "core/groups_tab.h"
#include "core/log.h"
#include "core/ugroups_tab.h"
#include "forms/user_action.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/main/GroupsTab.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/UGroupsTab.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace cl::TMain_Menu {

// One function-local static list is shared by all callers and returned by reference, so they fill
// and empty it in place. HandleDropFilesOnList fills it just before ComposeNewMessage and clears
// it just after, so whatever wants the files has to take them while that call runs.
std::vector<std::string>& ComposeAttachments() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace cl::TMain_Menu

namespace cl::ui {

// Qt delivers a drop only to a widget that accepted the drag, so a drag without URLs is left
// unaccepted here and does not get as far as dropEvent.
void TMain_MenuForm::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMain_MenuForm::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    WMDropFiles(GetDragDropFiles(e->mimeData()), e->position().toPoint());
}

void TMain_MenuForm::WMDropFiles(const std::vector<std::string>& files, QPoint client_point) {
    HandleDropFiles(this, files, client_point);
}

void TMain_MenuForm::HandleDropFiles(QWidget* window, const std::vector<std::string>& files, QPoint client_point) {
    LogDebug("WMDropFiles()");
    if (files.empty() || !window) return;
    // The point arrives relative to the window, but each list has its own origin. Screen
    // coordinates are the common ground in which HandleDropFilesOnList can test any of them.
    const QPoint at = window->mapToGlobal(client_point);
    std::vector<IListBox*> lists;
    if (window == this) {
        QWidget* page = Tabs->currentWidget();
        if (page == FriendsTab) lists = {online, offline};
        else if (page == GroupsTab && groups_view) lists = {groups_view->group_list};
        else if (page == UserGroupsTab && ugroups_view) lists = {ugroups_view->ugroup_list};
    } else if (window == tool_window && tool_window_expanded && tool_list) {
        lists = {tool_list};
    }
    // The first list that opens a window ends the search. On the friends page a drop that misses
    // the online rows is still tried against the offline list, and a null list is passed over.
    for (IListBox* list : lists)
        if (list && HandleDropFilesOnList(list, at, files)) return;
    // Reached when no list took the drop: another tab, empty space below the rows, a chat-room
    // group, a user group that cannot be sent to, or a window with no lists of its own here.
    Main()->UserWindowSendFiles(files);
}

bool TMain_MenuForm::HandleDropFilesOnList(IListBox* list, QPoint screen_point, const std::vector<std::string>& files) {
    const QPoint origin = list->mapToGlobal(QPoint(0, 0));
    LogDebug("DropFilesOnList(%s)=%d", list->objectName().toUtf8().constData(), static_cast<int>(files.size()));
    LogDebug("p %d,%d", screen_point.x(), screen_point.y());
    LogDebug("p2 %d,%d", origin.x(), origin.y());
    // Both ends count: a drop on the right or bottom edge is on the list.
    if (screen_point.x() < origin.x() || screen_point.y() < origin.y() ||
        screen_point.x() > origin.x() + list->width() || screen_point.y() > origin.y() + list->height())
        return false;
    // The row at that height; x is kept inside the rows so that the edge finds one too.
    QPoint inside = list->viewport()->mapFromGlobal(screen_point);
    // In a viewport 200 pixels wide, x = 200 becomes 199 and x = -2 becomes 0. The inner max keeps
    // the upper bound at 0 for a viewport of no width, since std::clamp needs its bounds in order.
    inside.setX(std::clamp(inside.x(), 0, std::max(0, list->viewport()->width() - 1)));
    const int row = list->ItemAtPos(inside, true);
    LogDebug("ind=%d", row);
    const std::vector<user>* friends = list == online        ? rows_.online_rows
                                       : list == offline     ? rows_.offline_rows
                                       : list == tool_list   ? rows_.tool_rows
                                                             : nullptr;
    if (friends) {
        if (row < 0 || row >= static_cast<int>(friends->size())) return false;
        // Taken as a copy, so the user stays valid even if opening the window rebuilds the row
        // vectors.
        const user u = (*friends)[static_cast<size_t>(row)];
        if (u.uid == 0) return false;
        UserWindowWithAttachments(u, files);
        return true;
    }
    if (groups_view && list == groups_view->group_list) {
        // A row of the group list is not an index into Groups() and has to be translated first;
        // the result is range-checked below. The user group list further down uses its row
        // directly.
        const int g = TMain_Menu::GroupListToIndex(row);
        const std::vector<group>& groups = TMain_Menu::Groups();
        if (g < 0 || g >= static_cast<int>(groups.size()) || groups[static_cast<size_t>(g)].is_chat) return false;
        const group target = groups[static_cast<size_t>(g)];
        // The files must be in the shared list before the compose call and gone after it, or the
        // next message window would pick up this drop's files.
        TMain_Menu::ComposeAttachments() = files;
        TMain::ComposeNewMessage(target);
        TMain_Menu::ComposeAttachments().clear();
        return true;
    }
    if (ugroups_view && list == ugroups_view->ugroup_list) {
        const std::vector<ugroup>& ugroups = TMain_Menu::UGroups();
        if (row < 0 || row >= static_cast<int>(ugroups.size()) || !ugroups[static_cast<size_t>(row)].can_send)
            return false;
        const ugroup g = ugroups[static_cast<size_t>(row)];
        if (TUser_Action* w = Main()->OpenUGroupWindow(g.hid, g.ugid, g.name)) w->SetAttachments(files);
        return true;
    }
    return false;
}

}  // namespace cl::ui
