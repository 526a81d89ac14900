// Texts and states of the instant-message window that need no widget: its
// caption, the send buttons' captions, whether chat mode may be chosen and
// the windows' shared serial number.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cl {

// "Send Broadcast Message", else "Message To %s" (in chat mode "Chat With
// %s") with the "To:" text; translated.
std::string MessageWindowCaption(bool is_broadcast, bool chat_mode, const std::string& to_text);
// The main window's attention text for the window: "Chat Message with %s".
std::string FocusMessage(const std::string& to_text);

// "&Send" and "Send (&Low Priority)": without send_message_on_ctrl_s the
// ampersands go; while the filter pop-up takes the clicks " >>" follows.
struct send_button_captions {
    std::string send, send_low;
};
send_button_captions SendButtonCaptions(bool send_message_on_ctrl_s, bool filter_popup);

// Chat mode is not for broadcasts, attachments (listed or typed) or a send
// that waits ("Send in" or "Send at", the reminder choices 1 and 2).
bool ChatModeAllowed(bool is_broadcast, std::size_t attachments, const std::string& attach_name,
                     int reminder_choice);

// The broadcast-type reply: the ids to address a broadcast to (0 when the
// reply has none, -1 for one that is not a number) and the type names.
struct broadcast_types {
    int hid = 0, uid = 0;
    std::vector<std::string> names;
};
broadcast_types ReadBroadcastTypes(const std::string& body);
// The request for the types.
std::string BroadcastTypesArgs();

// The serial number of a new message window: 1 for the first, then one
// more for each, whether or not the earlier ones are still open.
int NextWindowNumber();
void ResetWindowNumbers();  // tests

}  // namespace cl
