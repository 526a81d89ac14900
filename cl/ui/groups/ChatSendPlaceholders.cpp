// Placeholders for the chat window's sending and users box until they land.
#include "ui/groups/MivraChatExample.h"

namespace cl {
void TChatExample::ClearUsers() {}
void TChatExample::SetMessageEnabledState(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(send_text), static_cast<QWidget*>(sendButton),
                       static_cast<QWidget*>(send_to)})
        w->setEnabled(on);
}
void TChatExample::SetMaxFileSize(int bytes) { max_file_size = bytes; }
void TChatExample::CheckUsersBegin() {}
void TChatExample::CheckUsersEnd() { SetMessageEnabledState(true); }
void TChatExample::AddUser(const user&) {}
void TChatExample::RemoveUser(const user&) {}
void TChatExample::SetUserIdle(const user&, int) {}
void TChatExample::WithdrawSends() {}
}  // namespace cl
