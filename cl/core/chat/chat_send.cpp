/*
 * Plans the sending of one chat line: PlanChatSay returns a stop with its text, a certificate to
 * fetch, or a request ready to post. It posts nothing itself, but it does read the attachment from
 * disk and calls the encryption and signing functions it is given. After a fetch the caller plans
 * again from the start with the updated input.
 */
#include "core/chat_send.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/sizes.h"
#include "core/text.h"
#include "core/encrypt.h"

#include <algorithm>

namespace cl {

namespace {

// Builds a fresh plan, so a half-filled request never leaves with a stop. second is true only when
// the attachment is not found, fails the size check or cannot be read.
chat_say_plan Stopped(std::string text, bool second) {
    chat_say_plan p;
    p.step = ChatSayStep::kStop;
    p.stop = send_stop{std::move(text), second, false};
    return p;
}

void Show(const chat_say_input& in, const std::string& text) {
    if (in.status) in.status(text);
}

}  // namespace

chat_say_plan PlanChatSay(const chat_say_input& in) {
    // Nothing to send is not an error: the default plan carries no text to show.
    if (!in.send_enabled || !in.connected || in.text.empty()) return {};
    if (!in.has_recipient) return Stopped(alang_get("Select who to send the message to"), false);

    chat_say_plan p;
    send_request& r = p.request;
    AddBothArgs(r.args, r.parts, "gid", std::to_string(in.gid));
    AddBothArgs(r.args, r.parts, "hid", std::to_string(in.hid));
    AddBothArgs(r.args, r.parts, "cmd_chat_said", "cmd_chat_said");
    AddBothArgs(r.args, r.parts, "cmd_chat_say", "Submit");
    std::string line = in.text;
    std::vector<user> recipients;
    if (in.is_encrypted) {
        // A recipient without a usable certificate is fetched once per send,
        // then left out.
        for (const user& u : in.recipients) {
            if (in.lib.usable_cert && in.lib.usable_cert(u)) {
                recipients.push_back(u);
                continue;
            }
            // The caller must add the user to cert_tried_users before planning again, or the same
            // fetch comes back. If B has no certificate, the first call asks for B; the next one
            // skips B and goes on with the others.
            if (std::any_of(in.cert_tried_users.begin(), in.cert_tried_users.end(),
                            [&u](const user& t) { return SameUser(t, u); }))
                continue;
            chat_say_plan fetch;
            fetch.step = ChatSayStep::kFetchCert;
            fetch.fetch = u;
            return fetch;
        }
        AddBothArgs(r.args, r.parts, "is_encrypted", "1");
        Show(in, alang_get("Encrypting message..."));
        if (!in.lib.encrypt || in.lib.encrypt(line, recipients, nullptr) != 4)
            return Stopped(alang_get("Failed to encrypt message"), false);
        // Added after encryption and before signing, so the signature covers the date, the room
        // title and the encrypted text. TakeSignedApart checks these headers on arrival, and the
        // empty line marks where the body starts.
        line = "TDate: " + std::to_string(in.now) + "\nTo: " + in.title + "\n\n" + line;
        AddBothArgs(r.args, r.parts, "is_signed", "1");
        Show(in, alang_get("Signing message..."));
        std::string signature = in.lib.sign ? in.lib.sign(line) : "";
        if (signature.empty()) return Stopped(alang_get("Failed to sign message"), false);
        line = CombineDataAndSignature(line, signature);
        // Measured on the finished text, because headers and signature count towards the limit
        // too.
        if (line.size() > kChatMaxLineBytes)
            return Stopped(TooLongText(static_cast<long long>(line.size()), kChatMaxLineBytes), false);
    }
    AddBothArgs(r.args, r.parts, "message", line);
    AddBothArgs(r.args, r.parts, "sendto", in.sendto);
    if (in.listening) AddBothArgs(r.args, r.parts, "is_chat_listening", "true");

    if (!in.attach_path.empty()) {
        const std::string& path = in.attach_path;
        if (!lib_exists(path.c_str()))
            return Stopped(LangAnsiStringf("Could not find attachment %s", path.c_str()), true);
        const char* reason = nullptr;
        // The size is checked before loading, so an oversized file is not read into memory.
        if (!file_size_ok2(path, in.max_file_size, &reason)) return Stopped(reason ? reason : "", true);
        std::string data;
        if (!LoadFile(path, data)) return Stopped(LangAnsiStringf("Could not read %s", path.c_str()), true);
        if (in.is_encrypted) {
            send_stop stop;
            // Uses the same recipients as the line, so a user left out there is left out for the
            // file as well.
            if (!SecureAttachment(true, true, recipients, path, data, stop, in.lib, in.status))
                return Stopped(stop.text, false);
        }
        AddMimeFileArg(r.parts, "attach", path, data);
        r.multipart = true;
    }
    p.step = ChatSayStep::kPost;
    return p;
}

}  // namespace cl
