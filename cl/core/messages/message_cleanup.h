// Clean-ups of the in-memory message list that the server announces by
// event (old sent or read messages to the trash, old trashed messages
// deleted, one message forgotten), the local part of emptying the trash,
// and the replied mark a message window sets after its reply went out.
#pragma once

namespace cl::TMain_Menu {

// Sent messages not in the trash with a send time before t go to the
// trash, changed at t; rows stay until the next refill.
void DelSentMessagesBefore(int t);
// The same for read received messages changed after 0 and before t.
void DelReadMessagesBefore(int t);
// Deletes the trashed messages changed after 0 and before t, rows and cache entries too.
void DelTrashMessagesBefore(int t);
// The first message with the id leaves the list; none, nothing happens.
void MessageIDDeleted(int mid);
// The newest message with the id is marked replied.
void SetMessageReplied(int mid);

}  // namespace cl::TMain_Menu
