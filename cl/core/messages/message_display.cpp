/*
 * Picks the next waiting item from several sources, hands it to the window hooks and keeps the
 * tray in step. DisplayNewMessage asks DisplayNewMessageTest what waits, then either records it in
 * the state or calls DisplayNewMessageNow. Showing a notice, request or message leads to
 * NextMessageCheck, which goes back into DisplayNewMessage, so these functions can nest. An item
 * must therefore be marked shown, removed or flagged as showing before that call, or it would be
 * taken twice.
 */
#include "core/message_display.h"

#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/friend_notices.h"
#include "core/ignore_list.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_from.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"

#include <utility>

namespace cl::TMain_Menu {

// Position in requests of the last one handed to its dialog, -1 for none; erasing an earlier
// request would make it point at another.
int current_request_index = -1;

namespace {
display_state state;
display_hooks hooks;
std::vector<message> requests;
// The last request added, so that one delivered twice in a row is dropped first.
int last_request_mid = 0, last_request_hid = 0;

bool Ask(const std::function<bool()>& f) { return f && f(); }
bool LoggedIn() { return TLogin::self().LoggedIn; }
// Notices that pass this test have their text looked up again by GetFriendMessage, so they can
// turn out stale while they wait.
bool IsFriendNotice(int uid) { return uid > 0 || uid == kEmailUid; }

void PopupRemove(const std::string& text, int kind) {
    if (QueueHooks().popup_remove) QueueHooks().popup_remove(text, kind);
}

void EraseHead(std::vector<ok_message_type>& queue) { queue.erase(queue.begin()); }

// A stale friend notice (its friend text empty now) leaves without being shown.
void DropStale(std::vector<ok_message_type>& queue, std::size_t i) {
    // The pop-up line is found by the entry's own short text, so it has to go before the entry
    // does.
    PopupRemove(queue[i].short_text, -1);
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
}

// The head of a queue: shown in the notice window, or used up as an action.
void ShowHead(std::vector<ok_message_type>& queue, int which, bool& showing, int popup_kind, bool focus_it) {
    ok_message_type& h = queue.front();
    if (!h.action) {
        if (which == 2) LogDebug("pre Confirm->Show()");
        // Set before the hook runs, so a nested DisplayNewMessageNow stops at its guard instead of
        // showing the same head again.
        showing = true;
        if (hooks.show_notice) hooks.show_notice(h, which, focus_it);
        if (which == 2) LogDebug("post Confirm->Show()");
    }
    PopupRemove(queue.front().short_text, popup_kind);
    // A notice with a window stays at the head while it is up, which is why the tests elsewhere
    // discount one entry; an action leaves the queue here. Its callback is copied and its entry
    // erased before the call, so the callback may change the queue and a nested display can't run
    // the action a second time.
    if (!queue.empty() && queue.front().action) {
        NoticeCallback callback = queue.front().button1_callback;
        EraseHead(queue);
        if (callback) callback(nullptr);
    }
    NextMessageCheck();
}

// The first message not shown whose quiet flag is as asked.
bool ShowFirstMessage(bool quiet, bool focus_it) {
    const message_arrival_state& a = ArrivalState();
    // A negative index means no known start, as after ClearDisplayState, and the whole list is
    // scanned.
    const int start = a.first_pending_index >= 0 ? a.first_pending_index : 0;
    LogStep(quiet ? "Scanning messages2 from ind %d to %d" : "Scanning messages from ind %d to %d", start,
            messages_len - 1);
    for (int i = start; i < messages_len; i++) {
        message* m = messages[i];
        if (!m || m->is_shown || m->below_inform_priority != quiet) continue;
        // Marked and counted off before the window opens, so a nested scan moves on to the next
        // message.
        m->is_shown = true;
        DecPendingMessages(i, quiet);
        // Taken before the hook, because a deletion made while the window opens would free the
        // record m points to, and TrayMessageFrom still needs its contents.
        const message copy = *m;
        if (hooks.view_message_window) hooks.view_message_window(i, focus_it, true);
        TrayMessageFrom(copy, false);
        NextMessageCheck();
        return true;
    }
    return false;
}

// The request's line in the pop-up list of waiting items.
int RequestPopupKind(const message& r) { return r.is_chat_request ? 0 : 1; }
std::string RequestPopupText(const message& r) {
    return LangAnsiStringf(r.is_chat_request ? "Chat Room request from %s" : "Talk request from %s",
                           r.from.display.c_str());
}

bool ShowRequest(bool focus_it) {
    for (std::size_t i = 0; i < requests.size(); i++) {
        if (requests[i].is_shown) continue;
        // A shown request stays in the vector with this flag set, where it still serves
        // AddTalkRequest's duplicate check.
        requests[i].is_shown = true;
        if (state.pending_request_count > 0) state.pending_request_count--;
        // A copy, since the hook may lead to AddTalkRequest, whose push_back can move the vector's
        // elements.
        const message r = requests[i];
        current_request_index = static_cast<int>(i);
        // Kind and text come from the same helpers AddTalkRequest used, because the strip finds a
        // notice by exactly these two.
        TMessageFrom::RemoveMessage(RequestPopupKind(r), RequestPopupText(r));
        const bool accept = AutoAcceptTalkRequest(r);
        if (accept) {
            state.open_dialog_count++;
            if (hooks.talk_request) hooks.talk_request(r, true, focus_it);
            NextMessageCheck();
        } else {
            if (hooks.talk_request) hooks.talk_request(r, false, focus_it);
            NextMessageCheck();
            state.open_dialog_count++;
        }
        return true;
    }
    return false;
}
}  // namespace

display_state& DisplayState() { return state; }
display_hooks& DisplayHooks() { return hooks; }
std::vector<message>& pending_requests() { return requests; }

void DisplayNewMessage() {
    const message_arrival_state& a = ArrivalState();
    if (!a.display_enabled) return;
    LogDebug("pending=%d (%d,%d)", a.first_pending_index, a.pending_message_count, a.quiet_pending_count);
    LogDebug("DisplayNewMessage(%d)", state.display_pending ? 1 : 0);
    // Both tests run even when the first says yes; the second may drop stale friend notices as it
    // looks.
    const bool urgent = DisplayNewMessageTest(true);
    const bool other = DisplayNewMessageTest(false);
    if (urgent) {
        const bool from_tick = Ask(hooks.from_tick);
        // Called from the tick with one dialog open, an urgent item is shown at once; with two
        // open it is only recorded, and CheckTrayState then picks tray state 4 unless a full
        // update is running.
        if (!Prefs().flashing_alert && !showing_modal && state.open_dialog_count < 2 && from_tick) {
            LogDebug("before Displaying Now");
            DisplayNewMessageNow(false);
            LogDebug("After Displaying Now");
        } else {
            state.display_pending = state.display_pending_urgent = true;
        }
    } else if (other) {
        state.display_pending = true;
        state.display_pending_urgent = false;
    } else {
        state.display_pending = false;
    }
    CheckTrayState();
    LogDebug("DisplayNewMessage2(%d)", state.display_pending ? 1 : 0);
}

bool DisplayNewMessageTest(bool urgent) {
    if (!LoggedIn()) return false;
    // Both kinds answer false until then, so DisplayNewMessage clears display_pending; the items
    // stay queued for a later call to find.
    if (ClientNow() < state.display_not_before) {
        LogInfo("Can't show message yet - delaying showing");
        return false;
    }
    const message_arrival_state& a = ArrivalState();
    if (urgent) {
        const std::size_t n1 = ok_messages1().size();
        // A single entry counts as waiting only while its window is not up: one entry showing
        // gives no answer here, two entries give true.
        if (n1 > 1 || (n1 == 1 && !showing_ok_message1)) return true;
        if (state.pending_request_count > 0) return true;
        if (!focus_chats().empty()) return true;
        // The comparison leaves the quiet messages out: 5 pending with 3 quiet is urgent, 5 with 5
        // quiet is not.
        return a.pending_message_count > a.quiet_pending_count;
    }
    return a.quiet_pending_count > 0 || NewOKMessage2Test();
}

bool NewOKMessage2Test() {
    std::vector<ok_message_type>& q = ok_messages2();
    if (q.empty() || (q.size() == 1 && showing_ok_message2)) return false;
    // While a notice is showing, entry 0 belongs to its window and must not be dropped, so the
    // scan starts at 1. There is no increment: a drop moves the next entry to i, and an entry that
    // is kept ends the loop.
    for (std::size_t i = showing_ok_message2 ? 1 : 0; i < q.size();) {
        if (IsFriendNotice(q[i].friend_uid)) {
            int kind = 0;
            if (GetFriendMessage(q[i].friend_hid, q[i].friend_uid, q[i].friend_name, kind).empty()) {
                DropStale(q, i);
                continue;
            }
        }
        return true;
    }
    return false;
}

bool DisplayNewMessageNow(bool focus_it) {
    CL_FN("TMain_Menu::DisplayNewMessageNow");
    LogDebug("DisplayNewMessageNow Called(focus_it=%d)", focus_it ? 1 : 0);
    if (!LoggedIn() || Controller().closing_all) return false;
    // Runs ahead of the guard below, so hidden windows come back even when a notice that is
    // already up keeps anything else from showing.
    if (hooks.show_waiting) hooks.show_waiting();
    if (showing_modal || showing_ok_message1 || showing_ok_message2) return false;
    LogInfo("DisplayNewMessageNow2");
    if (!focus_chats().empty()) {
        // Copied and erased first, since activating the window may call RemoveFocusChatMessage,
        // which changes the same vector.
        const ShowChat c = focus_chats().front();
        focus_chats().erase(focus_chats().begin());
        if (hooks.focus_chat_window) hooks.focus_chat_window(c.hid, c.gid, c.talk_id);
        return true;
    }
    if (!ok_messages1().empty()) {
        ShowHead(ok_messages1(), 1, showing_ok_message1, 0, focus_it);
        return true;
    }
    if (ShowRequest(focus_it)) return true;
    if (ShowFirstMessage(false, focus_it)) return true;
    if (ShowFirstMessage(true, focus_it)) return true;
    std::vector<ok_message_type>& q2 = ok_messages2();
    while (!q2.empty()) {
        ok_message_type& h = q2.front();
        // The text is fetched at display time rather than taken from the queue. Stale heads are
        // dropped until one still has text, a notice of another sort comes up or the queue is
        // empty.
        if (!h.action && IsFriendNotice(h.friend_uid)) {
            int option_check = 0;
            std::string text = GetFriendMessage(h.friend_hid, h.friend_uid, h.friend_name, option_check);
            if (text.empty()) {
                DropStale(q2, 0);
                continue;
            }
            // Written into the queued entry itself, because ShowHead reads the front of the queue
            // and passes that to the window.
            h.text = std::move(text);
            h.option_check = option_check;
            h.button2_caption = alang_get("Send Message");
        }
        LogDebug("gg1");
        ShowHead(q2, 2, showing_ok_message2, -1, focus_it);
        return true;
    }
    LogDebug("Nothing TO Display");
    return false;
}

// Forgets the old answer before asking again, so the tray is first set as if nothing waited and
// then to what DisplayNewMessage finds.
void NextMessageCheck() {
    state.display_pending = false;
    CheckTrayState();
    DisplayNewMessage();
}

void CheckTrayState() {
    bool alert = false;
    if (LoggedIn()) {
        if (Ask(hooks.full_update)) {
            SetTrayState(1);
        } else if (state.display_pending) {
            // Read only under display_pending, because DisplayNewMessage leaves the urgent flag as
            // it was when it clears display_pending.
            alert = state.display_pending_urgent;
            SetTrayState(alert ? 4 : 5);
        } else if (Ask(hooks.connected)) {
            SetTrayState(hooks.tray_logged_in_state ? hooks.tray_logged_in_state() : 2);
        } else {
            SetTrayState(3);
        }
    } else {
        SetTrayState(0);
    }
    const TPreferences& p = Prefs();
    if (hooks.main_icon) hooks.main_icon(alert && p.main_icon);
    // Narrowed only after the main icon has had its value, as each has its own preference. Both
    // hooks are called with false too, which is how an earlier alert is switched off.
    alert = alert && p.extra_icon;
    LogDebug("SetAlerterOn(%d)", alert ? 1 : 0);
    if (hooks.alerter) hooks.alerter(alert);
}

void RemoveFocusChatMessage(int hid, int gid, int talk_id, const std::string& text) {
    std::vector<ShowChat>& chats = focus_chats();
    for (auto it = chats.begin(); it != chats.end(); ++it) {
        if (it->hid != hid || it->gid != gid || it->talk_id != talk_id) continue;
        chats.erase(it);
        TMessageFrom::RemoveMessage(0, text);
        DisplayNewMessage();
        return;
    }
}

void AddTalkRequest(const message& r) {
    CL_FN("TMain_Menu::AddTalkRequest");
    LogInfo("Adding a talk request %d:%d:%d", r.from.hid, r.from.uid, r.mid);
    // Catches an immediate repeat even if the request has since been erased from requests; the
    // loop below catches older ones still held there.
    if (last_request_mid == r.mid && last_request_hid == r.from.hid) {
        LogInfo("Already got that talk reqeust");
        return;
    }
    // A chat-room invitation's ids are the room's, not a user's.
    if (!r.is_chat_request) UpdateLastContacted(r.from);
    // Stored before the loop, so a duplicate found there becomes the last one too: after ids 7, 8
    // and 7 again from one host, the third is dropped and 7 is remembered.
    last_request_mid = r.mid;
    last_request_hid = r.from.hid;
    for (const message& q : requests)
        if (q.mid == r.mid && q.from.hid == r.from.hid) {
            LogDebug("MAIN_MENU:%s", "Talk request already added");
            return;
        }
    message copy = r;
    // Starts unshown whatever the caller passed, to agree with the count raised below; ShowRequest
    // would otherwise skip it and never lower the count.
    copy.is_shown = false;
    requests.push_back(std::move(copy));
    state.pending_request_count++;
    // Comes after the request is queued and counted, because AddMessage runs the
    // display_new_message hook, which may look for it already.
    TMessageFrom::AddMessage(RequestPopupKind(r), RequestPopupText(r));
    DisplayNewMessage();
}

void AddChatRequest(const std::string& text) {
    CL_FN("TMain_Menu::AddChatRequest");
    LogDebug("add_chat_request(%s)\n", text.c_str());
    std::string rest = text;
    // Each call takes the next value off the front of rest, so the order of these six reads is the
    // order of the fields.
    const int mid = NextIntValueFrom(rest);
    const int hid = NextIntValueFrom(rest);
    const int gid = NextIntValueFrom(rest);
    const std::string room = NextValueFrom(rest);
    const std::string from = NextValueFrom(rest);
    std::string to = NextValueFrom(rest);
    if (mid <= 0 || hid <= 0 || gid <= 0 || room.empty() || from.empty()) return;
    if (to.empty()) to = alang_get("you");
    message m;
    ClearMessageStruct(m);
    m.mid = mid;
    // The invitation borrows message fields: from.hid holds the room's host, from.uid the group
    // and body the room name. Code that treats from as a user must test is_chat_request first, as
    // AddTalkRequest and AutoAcceptTalkRequest do.
    m.from.hid = hid;
    m.from.uid = gid;
    m.from.display = from;
    m.to_display = to;
    m.body = room;
    m.is_chat_request = true;
    m.is_shown = false;
    AddTalkRequest(m);
}

bool AutoAcceptTalkRequest(const message& r) {
    if (!Prefs().auto_accept_talk_requests || r.is_chat_request) return false;
    return FindFriendIndex(r.from) >= 0 && !IsIgnoring(r.from);
}

// The first condition that fails decides. For a message received from A to B, a window with A and
// B gives 0 and one with A, B and C gives 3; if it went to B and C, a window with A and B gives 1.
int ChatWindowMismatch(const message& m, const std::vector<user>& r, const std::vector<user>& w) {
    auto in = [](const std::vector<user>& list, const user& u) {
        for (const user& e : list)
            if (SameUser(e, u)) return true;
        return false;
    };
    bool any_ugroup = false;
    for (std::size_t i = 0; i < r.size(); i++) {
        any_ugroup = any_ugroup || r[i].is_user_group;
        if (!in(w, r[i])) {
            LogStep("Failed at condition 1. Recipient %d (%d:%d:%s) is no in the chat window user list",
                    static_cast<int>(i), r[i].is_user_group ? 1 : 0, r[i].uid, r[i].display.c_str());
            return 1;
        }
    }
    if (!any_ugroup && m.msg_type != 1 && !in(w, m.from)) {
        LogStep("Failed at condition 2");
        return 2;
    }
    for (std::size_t i = 0; i < w.size(); i++) {
        if (!SameUser(w[i], m.from) && !in(r, w[i])) {
            LogStep("Failed at condition 3. Window user %d (%d:%d:%s) is not in the recipient list",
                    static_cast<int>(i), w[i].is_user_group ? 1 : 0, w[i].uid, w[i].display.c_str());
            return 3;
        }
    }
    return 0;
}

void DialogGone() {
    // A dialog that closes after ClearDisplayState finds 0 here; going to -1 would let an extra
    // dialog past the limit of two.
    if (state.open_dialog_count > 0) state.open_dialog_count--;
}

void ClearDisplayState() {
    ArrivalState().first_pending_index = -1;
    requests.clear();
    // Without this, a request delivered again after the clearing would be dropped as a repeat of
    // the last one.
    last_request_mid = last_request_hid = 0;
    current_request_index = -1;
    state.pending_request_count = 0;
    state.open_dialog_count = 0;
    state.display_pending = state.display_pending_urgent = false;
}

}  // namespace cl::TMain_Menu
