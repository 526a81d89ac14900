// The local road of a draft save, shared by the message and compose
// windows: refused (told in the status bar) unless local copies are kept;
// else the new record joins the message list, the draft saved before
// leaves it, and the window's draft id becomes the new one.
#pragma once

#include "core/records.h"

#include <functional>

namespace cl {
class StatusBar;
}

namespace cl::ui {
bool SaveLocalDraft(StatusBar* status, int& draft_mid, const std::function<message()>& make);
}  // namespace cl::ui
