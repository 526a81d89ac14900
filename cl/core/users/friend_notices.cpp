/*
 * Compares a friend's old and new state, and queues a notice when the friend's own flags or the
 * Friends tab's boxes ask for it. StateCheckMessage decides whether to raise one, AddFriendMessage
 * queues it, and GetFriendMessage builds the text from the friend's state at the time of the call.
 * The friends must therefore hold the new state before a change is checked. The rest updates times
 * in the friends and posts changed tell-me settings to the server.
 */
#include "core/friend_notices.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"

namespace cl::TMain_Menu {

namespace {
bool closing = false;

struct tell_flags {
    bool online = false, offline = false;
};
// The friend's own flags or the Friends tab's boxes.
tell_flags TellFlags(const user& f) {
    const login_items_state& boxes = LoginItemsState();
    return {f.tell_online || boxes.online_tellme, f.tell_offline || boxes.offline_tellme};
}

// The notice of one kind pair: the Friends tab's boxes never announce the
// user's own entry, its own flag does.
std::string Announce(bool tell, bool own_flag, bool is_me, int own_kind, int box_kind, const char* format,
                     const std::string& display, int& kind) {
    // Returns before kind is set, so the caller's value stays; AddFriendMessage starts it at 0.
    if (!tell || (is_me && !own_flag)) return "";
    // The friend's own flag wins over the box: with both on, coming online gives kind 6, not 2.
    kind = own_flag ? own_kind : box_kind;
    return LangAnsiStringf(format, display.c_str());
}

// The friend's entry, or a cleared record.
user FriendOf(const user& u) {
    int i = FindFriendIndex(u);
    // An unknown friend has no flags of its own, so in StateCheckMessage the boxes alone can still
    // ask for a notice.
    return i < 0 ? user{} : FriendsState().Friends[static_cast<size_t>(i)];
}
}  // namespace

bool& Closing() { return closing; }

notice_hooks& NoticeHooks() {
    static notice_hooks hooks;
    return hooks;
}

std::string GetFriendMessage(int hid, int uid, const std::string& display, int& kind) {
    CL_FN_HERE();
    // E-mail friends share one user id, so for them the display name must match too. The pointer
    // leads into the friends and holds only while that vector is unchanged.
    const user* f = nullptr;
    for (const user& e : FriendsState().Friends)
        if (e.hid == hid && e.uid == uid && (uid != kEmailUid || e.display == display)) {
            f = &e;
            break;
        }
    if (!f) return "";
    tell_flags tell = TellFlags(*f);
    bool me = TMain::IsMe(*f);
    // The state is read now, not when the change happened: a friend who came online and left again
    // before the notice is built gets the offline text. Other states give no text and leave kind
    // alone.
    switch (f->state) {
        case 2:
            return Announce(tell.online, f->tell_online, me, 6, 2, "Friend \"%s\" has come online", f->display, kind);
        case 1:
            return Announce(tell.offline, f->tell_offline, me, 7, 3, "Friend \"%s\" has gone offline", f->display,
                            kind);
        case 3:
            return Announce(tell.offline, f->tell_offline, me, 7, 3, "Friend \"%s\" has become idle", f->display,
                            kind);
        default: return "";
    }
}

void AddFriendMessage(int hid, int uid, const std::string& display) {
    CL_FN_HERE();
    if (closing) return;
    int kind = 0;
    std::string text = GetFriendMessage(hid, uid, display, kind);
    LogDebug("AddFriendMEssage(%d,%d,%s,%d)", hid, uid, display.c_str(), kind);
    // Kind 3 of the queue: a friend state notice, shown afresh when its turn comes.
    AddModalMessage(ProgramName() + " " + alang_get("Message"), text, alang_get("&OK"), nullptr, nullptr,
                    alang_get("&Send Message"),
                    [hid, uid, display](void*) { StateChangeSendMessage(hid, uid, display); }, nullptr, true, true,
                    false, false, 0, hid, uid, display, false, false, 3);
}

void StateChangeSendMessage(int hid, int uid, const std::string& name) {
    CL_FN_HERE();
    // The answer can come long after the notice was queued, so the friend is looked up again by
    // the copied ids and name; one removed meanwhile is not opened from stale data.
    user f = FriendOf(MakeUser(hid, uid, name));
    if (f.hid == 0 || f.uid == 0) return;
    LogDebug("opening user window for %d:%d:%s:%s:%s:", f.hid, f.uid, f.display.c_str(), f.user_name.c_str(),
             f.email.c_str());
    if (NoticeHooks().open_user_window) NoticeHooks().open_user_window(f);
}

void StateCheckMessage(const user& old_entry, const user& new_entry) {
    CL_FN_HERE();
    if (old_entry.state == 0) return;
    // The flags come from the stored entry, since new_entry may be a bare record.
    tell_flags tell = TellFlags(FriendOf(new_entry));
    // Online is announced from any other known state, so idle to online (3 to 2) counts. Offline
    // is skipped after 5, the unknown state, and idle is announced only from online: 1 to 3 raises
    // nothing. Idle uses the offline flag.
    int was = old_entry.state, now = new_entry.state;
    bool raise = false;
    if (now == 2 && was != 2 && tell.online) {
        LogDebug("Friend Online %s", new_entry.display.c_str());
        raise = true;
    } else if (now == 1 && was != 1 && was != 5 && tell.offline) {
        LogDebug("Friend Offline");
        raise = true;
    } else if (now == 3 && was == 2 && tell.offline) {
        LogDebug("Friend idle");
        raise = true;
    }
    if (raise) AddFriendMessage(new_entry.hid, new_entry.uid, new_entry.display);
}

void CheckFriendStateChanges() {
    CL_FN_HERE();
    const friends_state& s = FriendsState();
    // A friend without a previous entry matches nothing here and raises no notice.
    for (const user& f : s.Friends)
        for (const user& p : s.PreviousFriends)
            if (SameUser(f, p)) {
                LogDebug("ff1");
                StateCheckMessage(p, f);
            }
    if (NoticeHooks().display_new_message) NoticeHooks().display_new_message();
}

void UpdateIfFriendOnlineAgo(const user& u) {
    CL_FN_HERE();
    if (u.online_ago < 0) return;
    for (user& f : FriendsState().Friends)
        if (SameUser(f, u)) {
            f.online_ago = u.online_ago;
            // Ages are computed as online_ago plus the time since state_time, so both must be set
            // together. With only the age set to 60, a state time 500 seconds old would read as
            // 560.
            f.state_time = ClientNow();
        }
}

bool UpdateIfFriendLastContacted(const user& u) {
    CL_FN_HERE();
    for (user& f : FriendsState().Friends) {
        // Only the first entry that is the same user is looked at, and it alone decides the
        // result.
        if (!SameUser(f, u)) continue;
        // 2 and 3 are the never and always marks, which a contact leaves.
        if (f.contacted == 2 || f.contacted == 3) return false;
        f.contacted = ClientNow();
        // RecentFriendMatch subtracts this from the contact time; a leftover value would make the
        // new contact look older.
        f.contacted_ago = 0;
        return true;
    }
    return false;
}

void TellStateDo(const user& popup_user, bool online) {
    CL_FN_HERE();
    int i = FindFriendIndex(popup_user);
    if (i < 0) return;
    user& f = FriendsState().Friends[static_cast<size_t>(i)];
    // A reference into the stored friend: the flag is switched locally first, and the request
    // below then carries the new value.
    bool& flag = online ? f.tell_online : f.tell_offline;
    flag = !flag;
    // The identity sent is the user name, else the address of an e-mail friend, else the ids as in
    // "3:17".
    std::string e = f.user_name;
    if (e.empty() && f.uid == kEmailUid)
        e = f.email;
    else if (e.empty() && (f.hid != 0 || f.uid != 0))
        e = std::to_string(f.hid) + ":" + std::to_string(f.uid);
    std::string args;
    AddArgs(args, "cmd", "cmd_set_friend");
    AddArgs(args, "hid", f.hid);
    AddArgs(args, "uid", f.uid);
    AddArgs(args, "display", f.display);
    AddArgs(args, "email", e);
    // The new address and name repeat the old ones, so the request changes neither; the two flags
    // below carry the switch.
    AddArgs(args, "new_email", e);
    AddArgs(args, "new_display", f.display);
    AddArgs(args, "hot_key", f.hot_key);
    if (f.tell_online) AddArgs(args, "online_tell", "1");
    if (f.tell_offline) AddArgs(args, "offline_tell", "1");
    TMain::Post(args);
    RepaintFriendLists();
}

void offline_tellmeClick() {
    CL_FN_HERE();
    const login_items_state& boxes = LoginItemsState();
    std::string args;
    AddArgs(args, "cmd", "cmd_save_friend_prefs");
    // A box that is off is left out of the request rather than sent as "false".
    if (boxes.online_tellme) AddArgs(args, "online_check", "true");
    if (boxes.offline_tellme) AddArgs(args, "offline_check", "true");
    TMain::Post(args);
}

}  // namespace cl::TMain_Menu
