// Telling the user of unread messages: at login when the reply brought new
// ones, when the application comes back to the front, when the tray's
// notification level is lowered.
#pragma once

#include <functional>

namespace cl::TMain_Menu {

// The unread messages the Messages tab counts.
int UnreadMessageCount();
// 0 does nothing; above 1 queues the notice "You have %d unread messages"
// with "View message list" and "Close"; 1 or below announces again the
// newest unread message already shown (no notice), when there is one.
void TellUnreadMessages(int count);
// "View message list": the application restored and in front, the main
// window shown on its Messages tab. Set by the main window.
std::function<void()>& ShowMessagesHook();

}  // namespace cl::TMain_Menu
