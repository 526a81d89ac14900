// The message window's chat mode without its widgets: one line of the chat
// view (its text and coloured ranges), the read check over the window's
// list, the participants' typing entries and the typing-notice gate.
#pragma once

#include "core/im_send.h"
#include "core/prefs.h"
#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// What the view already shows, for the full-name rule and the short
// security words; a rewrite of the view starts them afresh (but for
// cert_requested, so a rewrite asks for no certificate again).
struct chat_view_state {
    std::vector<user> senders;
    std::vector<user> cert_requested;
    bool signed_shown = false, encrypted_shown = false;
    void ResetView() {
        senders.clear();
        signed_shown = encrypted_shown = false;
    }
};

// The window's side of a line: preferences and the own message's menus.
struct chat_line_options {
    bool full_names = false, full_names2 = false;
    bool sign_checked = false, encrypt_checked = false, unencrypted_accepted = false;
    std::string own_display;  // the name of the user's own sent copy
};

enum class ChatColour { kDefault, kUnimportant, kImportant, kHyperlinks };

struct chat_range {
    int start = 0, end = 0;
    ChatColour colour = ChatColour::kDefault;
};

struct chat_line {
    bool written = false;       // false: an empty text, nothing goes in the view
    std::string text;           // LF-only, ends with a line feed
    std::vector<chat_range> ranges;  // only those not in the view's default colour
    bool request_certificate = false;  // the sender's certificate is to be fetched now
};

// One line at position p. m is the record after MessageFixFrom; sig_state
// is MessageVerify's status, body the text to show (decrypted or the
// explanation), global_name the sender's global user name and mine whether
// the sender is the logged-in user. A saying line changes neither the
// senders nor the shown words.
chat_line ChatLineLayout(const message& m, int p, bool saying, int sig_state, const std::string& body,
                         const std::string& global_name, bool mine, const chat_line_options& o,
                         chat_view_state& st);

// The read check: entries from next on are passed; an unread one added more
// than one whole second before now is marked (mark gets it), one younger
// than that stops the check there. Entries not added (added_time 0) and read
// ones are passed over.
void ChatReadCheck(std::vector<message>& list, std::size_t& next, std::int64_t now,
                   const std::function<void(message&)>& mark);

// Stores a participant's typing entry (one per user, the own one first):
// false when the notice came late (a lower id than the stored one). notify
// says the new text asks for attention.
bool StoreSayingMessage(std::vector<message>& list, const message& m, bool& notify);

// At most one typing notice per window in flight, sent on a tick only when
// the shared text changed since the last one.
struct saying_gate {
    std::string typing_text, typing_sent;
    bool busy = false;
    bool Due(bool chat_mode) const { return chat_mode && typing_sent != typing_text; }
    // A notice went out with the current text.
    void Sent() {
        typing_sent = typing_text;
        busy = true;
    }
    void Answered() { busy = false; }
};

// The participant class the typing preferences are kept by: 2, 3, or 4 for
// four or more participants or any user-group recipient.
int ParticipantClass(const std::vector<user>& recipients);
struct typing_prefs_row {
    std::uint8_t TPreferences::*share;
    std::uint8_t TPreferences::*show;
    const char* label;
};
typing_prefs_row TypingPrefsFor(int participant_class);

// The program-wide typing-notice counter: the current value, then one more.
int NextTypingNoticeId();
void ResetTypingNoticeCounter();  // tests

// The notice's head: cmd, this_id (always taken), then, when the text fits
// and there is a recipient, the further recipients, extra_display and
// to_filter (filter below 0: none). False when it stops there.
bool ChatSayingHead(send_request& r, const std::string& typing_text, int max_message_bytes,
                    const std::string& to_text, const std::vector<user>& further, int filter);
// The signature's companion and the text, last.
void ChatSayingTail(send_request& r, bool is_signed, const std::string& text);

// The message window's transcript: the heading, a blank line, then the view.
std::string ChatTranscriptText(const std::string& to_text, const std::string& time, const std::string& date,
                               const std::string& view_text);

}  // namespace cl
