// Stand-in until the tray menu's building blocks land (TrayMenu.cpp replaces
// this file): the least of them that the State section and the tray
// commands are built and tested with.
#include "core/lang.h"
#include "core/login_state.h"
#include "forms/standins_users.h"
#include "core/prefs.h"
#include "ui/tray/TrayMenu.h"

#include <QPointer>

namespace cl {

namespace {
// QPointer turns null by itself once the menu is deleted, so after TrayFreePopup the next
// TrayPopupMenu call builds a fresh menu instead of using a dead pointer.
QPointer<QMenu> tray_popup;
}

QMenu* TrayPopupMenu() {
    if (!tray_popup) tray_popup = new QMenu;
    return tray_popup;
}

MMenuItem* TrayPopupAddOption(const std::string& caption, const ClickHandler& handler) {
    return GeneralPopupAddOption(TrayPopupMenu(), nullptr, caption, handler);
}

MMenuItem* TrayPopupAddSubOption(MMenuItem* parent, const std::string& caption, const ClickHandler& handler) {
    return GeneralPopupAddOption(TrayPopupMenu(), parent, caption, handler);
}

std::string SpaceIndent(const std::uint8_t* flag) { return flag && *flag ? "  -  " : ""; }

// The inner flag decides first. With only outer set the result is empty, since the entry then sits
// in a sub-menu of its own; with only inner set there is one mark, with both two.
std::string SpaceIndent2(const std::uint8_t* outer, const std::uint8_t* inner) {
    return SpaceIndent(inner) + (outer && *outer && inner && *inner ? "  -  " : "");
}

namespace TLogin {

void TrayFreePopup() { delete tray_popup.data(); }

void AddTraySeparator() { TrayPopupAddOption("-", nullptr); }

MMenuItem* BeginExpandOption(MMenuItem* parent, const std::string& caption, std::uint8_t* flag) {
    // The heading of a merged section carries the flag, so clicking it splits the section off
    // again. Returning parent makes the caller's next entries land beside the heading.
    if (flag && *flag) {
        MMenuItem* item = TrayPopupAddSubOption(parent, caption, TrayChangePref());
        item->PrefFlag = flag;
        return parent;
    }
    return TrayPopupAddSubOption(parent, caption, nullptr);
}

void EndExpandOption(MMenuItem* sub, std::uint8_t* flag) {
    // A merged section needs no closing entry, because its heading already toggles the flag.
    if (!flag || *flag) return;
    TrayPopupAddSubOption(sub, "-", nullptr);
    TrayPopupAddSubOption(sub, alang_get("Merge this menu into parent menu"), TrayChangePref())->PrefFlag = flag;
}

int TraySelectedMenuTag(QObject* sender) {
    auto* item = qobject_cast<MMenuItem*>(sender);
    if (!sender || !self().TrayCommandsEnabled || !item || !self().LoggedIn) return -1;
    return item->Tag;
}

}  // namespace TLogin

}  // namespace cl
