/*
 * Builds the request of one send pass, reads the server's reply and keeps an over-long text as a
 * file. PlanSend drives the pass: it checks the text and recipients, writes the head fields, lets
 * the secure hook work on the text and then writes the tail fields with the attachments. It posts
 * nothing itself; the caller acts on the returned step. Plain fields go into both the arguments
 * and the parts, file data into the parts alone. TextAttachmentFile remembers its text, so a file
 * that has vanished can be written again.
 */
#include "core/im_send.h"

#include "core/compose.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/reply.h"
#include "core/folders.h"
#include "core/sizes.h"
#include "core/text.h"
#include "core/textconv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cl {

namespace {

// lib_comma takes an int, so larger counts are held at its limit instead of wrapping: 3000000000
// shows as 2147483647.
std::string Comma(long long n) {
    return lib_comma(static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX)));
}

send_stop Stop(std::string text, bool second, bool error) { return send_stop{std::move(text), second, error}; }

}  // namespace

void AddSpecialUserArgs(send_request& r, const std::vector<user>& further) {
    for (std::size_t i = 0; i < further.size(); i++) {
        const user& u = further[i];
        // The display name comes last, so underscores in it can only follow the three numbers, as
        // in 0_1_25_a_b.
        AddBothArgs(r.args, r.parts, "special_user_" + std::to_string(i),
                    AnsiStringf("%d_%d_%d_%s", u.is_user_group ? 1 : 0, u.hid, u.uid, u.display.c_str()));
    }
}

void AddSendHeadFields(send_request& r, const send_fields& f) {
    AddSpecialUserArgs(r, f.recipients);
    AddBothArgs(r.args, r.parts, "extra_display", f.to_text);
    AddBothArgs(r.args, r.parts, "subject", f.subject);
    if (f.is_broadcast) {
        AddBothArgs(r.args, r.parts, "uid", std::to_string(f.broadcast_recipient.uid));
        AddBothArgs(r.args, r.parts, "hid", std::to_string(f.broadcast_recipient.hid));
        AddBothArgs(r.args, r.parts, "display", f.broadcast_recipient.display);
        AddBothArgs(r.args, r.parts, "broadcast_type", std::to_string(f.broadcast_type));
    }
    // The list index 0 to 2 is sent as -1 to 1. Chat mode has a fixed index of 1, which goes out
    // as 0.
    int priority = f.chat_mode ? 1 : std::clamp(f.priority_index, 0, 2);
    AddBothArgs(r.args, r.parts, "priority", std::to_string(priority - 1));
    if (f.to_filter >= 0) AddBothArgs(r.args, r.parts, "to_filter", std::to_string(f.to_filter));
    AddBothArgs(r.args, r.parts, "u_send_message", "Send Message");
}

// Needs the final text, encrypted if it is to be, and an already parsed reminder. On false the
// request is partly filled and must not be posted; `stop` holds the reason.
bool AddSendTailFields(send_request& r, const send_fields& f, send_stop& stop) {
    AddBothArgs(r.args, r.parts, "message", f.text);
    if (f.original_mid > 0) AddBothArgs(r.args, r.parts, "original_mid", std::to_string(f.original_mid));
    // A negative maximum cast straight to size_t would become a huge limit, so it counts as 0.
    if (f.attachments.size() > static_cast<std::size_t>(std::max(f.max_attachments, 0))) {
        stop = Stop(LangAnsiStringf("Maximum number of attachments is %d. Try removing some", f.max_attachments),
                    true, true);
        return false;
    }
    int files = 0;
    for (const std::string& line : f.attachments) {
        // This line stands for the attachments of the forwarded message and is no path, so it must
        // be caught before the file checks. Only the id of that message is sent, not the data.
        if (!f.forward_attachments.empty() && line == f.forward_attachments) {
            if (f.encrypted) {
                stop = Stop(alang_get("When forwarding encrypted messages, you must download the attachments and "
                                      "manually add them so they can be encrypted for the new recipient(s)"),
                            false, false);
                return false;
            }
            AddBothArgs(r.args, r.parts, "attachf", std::to_string(f.forward_attachments_mid));
            continue;
        }
        if (!lib_exists(line.c_str())) {
            stop = Stop(LangAnsiStringf("Could not find attachment (%s)", line.c_str()), true, true);
            return false;
        }
        const char* reason = nullptr;
        if (!file_size_ok(line, &reason)) {
            stop = Stop(reason ? reason : "", true, false);
            return false;
        }
        std::string data;
        if (!LoadFile(line, data)) {
            stop = Stop(LangAnsiStringf("Could not read file: %s", line.c_str()), true, false);
            return false;
        }
        // The hook may replace the data, so it runs before the part is built; the size check above
        // has seen the file as it is on disk.
        if (f.secure_file && !f.secure_file(line, data, stop)) return false;
        files++;
        // The names run attach, attach2, attach3; a forwarded line takes no number.
        std::string name = files == 1 ? "attach" : "attach" + std::to_string(files);
        const std::string& sent = !f.text_file.empty() && line == f.text_file ? f.text_file_name : line;
        AddMimeFileArg(r.parts, name, sent, data);
        r.multipart = true;
    }
    AddReminderArgs(r.args, r.parts, f.reminder);
    if (f.saving_draft) AddBothArgs(r.args, r.parts, "save_draft", "true");
    // A local draft lives only here: the server never hears its id.
    if (const int server_mid = ServerDraftMid(f.draft_mid))
        AddBothArgs(r.args, r.parts, "draft_mid", std::to_string(server_mid));
    AddBothArgs(r.args, r.parts, "client_mid", f.client_mid);
    AddBothArgs(r.args, r.parts, "msg_mode", f.chat_mode ? "2" : "1");
    if (f.sender_not_in_recipients) AddBothArgs(r.args, r.parts, "sender_not_in_recipients", "1");
    return true;
}

// The limit itself is still allowed. An empty text passes as long as there is an attachment.
TextCheck CheckSendText(std::size_t bytes, std::size_t attachments, int max_message_bytes) {
    if (bytes == 0 && attachments == 0) return TextCheck::kEmpty;
    if (bytes > static_cast<std::size_t>(std::max(max_message_bytes, 0))) return TextCheck::kTooLong;
    return TextCheck::kOk;
}

std::string TooLongText(long long bytes, long long max) {
    return LangAnsiStringf("Your message (%s bytes) is too long. Maximum allowed is %s bytes", Comma(bytes).c_str(),
                           Comma(max).c_str());
}

std::string TooLongQuestionFor(const std::string& failure) {
    return failure + ".\n \n" + alang_get("Would you like to send it as an attachment instead?");
}

std::string TooLongQuestion(long long bytes, long long max) { return TooLongQuestionFor(TooLongText(bytes, max)); }

// The text is not looked at, since PlanSend has already turned away an empty one; this catches a
// message the user has not touched. The caller has to set empty_warned after the warning, or the
// next press stops here again.
bool NeedsEmptyWarning(const empty_warning_state& s) {
    return !(s.draft_mid > 0 || s.chat_mode || s.saving_draft || s.changes_made || s.empty_warned || s.is_forward ||
             s.attachments > 0);
}

// True only when there is a user group and none of them delivers to the sender; one that does is
// enough for false. Without a callback no group counts as delivering.
bool SenderNotInRecipients(const std::vector<user>& recipients,
                           const std::function<bool(const user& ugroup)>& receives_from) {
    bool has_ugroup = false, receives = false;
    for (const user& u : recipients) {
        if (!u.is_user_group) continue;
        has_ugroup = true;
        if (receives_from && receives_from(u)) receives = true;
    }
    return has_ugroup && !receives;
}

// Returns an empty string when there is no new caption to show. Captions start 3 after the send
// began and come at most once per value of `now`, except the final one. The cap keeps a finished
// upload at 99%, as the reply is still to come; 50 of 200 gives [25%].
std::string SendProgressCaption(const std::string& saved_caption, int phase, long long done, long long total,
                                std::int64_t now, std::int64_t send_started_at, std::int64_t& progress_shown_at) {
    if (phase != 1) return "";
    if (progress_shown_at >= now && done != total) return "";
    if (now < send_started_at + 3) return "";
    progress_shown_at = now;
    if (total == 0) return "";
    double percent = std::min(static_cast<double>(done) * 100.0 / static_cast<double>(total), 99.0);
    return AnsiStringf("[%1.0f%%] %s", percent, saved_caption.c_str());
}

// Only kPost means that the request is complete: a stop after the head fields leaves it partly
// filled. The pass works on a copy of the fields, so the next one starts from the snapshot's
// values again.
send_plan PlanSend(const send_snapshot& s) {
    send_plan plan;
    if (s.waiting_download || !s.send_enabled) return plan;
    auto stop = [&plan](SendStep step, std::string text, bool second, bool error) {
        plan.step = step;
        plan.stop = Stop(std::move(text), second, error);
        return plan;
    };
    send_fields f = s.fields;
    const long long bytes = static_cast<long long>(f.text.size());
    // The over-long text's file counts as an attachment.
    const std::size_t files = f.attachments.size() + (f.text_file.empty() ? 0 : 1);
    switch (CheckSendText(f.text.size(), files, s.max_message_bytes)) {
    case TextCheck::kEmpty: return stop(SendStep::kStop, alang_get("You can not send an empty message"), false, true);
    case TextCheck::kTooLong:
        // The offer only where a file can still be added and the user can answer.
        if (s.visible && !f.chat_mode && f.attachments.size() < static_cast<std::size_t>(std::max(f.max_attachments, 0)))
            return stop(SendStep::kTooLong, TooLongQuestion(bytes, s.max_message_bytes), false, false);
        return stop(SendStep::kStop, TooLongText(bytes, s.max_message_bytes), false, true);
    case TextCheck::kOk: break;
    }
    // Filled by position, so the order must match the struct; two swapped flags would still
    // compile.
    empty_warning_state w{f.draft_mid, f.chat_mode, f.saving_draft, s.changes_made, s.empty_warned, s.is_forward,
                          f.attachments.size()};
    if (NeedsEmptyWarning(w))
        return stop(SendStep::kWarnEmpty, alang_get("You haven't said anything. Press Send again to send it anyway"),
                    false, true);
    if (f.is_broadcast) {
        if (f.broadcast_type < 1) return stop(SendStep::kStop, alang_get("Select a type of broadcast"), false, true);
    } else if (f.to_text.empty()) {
        return stop(SendStep::kStop, alang_get("You must specify a recipient"), false, false);
    }

    bool later = s.reminder.choice == reminder_controls::kSendIn || s.reminder.choice == reminder_controls::kSendAt;
    // A visible filter list decides. Otherwise 1 is sent for a delayed message meant for online
    // users only, and -1 makes AddSendHeadFields leave the field out.
    f.to_filter = s.filter_visible ? s.filter_index : (later && s.reminder_online_only ? 1 : -1);
    AddSendHeadFields(plan.request, f);
    plan.resolved = CreateMessageRecipients(f.to_text, s.book);
    LogUserList("initial recips", plan.resolved);
    if (s.ask_add_friends && s.visible) {
        f.sender_not_in_recipients = SenderNotInRecipients(plan.resolved, s.receives_from_ugroup);
        // E-mail recipients have a negative uid and so never become candidates.
        for (const user& u : plan.resolved)
            if (!u.is_user_group && u.uid > 0) plan.friend_candidates.push_back(u);
    }
    // Runs before the tail fields because they carry the text, which encryption may replace. On
    // refusal the request is emptied, so nothing half prepared can be posted.
    if (s.secure && !s.secure(plan.resolved, f, plan.request)) {
        plan.step = SendStep::kNothing;
        plan.request = send_request{};
        return plan;
    }
    // The attachments are checked before the reminder, whose arguments
    // follow theirs; the default delay changes only once both are good.
    bool reminder_ok = ParseReminderValues(s.reminder, f.reminder, false);
    send_stop file_stop;
    if (!AddSendTailFields(plan.request, f, file_stop)) {
        plan.step = SendStep::kStop;
        plan.stop = file_stop;
        return plan;
    }
    if (!reminder_ok) return stop(SendStep::kStop, f.reminder.error, false, true);
    ParseReminderValues(s.reminder, f.reminder, true);
    plan.step = SendStep::kPost;
    return plan;
}

send_reply ReadSendReply(const std::string& header, const std::string& body, const send_reply_state& s) {
    send_reply r;
    r.answered = !header.empty();
    r.ok = r.answered && IsSuccess(body);
    if (!r.ok) {
        r.failure_text = GetItemQuiet(body, "message", true);
        std::size_t at = r.failure_text.find(alang_get("is too long"));
        // The phrase must follow other words, as in "Message is too long", where it is found at 8.
        // The question also needs an answer from the server, a visible window and room for one
        // more attachment.
        r.ask_too_long = s.visible && r.answered && at != std::string::npos && at >= 1 &&
                         s.attachments < static_cast<std::size_t>(std::max(s.max_attachments, 0));
        return r;
    }
    r.drop_local_draft = IsLocalDraft(s.draft_mid);
    if (s.saving_draft) {
        // For a draft the reply's message item is its id; a negative number becomes 0.
        r.draft_mid = std::max(WholeNumber(GetItem(body, "message")), 0);
        r.status = alang_get("Draft saved");
        return r;
    }
    for (const char* item : {"message2", "message3"}) {
        std::string notice = GetItem(body, item);
        if (!notice.empty()) r.notices.push_back(notice);
    }
    r.status = LangAnsiStringf("Message sent to %s", s.to_text.c_str());
    return r;
}

finished_notice FinishedTrySending(bool ok, const std::string& text, const std::string& status_text) {
    std::string told = !ok && text.empty() ? status_text : text;
    LogDebug("FinishedTrySending(%d,%s)", ok ? 1 : 0, told.c_str());
    finished_notice n;
    n.name = ok ? "KestrumSendFinishedOK" : "KestrumSendFinishedFail";
    n.data = told;
    // The closing zero byte is part of the data, so a text of 2 characters makes 3 bytes.
    n.data.push_back('\0');
    return n;
}

// ---- The over-long text's file.

TextAttachmentFile::~TextAttachmentFile() { Remove(); }

std::string TextAttachmentFile::SentName() { return alang_get("message") + ".txt"; }

// The old file goes first, because a new name replaces path_ and nothing would remove it later.
// The text is held even if writing fails, so Ensure can try again.
bool TextAttachmentFile::Save(const std::string& text) {
    Remove();
    text_ = text;
    held_ = true;
    return Write(true);
}

bool TextAttachmentFile::Ensure() {
    if (!held_) return false;
    if (!path_.empty() && lib_exists(path_.c_str())) return true;
    // Once a path is known the file is made again under the same name, so an attachment line
    // naming it stays valid.
    return Write(path_.empty());
}

// path_ is kept for Ensure; only Forget clears it.
void TextAttachmentFile::Remove() {
    if (!path_.empty()) unlink(path_.c_str());
}

void TextAttachmentFile::Forget() {
    Remove();
    path_.clear();
    text_.clear();
    held_ = false;
}

bool TextAttachmentFile::Write(bool new_name) {
    // The folder is the user's alone, so the name can be made again after
    // Remove without another user placing a file or link there.
    std::string folder = GetPath() + "Attachments";
    struct stat st{};
    // lstat does not follow links, so a link in place of the folder fails the directory test. A
    // mode such as 0755 has bits in 077 and is narrowed to 0700.
    if (!platform::make_private_folder(folder) || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)) {
        LogError("Can't make the folder for a text attachment (%s)", folder.c_str());
        return false;
    }
    int fd;
    if (new_name) {
        std::string name = folder + "/message-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) path_ = name;
    } else {
        // O_EXCL makes this fail if something has appeared under the name meanwhile, instead of
        // writing over it.
        fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        LogError("Can't create a text attachment: %s", std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, text_);
    // A write error may show only on close, so that counts as a failure too. The incomplete file
    // is deleted, as Ensure would otherwise find it and take it for whole.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        LogError("Can't write a text attachment");
        unlink(path_.c_str());
    }
    return ok;
}

}  // namespace cl
