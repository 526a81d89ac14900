/*
 * Builds the plain-text form of messages. MessageToText joins header lines and body into one
 * string, MessageToLines cuts that string at its CR LF pairs, and SavedMessagesText strings
 * together the texts of the rows now listed, in row order.
 */
#include "core/message_text.h"

#include "core/lang.h"
#include "core/links.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/text.h"

namespace cl::TMain_Menu {

std::string MessageToText(message m) {
    std::string text;
    if (m.msg_type != 1) text += alang_get("From:") + " " + m.from.display + "\r\n";
    if (!m.to_display.empty()) text += alang_get("To:") + " " + m.to_display + "\r\n";
    if (!m.send_date.empty() || !m.send_time.empty())
        text += alang_get("Date:") + " " + m.send_date + " " + m.send_time + "\r\n";
    text += "\r\n";
    return text + AddCR(GetMessageDataP(m, false));
}

// An empty line stays as an empty entry, while a final CR LF adds none: "a", CR LF, CR LF, "b", CR
// LF gives "a", "" and "b".
std::vector<std::string> MessageToLines(const message& m) {
    std::vector<std::string> lines;
    const std::string text = MessageToText(m);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string SavedMessagesText() {
    const message_list_state& s = MessageListState();
    std::string text = LangAnsiStringf("Saved Copy of %d messages:", s.message_row_count) + "\r\n\r\n";
    for (int r = 0; r < s.message_row_count && r < static_cast<int>(s.message_rows.size()); r++) {
        const int index = s.message_rows[static_cast<size_t>(r)];
        // A row whose index no longer fits the messages array is skipped, though the heading's
        // count still includes it.
        if (index < 0 || index >= messages_len) continue;
        text += MessageToText(*messages[index]) + "\r\n" + std::string(56, '-') + "\r\n";
    }
    return text;
}

}  // namespace cl::TMain_Menu
