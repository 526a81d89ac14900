/*
 * Walks the shared messages array and either changes records in place, telling the message cache
 * of each, or leaves their removal to MessageDeleted and ModifyMessagesDeleteLocally. Moving to
 * the trash keeps every index as it was. A deletion may shift them, so those paths leave the loop
 * after one or only mark entries while looping.
 */
#include "core/message_cleanup.h"

#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_status.h"
#include "core/message_view.h"

#include <functional>

namespace cl::TMain_Menu {

namespace {

// Moves every message the test picks to the trash, changed at t.
void TrashWhere(int t, const std::function<bool(const message&)>& picked) {
    for (int i = 0; i < messages_len; i++) {
        message& m = *messages[i];
        if (m.is_trash || !picked(m)) continue;
        m.is_trash = true;
        // The time of the move replaces the read time, and DelTrashMessagesBefore later judges a
        // trashed message's age by it.
        m.read_time = t;
        MessageCacheChanged(m, true);
    }
    GetMessageCaptions();
    MessageCacheCheckReWrite();
    DrawMessages();
}

}  // namespace

void DelSentMessagesBefore(int t) {
    TrashWhere(t, [t](const message& m) { return m.msg_type == 1 && m.send_time2 < t; });
}

void DelReadMessagesBefore(int t) {
    TrashWhere(t, [t](const message& m) {
        return m.msg_type == 0 && m.is_read && m.read_time > 0 && m.read_time < t;
    });
}

void DelTrashMessagesBefore(int t) {
    for (int i = 0; i < messages_len; i++) {
        message& m = *messages[i];
        // Each entry's mark is overwritten, so one left from earlier work does not linger; with t
        // = 100 a trashed message of time 99 is marked, one of 100 or 0 is not.
        m.modify_pending = m.is_trash && m.read_time > 0 && m.read_time < t;
    }
    ModifyMessagesDeleteLocally();
}

void MessageIDDeleted(int mid) {
    for (int i = 0; i < messages_len; i++) {
        if (messages[i]->mid != mid) continue;
        // An unread message leaves the unread count with it, as a deletion by request does.
        if (CountsAsUnread(*messages[i])) MessageListState().unread_count--;
        MessageDeleted(i, true);
        GetMessageCaptions();
        return;
    }
}

void SetMessageReplied(int mid) {
    for (int i = messages_len - 1; i >= 0; i--) {
        message& m = *messages[i];
        if (m.mid != mid) continue;
        m.is_replied = true;
        MessageCacheChanged(m, true);
        DrawMessages();
        return;
    }
}

}  // namespace cl::TMain_Menu
