// Owner-drawn menus: whether the client paints its own, the making of menus
// and items that follow that choice, and the painter itself (a proxy style
// on the menus): fonts of the client, colours of the colour scheme, its
// pictures behind the items, its own tick and cross marks, and captions
// coloured by an item's ImageIndex (see MenuItemLook).
#pragma once

#include "core/colors.h"

#include <QRect>
#include <QSize>
#include <string>

class QAction;
class QFont;
class QMenu;
class QObject;
class QPainter;
class QSplitter;
class QStyle;
class QWidget;

namespace cl {

class MMenuItem;
struct DPicture;

// A chosen font, custom-drawn menus on for a logged-in user, menu colours of
// the scheme that differ from the system's, or a window background picture.
bool CustomMenuFontsEnabled();
// A popup menu, painted by the client while custom menus are on.
QMenu* NewTPopupMenu(QObject* owner);
MMenuItem* NewTMenuItem(QObject* owner);
// Items are painted by their menu's style; nothing is left to set on one.
void menu_item_fix_font(QAction* item);
// A window's menu bar or menu follows the choice; a docked form's is left alone.
void menu_fix_font(QWidget* menu);
// A menu lent to another window's menu bar keeps its caption, but when its
// access key is one another menu of that bar already has, the key moves to
// the caption's first letter or digit no other menu there uses.
void GiveUniqueAccessKey(QMenu* menu);
// Given back to its own window, the menu's caption is the one it came with.
void RestoreOwnAccessKey(QMenu* menu);
// The style that paints owner-drawn menus (one for the process).
QStyle* OwnerDrawMenuStyle();

// What an item's ImageIndex puts in the check column and how its caption
// is coloured: below 0 the check state's tick, 0 to 19 an image of the
// menu's image list, 20 to 99 the online-state colour of state - 20 (a
// friend's name apart), 100 to 200 colour-table entry - 100, 201 to 300
// also a tick, 301 and above a cross (the colour of index - 100 and - 200).
struct MenuLook {
    enum Mark { None, Tick, Cross, Image } mark = None;
    bool coloured = false;
    TColor colour = 0;
    int split = 0;  // characters of the caption in the colour, the rest unimportant; 0: all
};
MenuLook MenuItemLook(int image_index, bool checked, bool selected, const std::string& text, int tag);

// Popup items: caption width + 28 (+ shortcut width + 5); bar items the
// caption only; separators 10 high.
QSize CustomMenuMeasureItem(const QAction* item, bool top_level);
struct MenuItemState {
    bool selected = false, disabled = false, hot = false, top_level = false;
};
void CustomMenuDrawItem(QPainter& canvas, const QAction* item, const QRect& rect, const MenuItemState& state);
void DrawTick(QPainter& canvas, DPicture* picture, const QRect& box, bool tick);
void FillRectOrImage(QPainter& canvas, DPicture* picture, const QRect& r);

// While a window background picture exists the splitter's bar (a TSplitter
// itself, a QSplitter's handles) shows the owning form's picture, lined up
// with the form's own background. Other widgets are left alone.
void CustomFontsSplitterFix(QWidget* splitter);
void CustomPaintSplitter(QWidget* handle, QPainter& canvas);

}  // namespace cl
