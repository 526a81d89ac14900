/*
 * Decides which messages the list shows and in what order, and keeps their shown, read and unread
 * state. SetMessages drives a rebuild: it copies the view controls into the shared state, runs two
 * passes that filter messages into message_rows, and sorts or reverses the rows. A row holds an
 * index into the messages array, so code that starts from the list control goes from row to index
 * to message. Window work goes through hooks that may be unset, and the list control itself may be
 * null. The remaining functions build texts and header lines, find messages by id and choose key
 * commands from the selection.
 */
#include "core/message_view.h"

#include "core/args.h"
#include "core/encrypt.h"
#include "core/encrypt_certs.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/address.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_cache.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/times.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cl {
// Type 1 is a message the user sent; type 4, a reminder, counts as sent only with its own flag
// set.
bool IsSentMessage(const message& m) { return m.msg_type == 1 || (m.msg_type == 4 && m.is_sent_reminder); }
}  // namespace cl

namespace cl::TMain_Menu {

// 0 keeps the order in which rows were added; 1 and 2 sort by the correspondent text, higher
// values by content, with 2 and 4 descending.
int message_sort_mode = 0;

message_list_state& MessageListState() {
    static message_list_state state;
    return state;
}

message_view_hooks& MessageViewHooks() {
    static message_view_hooks hooks;
    return hooks;
}

namespace {

message_list_state& S() { return MessageListState(); }
message_view_hooks& H() { return MessageViewHooks(); }

void Call(const std::function<void()>& f) {
    if (f) f();
}

bool Has(const std::string& text, const std::string& word) { return strstri(text.c_str(), word.c_str()) != nullptr; }

// The folder of that number, or none; the last matching entry with a name
// when last_named is set (the header line's rule), else the first.
const FolderType* FolderOf(int number, bool last_named) {
    // With last_named set the loop runs to the end, so a later entry of the same number replaces
    // an earlier one and entries without a name are passed over.
    const FolderType* found = nullptr;
    for (const FolderType& f : LoginItemsState().folders) {
        if (f.number != number) continue;
        if (!last_named) return &f;
        if (!f.name.empty()) found = &f;
    }
    return found;
}

// The view's own rule, trash and folder views apart.
bool ViewShows(int list_type, const message& m) {
    const int t = m.msg_type;
    switch (list_type) {
        case 0: return !m.is_read || m.is_marked || t == 4 || t == 3;
        case 1: return t == 0 && !m.is_read;
        case 2: return m.is_marked;
        case 3: return t != 1 || m.is_marked || !m.is_read;
        case 4: return t == 0 || (t == 4 && !m.is_sent_reminder);
        // The same messages as view 4, but only those not filed into a folder.
        case 5: return (t == 0 || (t == 4 && !m.is_sent_reminder)) && m.folder_id == 0;
        case 6: return IsSentMessage(m);
        case 7: return t == 3;
        case 8: return t == 4;
        case 10: return m.is_trash;
        // Codes without a case of their own, such as 9 and 11, let everything through;
        // ShouldShowMessage has by then dropped trash for views other than 10 and 11.
        default: return true;
    }
}

bool WordFound(message& m, const std::string& word) {
    if (Has(m.subject, word) || Has(m.to_display, word) || Has(m.from.display, word)) return true;
    if (!m.attachments.empty() && IsMatchAttachment(m, word)) return true;
    // For an encrypted message the stored body is not searched: the decrypted body is used once
    // decryption has been tried, and until then the text GetMessageDataP gives.
    if (Has(m.is_encrypted ? (m.decrypt_tried ? m.decrypted_body : GetMessageDataP(m, false)) : m.body, word))
        return true;
    // A folder's name counts as part of its messages, so searching for the name also finds what is
    // filed there.
    if (m.folder_id > 0)
        for (const FolderType& f : LoginItemsState().folders)
            if (f.number == m.folder_id && Has(f.name, word)) return true;
    return false;
}

bool ValidIndex(int index) { return index >= 0 && index < messages_len; }

}  // namespace

// Trashed messages and reminders are left out of the unread count. MessageSetReadLocal compares
// this before and after a change, so a new condition here also changes how the count moves.
bool CountsAsUnread(const message& m) { return !m.is_read && !m.is_trash && m.msg_type != 4; }

// Picks the messages that AddSomeMessages puts into its first pass for views 3 and 9.
bool IsInterestingMessage(const message& m) {
    if (!m.is_read) return true;
    if (Prefs().reminders_at_top && m.msg_type == 4) return true;
    return m.is_marked;
}

bool IsMatchAttachment(const message& m, const std::string& word) {
    const std::string label = alang_get(m.attachments.size() > 1 ? "Attachments:" : "Attachment:");
    // The translated label is matched too, so a word found in "Attachment:" matches a message with
    // attachments whatever their names are.
    if (Has(label, word)) return true;
    for (const MessageAttachment& a : m.attachments)
        if (Has(a.name, word)) return true;
    return false;
}

// Must run before ShouldShowMessage, which reads only the state stored here and does not look at
// the controls. Without a view_controls hook the defaults are used.
void ShouldShowMessagePrepare() {
    CL_FN("TMain_Menu::ShouldShowMessagePrepare");
    const message_view_controls c = H().view_controls ? H().view_controls() : message_view_controls{};
    message_list_state& s = S();
    s.list_from = c.list_from;
    // Item 0 is everybody, so selector item 1 is message_users[0].
    s.list_type = c.list_type;
    if (s.list_from > 0 && s.list_from - 1 < static_cast<int>(s.message_users.size()))
        s.list_from_user = s.message_users[static_cast<size_t>(s.list_from - 1)];
    s.search_active = !c.search_for.empty();
    s.search_words = SearchSplit(c.search_for, false);
    s.search_all_words = true;
    // A leading "OR" switches from needing every word to needing any one, and is not itself
    // searched for: "OR red blue" finds messages with either word. "OR" alone leaves no words, and
    // the word count of 0 then filters nothing.
    if (!s.search_words.empty() && s.search_words.front() == "OR") {
        s.search_all_words = false;
        s.search_words.erase(s.search_words.begin());
    }
    s.search_word_count = static_cast<int>(s.search_words.size());
}

// Applies trash, view, user and search words in that order, and a message must pass each of them.
// The word search comes last, so it runs only for messages the other tests let through.
bool ShouldShowMessage(message& m) {
    const message_list_state& s = S();
    if (m.is_trash && s.list_type != 10 && s.list_type != 11) return false;
    if (s.list_type >= 13) {
        // View codes from 13 on are folders by position: 13 is folders[0] and 15 is folders[2]. A
        // position past the end shows nothing.
        const size_t f = static_cast<size_t>(s.list_type - 13);
        if (f >= LoginItemsState().folders.size() || m.folder_id != LoginItemsState().folders[f].number) return false;
    } else if (!ViewShows(s.list_type, m)) {
        return false;
    }
    if (s.list_from > 0) {
        // The sender is compared only for messages not sent by the user; the recipients are
        // compared for both kinds, so choosing a user shows the mail in both directions.
        bool match = !IsSentMessage(m) && MessageUserEqual(s.list_from_user, m.from);
        if (!match)
            for (const user& r : TMain::GetRecipients(m, true, false))
                if (MessageUserEqual(s.list_from_user, r)) {
                    match = true;
                    break;
                }
        if (!match) return false;
    }
    if (s.search_word_count <= 0) return true;
    int found = 0;
    for (const std::string& w : s.search_words) {
        const bool hit = WordFound(m, w);
        found += hit ? 1 : 0;
        // In all-words mode the first miss settles it, in any-word mode the first hit does.
        // Reaching the return below with found above 0 therefore means the mode's condition holds.
        if (s.search_all_words && !hit) return false;
        if (!s.search_all_words && hit) break;
    }
    return found > 0;
}

// ---- Rows.

void MessageListEndUpdate() {
    if (S().list) S().list->EndUpdate();
}

// Calls nest: BeginUpdate happens on the first start and the repaint on the last end. Each call
// with true needs one with false, or the list stays in its updating state.
void MessageListUpdating(bool starting) {
    message_list_state& s = S();
    if (starting) {
        if (s.list_update_depth == 0 && s.list) s.list->BeginUpdate();
        s.list_update_depth++;
        return;
    }
    if (s.list_update_depth > 0) s.list_update_depth--;
    if (s.list_update_depth > 0) return;
    // The final repaint waits until the current event is over, so nested
    // rebuilds inside one event paint once.
    if (H().end_update_soon)
        H().end_update_soon();
    else
        MessageListEndUpdate();
}

// Between this and AddMessageToListFastEnd, rows are appended even when they belong at the top,
// which avoids shifting the whole vector for each one. The first new row is remembered so that the
// end call can tell the batch from the rows before it.
void AddMessageToListFastBegin(bool reverse) {
    message_list_state& s = S();
    s.fast_add_reverse = reverse;
    s.fast_add_first_row = s.message_row_count;
    s.fast_add = true;
}

void AddMessageToListFastEnd() {
    message_list_state& s = S();
    s.fast_add = false;
    sort_messages(s.message_rows, s.message_row_count);
    // Turns the batch round and puts it in front of the older rows. With rows 7, 9 from before and
    // 8, 6 just appended, first is 2 and the result is 6, 8, 7, 9. When a sort mode is on, the
    // sorted order stands instead.
    if (s.fast_add_reverse && message_sort_mode == 0) {
        const int first = std::clamp(s.fast_add_first_row, 0, s.message_row_count);
        std::vector<std::int32_t> order;
        order.reserve(static_cast<size_t>(s.message_row_count));
        for (int r = s.message_row_count - 1; r >= first; r--) order.push_back(s.message_rows[static_cast<size_t>(r)]);
        for (int r = 0; r < first; r++) order.push_back(s.message_rows[static_cast<size_t>(r)]);
        std::copy(order.begin(), order.end(), s.message_rows.begin());
    }
}

void AddMessageToList(int index, bool update, bool at_top, bool keep_selection) {
    message_list_state& s = S();
    // message_row_count is the true length; entries beyond it are cut off before the new one is
    // added.
    s.message_rows.resize(static_cast<size_t>(s.message_row_count));
    s.message_row_count++;
    if (s.message_row_count > s.message_row_capacity) {
        // Capacity grows from 0 to 100, 300, 700 and so on, so that long lists are not reallocated
        // for every row.
        s.message_row_capacity = s.message_row_capacity * 2 + 100;
        s.message_rows.reserve(static_cast<size_t>(s.message_row_capacity));
    }
    if (!s.fast_add && at_top)
        s.message_rows.insert(s.message_rows.begin(), index);
    else
        s.message_rows.push_back(index);
    if (update) Call(H().get_message_captions);
    int item_index = -1;
    // The focused row is read before the insert, because a row put at the top pushes it down:
    // focus on row 3 must become row 4 to stay on the same message.
    if ((update || keep_selection) && s.list) item_index = s.list->ItemIndex();
    if (s.list) {
        s.list->Insert(at_top ? 0 : -1, std::to_string(index));
        if (at_top && item_index >= 0) item_index++;
        if (update || keep_selection) s.list->SetItemIndex(item_index);
    }
    if (update) {
        Call(H().select_message);
        Call(H().display_new_message);
    }
}

// Pass 0 takes the messages to be listed first, pass 1 the others, so no message is added twice.
// Both passes share one row limit: with a limit of 100 and 30 rows from pass 0, pass 1 may add 70.
void AddSomeMessages(int pass, bool reverse) {
    message_list_state& s = S();
    const int limit = Prefs().max_cur_messages;
    if (s.message_row_count >= limit) return;
    AddMessageToListFastBegin(reverse);
    const bool by_interest = s.list_type == 3 || s.list_type == 9;
    // Walking down from the highest index means that, when the limit is reached, the messages at
    // the low end of the array are the ones left out.
    for (int i = messages_len - 1; i >= 0; i--) {
        message& m = *messages[i];
        const bool first_pass = by_interest ? IsInterestingMessage(m) : !m.is_read;
        if (first_pass != (pass == 0)) continue;
        if (!ShouldShowMessage(m)) continue;
        AddMessageToList(i, false, reverse, false);
        if (s.message_row_count >= limit) break;
    }
    AddMessageToListFastEnd();
}

void SetMessages() {
    CL_FN("TMain_Menu::SetMessages");
    message_list_state& s = S();
    // Keeps the message index rather than the row number, since the same message may land on
    // another row. It stays -1 unless the focused row is also selected.
    int remembered = -1;
    if (s.message_row_count > 0 && s.list) {
        const int r = s.list->ItemIndex();
        if (r >= 0 && r < s.message_row_count && s.list->Selected(r)) remembered = s.message_rows[static_cast<size_t>(r)];
    }
    // While rebuilding is held, the rows and the control stay exactly as they are. This must come
    // before busy(true), which would otherwise not be undone.
    if (s.set_messages_held) return;
    if (H().busy) H().busy(true);
    s.message_row_count = 0;
    s.message_rows.clear();
    if (s.list) s.list->Clear();
    MessageListUpdating(true);
    ShouldShowMessagePrepare();
    const bool reverse = !Prefs().recent_first;
    AddSomeMessages(0, reverse);
    // In reverse order this second batch is placed above the first, so unread or otherwise
    // preferred messages end at the bottom of the list.
    AddSomeMessages(1, reverse);
    MessageListUpdating(false);
    Call(H().draw_messages);
    if (H().busy) H().busy(false);
    // Selection is restored only after the update has ended and the rows have their final order. A
    // message the new view leaves out simply loses its selection.
    if (remembered >= 0 && s.list)
        for (int r = 0; r < s.message_row_count; r++)
            if (s.message_rows[static_cast<size_t>(r)] == remembered) {
                s.list->SetItemIndex(r);
                s.list->SetSelected(r, true);
            }
    LogDebug("SetMessages(view %d): %d rows", s.list_type, s.message_row_count);
    Call(H().all_button_check);
}

namespace {
// Modes up to 2 compare the correspondents, the others the attachment text or, without
// attachments, the body. A filed message gets its folder's name in front, as in "Work/ Hello",
// which groups the messages of one folder.
std::string SortKey(message& m) {
    if (message_sort_mode <= 2) return GetMessageToOrFromText(m);
    std::string key;
    if (!m.attachments.empty()) {
        key = GetAttachmentText(m, nullptr, nullptr);
    } else {
        key = GetMessageDataP(m, false);
        if (key.empty() || key.back() != '\n') key += "\r\n";
    }
    if (m.folder_id > 0)
        if (const FolderType* f = FolderOf(m.folder_id, false)) key = f->name + "/ " + key;
    return key;
}
}  // namespace

int message_sort_compare(std::int32_t row_a, std::int32_t row_b) {
    message& a = *messages[row_a];
    message& b = *messages[row_b];
    int r = strcasecmp(SortKey(a).c_str(), SortKey(b).c_str());
    // Equal texts are ordered by id, the higher id first. The sign is turned round below, so modes
    // 2 and 4 put the lower id first among equals.
    if (r == 0) r = b.mid - a.mid;
    return (message_sort_mode == 2 || message_sort_mode == 4) ? -r : r;
}

// Only the first count entries are sorted, by way of a copy; anything after them is left alone.
// Mode 0 returns at once and keeps the order of adding.
void sort_messages(std::vector<std::int32_t>& rows, int count) {
    if (message_sort_mode == 0 || count <= 1) return;
    std::vector<std::int32_t> copy(rows.begin(), rows.begin() + count);
    std::sort(copy.begin(), copy.end(),
              [](std::int32_t a, std::int32_t b) { return message_sort_compare(a, b) < 0; });
    std::copy(copy.begin(), copy.end(), rows.begin());
}

// ---- Texts.

std::string GetAttachmentText(const message& m, std::string* label, std::string* names) {
    std::string l, n;
    if (!m.attachments.empty()) {
        l = alang_get(m.attachments.size() > 1 ? "Attachments:" : "Attachment:") + " ";
        for (const MessageAttachment& a : m.attachments) {
            n += a.name;
            if (!a.size_text.empty()) n += " (" + a.size_text + ")";
            n += "  ";
        }
    }
    if (label) *label = l;
    if (names) *names = n;
    return l + n;
}

std::string FriendDisplayName(const user& u) {
    const int i = FindFriendIndex(u);
    return i < 0 ? u.display : FriendsState().Friends[static_cast<size_t>(i)].display;
}

std::string GetMessageToOrFromText(const message& m) {
    // Sent messages and those of type 3 show just their recipients; the others read like "Ann to
    // Bob, Carl", with the friends list's display names where there is an entry.
    if (m.msg_type == 1 || m.msg_type == 3 || (m.msg_type == 4 && m.is_sent_reminder)) return m.to_display;
    std::string text = FriendDisplayName(m.from);
    bool first = true;
    for (const user& r : TMain::GetRecipients(m, false, false)) {
        text += first ? alang_get(" to ") : std::string(", ");
        text += FriendDisplayName(r);
        first = false;
    }
    return text;
}

// ---- Lookup.

int GetMessageIndex(int mid) {
    // No message has the id 0: a cleared record's id finds nothing.
    if (mid == 0) return -1;
    LogStep("GetMessageIndex(%d)", mid);
    const int last = messages_len - 1;
    // Searches from the end of the array, so recently appended messages are found soonest. The
    // result is a position and must not be kept across changes to the array.
    for (int i = last; i >= 0; i--)
        if (messages[i]->mid == mid) {
            LogDebug("scanned from %d to %d", last, i);
            return i;
        }
    LogDebug("scanned from %d to %d", last, 0);
    return -1;
}

message* GetMessageByID(int mid) {
    const int i = GetMessageIndex(mid);
    LogDebug("GetMessageBYID(%d)=%d", mid, i);
    return i < 0 ? nullptr : messages[i];
}

// ---- Shown and read marks.

bool SetMessageShown2(int index) {
    if (!ValidIndex(index)) return false;
    message& m = *messages[index];
    if (m.is_shown) return false;
    if (H().tray_message_from) H().tray_message_from(m, false);
    m.is_shown = true;
    if (H().dec_pending_messages) H().dec_pending_messages(index, m.below_inform_priority);
    return true;
}

void SetMessageShown(int index) {
    if (SetMessageShown2(index)) Call(H().display_new_message);
}

void SetMessagesShown() {
    for (int i = messages_len - 1; i >= 0; i--) {
        // Stops early when nothing is pending any more; without the count hook every message is
        // visited.
        if (H().pending_message_count && H().pending_message_count() <= 0) break;
        SetMessageShown2(i);
    }
    Call(H().display_new_message);
}

// Changes only the state in memory, without cache or server. False means nothing changed: a bad
// index, a reminder, or a message already in that state.
bool MessageSetReadLocal(int index, bool read) {
    if (!ValidIndex(index)) return false;
    message& m = *messages[index];
    if (m.is_read == read || m.msg_type == 4) return false;
    LogInfo("MessageSetRead2(%d,%d)", index, read ? 1 : 0);
    SetMessageShown(index);
    // The count follows this message's own change: one in the trash was
    // never counted, so reading it changes nothing.
    const bool was = CountsAsUnread(m);
    m.is_read = read;
    const bool is = CountsAsUnread(m);
    message_list_state& s = S();
    if (was && !is) {
        s.unread_count--;
        if (s.unread_count <= 0 && H().cancel_ok_message) H().cancel_ok_message(6);
    } else if (!was && is) {
        s.unread_count++;
    }
    Call(H().get_message_captions);
    return true;
}

// Order matters here: the local change comes first, since the cache call below passes on the
// message's new fields. If nothing changed, neither the cache nor the server hears of it.
void MessageSetRead(int index, bool read) {
    LogInfo("MessageSetRead(%d,%d)", index, read ? 1 : 0);
    if (!MessageSetReadLocal(index, read)) return;
    const message& m = *messages[index];
    MessageCacheSetChanged(m.mid, m.msg_type, m.folder_id, m.is_read, m.is_trash, m.is_marked, m.is_replied,
                           m.read_time, true);
    std::string args;
    AddArgs(args, "cmd", read ? "cmd_msg_set_read" : "cmd_msg_set_not_read");
    AddArgs(args, "mid", m.mid);
    if (H().send_read) H().send_read(args);
    message_list_state& s = S();
    if (!s.list) return;
    const int top = s.list->TopIndex();
    const int visible = s.list->VisibleRows();
    // Repaints the message only where it may be visible, with a small margin: a top row of 10 and
    // 20 visible rows checks rows 10 to 31.
    for (int r = std::max(top, 0); r <= top + visible + 1 && r < s.message_row_count; r++)
        if (s.message_rows[static_cast<size_t>(r)] == index) s.list->InvalidateRow(r);
}

void MessageSetReadCallback(void*, const std::string& header, const std::string& body) {
    if (header.empty() || !IsSuccess(body)) return;
    // The value is an id and a time parted by a blank: "57 1000" sets read_time 1000 on message
    // 57. An id with stray characters becomes -1 and is ignored, whereas a bad time is stored as
    // 0.
    const std::string value = GetItem(body, "message");
    const size_t blank = value.find(' ');
    if (blank == std::string::npos) return;
    const std::string id_text = value.substr(0, blank), time_text = value.substr(blank + 1);
    char* end = nullptr;
    long id = std::strtol(id_text.c_str(), &end, 10);
    if (id_text.empty() || *end) id = -1;
    long long when = std::strtoll(time_text.c_str(), &end, 10);
    if (time_text.empty() || *end) when = 0;
    if (id <= 0) return;
    LogStep("MessageSetReadCallback(%d)", static_cast<int>(id));
    int i = messages_len - 1;
    for (; i >= 0; i--) {
        LogDebug("Checking message %d", i);
        if (messages[i]->mid == id) {
            messages[i]->read_time = when;
            break;
        }
    }
    LogStep("MessageSetRead Callback(from %d to %d)", messages_len - 1, i);
}

// Each call with true raises the count and shows it. A call with false clears the text, but only
// if something was counted, so another status text is not wiped without need.
void StatusDecrypting(bool counting) {
    message_list_state& s = S();
    if (counting) {
        s.decrypted_count++;
        if (H().status_text) H().status_text(LangAnsiStringf("Decrypted %d message(s)", s.decrypted_count));
        return;
    }
    if (s.decrypted_count > 0 && H().status_text) H().status_text("");
    s.decrypted_count = 0;
}

// ---- The focused message.

int CurIndex() {
    const message_list_state& s = S();
    const int r = s.list ? s.list->ItemIndex() : -1;
    if (r < 0 || r >= s.message_row_count) return -1;
    const int i = s.message_rows[static_cast<size_t>(r)];
    return ValidIndex(i) ? i : -1;
}

// Stricter than CurIndex: the focused row must also be selected, so a row that merely has the
// focus gives no preview.
int PreviewIndex() {
    const message_list_state& s = S();
    if (!s.list) return -1;
    const int r = s.list->ItemIndex();
    if (r < 0 || r >= s.message_row_count || s.list->Count() < 1 || !s.list->Selected(r)) return -1;
    const int i = s.message_rows[static_cast<size_t>(r)];
    return ValidIndex(i) ? i : -1;
}

// Replaces the sender with the full friends-list record when there is one, and otherwise hands it
// to UserFixIfEmail. A message the user sent keeps its from field, whose display serves as the
// status text in IMHeaderItems.
void MessageFixFrom(message& m) {
    if (IsSentMessage(m)) return;
    auto log_from = [&](const char* format) {
        LogStep(format, m.from.hid, m.from.uid, m.from.display.c_str(), m.from.email.c_str(),
                m.from.global_user_name.c_str());
    };
    log_from("FixFrom. Was [%d,%d,%s,%s,%s]");
    const int i = FindFriendIndex(m.from);
    if (i >= 0)
        m.from = FriendsState().Friends[static_cast<size_t>(i)];
    else
        UserFixIfEmail(m.from);
    log_from("FixFrom. Is [%d,%d,%s,%s,%s]");
}

// Looks at the first number of each recipient field; a negative first value in to_group is what
// sets a discussion group apart from other recipients.
bool IsDiscussionGroupMessage(const message& m) {
    const int hid = FirstIntValueFrom(m.real_to_hid), uid = FirstIntValueFrom(m.real_to_uid),
              kind = FirstIntValueFrom(m.to_group);
    LogDebug("IsDiscussionGroupMessage=%d,%d,%d", hid, uid, kind);
    return hid > 0 && uid > 0 && kind < 0;
}

// Returns the lines in display order and, if asked, their number. Labels are translated here, so
// callers pass the English word. The object is the attachment's index for attachment lines and -1
// for the rest.
std::vector<header_item> IMHeaderItems(const message& m, int* line_count) {
    std::vector<header_item> out;
    // The two fixed lines use add and the optional ones add_counted, or the count would be wrong:
    // a plain message with To and Subject gives 2 + 2 = 4.
    int n = 2;  // the sender line and the Time line are always there
    auto add = [&](const char* label, const std::string& value, int object = -1) {
        out.push_back({alang_get(label) + ": " + value, object});
    };
    auto add_counted = [&](const char* label, const std::string& value, int object = -1) {
        add(label, value, object);
        n++;
    };
    if (m.folder_id > 0)
        if (const FolderType* f = FolderOf(m.folder_id, true)) add_counted("Folder", f->name);
    if (Prefs().show_message_ids) add_counted("Message-ID", std::to_string(m.mid));
    if (m.msg_type == 1) {
        std::string d = m.from.display;
        // Line breaks in the status text become blanks, because a header item is a single line.
        std::replace(d.begin(), d.end(), '\r', ' ');
        std::replace(d.begin(), d.end(), '\n', ' ');
        add("Status", d);
    } else {
        add("From", MessageUserDisplay(m.from));
    }
    if (!m.to_display.empty()) add_counted("To", m.to_display);
    if (!m.subject.empty()) add_counted("Subject", m.subject);
    for (size_t a = 0; a < m.attachments.size(); a++) {
        const MessageAttachment& at = m.attachments[a];
        std::string v = at.name;
        if (!at.size_text.empty() && at.size_text != "0") v += " (" + at.size_text + ")";
        if (at.deleted) v += " (" + alang_get("deleted from server") + ")";
        add_counted(m.is_encrypted ? "Encrypted Attachment" : "Attachment", v, static_cast<int>(a));
    }
    add("Time", m.send_time + " " + m.send_date);
    if (m.msg_type == 4) {
        std::string v = m.reminder_time + " " + m.reminder_date;
        if (m.repeat_seconds > 0) {
            v += ' ';
            v += LangAnsiStringf("and repeat every %s", lib_time_approx4(m.repeat_seconds));
        }
        add_counted(m.is_remind ? "Remind At" : "Send At", v);
    } else if (!m.reminder_time.empty() && m.reminder_time != "0") {
        add_counted("Reminder created at", m.reminder_time + " " + m.reminder_date);
    }
    if (m.priority != 0 && FirstIntValueFrom(m.to_group) >= 0)
        add_counted("Priority", alang_get(m.priority > 0 ? "High" : "Low"));
    if (!IsDiscussionGroupMessage(m)) {
        // Without the list's record there is no signature state to paint,
        // so no Security line.
        message* record = GetMessageByID(m.mid);
        LogDebug("getByid %d,%d", m.mid, record ? record->mid : -1);
        // The status is checked afresh each time the headers are made; a
        // signer not known yet has their certificate fetched.
        if (record && (!record->signature.empty() || encrypt_expect_user_sig(record->from) == 1))
            MessageVerify(record, true);
        // Tested after MessageVerify, which may have changed sig_state. The line's value is the
        // message id, not a text to read.
        if (record && (m.is_encrypted || record->sig_state != 0)) add_counted("Security", std::to_string(record->mid));
    }
    if (line_count) *line_count = n;
    return out;
}

// ---- Keys.

selection_counts RecordNumSelected() {
    selection_counts c;
    message_list_state& s = S();
    if (!s.list) return c;
    for (int r = 0; r < s.message_row_count; r++) {
        if (!s.list->Selected(r)) continue;
        const int i = s.message_rows[static_cast<size_t>(r)];
        if (!ValidIndex(i)) continue;
        const message& m = *messages[i];
        c.selected++;
        if (m.msg_type == 0) {
            c.received++;
            if (!m.is_read) c.received_unread++;
        }
        if (m.is_marked) c.marked++;
        if (m.is_trash) c.trash++;
    }
    return c;
}

// Toggles depend on the whole selection: with 3 selected and 1 marked, M marks, and only when all
// 3 are marked does it un-mark. One trashed message is enough for Backspace to restore, and one
// unread received message for R to mark as read. Other keys give an empty name.
std::string MessageListKeyCommand(char key, const selection_counts& c) {
    switch (key) {
        case 13: return "OpenSeparateWindowExecute";
        case 8: return c.trash > 0 ? "RestoreMessageExecute" : "DeleteMessageExecute";
        case 'm':
        case 'M': return c.marked < c.selected ? "MarkMessageExecute" : "UnMarkMessageExecute";
        case 'r':
        case 'R': return c.received_unread > 0 ? "MarkReadExecute" : "MarkUnreadExecute";
        default: return "";
    }
}

}  // namespace cl::TMain_Menu
