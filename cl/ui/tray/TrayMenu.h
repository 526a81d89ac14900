// The tray popup's building blocks: items added to the one tray popup,
// sections the user may merge into their parent menu, the indent of merged
// entries, and the guard every tray command applies to the clicked item.
#pragma once

#include "forms/popup.h"

#include <QMenu>
#include <cstdint>
#include <string>

namespace cl {

// The current tray popup.
QMenu* TrayPopupMenu();
MMenuItem* TrayPopupAddOption(const std::string& caption, const ClickHandler& handler);
// parent nullptr: the top level.
MMenuItem* TrayPopupAddSubOption(MMenuItem* parent, const std::string& caption, const ClickHandler& handler);
// "  -  " for a set merge flag, else "".
std::string SpaceIndent(const std::uint8_t* flag);
std::string SpaceIndent2(const std::uint8_t* outer, const std::uint8_t* inner);

namespace TLogin {
void TrayFreePopup();
void AddTraySeparator();
// The menu the section's entries go into: parent itself when merged.
MMenuItem* BeginExpandOption(MMenuItem* parent, const std::string& caption, std::uint8_t* flag);
void EndExpandOption(MMenuItem* sub, std::uint8_t* flag);
// The clicked item's tag; -1 for no item, the login window not ready or no user logged in.
int TraySelectedMenuTag(QObject* sender);
// The preference toggle is TrayChangePref() (forms/standins_users.h).
}  // namespace TLogin

}  // namespace cl
