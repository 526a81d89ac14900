/*
 * Gates tray menu clicks on the client's state, then reads the clicked entry's Tag or flips the
 * preference byte it points to and saves.
 */
#include "forms/menu_guard.h"

#include "core/login_state.h"
#include "core/prefs.h"

namespace cl::TLogin {

MMenuItem* GuardedMenuItem(QObject* sender) {
    if (!sender || !self().TrayCommandsEnabled) return nullptr;
    auto* item = qobject_cast<MMenuItem*>(sender);
    return item && self().LoggedIn ? item : nullptr;
}

int TraySelectedMenuTag(QObject* sender) {
    MMenuItem* item = GuardedMenuItem(sender);
    return item ? item->Tag : -1;
}

int ChangePref(QObject* sender) {
    MMenuItem* item = GuardedMenuItem(sender);
    std::uint8_t* flag = item ? item->PrefFlag : nullptr;
    // An entry can pass the guard and still have no flag; -1 keeps that apart from the stored
    // values 0 and 1.
    if (!flag) return -1;
    *flag = *flag == 0 ? 1 : 0;
    Prefs().ServerSavePrefs();
    return *flag;
}

void TrayChangePref(MMenuItem* sender) { ChangePref(sender); }

const ClickHandler& TrayChangePref() {
    static const ClickHandler h = [](MMenuItem* sender) { ChangePref(sender); };
    return h;
}

}  // namespace cl::TLogin
