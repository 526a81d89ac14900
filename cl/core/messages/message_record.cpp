/*
 * Turns a message record into one line of ':'-ended values and back. The format has no field
 * names, so EncodeMessage and ParseMessage4 depend on the same order of values, and a change to
 * one needs the same change in the other. Writing goes through a Writer that stops at the end of
 * the buffer; reading moves one cursor forward through next_value_from and its wrappers.
 * ParseMessage3, ParseMessage2 and ParseMessage are thin entries to ParseMessage4 that work on a
 * copy of the text.
 */
#include "core/message_record.h"

#include "core/log.h"
#include "core/reply.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cl {
namespace {

std::int64_t next_int64_value_from(char** cursor) {
    return std::strtoll(next_value_from(cursor), nullptr, 10);
}

bool next_flag_from(char** cursor) { return next_int_value_from(cursor) == 1; }

// How many values are left behind the cursor.
long values_left(const char* cursor) {
    // Counts colons plus one, so "a:b" gives 2. A closing colon makes it one too many ("a:b:"
    // gives 3), which is fine for an upper bound.
    if (!*cursor) return 0;
    return 1 + static_cast<long>(std::count(cursor, cursor + std::strlen(cursor), ':'));
}

// Appends ':'-ended values to a bounded buffer; room counts the zero byte.
struct Writer {
    // Points at the terminating zero of what is written so far, so the next value overwrites that
    // zero.
    char* at;
    int room;

    void Advance(int written) {
        // snprintf returns the length it wanted, not what it stored. With room 4, "1234:" returns
        // 5 but stores "123"; used becomes 3 and room 1, and later values are then dropped.
        int used = std::min(written, room - 1);
        at += used;
        room -= used;
    }
    void Int(long long v) {
        if (room <= 1) return;
        Advance(std::snprintf(at, static_cast<size_t>(room), "%lld:", v));
    }
    void Text(const std::string& text) {
        if (room <= 1) return;
        tpl_encode(text.c_str(), at, room - 1);
        // Escaping can lengthen the text and the room can cut it, so the length is measured on the
        // output and not taken from the input.
        Advance(static_cast<int>(std::strlen(at)));
        if (room > 1) {
            *at++ = ':';
            *at = '\0';
            room--;
        }
    }
};

}  // namespace

void EncodeMessage(const message& m, char* buffer, int size) {
    CL_FN_HERE();
    if (size <= 0) return;
    buffer[0] = '\0';
    Writer w{buffer, size};
    // Stands in for a missing first attachment, so its name and size are written as empty values
    // and the later positions do not shift.
    static const MessageAttachment none;
    const MessageAttachment& first = m.attachments.empty() ? none : m.attachments[0];
    w.Int(m.mid);
    w.Int(m.is_read ? 1 : 0);
    w.Int(m.msg_type);
    w.Int(m.from.hid);
    w.Int(m.from.uid);
    w.Text(m.from.display);
    w.Text(m.to_display);
    w.Text(first.name);
    w.Text(m.send_date);
    w.Text(m.send_time);
    w.Int(m.send_time2);
    w.Int(m.read_time);
    w.Text(m.real_to_hid);
    w.Text(m.real_to_uid);
    w.Text(m.to_group);
    w.Text(first.size_text);
    w.Int(m.priority);
    w.Int(m.request_moderate);
    w.Int(m.is_trash ? 1 : 0);
    w.Int(m.is_marked ? 1 : 0);
    w.Int(m.is_replied ? 1 : 0);
    w.Text(m.body);
    w.Int(m.is_remind ? 1 : 0);
    w.Text(m.reminder_date);
    w.Text(m.reminder_time);
    w.Int(m.is_sent_reminder ? 1 : 0);
    w.Int(m.repeat_seconds);
    // The count includes the first attachment, whose name and size went out further up, so the
    // loop starts at 1. Three attachments give the count 3 followed by two name and size pairs.
    w.Int(static_cast<long long>(m.attachments.size()));
    for (size_t i = 1; i < m.attachments.size(); i++) {
        w.Text(m.attachments[i].name);
        w.Text(m.attachments[i].size_text);
    }
    w.Int(m.is_encrypted ? 1 : 0);
    w.Text(m.signature);
    w.Text(m.from.user_name);
    w.Int(m.original_id);
    w.Text(m.subject);
    w.Int(m.folder_id);
    w.Int(m.msg_mode);
    w.Int(m.sender_not_in_recipients);
}

void ParseMessage4(message& m, char* text, bool with_body, bool copy_input) {
    CL_FN_HERE();
    std::string copy;
    if (copy_input) {
        // The copy lives until this function returns, and parsing cuts it up in place of the
        // caller's text.
        copy = text ? text : "";
        text = copy.data();
    }
    // A null text is read as an empty line from this local byte, which gives the cursor something
    // writable to point at.
    char empty[1] = {'\0'};
    char* c = text ? text : empty;
    ClearMessageStruct(m);

    m.mid = std::max(next_int_value_from(&c), 0);
    // Shown starts equal to read, so an unread message begins as not shown yet.
    m.is_read = m.is_shown = next_flag_from(&c);
    m.msg_type = next_int_value_from(&c);
    m.from.hid = next_int_value_from(&c);
    m.from.uid = next_int_value_from(&c);
    m.from.display = next_value_from(&c);
    m.to_display = next_value_from(&c);
    const char* first_name = next_value_from(&c);
    // An empty name means no first attachment. Its size value must still be read later to keep the
    // cursor in step, but is then thrown away.
    if (*first_name) m.attachments.push_back({first_name, "", false, 0});
    m.send_date = next_value_from(&c);
    m.send_time = next_value_from(&c);
    m.send_time2 = next_int64_value_from(&c);
    m.read_time = next_int64_value_from(&c);
    m.real_to_hid = next_value_from(&c);
    m.real_to_uid = next_value_from(&c);
    m.to_group = next_value_from(&c);
    const char* first_size = next_value_from(&c);
    if (!m.attachments.empty()) m.attachments[0].size_text = first_size;
    m.priority = next_int_value_from(&c);
    m.request_moderate = next_int_value_from(&c) != 0 ? 1 : 0;
    m.is_trash = next_flag_from(&c);
    m.is_marked = next_flag_from(&c);
    m.is_replied = next_flag_from(&c);
    // The server form has no value at this place; reading one anyway would shift every field after
    // it.
    if (with_body) m.body = next_value_from(&c);
    m.is_remind = next_flag_from(&c);
    m.reminder_date = next_value_from(&c);
    m.reminder_time = next_value_from(&c);
    m.is_sent_reminder = next_flag_from(&c);
    m.repeat_seconds = next_int_value_from(&c);

    long n = next_int_value_from(&c);
    if (n > 0) {
        // A count the text cannot hold (two values per further attachment)
        // is cut to what it holds, so a damaged line cannot ask for millions.
        n = std::min(n, 1 + values_left(c) / 2);
        // With 7 values left, a count of 1000 is cut to 1 + 7 / 2 = 4. The count is at least 1
        // here, so the resize keeps the first attachment, which was filled earlier.
        m.attachments.resize(static_cast<size_t>(n));
        for (size_t i = 1; i < m.attachments.size(); i++) {
            MessageAttachment& a = m.attachments[i];
            a.name = next_value_from(&c);
            a.size_text = next_value_from(&c);
            LogDebug("n=[%s] s=[%s]", a.name.c_str(), a.size_text.c_str());
        }
        for (MessageAttachment& a : m.attachments) a.deleted = false;
    }

    const char* encrypted = next_value_from(&c);
    // A line without this value reads as empty here. The body's PKCS7 header then decides, which
    // is possible only when the body was read from the line.
    if (!*encrypted) {
        LogDebug("old format message");
        if (with_body && m.body.compare(0, std::strlen(kPkcs7Header), kPkcs7Header) == 0) encrypted = "1";
    }
    m.is_encrypted = std::atoi(encrypted) == 1;
    m.signature = next_value_from(&c);
    m.from.user_name = next_value_from(&c);
    // The server sends the sender's name across hosts ("user-host") here: it
    // names a user's certificate and the signer, as in every other record.
    if (m.from.uid > 0) m.from.global_user_name = m.from.user_name;
    m.original_id = next_int_value_from(&c);
    m.subject = next_value_from(&c);
    m.folder_id = next_int_value_from(&c);
    m.msg_mode = static_cast<std::int8_t>(next_int_value_from(&c));
    m.sender_not_in_recipients = static_cast<std::int8_t>(next_int_value_from(&c));
}

message ParseMessage3(const char* text, bool with_body) {
    CL_FN_HERE();
    message m;
    // The cast does not lead to a write: with copy_input true, ParseMessage4 works on its own
    // copy.
    ParseMessage4(m, const_cast<char*>(text), with_body, true);
    return m;
}

message ParseMessage2(const char* text) { return ParseMessage3(text, false); }

void EncodeDecryptedMessage(const message& m, char* buffer, int size) {
    CL_FN_HERE();
    if (size <= 0) return;
    buffer[0] = '\0';
    Writer w{buffer, size};
    w.Int(m.mid);
    w.Text(m.decrypted_body);
}

// Reads in place like ParseMessage4 and takes the two values in the order EncodeDecryptedMessage
// wrote them, leaving the cursor behind them.
void ParseDecryptedMessage(char** cursor, int& id, std::string& text) {
    CL_FN_HERE();
    id = next_int_value_from(cursor);
    text = next_value_from(cursor);
}

namespace TMain_Menu {
message ParseMessage(const std::string& value) { return ParseMessage2(value.c_str()); }
}  // namespace TMain_Menu

}  // namespace cl
