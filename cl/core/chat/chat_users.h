// The users present in one chat room without its widgets: the list of
// users, the presence refresh and its entered and left notices, idle times
// and their redraw ticks, the rows of the users list and of the recipient
// box, and the recipient choice kept by host and user id.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

// One user present; the user record arrives whole and is kept whole.
struct chat_user {
    user u;
    std::int64_t idle_since = 0;    // seconds since 1970 when idle began; 0 while active
    std::int64_t entered_time = 0;  // when this window added the user
    bool cert_asked = false;        // a certificate download for the user was started
};

// What the window shows; row k of the users list and row k+1 of the
// recipient box stand for entry k of the users.
class ChatUsersView {
public:
    virtual ~ChatUsersView() = default;
    // The users list empty and the recipient box holding only "Everyone".
    virtual void UserRowsCleared() = 0;
    // A row at the end of both.
    virtual void UserRowAdded(const std::string& display) = 0;
    // Row k of the users list and row k+1 of the recipient box.
    virtual void UserRowRemoved(int k) = 0;
    virtual void UsersCaption(const std::string& caption) = 0;
    virtual void RedrawUserRow(int k) = 0;
    // The recipient box's selected row; -1 selects none.
    virtual void SendToSelect(int row) = 0;
    // An entered (1) or left (2) notice for the message list.
    virtual void PresentNotice(const user& u, int enters) = 0;
    // The end of the window's first refresh: sending is enabled and focused.
    virtual void FirstUsersRead() = 0;
};

class ChatUsers {
public:
    explicit ChatUsers(ChatUsersView& view) : view_(view) {}

    std::vector<chat_user> users;
    std::vector<user> users_seen;
    bool users_known = false;

    void ClearUsers();
    void ClearUsersDo();
    void ReAddUsers();
    void UpdateUsersBox();
    void CheckUsersBegin();
    void AddUser(const user& u, std::int64_t now);
    void RemoveUser(const user& u);
    void CheckUsersEnd(std::int64_t now);
    bool CheckUserFind(const user& u) const;
    // By SameUser; -1 when absent.
    int FindPresentUser(const user& u) const;
    void UserPresentMessage(const user& u, bool entered);
    void SetUserIdle(const user& u, int seconds, std::int64_t now);
    void EverySecond(std::int64_t now);
    // Rows below the row count only.
    void RedrawUserRect(int row);

    // The user picked a row of the recipient box (-1: none).
    void SendToChosen(int row);
    // The recipient box's row for the choice: 0 everyone, k+1 entry k, -1 none.
    int SendToIndex() const;
    // "0_0" or "<hid>_<uid>" of the chosen user; false when none is chosen.
    bool SendToArg(std::string& out) const;

private:
    int FindById(int hid, int uid) const;
    void RemoveAt(int k);
    void ApplyChoice();

    ChatUsersView& view_;
    // The recipient: everyone, a user by host and user id, or none.
    enum class Choice { kEveryone, kUser, kNone };
    Choice choice_ = Choice::kEveryone;
    int choice_hid_ = 0, choice_uid_ = 0;
};

// Appends a copy of the user unless SameUser finds it in the list.
std::vector<user> UserListAdd(std::vector<user> list, const user& u);

// " - " and "%s ago" for a user idle since that time.
std::string UserIdleText(std::int64_t now, std::int64_t idle_since);

// The arguments of the idle report and of the ban request, in their order.
std::string SendIdleTimeArgs(int gid, int hid, int seconds);
std::string BanUserArgs(int hid, int gid, const user& u);

}  // namespace cl
