/*
 * Keeps the user list and the rows the view shows in step: changes to the list are passed to the
 * view, and the recipient choice is settled again afterwards. A refresh runs CheckUsersBegin,
 * AddUser for each user reported, then CheckUsersEnd, which drops the entries not seen since the
 * begin. Single arrivals and departures go through AddUser and RemoveUser. Entered and left
 * notices stay silent until the first refresh is ending.
 */
#include "core/chat_users.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "core/times.h"

namespace cl {

void ChatUsers::ClearUsers() {
    users.clear();
    choice_ = Choice::kEveryone;
    ClearUsersDo();
}

// Leaves choice_ alone, although the view now selects row 0, so ReAddUsers can restore the choice
// through ApplyChoice.
void ChatUsers::ClearUsersDo() {
    view_.UserRowsCleared();
    UpdateUsersBox();
    view_.SendToSelect(0);
}

void ChatUsers::ReAddUsers() {
    ClearUsersDo();
    for (const chat_user& c : users) view_.UserRowAdded(c.u.display);
    UpdateUsersBox();
    ApplyChoice();
}

void ChatUsers::UpdateUsersBox() {
    view_.UsersCaption(alang_get("Users Present") + " (" + std::to_string(users.size()) + ")");
}

void ChatUsers::CheckUsersBegin() { users_seen.clear(); }

void ChatUsers::AddUser(const user& u, std::int64_t now) {
    LogDebug("CHAT:Adding user %s", u.display.c_str());
    // Noted even for a user already listed; without it CheckUsersEnd would take that user as gone.
    users_seen.push_back(u);
    if (FindById(u.hid, u.uid) >= 0) return;
    UserPresentMessage(u, true);
    chat_user c;
    c.u = u;
    c.entered_time = now;
    users.push_back(std::move(c));
    UpdateUsersBox();
    view_.UserRowAdded(u.display);
    // A row added at the end moves no chosen row, but a box that had no
    // choice must not pick one up by itself.
    ApplyChoice();
}

void ChatUsers::RemoveUser(const user& u) {
    LogDebug("CHAT:Removing user %s", u.display.c_str());
    int k = FindById(u.hid, u.uid);
    if (k < 0) return;
    RemoveAt(k);
    UserPresentMessage(u, false);
}

void ChatUsers::RemoveAt(int k) {
    view_.UserRowRemoved(k);
    users.erase(users.begin() + k);
    UpdateUsersBox();
    ApplyChoice();
}

void ChatUsers::CheckUsersEnd(std::int64_t now) {
    if (!users_known) {
        // Users found by the first refresh are dated 3 seconds back, so ChatEncryptionRecipients,
        // which wants at least 2, includes them at once.
        for (chat_user& c : users) c.entered_time = now - 3;
        view_.FirstUsersRead();
    }
    users_known = true;
    // k stays put after a removal, since the next entry moves into its place.
    for (std::size_t k = 0; k < users.size();) {
        if (CheckUserFind(users[k].u)) {
            ++k;
            continue;
        }
        // Copied first, as RemoveAt destroys the entry the notice still needs.
        user gone = users[k].u;
        RemoveAt(static_cast<int>(k));
        UserPresentMessage(gone, false);
    }
    UpdateUsersBox();
}

bool ChatUsers::CheckUserFind(const user& u) const {
    for (const user& s : users_seen)
        if (s.hid == u.hid && s.uid == u.uid) return true;
    return false;
}

int ChatUsers::FindPresentUser(const user& u) const {
    for (std::size_t k = 0; k < users.size(); ++k)
        if (SameUser(users[k].u, u)) return static_cast<int>(k);
    return -1;
}

int ChatUsers::FindById(int hid, int uid) const {
    for (std::size_t k = 0; k < users.size(); ++k)
        if (users[k].u.hid == hid && users[k].u.uid == uid) return static_cast<int>(k);
    return -1;
}

void ChatUsers::UserPresentMessage(const user& u, bool entered) {
    if (users_known) view_.PresentNotice(u, entered ? 1 : 2);
}

void ChatUsers::SetUserIdle(const user& u, int seconds, std::int64_t now) {
    for (chat_user& c : users)
        if (c.u.hid == u.hid && c.u.uid == u.uid) c.idle_since = seconds != 0 ? now - seconds : 0;
    for (std::size_t k = 0; k < users.size(); ++k) RedrawUserRect(static_cast<int>(k));
}

// Redraws an idle user on every tick for the first two minutes, then only around the full minute.
// Idle since 1000: each tick up to 1119 redraws, the next are at 1140 and 1141.
void ChatUsers::EverySecond(std::int64_t now) {
    bool minute_start = now % 60 == 0 || now % 60 == 1;
    for (std::size_t k = 0; k < users.size(); ++k) {
        std::int64_t since = users[k].idle_since;
        if (since > 0 && (now - since < 120 || minute_start)) RedrawUserRect(static_cast<int>(k));
    }
}

void ChatUsers::RedrawUserRect(int row) {
    if (row >= 0 && row < static_cast<int>(users.size())) view_.RedrawUserRow(row);
}

void ChatUsers::SendToChosen(int row) {
    if (row == 0) {
        choice_ = Choice::kEveryone;
    } else if (row > 0 && row <= static_cast<int>(users.size())) {
        // Ids are kept rather than the row, so the choice stays on its user when rows above are
        // removed. Row 3 stands for users[2].
        choice_ = Choice::kUser;
        choice_hid_ = users[row - 1].u.hid;
        choice_uid_ = users[row - 1].u.uid;
    } else {
        choice_ = Choice::kNone;
    }
}

int ChatUsers::SendToIndex() const {
    if (choice_ == Choice::kEveryone) return 0;
    if (choice_ == Choice::kNone) return -1;
    int k = FindById(choice_hid_, choice_uid_);
    return k < 0 ? -1 : k + 1;
}

// A chosen user who has left turns the choice into none, not into everyone. It stays none until a
// new pick, even if the same user comes back.
void ChatUsers::ApplyChoice() {
    int row = SendToIndex();
    if (row < 0) choice_ = Choice::kNone;
    view_.SendToSelect(row);
}

bool ChatUsers::SendToArg(std::string& out) const {
    int row = SendToIndex();
    if (row < 0) return false;
    if (row == 0) {
        out = "0_0";
    } else {
        const user& u = users[row - 1].u;
        out = std::to_string(u.hid) + "_" + std::to_string(u.uid);
    }
    return true;
}

std::vector<user> UserListAdd(std::vector<user> list, const user& u) {
    for (const user& e : list)
        if (SameUser(e, u)) return list;
    list.push_back(u);
    LogStep("Adding %s to list\n", u.global_user_name.c_str());
    return list;
}

std::string UserIdleText(std::int64_t now, std::int64_t idle_since) {
    return " - " + LangAnsiStringf("%s ago", lib_time_approx2(now - idle_since));
}

std::string SendIdleTimeArgs(int gid, int hid, int seconds) {
    std::string a;
    AddArgs(a, "gid", gid);
    AddArgs(a, "hid", hid);
    AddArgs(a, "cmd_chat_idle", seconds);
    return a;
}

// Takes hid before gid, the reverse of SendIdleTimeArgs; both are int, so swapped arguments would
// compile.
std::string BanUserArgs(int hid, int gid, const user& u) {
    std::string a;
    AddArgs(a, "cmd", "group_ban_user");
    AddArgs(a, "hid", hid);
    AddArgs(a, "gid", gid);
    AddArgs(a, "user_hid", u.hid);
    AddArgs(a, "user_uid", u.uid);
    AddArgs(a, "user_display", u.display);
    return a;
}

}  // namespace cl
