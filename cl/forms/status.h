// Status bar texts: the only writers of a window's two status panels. Each
// change is logged, a marked text gets a leading "*", the connection
// manager's progress count (Tag) stops, panel widths follow their texts and
// the hint joins all panel texts. Also the reply checks that report there.
#pragma once

#include "forms/statusbar.h"

#include <string>

namespace cl {

void StatusText(StatusBar* bar, const std::string& text, bool marked = false);
void StatusTextAndRepaint(StatusBar* bar, const std::string& text);
void StatusText2(StatusBar* bar, const std::string& text, bool marked = false);
void StatusClear(StatusBar* bar);
// Appends to panel 1 without logging or refitting.
void StatusText2Append(StatusBar* bar, const std::string& text);
void StatusUpdate(StatusBar* bar);
void StatusUpdate2(StatusBar* bar, bool fit);
// Panel 1's text, else panel 0's, without the star; "" below two panels.
std::string GetStatus2Text(const StatusBar* bar);

// Success: panel 0 emptied, true. Failure: the failure text marked in panel 1, false.
bool Success2(const std::string& reply, StatusBar* bar);
// An empty header (no answer came): the body, the connection error, in panel 1.
bool Success3(const std::string& header, const std::string& body, StatusBar* bar);

}  // namespace cl
