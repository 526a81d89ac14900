// The in-memory list of the logged-in user's instant messages: the one store
// the Messages tab, the message windows, the tray and the local message cache
// read. Records are heap blocks owned by the list; it hands out copies only.
#pragma once

#include "core/records.h"

#include <functional>

namespace cl {

// Slots 0 .. messages_len - 1 are in use; absent (null, 0, 0) until the
// first MessagesClear. Other code may change records and compact in place.
extern message** messages;
extern int messages_len;
extern int messages_max;

// Frees every record and the array, then starts an empty list of 100 slots.
void MessagesClear();
// Frees the first len records of a (detached) list and the array; null and 0 after.
void MessagesClearList(message**& list, int& len);
// Appends a copy at index messages_len (the count before the call); the
// array doubles when full.
void MessagesAdd(const message& m);
// Removes the record at the index, keeping the order of the rest; an index
// outside the list is logged and changes nothing.
void MessagesDel(int index);
// A copy of the record at the index (the caller checks the index).
message messagesi(int index);
// Frees one record that is leaving the list; null does nothing. The free
// hook runs first so that windows drop their pointers to it.
void MessageFree(message* m);
// Frees the records and the array (program exit).
void MessagesFree();
// Set by the chat-mode message windows, which queue pointers to list records.
std::function<void(const message*)>& MessageFreeHook();

}  // namespace cl
