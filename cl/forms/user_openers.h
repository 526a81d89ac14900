// The message-window openers the lower layers call: the main window installs
// its own when it is made and takes them away when it goes; without one a
// request is refused and logged, and no window comes back.
#pragma once

#include "core/records.h"

#include <functional>

class QObject;

namespace cl {

class TUser_Action;

namespace TMain {
struct UserWindowOpeners {
    std::function<TUser_Action*(const user& u, bool chat_handling)> open;
    std::function<TUser_Action*(const user& u)> chat;
    std::function<TUser_Action*(const user& u)> details;
    // A new, empty message window owned by the controller (a send that
    // another program asked for).
    std::function<TUser_Action*()> make;
    // A window freed once the event that asked for it is done with.
    std::function<void(QObject* form)> delete_soon;
};
UserWindowOpeners& UserWindowOpenerHooks();

// The message window to the user; chat_handling lets ChatModeForUser take it.
TUser_Action* OpenUserWindow(const user& u, bool chat_handling);
TUser_Action* OpenUserChatWindow(const user& u);
// The message window with the user's details shown.
TUser_Action* OpenUserDetailsWindow(const user& u);
// A new message window from the controller; none without one.
TUser_Action* NewUserAction();
// The controller's late deletion; without one the toolkit's.
void DeleteSoon(QObject* form);
}  // namespace TMain

}  // namespace cl
