// Message arrival: every message record that enters the client (pushed,
// downloaded, read back from the cache, a saved draft) passes NewMessage,
// which takes each id once, counts it, decides whether it notifies, keeps it
// in the message list and the local cache and lists it when the view shows
// it. Also the captions of a message, the login reply's status lines and
// the pending counters.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {
class TUser_Action;
}  // namespace cl

namespace cl::TMain_Menu {

constexpr int kGotMidBuckets = 1000;

// The main window's members of arrival and of the pending counters.
struct message_arrival_state {
    // The received-id table: bucket b holds the ids taken so far whose
    // value mod 1000 is b, in arrival order.
    int got_mid_counts[kGotMidBuckets] = {};
    std::int32_t* got_mid_buckets[kGotMidBuckets] = {};
    int got_mid_room[kGotMidBuckets] = {};
    bool message_cache_loaded = false;
    bool bulk_loading = false;
    bool downloading_old = false;
    bool stored_already = false;  // the record is in the cache already (a local draft)
    bool display_enabled = true;
    // Pending counters: all pending messages, those of them below the
    // inform priority, and the oldest one's index (-1 none).
    int pending_message_count = 0, quiet_pending_count = 0, first_pending_index = -1;
    // The login window's arrived-without-notice flag.
    bool arrived_unannounced = false;
    // The connection manager's arrival count while it counts arrivals (in
    // a login reply); null otherwise.
    int* arrival_count = nullptr;
    // Set while the connection manager reads a login or update reply.
    bool in_login_reply = false;
};
message_arrival_state& ArrivalState();

// What arrival needs of the windows; empty ones are skipped.
struct arrival_hooks {
    // The sender's display as the friends list has it.
    std::function<std::string(const user&)> friend_display;
    std::function<void()> get_message_captions;
    std::function<void()> draw_messages;
    // The controller's current page, when it is a reader window, refreshes
    // its previous and next buttons.
    std::function<void()> active_message_window_check;
    // The open chat-mode message window of the message's correspondent, or
    // null; what the window does with an arrived message and with what the
    // other party is typing.
    std::function<TUser_Action*(const message&, bool any_tab)> find_matching_window;
    std::function<void(TUser_Action*, message&, bool from_list, bool notify)> add_chat_message;
    std::function<void(TUser_Action*, const message&)> set_saying_message;
    // The display of new messages, which the main window sets.
    std::function<void()> display_new_message;
};
arrival_hooks& ArrivalHooks();

// Takes the record once per id: 1 when it was taken, 0 when refused (instant
// messages off, an id of 0 or less, an id already taken).
int NewMessage(const message& m);

void GotMIDInit();
void GotMIDClear();
void GotMID(int mid);
bool HaveGotMID(int mid);

// Reads the local cache the first time it is called in a run.
void MessageCacheDoneCheck();

// The login reply's "message_status" and "messages_deleted" values: written
// into the cache's change journal; malformed values change nothing.
void UpdateMessages(const std::string& value);
void UpdateMessagesDeleted(const std::string& value);

// Whether a message of this priority notifies at a notify threshold (0 all,
// 1 normal and urgent, 2 urgent, else none), and the thresholds in force.
bool MessageNotifies(int threshold, int priority);
int NotifyThreshold();
int InformThreshold();

// "Message from %s" and its eight siblings, names shortened to n characters.
std::string MessageGetCaption(const message& m, int n);
// The message's entry in the tray's list of waiting senders.
void TrayMessageFrom(const message& m, bool add);

void IncPendingMessages(int index, bool quiet);
void DecPendingMessages(int index, bool quiet);

void GetMessageCaptions();
void DrawMessages();

// A friend's last-contacted time set to now: false for user groups, groups
// and users who are no friends. For a sent message every recipient, else
// the sender; true when any time changed.
bool UpdateLastContacted(const user& u);
bool MessageUpdateLastContacted(const message& m);
void ActiveMessageWindowCheck();

// The "chat_msg_say" event: what another user is typing, read into a
// record, goes to the open chat-mode window of that conversation; dropped
// when none is open or the sender is the user himself.
message ParseChatSay(const std::string& value);
void MessageChatSay(const std::string& value);

// A window that wants the user's attention: a chat room (its host and
// group), a talk (host, 0, talk id) or a message window in chat mode (-1,
// its chat number, 0). Entries are equal when all three are.
struct ShowChat {
    int hid = 0, gid = 0, talk_id = 0;
    bool operator==(const ShowChat&) const = default;
};
void ClearShowChatStructure(ShowChat& c);
std::vector<ShowChat>& focus_chats();
// Appends the entry once; a non-empty text goes to the tray's list first.
void AddFocusChat(int hid, int gid, int talk_id, const std::string& text);

}  // namespace cl::TMain_Menu

