// Opening a message in a window of its own (a reader) or bringing forward
// the window that shows it; the windows that asked for attention. Chat
// windows take no message yet: every message opens in a reader.
#pragma once

#include "core/records.h"

#include <vector>

namespace cl {
class TMivraMessageForm;
class TUser_Action;
}  // namespace cl

namespace cl::TMain_Menu {

// The registry kind of reader windows and request dialogs (freed at closing).
constexpr int kWindowReader = 9;

// False only for an index outside the message list.
bool ViewMessageWindow(int index, bool focus_it, bool allow_chat);
// The open chat-mode message window whose participants fit the message;
// any_tab also takes one showing its details page.
TUser_Action* FindMatchingMessageWindow(const message& m, bool any_tab);
// The unread messages from that index on join their open chat-mode windows.
void MoveUnreadMesagesIntoChatFramesFromInd(int start);
void FocusChatWindow(int hid, int gid, int talk_id);
// The reader windows open now, in registry order.
std::vector<TMivraMessageForm*> OpenReaders();
// The mid of the message last opened in a reader.
extern int answered_message_mid;
// Fills the display's window hooks (the main window's making) and empties them.
void InstallDisplayHooks();
void RemoveDisplayHooks();

}  // namespace cl::TMain_Menu
