/*
 * Takes arriving chat messages from a waiting list to the kept list and the display. AddMessage
 * queues a message and tells the caller whether a run of AddMessageTime is needed; that run passes
 * each message to AddMessageNow, which drops repeats, takes signed messages apart and has
 * encrypted ones decrypted, and AddMessageDo then stores, shows and announces it. Verifying,
 * decrypting, display and notices go through hooks, which may be unset. message_count, not the
 * size of messages, says how many are kept.
 */
#include "core/chat_arrival.h"

#include "core/encrypt.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/trace.h"

#include <cstdlib>

namespace cl {

namespace {

constexpr const char* kEncryptedRoomNotice =
    "This is an encrypted chat room. This means that every message (and attachment) sent must be digitally signed "
    "by the sender so that you can be sure the person saying it is who they claim to be. Messages (and attachments) "
    "are also public key encrypted so that only users listed as present at least one second before the time the "
    "message was sent can read anything you say. Even the server administrator can not see anything said here, "
    "unless they are listed in the present user list at the time it is said. Signed messages will have a tick "
    "next. Encrypted messages have a lock next to them.";

// A whole decimal number, else 0.
std::int64_t DecimalOrZero(const std::string& s) {
    if (s.empty()) return 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    return *end == 0 ? v : 0;
}

}  // namespace

std::string GetBody(const std::string& text) {
    // The header may end its lines with LF or CR LF; whichever blank line comes first ends it. In
    // "To: a\r\n\r\nHi" the second form is found, and the body "Hi" starts three characters on.
    size_t a = text.find("\n\n"), b = text.find("\n\r\n");
    if (a == std::string::npos && b == std::string::npos) return "";
    if (b == std::string::npos || (a != std::string::npos && a < b)) return text.substr(a + 2);
    return text.substr(b + 3);
}

void TakeSignedApart(message& m, const std::string& title, std::int64_t now,
                     const std::function<void(message&)>& verify) {
    CL_FN_HERE();
    m.signature_text = ExtractSignature(m.body);
    std::int64_t sent = DecimalOrZero(GetHeaderItem(m.body, "TDate"));
    std::int64_t diff = now > sent ? now - sent : sent - now;
    m.sig_wrong_room = GetHeaderItem(m.body, "To") != title;
    m.sig_time_skew = diff > kChatSignedSkew;
    LogDebug("tdiff=%lld", static_cast<long long>(diff));
    // Kept before GetBody removes the header; the verify hook also runs while body still holds it.
    m.signed_text = m.body;
    if (verify) verify(m);
    m.body = GetBody(m.body);
}

bool ChatNotifyWanted(const message& m) {
    if (m.enters == 0) return true;
    if (m.enters == 2) return false;
    return Prefs().chat_show_present_messages && Prefs().chat_notify_present_messages;
}

// Created at 100, a docked chat with the main window hidden gives no notice at 101 but may at 102;
// a beep has to wait until 103.
chat_notify_result ChatNotifyDecide(const chat_notify_state& s) {
    chat_notify_result r;
    r.beep = s.play_sound && s.visible && s.now - s.create_time > 2;
    if (!s.focus_check || s.active) return r;
    if (s.docked && s.now - s.create_time < 2 && !s.main_visible) return r;
    r.notice = true;
    return r;
}

bool ChatMessages::AddMessage(const message& m, bool users_known) {
    CL_FN("TChatExample::AddMessage");
    if (users_known) said_something = true;
    pending_messages.push_back(m);
    // A run in progress looks at pending_messages again before it ends, so it takes this message
    // too.
    if (adding_messages || run_queued) return false;
    run_queued = true;
    return true;
}

void ChatMessages::AddMessageTime(const std::string& title) {
    CL_FN("TChatExample::AddMessageTime");
    run_queued = false;
    adding_messages = true;
    if (hooks.allow_password_prompt) hooks.allow_password_prompt();
    while (!pending_messages.empty()) {
        std::vector<message> batch;
        // Hooks may add messages while the batch is worked on; these land in the emptied list, not
        // in the vector being walked, and the outer loop fetches them.
        batch.swap(pending_messages);
        for (message& m : batch) AddMessageNow(std::move(m), title);
    }
    adding_messages = false;
}

bool ChatMessages::HaveMessage(int mid) const {
    // Entries past message_count are spare or left from before a clear, so the vector's size is no
    // bound.
    for (int i = 0; i < message_count; i++)
        if (messages[static_cast<size_t>(i)].mid == mid) return true;
    return false;
}

void ChatMessages::AddMessageNow(message m, const std::string& title) {
    CL_FN("TChatExample::AddMessageNow");
    // Item ids and lengths, never the texts.
    LogDebug("AddMessage(%d,%d bytes,%d:%d bytes)", m.mid, static_cast<int>(m.body.size()), m.file_id,
             static_cast<int>(m.file_name.size()));
    LogStep("chat add message (enc=%d sig=%d)", m.is_encrypted ? 1 : 0, m.is_signed ? 1 : 0);
    m.verify_mark = 0;
    m.is_intro = 0;
    if (HaveMessage(m.mid)) {
        LogDebug("CHAT:%s", "Already have that message");
        return;
    }
    m.signature_note.clear();
    // Signed text is handled first, since decrypt must get the body without its header.
    if (m.is_signed) TakeSignedApart(m, title, ClientNow(), hooks.verify);
    if (m.is_encrypted) {
        m.decrypt_ok = true;
        m.decrypted_body.clear();
        if (hooks.decrypt) m.decrypted_body = hooks.decrypt(m.body, m.decrypt_ok);
    }
    AddMessageDo(m);
}

void ChatMessages::AddMessageDo(const message& m) {
    CL_FN("TChatExample::AddMessageDo");
    message_count++;
    // Grows with 100 spare entries: the first message makes room for 101, and the next growth
    // comes at the 102nd.
    if (static_cast<int>(messages.size()) < message_count) messages.resize(static_cast<size_t>(message_count) + 100);
    messages[static_cast<size_t>(message_count) - 1] = m;
    if (hooks.add_display) hooks.add_display(m);
    if (ChatNotifyWanted(m) && hooks.notify) hooks.notify(m);
}

void ChatMessages::ReAddMessages(const std::string& intro, bool is_encrypted) {
    CL_FN("TChatExample::ReAddMessages");
    LogStep("Chat - ReAddMessages()");
    display_count = 0;
    if (!intro.empty()) {
        message notice;
        notice.is_intro = 1;
        notice.body = intro;
        notice.from_text = alang_get("Introduction") + " : ";
        if (hooks.add_display) hooks.add_display(notice);
    }
    if (is_encrypted) {
        LogStep("adding encrpted intro message");
        message notice;
        notice.is_intro = 1;
        notice.body = alang_get(kEncryptedRoomNotice);
        notice.is_encrypted = true;
        notice.from_text = alang_get("Encryption") + " : ";
        notice.verify_mark = 1;
        if (hooks.add_display) hooks.add_display(notice);
    }
    for (int i = 0; i < message_count; i++) {
        message& kept = messages[static_cast<size_t>(i)];
        // kept is a reference, so what the hook changes stays with the stored message; sig_state 4
        // is not checked again.
        if (kept.is_signed && kept.sig_state != 4 && hooks.verify) hooks.verify(kept);
        if (hooks.add_display) hooks.add_display(kept);
    }
}

void ChatMessages::ClearMessages() {
    CL_FN("TChatExample::ClearMessages");
    said_something = false;
    // The stored entries stay in the vector but count as gone; later messages overwrite them.
    message_count = 0;
    display_count = 0;
    pending_messages.clear();
}

}  // namespace cl
