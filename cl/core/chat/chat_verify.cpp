/*
 * Turns the check of a signed line into a state, and that state into its mark and note, and picks
 * the users a line is encrypted for from the choice held in ChatUsers.
 */
#include "core/chat_verify.h"

#include "core/address.h"

namespace cl {

int ChatVerifyState(int verify_result, bool wrong_room, bool time_skew) {
    if (verify_result != 4) return verify_result;
    // A wrong room outranks a time skew when both are set.
    if (wrong_room) return 6;
    if (time_skew) return 7;
    return 4;
}

int ChatVerifyMark(int state) {
    switch (state) {
    case 0: return 0;
    case 2: return 3;
    case 4: return 1;
    default: return 2;
    }
}

void ChatVerifyLine(message& m, const std::function<int(message&)>& verify,
                    const std::function<std::string(int state, const std::string& name)>& label) {
    // The signed text stands in m.body only during the check; the shown text comes back right
    // after.
    std::string kept = std::move(m.body);
    m.body = m.signed_text;
    const int result = verify ? verify(m) : 0;
    m.body = std::move(kept);
    m.sig_state = ChatVerifyState(result, m.sig_wrong_room, m.sig_time_skew);
    m.verify_mark = ChatVerifyMark(m.sig_state);
    m.signature_note.clear();
    if (m.sig_state == 0 || m.sig_state == 4 || !label) return;
    const std::string text = label(m.sig_state, GetGlobalUserName(m.from));
    if (!text.empty()) m.signature_note = "(" + text + ") ";
}

std::vector<user> ChatEncryptionRecipients(const user& me, const ChatUsers& present, std::int64_t now) {
    std::vector<user> out{me};
    const int row = present.SendToIndex();
    if (row >= 1 && row - 1 < static_cast<int>(present.users.size())) {
        out = UserListAdd(out, present.users[static_cast<std::size_t>(row - 1)].u);
        return out;
    }
    // Rows 0 and -1 both end here. With now 100, a user entered at 98 is included, one at 99 is
    // not.
    for (const chat_user& c : present.users)
        if (c.entered_time <= now - 2) out = UserListAdd(out, c.u);
    return out;
}

}  // namespace cl
