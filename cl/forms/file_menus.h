// The File and Windows menus every window gets from the controller: built
// from the current state each time they open, and when a window asks (on
// its activation or a change of its own state) while the menus are stale.
// The commands behind the items are the controller's, through the hooks.
#pragma once

#include "core/window_menus.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace cl::TMain {

struct window_menu_hooks {
    std::function<void()> close_window, minimize, restore, logout, exit, upgrade_logged_in, upgrade_logged_out;
    // The registered windows' captions in registry order, and a click on one.
    std::function<std::vector<std::string>()> window_captions;
    std::function<void(int index)> window_click;
};
window_menu_hooks& WindowMenuHooks();

// The standard File menu.
void GetFileMenuItems(QMenu* file);
// The window's own items first (either may be null; the window owns them),
// a separator, then the standard items.
void GetFileMenuItemsWith(QMenu* file, QAction* first, QAction* second = nullptr);
// An optional "&Save" (Ctrl+S) calling save, enabled by save_enabled, and an
// optional extra item with its caption as given, before the standard items.
void GetFileMenuItemsFull(QMenu* file, bool close_window, std::function<void()> extra, const QString& extra_caption,
                          std::function<void()> save, bool save_enabled);
void GetWinMenuItems(QMenu* windows);

// The builders' shared steps (the Edit menu's too): a menu is built on its
// first build (fewer than three items) or while the menus are stale; the
// items a builder made go at a rebuild, a window's own are only taken out.
bool MenuNeedsBuild(const QMenu* menu);
void DeleteBuiltItems(QMenu* menu);
// caption "-" makes a separator.
QAction* NewBuiltItem(QMenu* menu, const std::string& caption, const std::string& shortcut);

}  // namespace cl::TMain
