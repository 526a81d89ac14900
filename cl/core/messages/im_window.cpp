/*
 * Builds the texts and small decisions an instant-message window needs, from plain arguments and
 * translated strings, with no widget involved. The broadcast pair belongs together:
 * BroadcastTypesArgs builds the request, and ReadBroadcastTypes turns the reply into ids and
 * names. The one piece of state is window_counter, shared by all windows of the run.
 */
#include "core/im_window.h"

#include "core/args.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/reminders.h"
#include "core/reply.h"
#include "core/text.h"

#include <charconv>

namespace cl {

namespace {
int window_counter = 1;
}

std::string MessageWindowCaption(bool is_broadcast, bool chat_mode, const std::string& to_text) {
    if (is_broadcast) return alang_get("Send Broadcast Message");
    std::string caption = chat_mode ? LangAnsiStringf("Chat With %s", to_text.c_str())
                                    : LangAnsiStringf("Message To %s", to_text.c_str());
    // No one named yet: no blank at the end of the title.
    while (to_text.empty() && !caption.empty() && caption.back() == ' ') caption.pop_back();
    return caption;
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
    // attach_name counts as well as the list, so a name typed but not yet added already rules chat
    // mode out.
    return !is_broadcast && attachments == 0 && attach_name.empty() &&
           reminder_choice != reminder_controls::kSendIn && reminder_choice != reminder_controls::kSendAt;
}

int NextWindowNumber() { return window_counter++; }
void ResetWindowNumbers() { window_counter = 1; }

namespace {
// The whole text must be one number that fits an int: "12" gives 12, while "12a", " 12", an empty
// text and an overflowing one give -1.
int IdOrMinusOne(const std::string& text) {
    int n = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, n);
    return ec == std::errc() && at == end && !text.empty() ? n : -1;
}
}  // namespace

broadcast_types ReadBroadcastTypes(const std::string& body) {
    broadcast_types t;
    std::string rest = body, name, value;
    while (NextLine(rest, name, value)) {
        // A repeated hid or uid replaces the earlier one. The names keep the order of the reply,
        // because a send refers to its type by position, counted from 1.
        if (name == "hid") t.hid = IdOrMinusOne(value);
        else if (name == "uid") t.uid = IdOrMinusOne(value);
        else if (name == "btype") t.names.push_back(value);
    }
    return t;
}

std::string BroadcastTypesArgs() {
    std::string args;
    AddArgs(args, "cmd_broadcast", "cmd_broadcast");
    return args;
}

}  // namespace cl
