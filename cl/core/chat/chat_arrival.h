// A chat room's items as they arrive: the queue a burst lands in, the kept
// items in arrival order (an item id is kept once), signed items taken apart,
// the whole conversation shown again, and when an item asks for attention.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// The text after its first empty line ("\n\n" or "\n\r\n", whichever comes
// first); empty when there is none.
std::string GetBody(const std::string& text);

// Seconds a signed item's "TDate" may be away from the local clock.
constexpr std::int64_t kChatSignedSkew = 7200;

// A signed item's signature block, header checks and body: signature_text,
// signed_text, sig_wrong_room (its "To" is not the room's title),
// sig_time_skew; verify runs on the item before its text becomes the body.
void TakeSignedApart(message& m, const std::string& title, std::int64_t now,
                     const std::function<void(message&)>& verify);

// Whether a kept item asks for attention: a chat line always, a left notice
// never, an entered notice (or any other) when the notices are both shown
// and notified.
bool ChatNotifyWanted(const message& m);

struct chat_notify_state {
    bool play_sound = false;    // the preference
    bool visible = false;       // the window
    bool focus_check = false;   // its notify box ticked
    bool active = false;        // the window (or its docked page) is active
    bool docked = false;
    bool main_visible = false;  // the main window
    std::int64_t now = 0, create_time = 0;
};
struct chat_notify_result {
    bool beep = false, notice = false;
};
// Sound after the window's first two seconds; the notice when ticked, not
// active, and not a docked window just made while the main window is hidden.
chat_notify_result ChatNotifyDecide(const chat_notify_state& s);

// What the window's arrival calls on: the signature check, the decryption,
// one item's display rows, and the attention of one kept item.
struct chat_arrival_hooks {
    std::function<void(message&)> verify;
    std::function<std::string(const std::string& data, bool& ok)> decrypt;
    std::function<void(const message&)> add_display;
    std::function<void(const message&)> notify;
    std::function<void()> allow_password_prompt;
};

class ChatMessages {
public:
    std::vector<message> pending_messages;
    bool adding_messages = false;
    std::vector<message> messages;  // capacity past message_count is spare
    int message_count = 0;
    std::vector<message> display_lines;
    int display_count = 0;
    bool said_something = false;
    chat_arrival_hooks hooks;

    bool run_queued = false;  // a deferred run is queued and has not started
    // Queues a copy; true when the caller is to queue the deferred run: one
    // per burst (none while one is queued or in progress: it takes the item up).
    bool AddMessage(const message& m, bool users_known);
    // The deferred run: every queued item, those queued meanwhile too, in order.
    void AddMessageTime(const std::string& title);
    // Drops a kept item id; a signed item is taken apart, an encrypted one decrypted.
    void AddMessageNow(message m, const std::string& title);
    // Keeps, shows and notifies (entered and left notices come here directly).
    void AddMessageDo(const message& m);
    bool HaveMessage(int mid) const;
    // The introduction, the encryption notice, then every kept item, each
    // signed one not yet verified checked again; the rows start anew.
    void ReAddMessages(const std::string& intro, bool is_encrypted);
    // Items, rows and queue go; the arrays keep their length.
    void ClearMessages();
};

}  // namespace cl
