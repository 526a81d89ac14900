/*
 * Works out the other party of a message and uses it to step through the in-memory list, and turns
 * the tab's selected rows into list indices for the read and unread commands. The stepping works
 * on positions in the messages array, while the selection goes through message_rows, which maps a
 * row to such a position. The marking commands only collect indices and leave the request and the
 * local change to ModifyMessages.
 */
#include "core/message_lookup.h"

#include "core/log.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/message_status.h"
#include "core/message_view.h"
#include "core/replies.h"
#include "core/main_calls.h"

namespace cl::TMain_Menu {

user GetMessageContact(const message& m) {
    if (!IsSentMessage(m)) return m.from;
    const std::vector<user> recipients = TMain::GetRecipients(m, true, false);
    if (!recipients.empty()) return recipients.front();
    user none;
    ClearUserStruct(none);
    return none;
}

int GetNextMessageIndex(int mid, int step, bool same_contact, bool& shown) {
    LogDebug("GNMI");
    int i = GetMessageIndex(mid);
    LogDebug("ind=%d (mid=%d)\n", i, mid);
    if (i < 0) return -1;
    const int n = messages_len;
    // Taken once before the walk, as a copy, so that each candidate is compared with the starting
    // message and not with the one before it.
    const user c = GetMessageContact(*messages[i]);
    LogDebug("Contact user=%d:%d:%s", c.hid, c.uid, c.user_name.c_str());
    LogDebug("GNMI %d %d %d", i, step, n);
    // The step must not be 0, or a skipped message would be looked at forever. From index 5 with
    // step -1 and a draft at 4, the answer is 3.
    for (;;) {
        i += step;
        if (i >= n || i < 0) {
            LogDebug("GNMI -1");
            return -1;
        }
        const message& m = *messages[i];
        if (m.msg_type == 3) continue;
        if (same_contact) {
            const user other = GetMessageContact(m);
            LogDebug("Contact user2=%d:%d:%s", other.hid, other.uid, other.user_name.c_str());
            if (!SameUser(c, other)) continue;
        }
        shown = m.is_shown;
        LogDebug("ret=%d (mid=%d)", i, m.mid);
        return i;
    }
}

std::vector<int> SelectedMessageIndices() {
    std::vector<int> out;
    const message_list_state& s = MessageListState();
    if (!s.list) return out;
    // Both the count and the vector's size bound the row, so a count larger than the vector cannot
    // read past its end.
    for (int r = 0; r < s.message_row_count && r < static_cast<int>(s.message_rows.size()); r++) {
        if (!s.list->Selected(r)) continue;
        const int i = s.message_rows[static_cast<size_t>(r)];
        if (i >= 0 && i < messages_len) out.push_back(i);
    }
    return out;
}

int OpenSeparateWindowExecute() {
    const int i = CurIndex();
    if (i < 0) return i;
    const display_hooks& h = DisplayHooks();
    return h.view_message_window && h.view_message_window(i, true, true) ? 1 : 0;
}

// Status request codes: 5 read, 6 unread.
void MarkReadExecute(void* status_bar) { ModifyMessages(5, SelectedMessageIndices(), status_bar); }
void MarkUnreadExecute(void* status_bar) { ModifyMessages(6, SelectedMessageIndices(), status_bar); }

}  // namespace cl::TMain_Menu
