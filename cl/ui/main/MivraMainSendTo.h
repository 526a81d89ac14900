// The main window's part of the file manager's send-to entries: the
// column height of its menus, the message window of a pick, the friend
// list's changes, and the unlinking when the window goes.
#pragma once

#include <string>

namespace cl::TMain_Menu {

void InstallSendTo();
void RemoveSendTo();

}  // namespace cl::TMain_Menu

namespace cl::TLogin {

// A -sendfile start while another instance is linked and lists names: the
// chooser, a pop-up menu at the mouse with "Send FILE using <program>"
// first and the names after it. A picked name goes to the linked instance
// as its record (1); the first entry, or nothing to choose from, asks for
// the plain hand-over (0); -1 when nothing was picked or the pick was refused.
int SendFileChooser(const std::string& file);

}  // namespace cl::TLogin

namespace cl::TMain_Menu {
}  // namespace cl::TMain_Menu
