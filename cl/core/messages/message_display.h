// The display of waiting items: windows that asked for attention, the two
// notice queues, talk requests and chat-room invitations, messages and quiet
// messages. Anything that may change what waits calls DisplayNewMessage,
// which only records it and sets the tray, unless it runs from the login
// window's one-second tick; the tick shows one item at a time, in that
// order, until two reader windows or request dialogs are open.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// The main window's waiting-state members (the message counters are
// arrival's, ArrivalState()).
struct display_state {
    bool display_pending = false;
    bool display_pending_urgent = false;
    // Nothing new is shown before this time (seconds since 1970).
    std::int64_t display_not_before = 0;
    int pending_request_count = 0;
    // Reader windows and request dialogs opened and not yet gone.
    int open_dialog_count = 0;
};
display_state& DisplayState();
// The waiting talk requests and chat-room invitations, oldest first.
std::vector<message>& pending_requests();
extern int current_request_index;

// What the display needs of the windows; an empty hook is skipped (or
// answers false, none, 2).
struct display_hooks {
    std::function<bool()> from_tick;  // the login window's one-second tick is calling
    std::function<bool()> connected;
    std::function<bool()> full_update;  // the manager applies a login's full update
    std::function<int()> tray_logged_in_state;
    std::function<void()> show_waiting;  // the controller shows its hidden windows again
    // The notice window over the head of queue 1 or 2 (its answer goes to
    // OKMessageCallback1 or 2).
    std::function<void(const ok_message_type&, int queue, bool focus_it)> show_notice;
    std::function<void(int hid, int gid, int talk_id)> focus_chat_window;
    std::function<bool(int index, bool focus_it, bool allow_chat)> view_message_window;
    // The request dialog for the copy of the request; accept: answered at
    // once, never shown.
    std::function<void(const message& request, bool accept, bool focus_it)> talk_request;
    std::function<void(bool on)> main_icon, alerter;
};
display_hooks& DisplayHooks();

void DisplayNewMessage();
bool DisplayNewMessageTest(bool urgent);
bool NewOKMessage2Test();
bool DisplayNewMessageNow(bool focus_it);
void NextMessageCheck();
void CheckTrayState();

// A window that asked for attention was activated or closed: its entry
// (all three ids equal) leaves focus_chats and its pop-up line goes.
void RemoveFocusChatMessage(int hid, int gid, int talk_id, const std::string& text);

// Queues a talk request (the talk's host in from.hid, its id in mid) or a
// chat-room invitation (is_chat_request) and announces it; the same host and
// id as the last one added, or as one still queued, is dropped.
void AddTalkRequest(const message& request);
// A "chat_invite" value (invitation id, room host id, group id, room name,
// inviter, invited party; ':'-ended, line-escaped) queued as a chat-room
// request; one with an id not above 0 or an empty room or inviter is dropped.
void AddChatRequest(const std::string& text);
// Automatic acceptance asks nothing only of a friend who is not ignored.
bool AutoAcceptTalkRequest(const message& request);
// Whether a chat window with these participants takes the message whose
// parties are recipients: 0 it does, else the number of the condition that
// failed (1 a party missing from the window, 2 the sender missing while no
// party is a user group and the message was received, 3 a participant who
// is neither the sender nor a party).
int ChatWindowMismatch(const message& m, const std::vector<user>& recipients, const std::vector<user>& window_users);
// A reader window or request dialog is gone (never below 0).
void DialogGone();
// The main window's clearing: no pending index, no requests, no open dialogs.
void ClearDisplayState();

}  // namespace cl::TMain_Menu
