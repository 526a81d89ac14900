// The chat-room window's users present: the controller's presence calls,
// the one-second tick, the idle report, opening a user, the user popup with
// ignoring and banning.
#include "ui/groups/MivraChatExample.h"

#include "DComponents/IListBox.h"
#include "core/chat_users.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/text.h"
#include "core/times.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "forms/userwin.h"
#include "net/MivraConsManager.h"
#include "ui/main/MivraMain.h"

namespace cl {

namespace {
// The user of the most recent ban command of any chat window.
user last_banned_user;
}  // namespace

// These calls hand over to the presence object inside users_panel, so MakeSendAndUsers must have
// run before them. Those that need the time are given ClientNow() here, which keeps them all on
// one clock.
void TChatExample::ClearUsers() { users_panel->present().ClearUsers(); }
void TChatExample::ClearUsersDo() { users_panel->present().ClearUsersDo(); }
void TChatExample::ReAddUsers() { users_panel->present().ReAddUsers(); }
void TChatExample::UpdateUsersBox() { users_panel->present().UpdateUsersBox(); }
void TChatExample::CheckUsersBegin() { users_panel->present().CheckUsersBegin(); }
void TChatExample::AddUser(const user& u) { users_panel->present().AddUser(u, ClientNow()); }
void TChatExample::RemoveUser(const user& u) { users_panel->present().RemoveUser(u); }
void TChatExample::CheckUsersEnd() { users_panel->present().CheckUsersEnd(ClientNow()); }
bool TChatExample::CheckUserFind(const user& u) const { return users_panel->present().CheckUserFind(u); }
int TChatExample::FindPresentUser(const user& u) const { return users_panel->present().FindPresentUser(u); }
void TChatExample::SetUserIdle(const user& u, int idle) { users_panel->present().SetUserIdle(u, idle, ClientNow()); }
void TChatExample::EverySecond() { users_panel->present().EverySecond(ClientNow()); }
void TChatExample::RedrawUserRect(int row) { users_panel->present().RedrawUserRect(row); }

// The notice hook set in MakeSendAndUsers ends here, so news of a user goes through AddMessageDo
// like a message.
void TChatExample::AddPresentNotice(const message& m) { AddMessageDo(m); }
bool TChatExample::UsersKnown() const { return users_panel->present().users_known; }

// Posted without a status line or a callback, so the window shows nothing of the reply and
// WithdrawSends needs no entry for it.
void TChatExample::SendIdleTime(int seconds) {
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) main->cons->Post(hid, SendIdleTimeArgs(gid, hid, seconds), nullptr, {});
}

// The list row serves as an index into users, so the two must keep the same order. With three
// users, rows 0 to 2 pass, while -1 or 3 ends the call, as does a current row that is not
// selected.
void TChatExample::SelectUser() {
    const auto& users = users_panel->present().users;
    int row = user_list->ItemIndex();
    if (row < 0 || row >= static_cast<int>(users.size()) || !user_list->Selected(row)) return;
    log("Selecting user " + users[static_cast<std::size_t>(row)].u.display);
    UserWindow(users[static_cast<std::size_t>(row)].u);
}

void TChatExample::user_listContextMenu(const QPoint& at) {
    const auto& users = users_panel->present().users;
    int row = user_list->ItemAtPos(at, true);
    if (row < 0 || row >= static_cast<int>(users.size())) return;
    user_list->setFocus();
    // The row under the pointer becomes the current one, so the list shows whom the menu is about.
    user_list->SetItemIndex(row);
    PopupClear();
    AddChatUserPopupItems(nullptr, users[static_cast<std::size_t>(row)].u);
    PopupShow(user_list, at.x(), at.y());
}

// The popup can outlast the window, so each handler holds a QPointer and does nothing once that is
// null. Without can_add a null pointer goes in place of the ban handler.
void TChatExample::AddChatUserPopupItems(MMenuItem* parent, const user& u) {
    QPointer<TChatExample> self(this);
    // The items live until the next popup; each finds its window again.
    const ClickHandler ignore = [self](MMenuItem* item) {
        if (self) self->AddIgnore(item);
    };
    const ClickHandler stop = [self](MMenuItem* item) {
        if (self) self->StopIgnore(item);
    };
    const ClickHandler ban = [self](MMenuItem* item) {
        if (self) self->BanUserClick(item);
    };
    PopupAddUserOptions2(u, 0, parent, status, &ignore, &stop, can_add ? &ban : nullptr);
}

// The shared command, if one is set, does the ignoring. Rebuilding the messages and repainting the
// list afterwards lets both follow the new state; StopIgnore works the same way.
void TChatExample::AddIgnore(MMenuItem* item) {
    if (TMain_Menu::AddIgnoreExecute()) TMain_Menu::AddIgnoreExecute()(item);
    LogStep("Chat-AddIgnore()");
    ReAddMessages();
    user_list->viewport()->update();
}

void TChatExample::StopIgnore(MMenuItem* item) {
    if (TMain_Menu::DeleteIgnoreExecute()) TMain_Menu::DeleteIgnoreExecute()(item);
    LogStep("Chat-StopIgnore()");
    ReAddMessages();
    user_list->viewport()->update();
}

void TChatExample::BanUserClick(MMenuItem* item) {
    if (!TMain_Menu::GetSelectedUser(item)) return;
    user u = TMain_Menu::PopupUser();
    // The reply callback receives only the window, the header and the body, so the user is stored
    // here for the name in its message.
    last_banned_user = u;
    StatusText(status, LangAnsiStringf("Banning %s from chat room", u.display.c_str()));
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) main->cons->Post(hid, BanUserArgs(hid, gid, u), status, {&BanUserCallback, this});
}

void TChatExample::BanUserCallback(void* self, const std::string& header, const std::string& body) {
    auto* w = static_cast<TChatExample*>(self);
    if (Success3(header, body, w->status))
        StatusText(w->status, LangAnsiStringf("Banned %s from chat room", last_banned_user.display.c_str()));
}

namespace TMain {

namespace {
// Collects the chat windows before calling any of them, because a call may close a window and
// change the list being walked. A chat destroyed meanwhile leaves a null QPointer and is skipped.
template <typename F>
void ForEachChat(F call) {
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    std::vector<QPointer<TChatExample>> chats;
    // The form must be a chat and its entry must be marked as one; either alone is not enough.
    for (const ui::window& w : main->windows)
        if (auto* c = qobject_cast<TChatExample*>(w.form); c && w.wind_type == ui::kWindowChat) chats.emplace_back(c);
    for (const QPointer<TChatExample>& c : chats)
        if (c) call(*c);
}
}  // namespace

void ChatSendIdleTime(int seconds) {
    ForEachChat([seconds](TChatExample& c) { c.SendIdleTime(seconds); });
}

void ChatWindowsEverySecond() {
    ForEachChat([](TChatExample& c) { c.EverySecond(); });
}

}  // namespace TMain

}  // namespace cl
