/*
 * Tells the user of unread messages, with a queued notice for several or by announcing a single
 * one again. The caller supplies the count; the single case scans the shared messages array from
 * its end.
 */
#include "core/unread_notice.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/startconfig.h"
#include "core/text.h"

namespace cl::TMain_Menu {

std::function<void()>& ShowMessagesHook() {
    static std::function<void()> hook;
    return hook;
}

int UnreadMessageCount() { return MessageListState().unread_count; }

void TellUnreadMessages(int count) {
    if (count == 0) return;
    LogStep("TellUnreadMessages(%d)", count);
    if (count > 1) {
        AddMessageWithButtons(
            ProgramName() + " " + alang_get("Message"), LangAnsiStringf("You have %d unread messages", count),
            alang_get("View message list"),
            [](void*) {
                // The hook is looked up when the button is pressed, so it may be set after the
                // notice was queued.
                if (ShowMessagesHook()) ShowMessagesHook()();
            },
            alang_get("Close"), nullptr, true, true, 6);  // kind 6: reading the last unread one cancels it
        return;
    }
    LogStep("TellUnreadMessages(%d).1", count);
    int found = -1;
    for (int i = messages_len - 1; i >= 0; i--) {
        message& m = *messages[i];
        if (m.is_read || !m.is_shown) continue;
        // Put back to not shown before it is counted as pending and announced. Until it is marked
        // shown again, the test above skips it.
        m.is_shown = false;
        IncPendingMessages(i, m.below_inform_priority);
        TrayMessageFrom(m, true);
        if (ArrivalHooks().display_new_message) ArrivalHooks().display_new_message();
        found = i;
        break;
    }
    LogStep("Scanned from %d to %d", messages_len - 1, found < 0 ? -1 : found - 1);
}

}  // namespace cl::TMain_Menu
