// What the reader's answers hand the message to: the replies, the
// moderation of discussion articles, the deletion by id and the status bar
// of the status request still outstanding.
#pragma once

#include "core/records.h"

namespace cl::TMain {
void ReplyMessage(const message& m, bool reply_all);
void ReplyMessageUGroup(const message& m, bool reply_all);
}  // namespace cl::TMain

namespace cl::TMain_Menu {
void ReplyMessageGroup(const message& m);
void ReplyMessageGroupAccept(const message& m);
void ReplyMessageGroupDelete(const message& m);
void DeleteMessageID(int mid);
// The status bar a status request reports to until its reply is handled; null when none waits.
extern void* modify_status_bar;
}  // namespace cl::TMain_Menu
