/*
 * Holds one pointer to the controller in place and forwards the manager's event calls to it, each
 * on the caller's own stack. Installing another controller replaces the first.
 */
#include "net/controller_events.h"

namespace cl {

namespace {
ControllerEvents* installed = nullptr;
}

// Nothing is owned here: a controller has to be uninstalled with nullptr before it is destroyed,
// or the next event would call through a dangling pointer.
void SetControllerEvents(ControllerEvents* events) { installed = events; }
ControllerEvents* controller_events() { return installed; }

namespace TMain {
void ChatUserPresent(int hid, int gid, const std::string& user_text, bool entered) {
    if (installed) installed->ChatUserPresent(hid, gid, user_text, entered);
}
void ChatUserIdle(int hid, int gid, const std::string& user_text, int idle) {
    if (installed) installed->ChatUserIdle(hid, gid, user_text, idle);
}
int NewChatItem(int hid, int gid, const std::string& msg_info, const std::string& msg_from, const std::string& text) {
    return installed ? installed->NewChatItem(hid, gid, msg_info, msg_from, text) : -1;
}
void GroupChangeCallback(int hid, int gid, int code, const std::string& text) {
    if (installed) installed->GroupChangeCallback(hid, gid, code, text);
}
}  // namespace TMain

}  // namespace cl
