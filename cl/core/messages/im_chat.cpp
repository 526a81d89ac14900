/*
 * Lays out chat lines and keeps the rules for read marks and typing notices. ChatLineLayout builds
 * a line's text and its ranges together, reading and updating the caller's chat_view_state, so
 * lines must be laid out in view order. Typing entries live in a list with one entry per user, and
 * a notice request is built in two calls, head first and then tail. The only state held here is
 * the notice counter; the rest belongs to the caller.
 */
#include "core/im_chat.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/text.h"

#include <algorithm>

namespace cl {

namespace {

bool Listed(const std::vector<user>& list, const user& u) {
    return std::any_of(list.begin(), list.end(), [&](const user& l) { return SameUser(l, u); });
}

int Size(const std::string& s) { return static_cast<int>(s.size()); }

int typing_notice_counter = 1;

// The view keeps line feeds only, so positions in a line are positions in the view.
std::string ViewLines(const std::string& text) {
    // A carriage return before a line feed is dropped and a lone one becomes a line feed:
    // "a\r\nb\rc" comes out as "a\nb\nc".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\r') out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n') out += '\n';
    }
    return out;
}

}  // namespace

// Positions are counted from p as the line grows, and range ends are exclusive. With p 100, time
// "12:30", name "Ann" and body "hi", without mark or full name, the time covers 100 to 106, the
// name 106 to 109 and the text, with its " : " and line feed, 109 to 115.
chat_line ChatLineLayout(const message& m, int p, bool saying, int sig_state, const std::string& body,
                         const std::string& global_name, bool mine, const chat_line_options& o,
                         chat_view_state& st) {
    chat_line out;
    std::string line = m.send_time + " ";
    const int time_end = p + Size(line);

    bool seen = false;
    for (const user& u : st.senders) {
        // A sender whose display name changed counts as new, so the full name can show again; own
        // messages match on the user alone.
        if (SameUser(u, m.from) && u.display == m.from.display) seen = true;
        else if (m.is_own && SameUser(u, m.from)) seen = true;
    }
    // The list is changed only once the line is known to be written.
    const bool add_sender = !saying && !seen;

    bool encrypted = m.is_encrypted, is_signed = false, unknown = false, wrong = false;
    // Only state 2 asks for a certificate, and only if this sender was not asked for before.
    // Values other than 2, 3 and 4 leave is_signed false here.
    if (sig_state == 2) {
        if (!Listed(st.cert_requested, m.from)) out.request_certificate = true;
        is_signed = unknown = true;
    } else if (sig_state == 4) {
        is_signed = true;
    } else if (sig_state == 3) {
        is_signed = wrong = true;
    }
    if (m.is_own) {
        if (o.sign_checked) is_signed = true;
        if (o.encrypt_checked && !o.unencrypted_accepted) encrypted = true;
    }
    bool fullname = o.full_names;
    if (fullname && seen) fullname = o.full_names2;
    // With full names off the signature mark is left out, but a wrong signature is still shown.
    if (!o.full_names && !wrong) is_signed = false;

    int mark_start = 0, mark_end = 0;
    bool now_encrypted_shown = st.encrypted_shown, now_signed_shown = st.signed_shown;
    if (is_signed || encrypted) {
        // The words are picked before the flags change, so the first encrypted line says
        // "Encrypted" and later ones "E".
        const std::string enc_word = alang_get(st.encrypted_shown ? "E" : "Encrypted");
        const std::string sig_word = alang_get(st.signed_shown ? "S" : "Signed");
        if (!saying) {
            if (encrypted) now_encrypted_shown = true;
            if (is_signed) now_signed_shown = true;
        }
        std::string mark = "(";
        if (encrypted) mark += enc_word;
        if (encrypted && is_signed) mark += " & ";
        if (is_signed) {
            mark += sig_word;
            if (unknown) mark.append(" ").append(alang_get("with unknown signature"));
            if (wrong) mark.append(" ").append(alang_get("with wrong signature"));
        }
        mark += ") ";
        mark_start = p + Size(line);
        mark_end = mark_start + Size(mark);
        line += mark;
    }

    const int name_start = p + Size(line);
    const std::string name = m.msg_type == 1 ? o.own_display : m.from.display;
    line += name;
    const int name_end = name_start + Size(name);
    const int full_start = p + Size(line);
    std::string full;
    if (fullname) full.append(" (").append(global_name).append(")");
    line += full;
    const int full_end = full_start + Size(full);

    // A certificate asked for stays asked, even when this line writes nothing.
    if (out.request_certificate) st.cert_requested.push_back(m.from);
    std::string text = ViewLines(body);
    // Returning here leaves senders and the shown words as they were, so a line that is not
    // written does not use up the long forms.
    if (text.empty() || text == "\n") return out;
    if (text.back() != '\n') text += '\n';
    const int text_start = p + Size(line);
    line += " : " + text;
    const int text_end = text_start + 3 + Size(text);

    if (add_sender) st.senders.push_back(m.from);
    st.encrypted_shown = now_encrypted_shown;
    st.signed_shown = now_signed_shown;
    out.written = true;
    out.text = line;
    if (saying) {
        out.ranges.push_back({p, text_end, ChatColour::kUnimportant});
        return out;
    }
    out.ranges.push_back({p, time_end, ChatColour::kUnimportant});
    out.ranges.push_back({name_start, name_end, ChatColour::kImportant});
    if (!full.empty()) out.ranges.push_back({full_start, full_end, ChatColour::kUnimportant});
    if (mark_end > mark_start) out.ranges.push_back({mark_start, mark_end, ChatColour::kHyperlinks});
    if (mine) out.ranges.push_back({text_start, text_end, ChatColour::kUnimportant});
    return out;
}

void ChatReadCheck(std::vector<message>& list, std::size_t& next, std::int64_t now,
                   const std::function<void(message&)>& mark) {
    while (next < list.size()) {
        message& m = list[next];
        if (!m.is_read && m.added_time != 0) {
            // Times are whole seconds: an entry added at 100 is left alone at 101 and marked at
            // 102. Stopping without moving next makes a later call resume at this entry.
            if (m.added_time + 1 >= now) return;
            if (mark) mark(m);
        }
        next++;
    }
}

bool StoreSayingMessage(std::vector<message>& list, const message& m, bool& notify) {
    notify = false;
    for (message& e : list) {
        if (!SameUser(e.from, m.from)) continue;
        // Only a lower id is late; an equal one replaces the entry, with notify set only if its
        // text is not empty and differs.
        if (e.saying_id > m.saying_id) return false;
        notify = !m.body.empty() && m.body != e.body;
        e = m;
        return true;
    }
    if (m.is_own) list.insert(list.begin(), m);
    else list.push_back(m);
    notify = !m.body.empty();
    return true;
}

// The user counts as one participant: one recipient gives 2 and two give 3. An empty list also
// gives 2.
int ParticipantClass(const std::vector<user>& recipients) {
    if (recipients.size() >= 3) return 4;
    if (recipients.empty()) return 2;
    for (const user& u : recipients)
        if (u.is_user_group) return 4;
    return static_cast<int>(recipients.size()) + 1;
}

typing_prefs_row TypingPrefsFor(int participant_class) {
    if (participant_class == 2)
        return {&TPreferences::chat_show_my_typing2, &TPreferences::chat_show_others_typing2,
                "when there are 2 participants"};
    if (participant_class == 3)
        return {&TPreferences::chat_show_my_typing3, &TPreferences::chat_show_others_typing3,
                "when there are 3 participants"};
    return {&TPreferences::chat_show_my_typing4, &TPreferences::chat_show_others_typing4,
            "when there are 4 or more participants"};
}

int NextTypingNoticeId() { return typing_notice_counter++; }
void ResetTypingNoticeCounter() { typing_notice_counter = 1; }

bool ChatSayingHead(send_request& r, const std::string& typing_text, int max_message_bytes,
                    const std::string& to_text, const std::vector<user>& further, int filter) {
    AddArgs(r.args, "cmd", "msg_chat_saying");
    AddArgs(r.args, "this_id", NextTypingNoticeId());
    // Both refusals come after this_id is taken, so r already holds cmd and this_id and the
    // counter has moved on. A text of exactly max_message_bytes still passes.
    if (Size(typing_text) > max_message_bytes) return false;
    if (to_text.empty()) return false;
    AddSpecialUserArgs(r, further);
    AddArgs(r.args, "extra_display", to_text);
    if (filter >= 0) AddArgs(r.args, "to_filter", filter);
    return true;
}

void ChatSayingTail(send_request& r, bool is_signed, const std::string& text) {
    // The receiving side takes the signature only with this mark beside it.
    if (is_signed) AddArgs(r.args, "is_signed", "1");
    AddArgs(r.args, "message", text);
}

std::string ChatTranscriptText(const std::string& to_text, const std::string& time, const std::string& date,
                               const std::string& view_text) {
    // The view text is appended after formatting, so a percent sign in it stays plain text.
    return LangAnsiStringf("Transcript of chat session with %s at %s on %s", to_text.c_str(), time.c_str(),
                           date.c_str()) +
           "\r\n\r\n" + view_text;
}

}  // namespace cl
