// Owner-drawn menus: whether the client paints its own, and the making of
// popup menus and items that follow that choice.
#pragma once

class QMenu;
class QObject;
class QAction;

namespace cl {

// A chosen font, custom-drawn menus on for a logged-in user, menu colours of
// the scheme that differ from the system's, or a window background picture.
bool CustomMenuFontsEnabled();
// A popup menu, painted by the client while custom menus are on.
QMenu* NewTPopupMenu(QObject* owner);
// Items are painted by their menu's style; nothing is left to set on one.
void menu_item_fix_font(QAction* item);

}  // namespace cl
