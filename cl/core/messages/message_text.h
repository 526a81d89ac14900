// A message as plain text, as it is saved to a file or viewed as text.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl::TMain_Menu {

// "From: " (not for a message the user sent), "To: " (when there is a
// recipient text) and "Date: " lines, an empty line, then the message's
// text; labels translated, every line ending in CR LF.
std::string MessageToText(message m);
// The same text as lines without their line ends, for printing.
std::vector<std::string> MessageToLines(const message& m);
// The file of the listed messages: "Saved Copy of %d messages:" with the
// row count and a blank line, then each row's text and a line of dashes.
std::string SavedMessagesText();

}  // namespace cl::TMain_Menu
