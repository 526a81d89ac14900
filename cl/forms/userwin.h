// Entry points the windows use to act on a user: the message window to a
// user (plain, in chat mode, with details, with files), a message handed in
// by another program, the double click on a user, and the forwarding of
// requests and standard menus to the controller.
#pragma once

#include "core/records.h"
#include "forms/user_action.h"

#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// 2 when the message window was prepared (and sent when asked), 3 when a
// file could not be attached or no window could be made (nobody logged in). Encrypt and sign: -1 leave, 0 off, else on.
int UserWindowDo(const std::string& name, const std::string& text, const std::vector<std::string>& files,
                 bool send_now, bool show, long long notify_window, int encrypt, int sign);
void UserWindowWithAttachments(const user& u, const std::vector<std::string>& files);
void UserWindow(const user& u);
void UserChatWindow(const user& u);
void UserDetailsWindow(const user& u);
void UserDoubleClicked(const user& u);

// The standard menus from the controller.
void GetHelpMenuItems(QMenu* help);
void GetEditMenuItems(QMenu* edit);
void GetMenuItems(QMenu* file, QMenu* edit, QMenu* window, QMenu* help);
void GetMenuItems(QMenu* edit, QMenu* window, QMenu* help);
// A window's menu bar at its top with the four standard menus, captioned in the language.
struct window_menus {
    QMenuBar* bar;
    QMenu *file, *edit, *windows, *help;
};
window_menus MakeWindowMenus(QWidget* form);

}  // namespace cl
