// The Edit menu every window gets from the controller: built with the File
// and Windows menus' rebuild rule, its items set to fit the focused control
// of the menu's window each time it opens, and its commands acting on that
// control. The chat-room and private-talk lists and the windows behind the
// last three entries are reached through the hooks.
#pragma once

#include "core/edit_menu.h"

#include <QMenu>
#include <QWidget>
#include <functional>

namespace cl::TMain {

struct edit_menu_hooks {
    std::function<void(QWidget* chat_window)> chat_copy;  // the chat room's selected message
    std::function<void(QWidget* talk_window)> talk_copy;  // the talk's selected line
    std::function<void(QWidget* talk_window)> talk_paste; // into the talk's input field
    std::function<void()> preferences, server_config, create_user;
};
edit_menu_hooks& EditMenuHooks();

// The facts of the current login and rights.
edit_menu_facts CurrentEditMenuFacts();

// Rebuilds the window's Edit menu (when due) and sets it up to fit its
// items to the focus each time it opens.
void GetEditMenuItems(QMenu* edit);
// Sets the items' states for the focused control of the menu's window.
void EditMenuClick(QMenu* edit);

// The client window a menu or item belongs to: up the parents past the menus.
QWidget* OwnerWindow(const QObject* sender);
// The focused control of the window that owns the menu (or the item), or none.
QWidget* GetOwnerActiveControl(const QObject* sender);
// What the commands see of a control.
edit_focus EditFocusOf(QWidget* window, QWidget* control);
// The command on the control of the sender's window.
void EditCommand(const QObject* sender, edit_action action);

// The list box's selected item text, or the combo box's (the selected part of
// its edit text when it has one) to the clipboard; nothing without one.
void CopyListBoxToClipboard(QWidget* list);
void CopyComboBoxToClipboard(QWidget* combo);

}  // namespace cl::TMain
