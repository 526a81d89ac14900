// The server events that the connection manager hands the controller
// directly (the chat-room items, presence, idle times and group changes).
// The controller (ui/main/MivraMain.h) installs itself; with none in place
// an event is dropped, as it is for a room whose window is not open.
#pragma once

#include <string>

namespace cl {

class ControllerEvents {
public:
    virtual ~ControllerEvents() = default;
    virtual void ChatUserPresent(int hid, int gid, const std::string& user_text, bool entered) = 0;
    virtual void ChatUserIdle(int hid, int gid, const std::string& user_text, int idle) = 0;
    // The item id, or -1 when no window of the room is open.
    virtual int NewChatItem(int hid, int gid, const std::string& msg_info, const std::string& msg_from,
                            const std::string& text) = 0;
    virtual void GroupChangeCallback(int hid, int gid, int code, const std::string& text) = 0;
};

// The caller keeps it alive; nullptr: none.
void SetControllerEvents(ControllerEvents* events);
ControllerEvents* controller_events();

// What the manager calls: passed on to the controller in place.
namespace TMain {
void ChatUserPresent(int hid, int gid, const std::string& user_text, bool entered);
void ChatUserIdle(int hid, int gid, const std::string& user_text, int idle);
int NewChatItem(int hid, int gid, const std::string& msg_info, const std::string& msg_from, const std::string& text);
void GroupChangeCallback(int hid, int gid, int code, const std::string& text = "");
}  // namespace TMain

}  // namespace cl
