#include "core/message_list.h"

#include "core/log.h"
#include "core/trace.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace cl {

message** messages = nullptr;
int messages_len = 0;
int messages_max = 0;

namespace {
// The slots are a plain pointer array (callers index it and move entries);
// growth that cannot be had ends the program, as a failed new would.
message** Slots(message** old, int count) {
    void* p = std::realloc(old, static_cast<size_t>(count) * sizeof(message*));
    if (!p) throw std::bad_alloc();
    return static_cast<message**>(p);
}
}  // namespace

std::function<void(const message*)>& MessageFreeHook() {
    static std::function<void(const message*)> hook;
    return hook;
}

void MessagesClear() {
    CL_FN_HERE();
    LogDebug("MessagesClear()");
    MessagesClearList(messages, messages_len);
    messages_max = 100;
    messages = Slots(nullptr, messages_max);
    LogDebug("MessagesClear Done()");
}

void MessagesClearList(message**& list, int& len) {
    CL_FN_HERE();
    LogDebug("MessagesClearList(%d)", len);
    for (int i = 0; i < len; i++) MessageFree(list[i]);
    std::free(list);
    list = nullptr;
    len = 0;
}

void MessagesAdd(const message& m) {
    CL_FN_HERE();
    // The copy is made first: a failed allocation leaves the list as it was.
    message* copy = new message(m);
    if (messages_len + 1 > messages_max) {
        int grown = messages_max > 0 ? messages_max * 2 : 100;
        try {
            messages = Slots(messages, grown);
        } catch (...) {
            delete copy;
            throw;
        }
        messages_max = grown;
    }
    messages[messages_len++] = copy;
}

void MessagesDel(int index) {
    CL_FN_HERE();
    if (index < 0 || index >= messages_len) {
        LogError("Invalid del message index %d (len=%d)", index, messages_len);
        return;
    }
    LogStep("MessagesDel(%d -> %d)", index, messages_len - 1);
    message* gone = messages[index];
    std::memmove(messages + index, messages + index + 1, static_cast<size_t>(messages_len - index - 1) * sizeof(message*));
    messages_len--;
    MessageFree(gone);
}

message messagesi(int index) { return *messages[index]; }

void MessageFree(message* m) {
    if (!m) return;
    if (MessageFreeHook()) MessageFreeHook()(m);
    delete m;
}

void MessagesFree() {
    CL_FN_HERE();
    // The records go with the array: left behind they would be lost, not
    // freed, and no length may point into the freed array.
    MessagesClearList(messages, messages_len);
    messages_max = 0;
}

}  // namespace cl
