// What the certificate and message-security work of the core asks of the
// windows: requests, the pending-calls queue, the question box, the status
// bar and the header lists. Set with the main window, cleared with it.
#pragma once

namespace cl::ui {

class TMain_MenuForm;

void EncryptHooksSet(TMain_MenuForm* main);
void EncryptHooksClear();

}  // namespace cl::ui
