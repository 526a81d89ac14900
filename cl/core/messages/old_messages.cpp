/*
 * Keeps the in-memory message array, its rows and the disk cache in step when many messages come
 * or go at once. A merge or a full clear first empties the rows and counters, then refills the
 * array, and calls SetMessages last to build the rows from the result. The button and quota
 * functions store their value in one shared state object before they call a window hook, so a hook
 * that reads the state finds the new value. Emptying the trash borrows each message's
 * modify_pending mark for its own selection.
 */
#include "core/old_messages.h"

#include "core/args.h"
#include "core/compose.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/message_status.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/main_calls.h"
#include "core/text.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace cl::TMain_Menu {

namespace {
// Calling an empty std::function throws, so the test is what lets a hook stay unset.
void Call(const std::function<void()>& f) {
    if (f) f();
}

// The records leave the main window's array whole; the array starts empty.
struct detached_list {
    message** list = nullptr;
    int len = 0;
    detached_list() {
        list = messages;
        len = messages_len;
        messages = nullptr;
        messages_len = messages_max = 0;
        // The globals are already null and zero here, so this clear cannot reach the records that
        // list now holds.
        MessagesClear();
    }
    ~detached_list() { MessagesClearList(list, len); }
    // A copy would hand the same array to MessagesClearList twice.
    detached_list(const detached_list&) = delete;
    detached_list& operator=(const detached_list&) = delete;
};

// No rows, no received ids, nothing pending: the array is about to be refilled.
void ForgetRows() {
    message_list_state& s = MessageListState();
    s.message_rows.clear();
    s.message_row_count = 0;
    s.unread_count = 0;
    if (s.list) s.list->Clear();
    message_arrival_state& a = ArrivalState();
    a.pending_message_count = a.quiet_pending_count = 0;
    // Row entries and this index refer to positions in the old array, so they must go before it is
    // refilled.
    a.first_pending_index = -1;
}
}  // namespace

old_messages_state& OldMessagesState() {
    static old_messages_state s;
    return s;
}

old_messages_hooks& OldMessagesHooks() {
    static old_messages_hooks h;
    return h;
}

void SetDownloadOldVisible(bool visible) {
    LogDebug("SetDownloadOldVisible(%d)", visible ? 1 : 0);
    OldMessagesState().download_visible = visible;
    Call(OldMessagesHooks().download_old_changed);
    CheckQuotaUsedPosition();
}

void SetDownloadOldEnabled(bool enabled) {
    OldMessagesState().download_enabled = enabled;
    Call(OldMessagesHooks().download_old_changed);
}

void CheckQuotaUsedPosition() { Call(OldMessagesHooks().place_quota); }

void SetQuotaUsed(const std::string& text) {
    OldMessagesState().quota_text = text;
    GetMessageCaptions();
    CheckQuotaUsedPosition();
}

void RefreshQuotaUsed() {
    LogDebug("RefreshQuotaUsed()");
    Call(OldMessagesHooks().refresh_quota);
}

std::string QuotaCaption(const std::string& text, int quota_kb) {
    std::string caption = LangAnsiStringf("Quota Used: %s%%", text.c_str());
    if (quota_kb > 0) {
        caption += ' ';
        caption += alang_get("of");
        caption += ' ';
        // Widened before multiplying: 2097152 KB times 1024 is 2147483648, one more than a 32-bit
        // int holds.
        caption += lib_bytes_string(static_cast<long long>(quota_kb) * 1024);
    }
    return caption;
}

// atoi stops at the first character that is no digit, so "89.9" counts as 89 and is not important.
bool QuotaImportant(const std::string& text) { return std::atoi(text.c_str()) >= 90; }

std::string DownloadOldArgs(bool matching_search, int last_all_mid, int list_from,
                            const std::vector<user>& message_users, const std::string& search) {
    std::string args;
    AddArgs(args, "cmd", "cmd_all_messages");
    // The last id held is not asked for again: 500 gives mid_from 501. The cast comes before the
    // addition so that the largest int does not overflow.
    AddArgs(args, "mid_from", static_cast<long long>(last_all_mid) + 1);
    if (matching_search) {
        // Index 0 and an index past the users send no match_from, so the search then covers all
        // senders. With two users, 2 picks message_users[1] and 3 picks none.
        if (list_from > 0 && list_from <= static_cast<int>(message_users.size()))
            AddArgs(args, "match_from", message_users[static_cast<size_t>(list_from - 1)].display);
        AddArgs(args, "message_search_match_all", "checked");
        AddArgs(args, "message_search_for", search);
    }
    return args;
}

download_merge DownloadOldMerge(const std::string& body, bool search_mode) {
    download_merge result;
    TLogin::Members& login = TLogin::self();
    message_arrival_state& a = ArrivalState();
    {
        detached_list held;
        // One copy serves both loops over the held messages, so their tests stay exact opposites
        // and each held message is offered to NewMessage once.
        const int last_all_mid = login.last_all_mid;
        ForgetRows();
        GotMIDClear();
        a.bulk_loading = a.downloading_old = true;
        for (int i = 0; i < held.len; i++)
            if (held.list[i]->mid <= last_all_mid) NewMessage(*held.list[i]);

        // The parser works through char pointers into the text, so it gets a writable copy of the
        // reply with a closing zero.
        std::vector<char> buffer(body.begin(), body.end());
        buffer.push_back('\0');
        char* cursor = buffer.data();
        char *name = nullptr, *value = nullptr;
        message work;
        bool have_record = false;
        while (cursor) {
            if (!UtilNextLine3(&cursor, &name, &value)) continue;
            const std::string item = name;
            // A record spans two items: message2 fills work, and the next data item supplies the
            // body and adds it. A message2 followed by another message2 is dropped, and a data
            // item with no record before it is ignored. The message2 value goes to its parser
            // still encoded.
            if (item == "message2") {
                work = ParseMessage2(value);
                work.is_shown = true;  // an old message is no news
                have_record = true;
                continue;
            }
            tpl_unencode(value);
            if (item == "data" && have_record) {
                work.body = value;
                result.downloaded += NewMessage(work);
                have_record = false;
            } else if (item == "too_many_messages") {
                result.limit_reached = true;
                result.continuation = std::atoi(value);
            }
        }
        if (search_mode || result.limit_reached)
            OldMessagesState().download_enabled = true;
        else {
            // Hidden and usable again, so that a later offer of older
            // messages shows a button that works.
            OldMessagesState().download_enabled = true;
            SetDownloadOldVisible(false);
        }
        Call(OldMessagesHooks().download_old_changed);
        for (int i = 0; i < held.len; i++)
            if (held.list[i]->mid > last_all_mid) NewMessage(*held.list[i]);
    }
    // The block above has ended, so the detached records are already released and only the
    // refilled array may be used from here on.
    SetMessageUsers();
    LogInfo("Pre drwa messages");
    DrawMessages();
    LogInfo("post drwa messages");
    MessageCacheClearAndSave();
    // A search brings only the matching messages, so it proves no complete run of ids and leaves
    // last_all_mid alone. Otherwise a reply cut off at id 5000 sets it to 5000, and the next
    // request starts at 5001.
    if (!search_mode) {
        if (result.limit_reached) {
            login.last_all_mid = result.continuation;
        } else {
            login.last_all_mid = login.last_mid;
            OldMessagesState().did_skip_messages = false;
        }
        InfoFileWrite();
    }
    // Both flags cover the whole merge and drop just before SetMessages lists the result.
    a.bulk_loading = a.downloading_old = false;
    LogStep("sm.8");
    SetMessages();
    return result;
}

int DeleteTrashLocally() {
    // The deletion runs on the marks of the outstanding status request:
    // those of the messages that stay are put back after it.
    std::vector<std::pair<int, bool>> kept;
    int count = 0;
    for (int i = 0; i < messages_len; i++) {
        message& m = *messages[i];
        // Kept by id, since positions shift once messages are deleted. With 7 in the trash and 8
        // pending, 7 is marked and 8 unmarked for the deletion, then 8 gets its mark back.
        if (!m.is_trash) kept.emplace_back(m.mid, m.modify_pending);
        m.modify_pending = m.is_trash;
        count += m.is_trash ? 1 : 0;
    }
    if (count > 0) ModifyMessagesDeleteLocally();
    for (const auto& [mid, pending] : kept)
        if (message* m = GetMessageByID(mid)) m->modify_pending = pending;
    return count;
}

bool FolderHasMessages(int folder_num) {
    for (int i = messages_len - 1; i >= 0; i--)
        if (messages[i]->folder_id == folder_num && !messages[i]->is_trash) return true;
    return false;
}

bool RemoveFolderEntry(int folder_num) {
    std::vector<FolderType>& folders = LoginItemsState().folders;
    // Only the first entry with the number goes; the folder_id of messages is not touched here.
    const auto at = std::find_if(folders.begin(), folders.end(),
                                 [folder_num](const FolderType& f) { return f.number == folder_num; });
    if (at == folders.end()) return false;
    folders.erase(at);
    return true;
}

void ClearMessageListAndCache() {
    LogDebug("ClearMessageListAndCache()");
    // Full copies, because MessagesClear empties the array they come from.
    std::vector<message> drafts;
    for (int i = 0; i < messages_len; i++)
        if (IsLocalDraft(messages[i]->mid)) drafts.push_back(*messages[i]);
    TLogin::Members& login = TLogin::self();
    const int draft_counter = login.last_local_draft_mid;
    // Read before the cache is cleared and set again afterwards, so the drafts are added under the
    // same user.
    const std::string user = MessageCacheUser();
    MessageCacheSetEnabled(false, false);
    ForgetRows();
    MessagesClear();
    MessageCacheClear();
    MessageCacheSetUser(user);
    // The drafts are only here: they go back into the list and the new files,
    // and the counter keeps their ids from being given out again.
    login.last_local_draft_mid = std::max(login.last_local_draft_mid, draft_counter);
    for (const message& d : drafts) {
        MessagesAdd(d);
        MessageCacheAdd(d, false);
    }
    InfoFileWrite();
    if (!drafts.empty()) MessageCacheFlush();
    LogStep("sm.11");
    SetMessages();
    const local_prefs* block = LocalPrefsBlock();
    // Without a preferences block the second argument is true, the same as for a nonzero
    // encrypt_save_to_disk.
    MessageCacheSetEnabled(true, !block || block->encrypt_save_to_disk != 0);
}

}  // namespace cl::TMain_Menu
