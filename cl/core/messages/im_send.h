// The send of an instant-message window without its widgets: the checks on
// the text, the fields of one u_send_message request, the attachment parts,
// the upload caption and the file that carries an over-long text.
#pragma once

#include "core/args.h"
#include "core/im_recipients.h"
#include "core/records.h"
#include "core/reminders.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// Why a send stopped, and where the window shows it.
struct send_stop {
    std::string text;      // translated; empty: nothing stopped
    bool second = false;   // the second status panel, else the first
    bool error = false;    // with the error mark
};

// What one send carries, as the window's controls and fields hold it.
struct send_fields {
    std::vector<user> recipients;  // one "special_user_%d" each
    std::string to_text;           // the "To:" text as typed (extra_display)
    std::string subject;
    int priority_index = 1;        // of "Low", "Normal", "High"
    bool chat_mode = false;        // a chat line: priority normal, msg_mode 2
    int to_filter = -1;            // -1: none sent
    std::string text;              // as encryption and signing left it
    int original_mid = -1;
    std::vector<std::string> attachments;  // the list's lines, in order
    std::string forward_attachments;       // the line standing for a forwarded message's files
    int forward_attachments_mid = -1;
    std::string text_file, text_file_name;  // the over-long text's file and the name it is sent as
    int max_attachments = 10;
    reminder_values reminder;
    bool saving_draft = false;
    int draft_mid = 0;
    std::string client_mid;
    bool sender_not_in_recipients = false;
    // A broadcast goes to the server's broadcast store (the ids the type
    // request answered) with the type's position from 1; 0 none chosen.
    bool is_broadcast = false;
    user broadcast_recipient;
    int broadcast_type = 0;
    // Set by the encryption step: forwarded attachments cannot follow an encrypted text.
    bool encrypted = false;
    // Each file's data before its part is added (encrypted and signed like
    // the text); false stops with the reason. Unset: sent as read.
    std::function<bool(const std::string& line, std::string& data, send_stop& stop)> secure_file;
};

// A request in both forms; multipart only when a file part was added.
struct send_request {
    std::string args;
    PartList parts;
    bool multipart = false;
};

// One special_user_%d field for each further recipient.
void AddSpecialUserArgs(send_request& r, const std::vector<user>& further);
// The fields before the recipients are resolved: special_user_%d,
// extra_display, subject, priority, to_filter and u_send_message.
void AddSendHeadFields(send_request& r, const send_fields& f);
// The fields after encryption and signing: message, original_mid, the
// attachments (files read now), the reminder, save_draft, draft_mid,
// client_mid, msg_mode and sender_not_in_recipients. False with the reason
// when an attachment stops the send.
bool AddSendTailFields(send_request& r, const send_fields& f, send_stop& stop);

// The checks on the text before a request is built.
enum class TextCheck { kOk, kEmpty, kTooLong };
TextCheck CheckSendText(std::size_t bytes, std::size_t attachments, int max_message_bytes);
// "Your message (%s bytes) is too long. Maximum allowed is %s bytes", with
// thousands separators; the question adds the offer to attach it.
std::string TooLongText(long long bytes, long long max);
std::string TooLongQuestion(long long bytes, long long max);
// The same offer after the server's own refusal text.
std::string TooLongQuestionFor(const std::string& failure);

// The untouched-window warning: given unless one of these holds.
struct empty_warning_state {
    int draft_mid = 0;
    bool chat_mode = false, saving_draft = false, changes_made = false, empty_warned = false, is_forward = false;
    std::size_t attachments = 0;
};
bool NeedsEmptyWarning(const empty_warning_state& s);

// True when the recipients hold a user group and the sender receives the
// messages of none of them: the server then leaves the sender out.
bool SenderNotInRecipients(const std::vector<user>& recipients,
                           const std::function<bool(const user& ugroup)>& receives_from);

// The caption while the upload (phase 1) goes on: "[%1.0f%%] %s" on the
// saved caption, at most 99%, at most once a second (the last step always)
// and not in the first 3 seconds; empty when the caption stays.
std::string SendProgressCaption(const std::string& saved_caption, int phase, long long done, long long total,
                                std::int64_t now, std::int64_t send_started_at, std::int64_t& progress_shown_at);

// ---- One pass of the send: the checks in their order, then the request.
// What the window holds when the user sends: its flags, the reminder sheet,
// the filter and what the names resolve against, and the fields of the
// request as its controls give them (to_filter, reminder and
// sender_not_in_recipients are worked out by the pass).
struct send_snapshot {
    bool waiting_download = false;  // a download must end first: nothing happens
    bool send_enabled = true;       // false while a post is in flight
    bool visible = true;            // false: opened only to send for an outside program
    bool changes_made = false, empty_warned = false, is_forward = false;
    bool filter_visible = false;
    int filter_index = -1;
    bool reminder_online_only = false;
    reminder_controls reminder;
    recipient_book book;
    std::function<bool(const user& ugroup)> receives_from_ugroup;
    // The recipients' walk (sender_not_in_recipients and the users to ask
    // about as friends) runs only with this on and the window shown.
    bool ask_add_friends = true;
    int max_message_bytes = 500;
    send_fields fields;  // text: the message, or the chat input in chat mode
    // Between the resolved recipients and the message: the user groups
    // expanded, the text encrypted and signed (it may change the text and
    // add to the request). False ends this pass with nothing posted; the
    // step has shown why or is waiting for a download. Unset: plain.
    std::function<bool(const std::vector<user>& resolved, send_fields& f, send_request& r)> secure;
};

enum class SendStep {
    kNothing,    // silently nothing (a download pending, a post in flight)
    kStop,       // stop shows why
    kTooLong,    // offer to send the text as a file (stop holds the question's text)
    kWarnEmpty,  // the untouched-window warning: set empty_warned (stop holds it)
    kPost,       // post the request
};
struct send_plan {
    SendStep step = SendStep::kNothing;
    send_stop stop;
    send_request request;
    std::vector<user> resolved;  // the recipients the "To:" text names
    // The named users (not user groups) the walk met, for the friend question.
    std::vector<user> friend_candidates;
};
// The reminder is read with its default delay remembered, as a request is
// built. sender_not_in_recipients comes from a walk over the resolved
// recipients on every pass.
send_plan PlanSend(const send_snapshot& s);

// What the window knows when the send's reply arrives.
struct send_reply_state {
    bool saving_draft = false;
    bool visible = true;
    int draft_mid = 0;
    std::size_t attachments = 0;
    int max_attachments = 10;
    std::string to_text;  // the "To:" text the send went to
};

// What the reply says and what the window is to do with it.
struct send_reply {
    bool ok = false;
    bool answered = false;         // a reply came (a refusal too): no resend then
    bool drop_local_draft = false; // the local draft that was sent or saved leaves the list
    int draft_mid = 0;             // a saved draft's server id (0: not a number)
    std::vector<std::string> notices;  // delivery warnings and a failed sent copy
    std::string status;            // "Draft saved" or "Message sent to %s" (translated)
    std::string failure_text;      // the refusal's message item
    // The server found the text too long and a file could still be added:
    // offer to send it as one (outside chat mode).
    bool ask_too_long = false;
};
// The reply as the transport gave it: an empty header means no answer came.
send_reply ReadSendReply(const std::string& header, const std::string& body, const send_reply_state& s);

// What the outside program that asked for a send is told when the attempt
// ends: "KestrumSendFinishedOK" or "KestrumSendFinishedFail" and a text
// with its terminating zero. A failure without a text of its own tells the
// status bar's text (GetStatus2Text). Logged as "FinishedTrySending(%d,%s)".
struct finished_notice {
    std::string name;
    std::string data;  // the text and its zero
};
finished_notice FinishedTrySending(bool ok, const std::string& text, const std::string& status_text);

// The file that carries an over-long text: a new 0600 file in the data
// folder's private "Attachments" folder, sent under the translated name
// "message.txt". The text is kept, so that a later pass of the same send can
// write the file again at the same place after Remove.
class TextAttachmentFile {
public:
    TextAttachmentFile() = default;
    TextAttachmentFile(const TextAttachmentFile&) = delete;
    TextAttachmentFile& operator=(const TextAttachmentFile&) = delete;
    ~TextAttachmentFile();

    // A new file holding the text (the previous one removed); false when it
    // cannot be written.
    bool Save(const std::string& text);
    // The file again, when a text is held and the file is gone.
    bool Ensure();
    // Deletes the file; Forget also drops the text.
    void Remove();
    void Forget();
    const std::string& path() const { return path_; }
    bool holds_text() const { return held_; }
    static std::string SentName();

private:
    bool Write(bool new_name);
    std::string path_, text_;
    bool held_ = false;
};

}  // namespace cl
