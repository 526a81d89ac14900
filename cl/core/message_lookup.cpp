#include "core/message_lookup.h"

#include "core/log.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/standins.h"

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
    const user c = GetMessageContact(*messages[i]);
    LogDebug("Contact user=%d:%d:%s", c.hid, c.uid, c.user_name.c_str());
    LogDebug("GNMI %d %d %d", i, step, n);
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

}  // namespace cl::TMain_Menu
