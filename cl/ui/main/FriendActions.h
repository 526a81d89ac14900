// What the user does with the rows of the friend lists: Enter or a double
// click opens the friend, Delete and Backspace remove, and the right-click
// menu, whose entries the handlers here serve for every user menu of the
// client; and a friend's changed settings saved on the server.
#pragma once

#include "DComponents/IListBox.h"
#include "core/records.h"
#include "forms/popup.h"

#include <QObject>
#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// Hands the events of the objects it is installed on to a function; true
// from it keeps the event from them. The main window is also an
// application-wide filter, so its own filter would see each event twice.
class FriendListFilter : public QObject {
public:
    FriendListFilter(QObject* owner, std::function<bool(QObject*, QEvent*)> handler)
        : QObject(owner), handler_(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* e) override { return handler_(watched, e); }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};

// The main window's two lists and their rows (none: no window), and the
// quick message window's list (none: no such window).
void SetFriendListBoxes(IListBox* online, IListBox* offline);
void SetToolFriendList(IListBox* list);

// The friends of the selected rows other than the clicked one.
std::vector<user>& MultiSelectedUsers();

// Set by the quick message window around its key and double-click calls:
// while set those act on its list.
bool& ToolWindowListActive();

// The Delete key (46) is consumed (set to 0) and removes the selected friends.
void FriendCheckKeyDown(int& key);
// Enter (13) opens the selected friend, Backspace (8) removes.
void FriendCheckKey(char key);
// The friend of the focused list's current row.
bool GetSelectedFriend(user& out);
void FriendSelect();
// A mouse button down in list, whose rows are entries: the right button
// selects and opens the row's menu.
void friendsMouseDown(IListBox* list, const std::vector<user>& entries, Qt::KeyboardModifiers shift,
                      Qt::MouseButton button, int x, int y, QWidget* status_bar);

void MultiSelectedMessage(MMenuItem* sender);
// Asks once (centred on the sender's window when it is a control of a
// client form), then the clicked friend and the other selected ones go in
// one request.
void MultiSelectedRemove(QObject* sender);

ugroup UserToUGroup(const user& u);
group UserToGroup(const user& u);
// Posts cmd_set_friend with the entry's values; no answer is awaited.
void SaveFriendChanges(const user& u);
// The first friend with these ids and exactly this name loses its hot key.
void FriendRemoveHotKey(int hid, int uid, const std::string& display);

// The entry handlers of the user menus, put in place of the recorders.
void InstallFriendActionHandlers();

}  // namespace cl::TMain_Menu
