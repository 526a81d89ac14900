/*
 * Changes the state of messages in two steps, first on the server and then in the local list.
 * ModifyMessages flags the records with modify_pending and posts one request;
 * ModifyMessageCallback takes the answer and, on success, has the flagged records changed or
 * removed along with their rows, the unread count and the message cache. The flags, not list
 * positions, carry the choice across the wait, so the list may shift in between. A
 * modify_pending_code other than 0 means that a request is under way, and new ones are ignored
 * until the callback resets it.
 */
#include "core/message_status.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/reply.h"
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cl::TMain_Menu {

namespace {

// Indexed by the modify code, so the order is fixed: code 5 must stay at "cmd_messages_set_read".
// Codes from kModifyInbox up do not use this table.
const char* const status_commands[8] = {
    "cmd_none",         "cmd_messages_set_marked", "cmd_messages_set_not_marked", "cmd_trash_msgs",
    "cmd_restore_msgs", "cmd_messages_set_read",   "cmd_messages_set_not_read",   "cmd_delete_msgs",
};

constexpr int kMaxSelected = 9999;
// Tested before an id is appended, so the finished list can be longer than this by one id and its
// comma.
constexpr std::size_t kIdListFull = 49950;

message_status_hooks& SH() { return MessageStatusHooks(); }
message_view_hooks& VH() { return MessageViewHooks(); }
message_list_state& LS() { return MessageListState(); }

void Call(const std::function<void()>& f) {
    if (f) f();
}

std::vector<FolderType>& Folders() { return LoginItemsState().folders; }

// The folder number a move code targets; -1 (no message's) when unknown.
int TargetFolder(int code) {
    if (code == kModifyInbox) return 0;
    const int k = code - kModifyFirstFolder;
    // A move code holds a position in the folder list, not the folder's number. Such a code goes
    // stale when the list is sorted or changed.
    if (code < kModifyNewFolder && k >= 0 && k < static_cast<int>(Folders().size()))
        return Folders()[static_cast<size_t>(k)].number;
    return -1;
}

// Tells whether the change would do nothing to this message; ModifyMessages leaves such messages
// out of the request.
bool HasTargetState(const message& m, int code) {
    switch (code) {
        case 1: return m.is_marked;
        case 2: return !m.is_marked;
        case 3: return m.is_trash;
        case 4: return !m.is_trash;
        case 5: return m.is_read;
        // Only a read message of type 0 or 1 can be set to unread; any other counts as being there
        // already.
        case 6: return !((m.msg_type == 0 || m.msg_type == 1) && m.is_read);
        case 0:
        case 7: return false;
        default: return code >= kModifyInbox && m.folder_id == TargetFolder(code);
    }
}

// Must run when a request ends, whatever its result: a flag left behind would pull its message
// into the next change.
void ClearPending() {
    for (int i = 0; i < messages_len; i++) messages[i]->modify_pending = false;
}

int CountPending() {
    int n = 0;
    for (int i = 0; i < messages_len; i++) n += messages[i]->modify_pending ? 1 : 0;
    return n;
}

// The caller keeps the row inside message_rows; only the message index found there is checked.
bool RowPending(int row) {
    const int i = LS().message_rows[static_cast<size_t>(row)];
    return i >= 0 && i < messages_len && messages[i]->modify_pending;
}

// Takes one row out of the rows and the list box.
void RemoveRow(int row) {
    message_list_state& s = LS();
    // The vector, its count and the list box have to lose the row together, or later rows would
    // show the wrong message.
    s.message_rows.erase(s.message_rows.begin() + row);
    s.message_row_count--;
    if (s.list) s.list->Delete(row);
}

int ListType() {
    // The view's own controls win over the stored type when the hook is set.
    return VH().view_controls ? VH().view_controls().list_type : LS().list_type;
}

void Busy(bool on) {
    if (VH().busy) VH().busy(on);
}

// The unread count follows each message's own change.
void CountChange(bool was, bool is) {
    // A message that counted before and does not now takes one off; the reverse adds one; no
    // change leaves the count alone.
    if (was && !is) LS().unread_count--;
    if (!was && is) LS().unread_count++;
}

// Moves the focus to the row, clamped to the last item, and selects it.
void FocusRow(int row) {
    message_list_state& s = LS();
    if (!s.list) return;
    // An empty list box gives -1 here, and then nothing is focused. With 3 items left, a wanted
    // row 5 becomes row 2.
    row = std::min(row, s.list->Count() - 1);
    if (row >= 0) {
        s.list->SetItemIndex(row);
        s.list->SetSelected(row, true);
    }
}

void ShowOn(void* bar, const std::string& text) {
    if (bar && !text.empty() && SH().status_text_on) SH().status_text_on(bar, text);
}

}  // namespace

message_status_state& MessageStatusState() {
    static message_status_state s;
    return s;
}

message_status_hooks& MessageStatusHooks() {
    static message_status_hooks h;
    return h;
}

std::string ModStatus(int code, bool one) {
    static const char* const texts[][2] = {
        {"Marking message", "Marking messages"},
        {"Un-marking message", "Un-marking messages"},
        {"Deleting message", "Deleting messages"},
        {"Restoring message", "Restoring messages"},
        {"Setting message as read", "Setting messages as read"},
        {"Setting message as unread", "Setting messages as unread"},
        {"Deleting message", "Deleting messages"},
        {"Moving message", "Moving messages"},
    };
    if (code <= 0) return "";
    // Code 1 is the first line of the table, and every code from 8 up shares the last one, the
    // move.
    return alang_get(texts[std::min(code, 8) - 1][one ? 0 : 1]);
}

std::string ModStatus2(int code, int count) {
    static const char* const texts[][2] = {
        {"Message marked", "%d messages marked"},
        {"Message un-marked", "%d messages un-marked"},
        {"Message moved to trash", "%d messages moved to trash"},
        {"Message restored", "%d messages restored"},
        {"Message set as read", "%d messages set as read"},
        {"Message set as unread", "%d messages set as unread"},
        {"Message deleted", "%d messages deleted"},
        {"Message moved", "Moved %d messages"},
    };
    if (code <= 0) return "";
    const char* const* row = texts[std::min(code, 8) - 1];
    // Only a count of exactly 1 takes the singular text, so 0 gives "0 messages marked".
    return count == 1 ? alang_get(row[0]) : LangAnsiStringf(row[1], count);
}

std::string ModifyRequestArgs(int code, const std::string& id_list) {
    std::string args;
    AddArgs(args, "delete_list", id_list);
    AddArgs(args, "cmd", code < kModifyInbox ? status_commands[std::max(code, 0)] : "cmd_move_messages");
    // A new folder is sent by name because it has no number yet; the server's answer brings it. An
    // existing one is sent by number, and an unknown code falls back to 0, the inbox.
    if (code == kModifyNewFolder)
        AddArgs(args, "create_folder", MessageStatusState().new_folder_name);
    else if (code >= kModifyInbox)
        AddArgs(args, "folder_num", std::max(TargetFolder(code), 0));
    return args;
}

void ModifyMessageExecute(int code) {
    if (MessageStatusState().modify_pending_code != 0) return;
    message_list_state& s = LS();
    if (!s.list) return;
    std::vector<int> indexes;
    // Stops collecting at kMaxSelected; selected rows beyond that are left as they are.
    for (int r = 0; r < s.message_row_count && static_cast<int>(indexes.size()) < kMaxSelected; r++)
        if (s.list->Selected(r)) indexes.push_back(s.message_rows[static_cast<size_t>(r)]);
    if (indexes.empty()) return;
    ModifyMessages(code, indexes, SH().main_status_bar ? SH().main_status_bar() : nullptr);
}

void ModifyMessages(int code, const std::vector<int>& indexes, void* status_bar) {
    message_status_state& st = MessageStatusState();
    if (st.modify_pending_code != 0) return;
    std::string ids;
    int count = 0;
    for (int i : indexes) {
        if (i < 0 || i >= messages_len) continue;
        // Once the id list is full, the remaining messages are neither sent nor flagged, so the
        // local change covers just what the server was asked to do.
        if (ids.size() > kIdListFull) continue;
        message& m = *messages[i];
        if (HasTargetState(m, code)) continue;
        // Set only together with adding the id, so the flagged records and the posted ids agree.
        m.modify_pending = true;
        if (!ids.empty()) ids += ",";
        ids += std::to_string(m.mid);
        count++;
    }
    if (count == 0) return;
    LogInfo("ModifyMessages(%d,%d)", code, count);
    st.modify_status_bar = status_bar;
    const std::string args = ModifyRequestArgs(code, ids);
    ShowOn(status_bar, ModStatus(code, count == 1));
    // Set before the post, since the callback reads the code and may run at once, as it does below
    // when no post hook is set.
    st.modify_pending_code = code;
    if (SH().post)
        SH().post(args, status_bar);
    else
        ModifyMessageCallback(nullptr, "", "");
}

void ModifyMessageCallback(void*, const std::string& header, const std::string& body) {
    message_status_state& st = MessageStatusState();
    const int code = st.modify_pending_code;
    // The code and the bar are taken and reset before anything else, so every way out leaves the
    // state ready for the next request.
    st.modify_pending_code = 0;
    void* bar = st.modify_status_bar;
    st.modify_status_bar = nullptr;
    // An empty header is treated as no answer: the flags are dropped and no text is shown.
    if (header.empty()) {
        ClearPending();
        return;
    }
    if (!IsSuccess(body)) {
        // A refusal carries a text: nothing is applied.
        ClearPending();
        LogInfo("ModifyMessageCallback(%d) refused", code);
        ShowOn(bar, GetItem(body, "message"));
        return;
    }
    const std::string item = GetItem(body, "message");
    char* end = nullptr;
    long value = std::strtol(item.c_str(), &end, 10);
    // Text that is not wholly a number counts as 0. What the number means depends on the code: a
    // new folder_id for a move, a read_time for trash, restore, read and unread.
    if (item.empty() || *end) value = 0;
    const int n = ModifyMessagesApplyLocally(code, static_cast<int>(value));
    ShowOn(bar, ModStatus2(code, n));
}

void DeleteMessageID(int mid) {
    message_status_state& st = MessageStatusState();
    if (st.modify_pending_code != 0) return;
    // Flags from elsewhere would otherwise be changed along with this one message when the answer
    // is applied.
    ClearPending();
    int i = 0;
    while (i < messages_len && messages[i]->mid != mid) i++;
    if (i >= messages_len) return;
    messages[i]->modify_pending = true;
    std::string args;
    AddArgs(args, "c_i_1", "1");
    AddArgs(args, "c_mid_1", mid);
    AddArgs(args, "c_delete_1", "ON");
    AddArgs(args, "cmd_delete_msgs", "cmd_delete_msgs");
    st.modify_pending_code = 3;  // the local copy goes to the trash
    if (SH().post)
        SH().post(args, nullptr);
    else
        ModifyMessageCallback(nullptr, "", "");
}

void* ModifyStatusBar() { return MessageStatusState().modify_status_bar; }

void ForgetStatusBar(void* status_bar) {
    message_status_state& st = MessageStatusState();
    // For a window that is going away while its request runs: the answer is still applied, but its
    // text has nowhere to go and is not shown. A request that reports to another bar is left
    // alone.
    if (status_bar && st.modify_status_bar == status_bar) st.modify_status_bar = nullptr;
}

void MarkMessageExecute() { ModifyMessageExecute(1); }
void UnMarkMessageExecute() { ModifyMessageExecute(2); }
void DeleteMessageExecute() { ModifyMessageExecute(3); }
void RestoreMessageExecute() { ModifyMessageExecute(4); }

// ---- Applied locally.

int ModifyMessagesApplyLocally(int code, int value) {
    if (code == 7) return ModifyMessagesDeleteLocally();
    Busy(true);
    message_list_state& s = LS();
    const int list_type = ListType();
    // Moving to the trash takes the rows out of the view, except in list types 10 and 11, where
    // they stay.
    const bool remove = code == 3 && list_type != 10 && list_type != 11;
    const int old_selection = s.list ? s.list->ItemIndex() : -1;
    int new_selection = old_selection;
    const int n = CountPending();
    // From five messages on, the rows are emptied and built anew instead of being removed one by
    // one.
    const bool full = remove && n >= 5;
    int redraw_row = -1;
    // A single change needs just its own row redrawn; the row stays -1 when the message is not
    // listed.
    if (!full && n == 1)
        for (int r = 0; r < s.message_row_count; r++)
            if (RowPending(r)) redraw_row = r;
    // Rows that vanish above the focus move it up. With the focus on row 6 and rows 2 and 4
    // leaving, it goes to 4. This has to be counted while the rows are still there.
    if (remove)
        for (int r = 0; r < old_selection && r < s.message_row_count; r++)
            if (RowPending(r)) new_selection--;
    if (full) {
        s.message_row_count = 0;
        s.message_rows.clear();
        if (s.list) s.list->Clear();
    }
    // The folder joins the list with the number the server gave it, and is sorted in before the
    // captions and headers are refreshed further down.
    if (code == kModifyNewFolder) {
        Folders().push_back(FolderType{MessageStatusState().new_folder_name, value});
        SortFolderNames();
    }
    for (int i = 0; i < messages_len; i++) {
        message& m = *messages[i];
        if (!m.modify_pending) continue;
        // Taken before the change, as CountChange compares the two states of the same message.
        const bool was = CountsAsUnread(m);
        switch (code) {
            case 1: m.is_marked = true; break;
            case 2: m.is_marked = false; break;
            case 3:
            case 4:
                m.is_trash = code == 3;
                m.read_time = value;
                break;
            case 5:
                m.is_read = true;
                m.read_time = value;
                SetMessageShown2(i);
                break;
            case 6:
                m.is_read = false;
                m.read_time = value;
                break;
            case 0: break;
            // Reached by the move codes, since 7 was handed on at the top; value is then the
            // number of the target folder.
            default: m.folder_id = value; break;
        }
        CountChange(was, CountsAsUnread(m));
        // When rows are to be removed the flags must stay, because RowPending finds those rows by
        // them. ClearPending drops them afterwards.
        if (!remove) m.modify_pending = false;
        MessageCacheChanged(m, true);
    }
    if (code == kModifyNewFolder) Call(SH().folder_captions);
    if (remove && !full) {
        // After a removal the next row slides into r, so r moves on only when the row stays.
        for (int r = 0; r < s.message_row_count;) {
            if (RowPending(r))
                RemoveRow(r);
            else
                r++;
        }
        Call(VH().select_message);
        Call(VH().get_message_captions);
    }
    if (code >= kModifyInbox) Call(SH().redo_message_headers);
    ClearPending();
    // The rows were emptied above, so SetMessages is called in place of a redraw, once the records
    // have their new state.
    if (full) {
        SetMessages();
    } else if (!remove) {
        if (redraw_row >= 0 && s.list)
            s.list->InvalidateRow(redraw_row);
        else
            Call(VH().draw_messages);
    }
    // Done last, when the rows are final, so that the clamp in FocusRow sees the true number of
    // items.
    if (full || remove) {
        FocusRow(new_selection);
        Call(VH().select_message);
    }
    Call(VH().get_message_captions);
    MessageCacheCheckReWrite();
    Busy(false);
    return n;
}

int ModifyMessagesDeleteLocally() {
    Busy(true);
    message_list_state& s = LS();
    const int old_selection = s.list ? s.list->ItemIndex() : -1;
    int new_selection = old_selection;
    // Counts every flagged message, listed or not, and is the number reported. The value affected
    // counts listed rows only and picks the way of removal.
    const int n = CountPending();
    int affected = 0;
    for (int r = 0; r < s.message_row_count; r++) {
        if (!RowPending(r)) continue;
        affected++;
        if (r < old_selection) new_selection--;
    }
    // Each deleted message that counted leaves the count, listed or not.
    bool captions = false;
    for (int i = 0; i < messages_len; i++) {
        if (messages[i]->modify_pending && CountsAsUnread(*messages[i])) {
            s.unread_count--;
            captions = true;
        }
    }
    if (affected < 5) {
        // MessageDeleted closes the gap, so the next record moves to i and i must not advance.
        for (int i = 0; i < messages_len;) {
            if (messages[i]->modify_pending)
                MessageDeleted(i, true);
            else
                i++;
        }
    } else {
        s.message_row_count = 0;
        s.message_rows.clear();
        if (s.list) s.list->Clear();
        int& first_pending = ArrivalState().first_pending_index;
        // The loop lowers first_pending as it goes, while i still runs over the old positions, so
        // i is compared with the old value. With 3 noted and records 0 and 2 deleted, it ends at
        // 1.
        const int noted = first_pending;
        int kept = 0;
        for (int i = 0; i < messages_len; i++) {
            message* m = messages[i];
            // The record is put at its new place first, because MessageDeleted looks it up by that
            // index. A deleted one stays there until the next record overwrites the slot.
            messages[kept] = m;
            if (!m->modify_pending) {
                kept++;
                continue;
            }
            // With remove false it does only the cache and tray work; the pending index, the slot
            // and the record itself are handled here.
            MessageDeleted(kept, false);
            if (i < noted) first_pending--;
            // Comes last for this record, as MessageDeleted still reads it.
            MessageFree(m);
        }
        // The slots behind the kept records still hold pointers that were moved down or freed, so
        // they are emptied before the length shrinks.
        for (int i = kept; i < messages_len; i++) messages[i] = nullptr;
        messages_len = kept;
        SetMessages();
    }
    if (captions) Call(VH().get_message_captions);
    FocusRow(new_selection);
    Call(VH().select_message);
    Call(VH().get_message_captions);
    Call(SH().refresh_quota);
    MessageCacheCheckReWrite();
    Busy(false);
    return n;
}

void MessageDeleted(int index, bool remove) {
    if (index < 0 || index >= messages_len) return;
    message& m = *messages[index];
    // The cache is told by id while the record still exists.
    MessageCacheSetDeleted(m.mid, false);
    message_list_state& s = LS();
    if (remove) {
        for (int r = 0; r < s.message_row_count; r++) {
            if (s.message_rows[static_cast<size_t>(r)] == index) {
                RemoveRow(r);
                break;
            }
        }
    }
    // Rows behind the removed message follow the shift: with index 4 removed, a row that held 7
    // now holds 6. The removed message's own row is gone by now, so no remaining row is meant to
    // hold 4.
    for (int r = 0; r < s.message_row_count; r++)
        if (s.message_rows[static_cast<size_t>(r)] >= index) s.message_rows[static_cast<size_t>(r)]--;
    // A message that leaves before it was shown is still waiting in the tray and in the pending
    // count. It is taken out of both and set as shown, while its index is still valid.
    if (!m.is_shown) {
        if (VH().tray_message_from) VH().tray_message_from(m, false);
        m.is_shown = true;
        if (VH().dec_pending_messages) VH().dec_pending_messages(index, m.below_inform_priority);
    }
    if (remove) {
        // first_pending_index is a position in the list, so it drops by one when a record in front
        // of it goes.
        int& first_pending = ArrivalState().first_pending_index;
        if (index < first_pending) first_pending--;
        // Last, because m refers to the record that this call takes out of the list.
        MessagesDel(index);
    }
}

void SortFolderNames() {
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    std::vector<FolderType> sorted;
    std::vector<std::string> keys;
    // Each folder is inserted into a new list at its place; keys holds the lower-case names at the
    // same positions, so the two are always changed together.
    for (const FolderType& f : Folders()) {
        const std::string key = lower(f.name);
        // Looks for the first key strictly greater, so names that differ only in case keep their
        // order: "b", "A", "a" becomes "A", "a", "b".
        const auto at = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return k > key; });
        const auto pos = at - keys.begin();
        keys.insert(at, key);
        sorted.insert(sorted.begin() + pos, f);
    }
    // Replaced only after the loop, which still walks the old list. Positions change here, so a
    // move code made earlier may name another folder.
    Folders() = std::move(sorted);
}

}  // namespace cl::TMain_Menu
