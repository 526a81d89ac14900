// A chat room's line commands, decided without a window: the items of a
// display line's popup, the key check of the list and the send box, the
// removal of a moderated item, a line's copy text, the transcript's text
// and its server form, and the friends an invitation menu lists.
#pragma once

#include "core/chat_arrival.h"
#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl {

// ---- The line popup.
enum class ChatPopupKind { kDownloadCertificate, kDecrypt, kAccept, kReject, kGoTo, kAttachment };
struct chat_popup_entry {
    ChatPopupKind kind;
    std::string caption;  // translated; the attachment entry holds the file name
    bool enabled = true;  // false: a link that is shown but may not open
};
struct chat_popup_plan {
    std::vector<chat_popup_entry> entries;
    // Where the sender's user items go: none (an introduction line), under a
    // parent captioned with the sender's display name (entries above), or
    // at the top level.
    enum class users { none, under_parent, top_level } user_items = users::none;
    bool show = false;
};
chat_popup_plan ChatPopupPlan(const message& line, bool can_moderate);

// ---- The key check (Ctrl+W accept, Ctrl+Y reject, Up and Down from the send box).
enum : int { kKeyUp = 38, kKeyDown = 40, kKeyW = 87, kKeyY = 89 };
struct chat_key_result {
    bool used = false;
    enum class action { none, accept, reject } act = action::none;
    int select = -1;      // the row to select, -1 none
    int popup_line = -2;  // the new popup line, -2 unchanged
};
chat_key_result ChatKeyCheck(int selected, int display_count, bool selected_not_accepted, int key, bool ctrl,
                             bool arrow);

// ---- Removal of a moderated item: the first kept item with the id and
// every display row of it; removed_row is told each row index as it goes
// (later rows move up). The row to select afterwards (-1 none).
int DeleteChatItem(ChatMessages& s, int mid, int selected, const std::function<void(int)>& removed_row);

// The moderation reply's item id: the reply item "message" as a number, 0
// when it is missing or not a positive number.
int ModeratedItemId(const std::string& body);

// What the Copy command puts on the clipboard for a display row.
std::string ChatCopyText(const message& line);

// ---- The transcript.
// One kept item's transcript line, without its CR LF.
std::string ChatTranscriptLine(const message& item);
// Every kept item's line, each ended by CR LF.
std::string ChatTranscriptBody(const std::vector<message>& items, int count);
// The request's message and attachment texts: a body of at most 5000
// characters goes inline after the header and two LFs; a longer one is the
// attachment text with the header alone as the message.
constexpr std::size_t kTranscriptInlineLimit = 5000;
void ChatTranscriptServerForm(const std::string& header, const std::string& body, std::string& msg,
                              std::string& att);

// ---- The invitation menu: indexes into friends of those listed, in order.
// Hidden friends are passed over uncounted; online ones (2, 3, 4) are
// counted, and one is left out when the count before it is above the limit.
std::vector<int> InviteMenuFriends(const std::vector<user>& friends, int limit,
                                   const std::function<bool(const user&)>& hidden);

}  // namespace cl
