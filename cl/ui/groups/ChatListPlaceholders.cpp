// Placeholders for the chat window's conversation until it lands: nothing is kept or shown.
#include "ui/groups/MivraChatExample.h"

namespace cl {
void TChatExample::ClearMessages() {}
void TChatExample::AddMessage(const message&) {}
void TChatExample::ReAddMessages() {}
}  // namespace cl
