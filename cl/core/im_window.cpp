#include "core/im_window.h"

#include "core/fonts.h"
#include "core/lang.h"
#include "core/reminders.h"
#include "core/text.h"

namespace cl {

namespace {
int window_counter = 1;
}

std::string MessageWindowCaption(bool is_broadcast, bool chat_mode, const std::string& to_text) {
    if (is_broadcast) return alang_get("Send Broadcast Message");
    return chat_mode ? LangAnsiStringf("Chat With %s", to_text.c_str())
                     : LangAnsiStringf("Message To %s", to_text.c_str());
}

std::string FocusMessage(const std::string& to_text) {
    return LangAnsiStringf("Chat Message with %s", to_text.c_str());
}

send_button_captions SendButtonCaptions(bool send_message_on_ctrl_s, bool filter_popup) {
    send_button_captions c{alang_get("&Send"), alang_get("Send (&Low Priority)")};
    if (!send_message_on_ctrl_s) {
        c.send = RemoveAnds(c.send);
        c.send_low = RemoveAnds(c.send_low);
    }
    if (filter_popup) {
        c.send += " >>";
        c.send_low += " >>";
    }
    return c;
}

bool ChatModeAllowed(bool is_broadcast, std::size_t attachments, const std::string& attach_name,
                     int reminder_choice) {
    return !is_broadcast && attachments == 0 && attach_name.empty() &&
           reminder_choice != reminder_controls::kSendIn && reminder_choice != reminder_controls::kSendAt;
}

int NextWindowNumber() { return window_counter++; }
void ResetWindowNumbers() { window_counter = 1; }

}  // namespace cl
