/*
 * Holds the decisions behind a chat room's line commands as functions over plain values, so the
 * caller does the drawing, selecting and sending. Popup, key and copy decisions work on display
 * rows, where body is one wrapped piece of the text; the transcript works on kept items, where the
 * text is still whole. DeleteChatItem is the one that changes shared state: it edits the kept
 * items and the rows of a ChatMessages together with their counts.
 */
#include "core/chat_commands.h"

#include "core/chat_lines.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/links.h"
#include "core/log.h"
#include "core/reply.h"

#include <algorithm>
#include <cstdlib>

namespace cl {

chat_popup_plan ChatPopupPlan(const message& line, bool can_moderate) {
    chat_popup_plan plan;
    const bool notice = line.is_intro != 0 || line.enters != 0;
    // Independent tests, so one line can collect several entries; their order here is their order
    // in the popup.
    if (line.is_signed && line.sig_state != 4)
        plan.entries.push_back({ChatPopupKind::kDownloadCertificate,
                                LangAnsiStringf("Download certificate for %s from server",
                                                line.from.global_user_name.c_str())});
    if (line.is_encrypted && !line.decrypt_ok)
        plan.entries.push_back({ChatPopupKind::kDecrypt, alang_get("Decrypt message")});
    if (!notice && line.not_accepted && can_moderate) {
        plan.entries.push_back({ChatPopupKind::kAccept, alang_get("Accept message")});
        plan.entries.push_back({ChatPopupKind::kReject, alang_get("Reject message")});
    }
    const std::string link = FindFirstLink(line.body);
    if (!link.empty()) {
        const std::string full = LinkAddScheme(link);
        // File and network paths are shown, never opened.
        plan.entries.push_back({ChatPopupKind::kGoTo, LangAnsiStringf("Go To %s", full.c_str()), LinkMayOpen(full)});
    }
    if (!notice && line.file_id > 0) plan.entries.push_back({ChatPopupKind::kAttachment, line.file_name});
    // An introduction has no sender to act on, so user_items stays none and the popup shows only
    // if something was added above.
    if (line.is_intro != 0) {
        plan.show = !plan.entries.empty();
        return plan;
    }
    plan.user_items = plan.entries.empty() ? chat_popup_plan::users::top_level : chat_popup_plan::users::under_parent;
    plan.show = true;
    return plan;
}

// Reports popup_line for a valid row even when the key goes unused. Ctrl+W on a row that needs no
// acceptance falls through to the arrow test instead of being consumed.
chat_key_result ChatKeyCheck(int i, int display_count, bool selected_not_accepted, int key, bool ctrl, bool arrow) {
    chat_key_result r;
    if (i >= 0 && i < display_count) {
        r.popup_line = i;
        if (selected_not_accepted && key == kKeyW && ctrl) {
            r.used = true;
            r.act = chat_key_result::action::accept;
            return r;
        }
        if (key == kKeyY && ctrl) {
            r.used = true;
            r.act = chat_key_result::action::reject;
            return r;
        }
    }
    if (!arrow) return r;
    // With nothing selected, movement starts from the last row: among 5 rows, Up goes from 4 to 3
    // and Down stays at 4.
    if (i < 0) i = display_count - 1;
    if (key == kKeyUp) {
        i = std::max(0, i - 1);
    } else if (key == kKeyDown) {
        i = std::min(display_count - 1, i + 1);
    } else {
        return r;
    }
    // An empty list has no row to select.
    if (i < 0) return r;
    r.used = true;
    r.select = i;
    return r;
}

// Keeps the selection on the same row while rows above it vanish: with 5 selected and rows 2 and 3
// removed, it drops to 4, then 3. If the selected row itself goes, the index stays and so points
// at the row that moved up.
int DeleteChatItem(ChatMessages& s, int mid, int selected, const std::function<void(int)>& removed_row) {
    for (int k = 0; k < s.message_count; k++) {
        if (s.messages[static_cast<std::size_t>(k)].mid != mid) continue;
        s.messages.erase(s.messages.begin() + k);
        // The vector may hold spare records past the count, so both must shrink together or a
        // spare would count as an item.
        s.message_count--;
        break;
    }
    int i = 0;
    while (i < s.display_count) {
        if (s.display_lines[static_cast<std::size_t>(i)].mid != mid) {
            i++;
            continue;
        }
        LogDebug("deleting index %d", i);
        // i is not advanced after an erase, because the next row has just moved into its place.
        s.display_lines.erase(s.display_lines.begin() + i);
        s.display_count--;
        if (removed_row) removed_row(i);
        if (i < selected) selected--;
    }
    if (selected < 0) selected = 0;
    if (selected >= s.display_count) selected = s.display_count - 1;
    return selected;
}

int ModeratedItemId(const std::string& body) {
    const std::string text = GetItem(body, "message");
    // atoi gives 0 for text without a leading number, and negatives are folded into 0 below, so
    // callers need only test for 0.
    const int id = std::atoi(text.c_str());
    return id > 0 ? id : 0;
}

std::string ChatCopyText(const message& line) {
    const bool notice = line.enters != 0;
    std::string text;
    if (!notice && (line.line_position == 0 || line.line_position == 1)) text += line.from_text;
    // A row's piece is the shown text: the decrypted one for an encrypted line.
    text += line.body;
    if (line.is_intro == 0 && !notice && (line.line_position == 0 || line.line_position == 3) && line.file_id > 0)
        text += "  " + line.file_name;
    return text;
}

std::string ChatTranscriptLine(const message& item) {
    if (item.enters != 0) return GetChatEntersText(item, true);
    std::string line;
    if (!item.send_time.empty()) line += item.send_time + " ";
    line += GetChatFromText(item, true);
    if (item.is_private) line += PrivateMessage(item);
    // A kept item still has its encrypted body, unlike a display row, so the readable text must
    // come from decrypted_body.
    line += item.is_encrypted ? item.decrypted_body : item.body;
    if (!item.file_name.empty()) line += " " + item.file_name;
    return line;
}

std::string ChatTranscriptBody(const std::vector<message>& items, int count) {
    std::string result, chunk;
    for (int i = 0; i < count && i < static_cast<int>(items.size()); i++) {
        chunk += ChatTranscriptLine(items[static_cast<std::size_t>(i)]);
        chunk += "\r\n";
        // The large result grows by chunks, not by every line.
        if (i % 100 == 0) {
            result += chunk;
            chunk.clear();
        }
    }
    return result + chunk;
}

void ChatTranscriptServerForm(const std::string& header, const std::string& body, std::string& msg,
                              std::string& att) {
    if (body.size() <= kTranscriptInlineLimit) {
        msg = header + "\n\n" + body;
        att.clear();
        return;
    }
    msg = header;
    att = body;
}

std::vector<int> InviteMenuFriends(const std::vector<user>& friends, int limit,
                                   const std::function<bool(const user&)>& hidden) {
    std::vector<int> listed;
    int n = 0;
    for (std::size_t i = 0; i < friends.size(); i++) {
        const user& f = friends[i];
        if (hidden && hidden(f)) continue;
        if (!TMain_Menu::IsOnlineState(f.state)) continue;
        // The count before this one may reach the limit: limit + 1 entries.
        if (n++ > limit) continue;
        listed.push_back(static_cast<int>(i));
    }
    return listed;
}

}  // namespace cl
