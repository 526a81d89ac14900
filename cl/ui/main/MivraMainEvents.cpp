// The server's pushed events, from the connection manager to the windows
// they concern; an event for a window that is not open is dropped. The log
// lines carry ids, names and lengths, never what a message or chat line says.
#include "ui/main/MivraMain.h"

#include "core/message_display.h"
#include "core/lang.h"
#include "core/records.h"
#include "core/args.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "core/userref.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/login/MivraLogin.h"
#include "ui/talk/MivraTalk.h"

#include <algorithm>
#include <cstdlib>

namespace cl::ui {

namespace {
std::string n(long long v) { return std::to_string(v); }
std::string Bytes(const std::string& text) { return n(static_cast<long long>(text.size())) + " bytes"; }
}  // namespace

// ---- Listening.

void TMainForm::LoginAndListen(const std::string& user_name, const std::string& password, int state, int reject,
                               StatusBar* bar) {
    CL_FN("TMain::LoginAndListen");
    if (!cons) return;
    // The login data and the online support flag are stored in the manager before Listen, so that
    // they are in place when listening starts.
    cons->SetLoginData(user_name, password, state, reject);
    cons->available_for_online_support = TLogin::self().AvailableForOnlineSupport;
    LogStep("set cons u.available_for_online_support=%d", cons->available_for_online_support);
    Listen(bar);
}

void TMainForm::Listen(StatusBar* bar) {
    CL_FN("TMain::Listen");
    if (!cons) return;
    // Each callback is paired with this form as its context, which the static functions below cast
    // back to TMainForm. The form therefore has to outlive the listening.
    cons->MessageListen(bar, {TalkCallbackFn, this}, {MessageCallbackFn, this}, {FriendCallbackFn, this},
                        {ListenFailureCallbackFn, this});
}

void TMainForm::GroupListen(int hid, int gid, StatusBar* bar) {
    if (cons) cons->GroupListen(hid, gid, bar);
}

void TMainForm::RefreshGroupNow(int hid, int gid) {
    // Rooms and talks share one manager call; the last argument tells them apart, true for a
    // room's gid and false for a talk's tid.
    if (cons) cons->GroupItemsNow2(hid, gid, true);
}

void TMainForm::RefreshTalkNow(int hid, int tid) {
    if (cons) cons->GroupItemsNow2(hid, tid, false);
}

// ---- The manager's four callbacks and the talk lines.

void TMainForm::TalkCallbackFn(void* self, user from, int tid) { static_cast<TMainForm*>(self)->TalkCallback(from, tid); }
// The static functions only turn the context pointer back into the form. This one also hands the
// result of NewMessage back to the manager.
int TMainForm::MessageCallbackFn(void* self, message m) {
    return static_cast<TMainForm*>(self)->MessageCallback(std::move(m));
}
void TMainForm::FriendCallbackFn(void* self, user u, int online) {
    static_cast<TMainForm*>(self)->FriendCallback(u, online);
}
void TMainForm::ListenFailureCallbackFn(void* self, bool special, const std::string& text) {
    static_cast<TMainForm*>(self)->ListenFailureCallback(special, text);
}
void TMainForm::TalkDataCallbackFn(void* self, int hid, int tid, int line, int type, const std::string& text) {
    static_cast<TMainForm*>(self)->TalkDataCallback(hid, tid, line, type, text);
}

int TMainForm::MessageCallback(message m) {
    CL_FN("TMain::MessageCallback");
    log("Message from " + m.from.display + " (mid=" + n(m.mid) + ") : " + Bytes(m.body));
    return TMain_Menu::NewMessage(m);
}

void TMainForm::TalkCallback(const user& from, int tid) {
    CL_FN("TMain::TalkCallback");
    log("Talk request from " + UserString(from) + " at tid=" + n(tid));
    message m;
    ClearMessageStruct(m);
    m.from = from;
    // A talk request travels as an otherwise cleared message whose mid carries the talk's tid, so
    // code that handles these requests must not take it for a message number.
    m.mid = tid;
    TMain_Menu::AddTalkRequest(m);
}

void TMainForm::FriendCallback(const user& u, int online) {
    CL_FN("TMain::FriendCallback");
    log("Friend " + u.display + " : " + n(online));
    // The state travels in the record; the notice is always asked for.
    TMain_Menu::SetFriendState(u, 1);
}

void TMainForm::ListenFailureCallback(bool special, const std::string& text) {
    CL_FN("TMain::ListenFailureCallback");
    StatusText(nullptr, LangAnsiStringf("Lost connection to %s", CProgramName()));
    StatusText(nullptr, text);
    TMain_Menu::ListenFailure(special, text);
}

// ---- Chat rooms.

message ChatItemFromEvent(const std::string& msg_info, const std::string& msg_from, const std::string& text) {
    message m;
    ClearMessageStruct(m);
    m.from = ParseUserWithUserName(msg_from);
    // NextValueFrom removes what it reads from its argument, so it works on copies and the
    // caller's strings stay whole. Only the first value of the text becomes the body.
    std::string rest = text;
    m.body = NextValueFrom(rest);
    // A missing or non-numeric number reads as -1.
    auto number = [](std::string& from) {
        std::string field = NextValueFrom(from);
        // An empty field and a lone minus both leave i equal to the size and are refused. So "12"
        // gives 12 and "-3" gives -3, while "", "-" and "4x" give -1. Reading field[0] of an empty
        // string is allowed and yields the null character.
        bool digits = !field.empty();
        size_t i = field[0] == '-' ? 1 : 0;
        if (i == field.size()) digits = false;
        for (; digits && i < field.size(); i++) digits = field[i] >= '0' && field[i] <= '9';
        return digits ? std::atoi(field.c_str()) : -1;
    };
    std::string info = msg_info;
    // The reads below follow the order of the values in the event. Each call consumes one, so a
    // read that is added, dropped or moved shifts every field after it.
    m.mid = number(info);
    m.not_accepted = number(info) != 0;
    m.is_private = number(info);
    m.is_encrypted = number(info) != 0;
    m.is_signed = number(info) != 0;
    m.file_id = number(info);
    m.file_name = NextValueFrom(info);
    m.send_time = NextValueFrom(info);
    return m;
}

int TMainForm::NewChatItem(int hid, int gid, const std::string& msg_info, const std::string& msg_from,
                           const std::string& text) {
    CL_FN("TMain::NewChatItem");
    TChatExample* chat = FindChat(hid, gid);
    // With no window open for the room the item is dropped and -1 goes back. An item whose own
    // number cannot be read also returns -1, since that is then its mid.
    if (!chat) return -1;
    message m = ChatItemFromEvent(msg_info, msg_from, text);
    log("Chat item " + n(m.mid) + " in hid=" + n(hid) + " gid=" + n(gid) + " from " + m.from.display + " : " +
        Bytes(m.body));
    chat->AddMessage(m);
    return m.mid;
}

void TMainForm::ChatUserIdle(int hid, int gid, const std::string& user_text, int idle) {
    if (TChatExample* chat = FindChat(hid, gid)) chat->SetUserIdle(ParseUserWithUserName(user_text), idle);
}

void TMainForm::ChatUserPresent(int hid, int gid, const std::string& user_text, bool entered) {
    TChatExample* chat = FindChat(hid, gid);
    if (!chat) return;
    user u = ParseUserWithUserName(user_text);
    if (entered) chat->AddUser(u);
    else chat->RemoveUser(u);
}

void TMainForm::GroupChangeCallback(int hid, int gid, int code, const std::string& text) {
    CL_FN("TMain::GroupChangeCallback");
    LogDebug("Incoming message for hid=%d gid=%d:", hid, gid);
    int i = WindowIndex(kWindowChat, hid, gid);
    // The index is tested first because WindowIndex can give a negative value, which must not be
    // cast to size_t. The qobject_cast then turns an entry that is not a chat room into null.
    auto* chat = i < 0 ? nullptr : qobject_cast<TChatExample*>(windows[static_cast<size_t>(i)].form);
    if (!chat) {
        LogDebug("Invalid group (hid=%d gid=%d)", hid, gid);
        return;
    }
    switch (code) {
    case 6: chat->CheckUsersBegin(); break;
    case 7: chat->CheckUsersEnd(); break;
    case 8: {
        std::string failure = text;
        // This one failure is a keyword, not a sentence. The room is told that it needs encryption
        // first, and the keyword is then replaced by a translated explanation before ChatFailure
        // shows it. Other failure texts pass through unchanged. Code 19 sets the same state
        // without reporting a failure.
        if (failure == "need_encryption") {
            chat->SetNeedEncryption();
            failure = alang_get("You need to set up your encryption preferences before you can use this chat room");
        }
        log("Failure " + failure);
        chat->ChatFailure(failure);
        break;
    }
    case 9: chat->SetCanMod(text == "1"); break;
    // A negative size is raised to 0 before the room sees it.
    case 10: chat->SetMaxFileSize(std::max(WholeNumber(text), 0)); break;
    case 11: chat->SetCanAdd(text == "1"); break;
    case 12: chat->SetCanPost(text == "1"); break;
    case 13: chat->SetIntro(text); break;
    case 14: chat->SetConnected(true); break;
    case 16: chat->SetCanModerate(text == "1"); break;
    // Unlike the other switches, which are on only for exactly "1", any nonzero number counts
    // here: "2" turns this on but would leave code 9 off.
    case 18: chat->SetIsEncrypted(std::atoi(text.c_str()) != 0); break;
    case 19: chat->SetNeedEncryption(); break;
    default: break;  // 15 and unknown codes change nothing
    }
}

// ---- Private talks.

void TMainForm::TalkDataCallback(int hid, int tid, int line, int type, const std::string& text) {
    CL_FN("TMain::TalkDataCallback");
    log("TalkDataCallback");
    // Every window of the talk gets it: the walk does not stop at the first.
    for (size_t i = 0; i < windows.size(); i++) {
        if (windows[i].wind_type != kWindowTalk) continue;
        auto* talk = qobject_cast<TTalk*>(windows[i].form);
        // Both numbers have to match, because a tid alone does not tell apart talks on different
        // hosts.
        if (!talk || talk->tid != tid || talk->hid != hid) continue;
        switch (type) {
        case 0: talk->AddMessageHim(line, text); break;
        case 1: talk->AddMessageMe(line, text); break;
        case 2: talk->ClearMessages(); break;
        case 3: talk->TalkFailure(text); break;
        case 4: talk->AddMessageHimSaying(text); break;
        case 5: talk->AddMessageMeSaying(text); break;
        case 6: talk->SetConnected(true); break;
        default: break;
        }
    }
}

// ---- Reconnection.

void TMainForm::ReconnectOnP(void* self, std::int32_t* hid) {
    // Takes ownership of the number, which must have been allocated with new. The value is copied
    // out before the delete because ReconnectOn needs it afterwards.
    int h = *hid;
    delete hid;
    static_cast<TMainForm*>(self)->ReconnectOn(h);
}

void TMainForm::ReconnectOn(int hid) {
    CL_FN("TMain::ReconnectOn");
    LogDebug("Reconnecting to hid=%d", hid);
    // The main connection is looked at only when the host that came back is the main one; rooms
    // and talks are then checked for any host.
    if (hid == GetMainHid()) TMain_Menu::ReconnectMainIfDown();
    LogDebug("Reconnecting to Chat Windows on %d", hid);
    for (size_t i = 0; i < windows.size(); i++) {
        TForm* f = windows[i].form;
        if (auto* chat = qobject_cast<TChatExample*>(f); chat && windows[i].wind_type == kWindowChat) {
            // A window that is connected, or already on its way back, is left alone, so repeated
            // calls for the same host do not start a second attempt. Talks below follow the same
            // rule.
            if (chat->hid != hid || chat->connected || chat->reconnecting) continue;
            LogDebug("Reconnecting to %s", StdStr(chat->windowTitle()).c_str());
            chat->ReconnectToGroup();
        } else if (auto* talk = qobject_cast<TTalk*>(f); talk && windows[i].wind_type == kWindowTalk) {
            if (talk->hid != hid || talk->connected || talk->reconnecting) continue;
            LogDebug("Reconnecting to %s", StdStr(talk->windowTitle()).c_str());
            talk->ReconnectToTalk();
        }
    }
}

// ---- Talk requests.

void TMainForm::NewTalk(const user& u) {
    CL_FN("TMain::NewTalk");
    auto box = std::make_unique<TKSStatus>(this);
    if (TMain_Menu::UpdateLastContacted(u)) TMain_Menu::PutFriendsInListsNow();
    log("Making a talk request with " + UserString(u));
    std::string args;
    AddArgs(args, "u_talk", "u_talk");
    AddArgs(args, "uid", static_cast<long long>(u.uid));
    AddArgs(args, "hid", static_cast<long long>(u.hid));
    AddArgs(args, "display", u.display);
    std::string text = LangAnsiStringf("Requesting talk with %s", u.display.c_str());
    box->setWindowTitle(QStr(text));
    StatusText(box->status, text);
    // Taken before the move below, which leaves box null. The pointer stays good because moving a
    // unique_ptr does not move the window it owns.
    StatusBar* bar = box->status;
    // The list owns the box from here on. It has to be there before the request goes out, since
    // NewTalkCallback finds its box by searching this list for the bar.
    status_boxes.push_back(std::move(box));
    Get2(args, bar, {NewTalkCallbackFn, this});
}

void TMainForm::NewTalkCallbackFn(void* self, StatusBar* bar, const std::string& header, const std::string& body) {
    static_cast<TMainForm*>(self)->NewTalkCallback(bar, header, body);
}

void TMainForm::NewTalkCallback(StatusBar* bar, const std::string& header, const std::string& body) {
    CL_FN("TMain::NewTalkCallback");
    // The status bar's address is the key that ties an answer to its box, so several talk requests
    // can be pending at once and be answered in any order.
    int found = -1;
    for (size_t i = 0; i < status_boxes.size(); i++)
        if (status_boxes[i]->status == bar) found = static_cast<int>(i);
    if (!header.empty() && Success2(body, bar)) {
        std::string tid_text = GetItem(body, "tid");
        // Without a tid item the number stays -1 unless the combined item below supplies one.
        int tid = tid_text.empty() ? -1 : WholeNumber(tid_text);
        user u;
        ClearUserStruct(u);
        u.display = GetItem(body, "user_display");
        u.hid = WholeNumber(GetItem(body, "user_hid"));
        u.uid = WholeNumber(GetItem(body, "user_uid"));
        // The server's answer names them in one item: "talk tid:host:user:display".
        if (std::string talk = GetItem(body, "talk"); tid_text.empty() && !talk.empty()) {
            // The three numbers are taken off the front in turn and what remains is the display
            // name. "41:2:7:Guest" gives tid 41, hid 2, uid 7 and "Guest". As the remainder is
            // used whole, a name may itself contain a colon.
            tid = NextIntValueFrom(talk);
            u.hid = NextIntValueFrom(talk);
            u.uid = NextIntValueFrom(talk);
            u.display = talk;
        }
        // The talk is opened on the main host; the host in u belongs to the other user and may be
        // a different one.
        NewTalkWindow(GetMainHid(), tid, u);
    } else {
        // With an empty header the body is not parsed for items but used as the reason itself. A
        // proper answer without a message item ends in the same fallback text.
        std::string text = header.empty() ? "" : GetItem(body, "message");
        if (text.empty()) text = alang_get("Talk Request Failed - ") + body;
        TMain_Menu::AddOKMessage(text, text, false, false);
    }
    // The box may already have been removed, for instance through DeleteStatusBox. The talk window
    // or failure notice above does not depend on it.
    if (found < 0) return;
    status_boxes[static_cast<size_t>(found)]->HideNow();
    // Order in the list does not matter, so the last box fills the gap and the end is popped. If
    // the found box is itself the last, the unique_ptr survives the move onto itself and pop_back
    // destroys it.
    status_boxes[static_cast<size_t>(found)] = std::move(status_boxes.back());
    status_boxes.pop_back();
}

void TMainForm::DeleteStatusBox(int serial) {
    // Returns straight after the removal, because DeleteStatusWindow changes the vector and the
    // loop's iterators and reference must not be used again.
    for (const std::unique_ptr<TKSStatus>& box : status_boxes)
        if (box->serial == serial) return DeleteStatusWindow(box.get());
}

void TMainForm::DeleteStatusWindow(TForm* box) {
    // The index moves on only past a box that stays. After a removal the same position holds the
    // former last box, which has yet to be compared.
    for (size_t i = 0; i < status_boxes.size();) {
        if (status_boxes[i].get() != box) {
            i++;
            continue;
        }
        // Overwriting the slot destroys the box it owned, so the caller's pointer is dead from
        // here and is only compared, not followed. A box that is not in the list is left
        // untouched.
        status_boxes[i] = std::move(status_boxes.back());
        status_boxes.pop_back();
    }
}

}  // namespace cl::ui
