/*
 * Checks one chat line and builds its request without sending anything. The checks run in a fixed
 * order, the first that fails decides the result, and only a line that passes them all comes back
 * as kPost. Text fields go through AddBothArgs with the args and the parts, while the attachment
 * is added to the parts alone.
 */
#include "core/chat_send.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/sizes.h"
#include "core/text.h"

namespace cl {

namespace {

// second is false for the recipient and encryption stops and true for the attachment ones. The
// plan starts afresh, so no half-built request travels with a stop.
chat_say_plan Stopped(std::string text, bool second) {
    chat_say_plan p;
    p.step = ChatSayStep::kStop;
    p.stop = send_stop{std::move(text), second, false};
    return p;
}

}  // namespace

chat_say_plan PlanChatSay(const chat_say_input& in) {
    if (!in.send_enabled || !in.connected || in.text.empty()) return {};
    if (!in.has_recipient) return Stopped(alang_get("Select who to send the message to"), false);
    // Stand-in until chat encryption and signatures land: an encrypted room
    // takes no line from this client.
    if (in.is_encrypted) return Stopped(alang_get("Failed to encrypt message"), false);

    chat_say_plan p;
    send_request& r = p.request;
    AddBothArgs(r.args, r.parts, "gid", std::to_string(in.gid));
    AddBothArgs(r.args, r.parts, "hid", std::to_string(in.hid));
    AddBothArgs(r.args, r.parts, "cmd_chat_said", "cmd_chat_said");
    AddBothArgs(r.args, r.parts, "cmd_chat_say", "Submit");
    AddBothArgs(r.args, r.parts, "message", in.text);
    AddBothArgs(r.args, r.parts, "sendto", in.sendto);
    if (in.listening) AddBothArgs(r.args, r.parts, "is_chat_listening", "true");

    if (!in.attach_path.empty()) {
        const std::string& path = in.attach_path;
        if (!lib_exists(path.c_str()))
            return Stopped(LangAnsiStringf("Could not find attachment %s", path.c_str()), true);
        const char* reason = nullptr;
        // Comes before LoadFile, so a file refused for its size is not read into memory.
        if (!file_size_ok2(path, in.max_file_size, &reason)) return Stopped(reason ? reason : "", true);
        std::string data;
        if (!LoadFile(path, data)) return Stopped(LangAnsiStringf("Could not read %s", path.c_str()), true);
        AddMimeFileArg(r.parts, "attach", path, data);
        r.multipart = true;
    }
    p.step = ChatSayStep::kPost;
    return p;
}

}  // namespace cl
