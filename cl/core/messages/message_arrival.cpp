// Message arrival, captions, status lines and the pending counters.
#include "core/message_arrival.h"

#include "core/base64.h"
#include "core/friend_lists.h"
#include "core/friend_notices.h"
#include "core/groups_tab.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_from.h"
#include "core/message_list.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/replies.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/times.h"

#include <algorithm>
#include <cstring>

namespace cl::TMain_Menu {

// One record for the whole run, made on the first call; the functions below all work on this same
// one.
message_arrival_state& ArrivalState() {
    static message_arrival_state state;
    return state;
}

arrival_hooks& ArrivalHooks() {
    static arrival_hooks hooks;
    return hooks;
}

// ---- Received-id table.

void GotMIDClear() {
    // Counts go back to 0 together with the pointers: GotMID takes a null bucket as the sign to
    // allocate, and sizes the new array from the count.
    message_arrival_state& s = ArrivalState();
    for (int b = 0; b < kGotMidBuckets; b++) {
        delete[] s.got_mid_buckets[b];
        s.got_mid_buckets[b] = nullptr;
        s.got_mid_counts[b] = 0;
        s.got_mid_room[b] = 0;
    }
}

void GotMIDInit() { GotMIDClear(); }

// Adds the id without looking for it first, so ask HaveGotMID beforehand, as NewMessage does. The
// id must not be negative, since the remainder would then be a negative index; NewMessage turns
// away ids of 0 or less before this point.
void GotMID(int mid) {
    message_arrival_state& s = ArrivalState();
    const int b = mid % kGotMidBuckets;
    int& count = s.got_mid_counts[b];
    // Room for 26 at first, then count + 26 whenever the count reaches a multiple of 25.
    if (!s.got_mid_buckets[b] || (count > 0 && count % 25 == 0)) {
        // At a count of 25 the room goes from 26 to 51, at 50 to 76. The next growth comes 25 ids
        // later, so the write at the end always finds a free slot.
        const int room = count + 26;
        auto* grown = new std::int32_t[static_cast<std::size_t>(room)];
        // Skipped for a new bucket, where there is no old array to copy from.
        if (count > 0) std::memcpy(grown, s.got_mid_buckets[b], sizeof(std::int32_t) * static_cast<std::size_t>(count));
        delete[] s.got_mid_buckets[b];
        s.got_mid_buckets[b] = grown;
        s.got_mid_room[b] = room;
    }
    s.got_mid_buckets[b][count++] = mid;
}

bool HaveGotMID(int mid) {
    const message_arrival_state& s = ArrivalState();
    const int b = mid % kGotMidBuckets;
    const std::int32_t* ids = s.got_mid_buckets[b];
    // A bucket never used is null and answers false. Otherwise only the ids with the same
    // remainder are searched, so 5 is compared with 1005 but not with 6.
    return ids && std::find(ids, ids + s.got_mid_counts[b], mid) != ids + s.got_mid_counts[b];
}

// ---- Thresholds and captions.

bool MessageNotifies(int threshold, int priority) {
    switch (threshold) {
    case 0: return true;
    case 1: return priority >= 0;
    case 2: return priority >= 1;
    default: return false;
    }
}

int NotifyThreshold() {
    return TLogin::self().FullScreenInFront ? Prefs().message_notify_priority_fs : Prefs().message_notify_priority;
}

int InformThreshold() {
    return TLogin::self().FullScreenInFront ? Prefs().message_inform_priority_fs : Prefs().message_inform_priority;
}

// The first matching rule wins, so the order of the tests matters: a sent message is named by its
// recipient whatever else it is, a negative to_group makes it an article, and urgent goes before
// reminder. A message of priority 1 with a reminder time is therefore captioned "Urgent message".
std::string MessageGetCaption(const message& m, int n) {
    const arrival_hooks& h = ArrivalHooks();
    std::string name = MessageShortForm(h.friend_display ? h.friend_display(m.from) : m.from.display, n);
    std::string to = MessageShortForm(m.to_display, n);
    const bool reminder = !m.reminder_time.empty() && m.reminder_time != "0";
    if (m.msg_type == 1) return LangAnsiStringf("Message to %s", to.c_str());
    if (m.to_group != "0") {
        if (FirstIntValueFrom(m.to_group) < 0) {
            if (m.request_moderate)
                return LangAnsiStringf("Article requiring moderation from %s to %s", name.c_str(), to.c_str());
            return LangAnsiStringf("Article from %s to %s", name.c_str(), to.c_str());
        }
        if (m.priority >= 1) return LangAnsiStringf("Urgent message from %s to %s", name.c_str(), to.c_str());
        if (reminder) return LangAnsiStringf("Reminder message from %s to %s", name.c_str(), to.c_str());
        return LangAnsiStringf("Message from %s to %s", name.c_str(), to.c_str());
    }
    if (m.priority >= 1) return LangAnsiStringf("Urgent message from %s", name.c_str());
    if (reminder) return LangAnsiStringf("Reminder message from %s", name.c_str());
    return LangAnsiStringf("Message from %s", name.c_str());
}

// Adding and removing work out the level and the text in the same way from the record, so both
// name the same entry. Change the caption length or the level rule for both at once.
void TrayMessageFrom(const message& m, bool add) {
    const std::string text = MessageGetCaption(m, 50);
    // Priorities are reduced to their sign: 3 becomes 1 and -2 becomes -1.
    const int level = m.priority > 0 ? 1 : (m.priority < 0 ? -1 : 0);
    if (add)
        TMessageFrom::AddMessage(level, text);
    else
        TMessageFrom::RemoveMessage(level, text);
}

// ---- Pending counters: every pending message counts once in the pending
// count, one below the inform priority in the quiet count as well.

void IncPendingMessages(int index, bool quiet) {
    message_arrival_state& s = ArrivalState();
    s.pending_message_count++;
    if (quiet) s.quiet_pending_count++;
    // Keeps the lowest pending index: with 7 stored, 4 replaces it and 9 does not.
    if (s.first_pending_index < 0 || index < s.first_pending_index) s.first_pending_index = index;
}

// Pass the same quiet value that IncPendingMessages got, or the two counts drift apart. NewMessage
// keeps it in the record's below_inform_priority, since the threshold in force may change in
// between.
void DecPendingMessages(int index, bool quiet) {
    message_arrival_state& s = ArrivalState();
    // Never below 0: a message shown that was never counted leaves no debt.
    if (s.pending_message_count > 0) s.pending_message_count--;
    if (quiet && s.quiet_pending_count > 0) s.quiet_pending_count--;
    // Removing a later message leaves the oldest one as it was. Only when the oldest goes is a new
    // one looked for, and only after it, since nothing before it was pending. With 3 and 6
    // pending, removing 3 passes over 4 and 5 as shown and stores 6.
    if (index != s.first_pending_index) return;
    s.first_pending_index = -1;
    LogDebug("DecPending scan from %d to %d", index + 1, messages_len);
    LogStep("DecPendingMessages(%d to %d)", index + 1, messages_len);
    for (int i = index + 1; i < messages_len; i++)
        if (!messages[i]->is_shown) {
            s.first_pending_index = i;
            break;
        }
    LogDebug("after decpending scan from %d to %d", index + 1, messages_len);
}

void GetMessageCaptions() {
    if (ArrivalHooks().get_message_captions) ArrivalHooks().get_message_captions();
    TabHeadersCheck();  // the Messages tab's caption shows the counters
}

void DrawMessages() {
    if (ArrivalHooks().draw_messages) ArrivalHooks().draw_messages();
}

// ---- Windows that want attention.

void ClearShowChatStructure(ShowChat& c) { c.hid = c.gid = c.talk_id = 0; }

std::vector<ShowChat>& focus_chats() {
    static std::vector<ShowChat> chats;
    return chats;
}

void AddFocusChat(int hid, int gid, int talk_id, const std::string& text) {
    ShowChat c;
    ClearShowChatStructure(c);
    c.hid = hid;
    c.gid = gid;
    c.talk_id = talk_id;
    std::vector<ShowChat>& chats = focus_chats();
    // Leaving here also keeps the text of a window already listed from going to the tray a second
    // time.
    if (std::find(chats.begin(), chats.end(), c) != chats.end()) return;
    if (!text.empty()) TMessageFrom::AddMessage(0, text);
    chats.push_back(c);
}

// ---- The cache, once a run.

void MessageCacheDoneCheck() {
    message_arrival_state& s = ArrivalState();
    if (s.message_cache_loaded) return;
    // Set before the load, because records read from the cache pass through NewMessage, which
    // calls this function again; with the flag set later the load would start over inside itself.
    s.message_cache_loaded = true;
    MessageCacheLoggedIn();
}

// ---- Status lines of the login reply.

namespace {
// The first two blank-ended numbers and the rest; false when a blank is missing.
bool split_range(const std::string& text, int& first, int& last, std::string& rest) {
    // "10 12 abc" gives 10, 12 and "abc". Only the first two blanks divide, so any further ones
    // stay in the rest.
    const std::size_t a = text.find(' ');
    if (a == std::string::npos) return false;
    const std::size_t b = text.find(' ', a + 1);
    if (b == std::string::npos) return false;
    first = WholeNumber(text.substr(0, a));
    last = WholeNumber(text.substr(a + 1, b - a - 1));
    rest = text.substr(b + 1);
    return true;
}
}  // namespace

void UpdateMessages(const std::string& value) {
    int first = 0, last = 0;
    std::string data;
    if (!split_range(value.substr(0, 4499), first, last, data)) return;
    if (first < 0 || last < first) return;
    std::string bytes;
    if (base64_decode(data, bytes) < 0) return;
    // Each id has exactly five bytes, so ids 10 to 12 need 15. The exact match is what keeps the
    // loop below inside the decoded data; the sum is done in long long because a wide range would
    // overflow an int.
    const long long expected = 5LL * (static_cast<long long>(last) - first + 1);
    if (static_cast<long long>(bytes.size()) != expected) return;
    LogDebug("message status of ids %d to %d", first, last);
    for (int mid = first, i = 0; mid <= last; mid++, i += 5) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
        const unsigned flags = p[0];
        // The four bytes after the flags hold the time, lowest byte first: 0x10, 0x0E, 0, 0 is
        // 3600. Widening each byte before its shift keeps a time with the top bit set positive.
        const long long time = static_cast<long long>(p[1]) | static_cast<long long>(p[2]) << 8 |
                               static_cast<long long>(p[3]) << 16 | static_cast<long long>(p[4]) << 24;
        // The flag bits are not passed in numeric order: 8 goes before 4. Bit 1 chooses between -2
        // and -1 for the second argument.
        MessageCacheSetChanged(mid, (flags & 1) ? -2 : -1, -1, (flags & 2) != 0, (flags & 8) != 0, (flags & 4) != 0,
                               (flags & 16) != 0, time, false);
        if (mid == last) break;  // last may be INT_MAX
    }
    MessageCacheCloseChangedFile();
}

void UpdateMessagesDeleted(const std::string& value) {
    const std::size_t blank = value.find(' ');
    if (blank == std::string::npos) return;
    int first = WholeNumber(value.substr(0, blank));
    int last = WholeNumber(value.substr(blank + 1));
    if (first < 0 || last < 0) return;
    // Only the ids the cache holds can be deleted from it: a range the
    // server sends is never walked past them.
    const auto& info = TLogin::self();
    // With 100 to 200 in the cache, a range of 5 to 150 becomes 100 to 150, and 300 to 400 becomes
    // 300 to 200, for which the loop does not run. The 1 keeps id 0 out when first_mid is 0.
    first = std::max({first, info.first_mid, 1});
    last = std::min(last, info.last_mid);
    LogDebug("messages deleted from %d to %d", first, last);
    for (int mid = first; mid <= last; mid++) MessageCacheSetDeleted(mid, false);
}

// ---- Arrival.

bool UpdateLastContacted(const user& u) {
    if (u.is_user_group || u.is_group) return false;
    return UpdateIfFriendLastContacted(u);
}

bool MessageUpdateLastContacted(const message& m) {
    bool changed = false;
    if (IsSentMessage(m)) {
        // The call stands before the "||" so that every recipient is updated; the other way round,
        // the first change would end the updates for the rest.
        for (const user& u : TMain::GetRecipients(m, true, false)) changed = UpdateLastContacted(u) || changed;
    } else {
        changed = UpdateLastContacted(m.from);
    }
    return changed;
}

void ActiveMessageWindowCheck() {
    if (ArrivalHooks().active_message_window_check) ArrivalHooks().active_message_window_check();
}

// ---- What another user is typing.

message ParseChatSay(const std::string& value) {
    // The fields are read by position, each call taking the next value off the front of rest, so
    // the order of these lines is the format of the event and must not change. The send time is
    // not among them; it is set from the client's own clock.
    message m;
    ClearMessageStruct(m);
    std::string rest = value;
    m.from.hid = NextIntValueFrom(rest);
    m.from.uid = NextIntValueFrom(rest);
    m.from.display = NextValueFrom(rest);
    m.from.global_user_name = NextValueFrom(rest);
    m.to_group = NextValueFrom(rest);
    m.real_to_hid = NextValueFrom(rest);
    m.real_to_uid = NextValueFrom(rest);
    m.to_display = NextValueFrom(rest);
    m.saying_id = NextIntValueFrom(rest);
    m.is_encrypted = NextIntValueFrom(rest) == 1;
    m.is_signed = NextIntValueFrom(rest) == 1;
    m.body = NextValueFrom(rest);
    m.signature = NextValueFrom(rest);
    m.send_time = TimeString(MvLocalTime(static_cast<std::time_t>(ClientNow())));
    return m;
}

void MessageChatSay(const std::string& value) {
    const message m = ParseChatSay(value);
    const arrival_hooks& h = ArrivalHooks();
    TUser_Action* window = h.find_matching_window ? h.find_matching_window(m, true) : nullptr;
    if (!window) return;
    if (TMain::IsMe(m.from)) return;
    LogDebug("chat saying %d from %d:%d, length=%d", m.saying_id, m.from.hid, m.from.uid,
             static_cast<int>(m.body.size()));
    if (h.set_saying_message) h.set_saying_message(window, m);
}

namespace {
// The users selector's candidates of one arrival: its sender unless sent,
// and its one recipient or every other recipient; true when one was added.
bool OfferMessageUsers(const message& m) {
    bool added = false;
    if (!IsSentMessage(m)) {
        user from = m.from;
        added = AddMessageUser(from) || added;
    }
    // A comma in real_to_hid means several recipients. Without one, the single recipient is built
    // from the record's own fields, and the sign of to_group tells its kind: above 0 a user group,
    // below 0 a group, 0 a single user.
    if (m.real_to_hid.find(',') == std::string::npos) {
        user to;
        to.hid = std::atoi(m.real_to_hid.c_str());
        to.uid = std::atoi(m.real_to_uid.c_str());
        const int kind = std::atoi(m.to_group.c_str());
        to.is_user_group = kind > 0;
        to.is_group = kind < 0;
        to.display = m.to_display;
        // A recipient without a display name or a positive hid is not offered. The uid must be
        // positive too, except for kEmailUid.
        if (!to.display.empty() && to.hid > 0 && (to.uid > 0 || to.uid == kEmailUid))
            added = AddMessageUser(to) || added;
    } else {
        for (user& u : TMain::GetRecipients(m, false, false)) added = AddMessageUser(u) || added;
    }
    return added;
}
}  // namespace

// The order of the steps matters: the id is marked as taken first, the pending state is decided
// next, then the record joins the list, and only after that do the views, the cache and the
// display see it.
int NewMessage(const message& m) {
    message_arrival_state& s = ArrivalState();
    if (!Prefs().UseIM() || m.mid <= 0) return 0;
    // Comes before the duplicate check, so that ids already in the cache are in the table by then
    // and a message sent again by the server is refused.
    MessageCacheDoneCheck();
    if (HaveGotMID(m.mid)) {
        LogDebug("NewMessage mid=%d already taken", m.mid);
        return 0;
    }
    GotMID(m.mid);
    LogDebug("NewMessage mid=%d type=%d length=%d", m.mid, m.msg_type, static_cast<int>(m.body.size()));
    // The flags set below go into this copy; the caller's record stays as it was.
    message r = m;
    if (CountsAsUnread(r)) {
        if (s.arrival_count) (*s.arrival_count)++;
        MessageListState().unread_count++;
    }
    // False while a login reply or a bulk load brings in many records; the users selector is then
    // not refreshed for each of them.
    const bool live = !(s.in_login_reply || s.bulk_loading);
    r.below_inform_priority = r.priority < InformThreshold();
    // An open chat-mode window of the same conversation shows the message
    // itself, so it is not pending.
    const arrival_hooks& h = ArrivalHooks();
    TUser_Action* window = nullptr;
    if (!s.downloading_old && r.attachments.empty() && r.msg_mode != 1 && h.find_matching_window)
        window = h.find_matching_window(r, false);
    if (window) r.is_shown = true;
    // The place MessagesAdd will give the record. Until then it is one past the end of the list,
    // and the later uses compare it with messages_len in case the list did not grow.
    const int index = messages_len;
    if (!r.is_shown) {
        if (MessageNotifies(NotifyThreshold(), r.priority)) {
            // The counters already name an index the list does not hold yet, so the display stays
            // off until they and the tray entry are done.
            s.display_enabled = false;
            IncPendingMessages(index, r.below_inform_priority);
            TrayMessageFrom(r, true);
            s.display_enabled = true;
        } else {
            // Too low a priority to notify: marked as shown, it is never counted as pending, and
            // the scan in DecPendingMessages passes over it.
            s.arrived_unannounced = true;
            r.is_shown = true;
        }
    }
    MessagesAdd(r);
    // The window gets the list's own record rather than the local copy, so what it changes there
    // is kept.
    if (window && index < messages_len && h.add_chat_message) h.add_chat_message(window, *messages[index], true, true);
    // OfferMessageUsers stands first so that it runs even when live is false; only the refresh
    // further down depends on live.
    const bool users_changed = OfferMessageUsers(r) && live;
    if (!s.bulk_loading) {
        if (MessageUpdateLastContacted(r)) PutFriendsInListsNow();
        // Must run before ShouldShowMessage is asked about the record.
        ShouldShowMessagePrepare();
        if (index < messages_len && ShouldShowMessage(*messages[index]))
            AddMessageToList(index, false, Prefs().recent_first, live);
        GetMessageCaptions();
        ActiveMessageWindowCheck();
    }
    if (users_changed) {
        GetMessageCaptions();
        SetMessageUsers();
    }
    // Stores the copy with the flags decided above. Old messages being downloaded and records the
    // cache already has are not written here.
    if (!s.downloading_old && !s.stored_already) MessageCacheAdd(r, true);
    // Runs last, when the list holds the record. It tests for any pending message, not just this
    // one, so an unannounced arrival also calls the hook while an older message still waits.
    if (s.first_pending_index >= 0 && ArrivalHooks().display_new_message) ArrivalHooks().display_new_message();
    return 1;
}

}  // namespace cl::TMain_Menu

