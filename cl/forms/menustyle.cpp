#include "forms/menustyle.h"

#include "core/colors.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "core/trace.h"
#include "forms/fonts.h"
#include "forms/pictures.h"

#include <QMenu>

namespace cl {

bool CustomMenuFontsEnabled() {
    CL_FN_HERE();
    if (CustomFontsEnabled()) return true;
    if (TLogin::fields().logged_in && PrefsExist() && Prefs().custom_drawn_menus) return true;
    if (ColorLookup(clMenu) != clMenu || ColorLookup(clMenuText) != clMenuText) return true;
    return ColorSchemeBackgroundImage() != nullptr;
}

QMenu* NewTPopupMenu(QObject* owner) {
    CL_FN_HERE();
    auto* menu = new QMenu(qobject_cast<QWidget*>(owner));
    menu->setProperty("ownerDraw", CustomMenuFontsEnabled());
    return menu;
}

void menu_item_fix_font(QAction*) {}

}  // namespace cl
