// The connection manager's server events: the decoder of event blocks
// (pushed replies and the push listener's blocks), the routing of each kind
// and the small xmsg commands.
#include "net/MivraConsManager.h"

#include "core/friend_changes.h"
#include "core/friend_edit.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_cleanup.h"
#include "core/message_display.h"
#include "core/message_record.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/transports.h"
#include "net/MivraListeningGroup.h"
#include "net/cons_calls.h"

#include <cstring>
#include <strings.h>

namespace cl {

namespace {
// An xmsg number: decimal, 0 when not one.
int xmsg_number(const std::string& text) {
    int v = WholeNumber(text);
    return v == -1 && text != "-1" ? 0 : v;
}

enum class Kind { None, Msg2, Talk, STalk, Exits, Enters, ChatIdle, Friend, XMsg, AddLine, GoneFriend };

struct KindWord {
    const char* word;
    Kind kind;
    bool unescaped;  // how the arguments are read
};

// In the order they are tried: the first whose letters begin the TYPE value wins.
constexpr KindWord kKinds[] = {
    {"msg2", Kind::Msg2, false},         {"talk", Kind::Talk, true},        {"stalk", Kind::STalk, true},
    {"exits", Kind::Exits, true},        {"enters", Kind::Enters, true},    {"chat_idle", Kind::ChatIdle, true},
    {"friend", Kind::Friend, false},     {"xmsg", Kind::XMsg, false},       {"addline", Kind::AddLine, true},
    {"gonefriend", Kind::GoneFriend, false},
};

const KindWord* find_kind(const std::string& type) {
    for (const KindWord& k : kKinds) {
        size_t length = std::strlen(k.word);
        if (type.size() >= length && strncasecmp(type.c_str(), k.word, length) == 0) return &k;
    }
    return nullptr;
}

}  // namespace

void MivraConsManager::IncomingMessage(const std::string& header, const std::string& body) {
    CL_FN("MivraConsManager::IncomingMessage");
    (void)header;  // the event block alone carries the event
    // Events such as typing notices carry the user's text: it is never logged.
    std::string type = GetItemQuiet(body, "TYPE", false);
    // The log names the kind and the size, never the text.
    log("Incoming Message:[" + type.substr(0, type.find(' ')) + " " + LogMaskedLength(body.size()) +
        "](end incoming message)");
    std::string record = GetItemNoDecode(body, "MSG2");
    std::string data = GetItemQuiet(body, "DATA", true);
    std::string host_data = GetItem(body, "HOST_DATA");
    // Before the event: a window opened for it finds the remote server.
    if (!host_data.empty()) AddHostString(host_data);
    log("Type=" + type.substr(0, type.find(' ')));
    const KindWord* k = find_kind(type);
    if (!k) return;
    std::string args = GetItemQuiet(type, k->word, k->unescaped);
    switch (k->kind) {
    case Kind::Msg2: MessageMsg2(record, data); break;
    case Kind::Talk:
        if (!data.empty())
            MessageTalkData(args, data, 0);
        else
            MessageTalk(args);
        break;
    case Kind::STalk: MessageTalkData(args, data, 1); break;
    case Kind::Exits:
    case Kind::Enters:
    case Kind::ChatIdle:
    case Kind::AddLine: {
        int hid = NextIntValueFrom(args);
        int gid = NextIntValueFrom(args);
        if (k->kind == Kind::AddLine) {
            TMain::NewChatItem(hid, gid, GetItemNoDecode(body, "msg_info"), GetItemNoDecode(body, "msg_from"),
                               GetItemQuiet(body, "message", false));
        } else if (k->kind == Kind::ChatIdle) {
            int idle = NextIntValueFrom(args);
            TMain::ChatUserIdle(hid, gid, GetItemNoDecode(body, "data"), idle);
        } else {
            TMain::ChatUserPresent(hid, gid, GetItemNoDecode(body, "data"), k->kind == Kind::Enters);
        }
        break;
    }
    case Kind::Friend: MessageFriend(args); break;
    case Kind::XMsg: MessageXMsg(args); break;
    case Kind::GoneFriend: MessageGoneFriend(args); break;
    case Kind::None: break;
    }
}

void MivraConsManager::MessageMsg2(const std::string& record, const std::string& body) {
    message m = TMain_Menu::ParseMessage(record);
    m.body = body;
    if (m.mid > last_mid) last_mid = m.mid;
    if (message_callback) message_callback.fn(message_callback.context, m);
}

void MivraConsManager::MessageTalk(const std::string& args) {
    log("M_TALK:" + args);
    std::string hid, uid, tid, display;
    Parse(args, hid, uid, tid, display);
    user u;
    ClearUserStruct(u);
    u.hid = WholeNumber(hid);
    u.uid = WholeNumber(uid);
    u.display = display;
    if (talk_callback) talk_callback.fn(talk_callback.context, u, WholeNumber(tid));
}

void MivraConsManager::MessageTalkData(const std::string& args, const std::string& line, int saying) {
    // The line is what was said: the log shows its length.
    log("Message Talk Data with [" + args + "] " + LogMaskedLength(line.size()));
    std::string f[5];
    Parse(args, f[0], f[1], f[2], f[3], f[4]);
    int hid = WholeNumber(f[0]);
    int tid = WholeNumber(f[1]);
    int mid = WholeNumber(f[2]);
    int speaker_hid = WholeNumber(f[3]);
    int speaker_uid = WholeNumber(f[4]);
    int index = GroupNum(hid, tid, false);
    if (index < 0) return;
    MivraListeningGroup* g = listening_groups[static_cast<size_t>(index)];
    LogInfo("user=%d:%d me=%d:%d", speaker_hid, speaker_uid, my_hid, my_uid);
    bool me = speaker_hid == my_hid && speaker_uid == my_uid;
    int kind;
    if (saying == 0) {
        kind = me ? kTalkMeSaid : kTalkHimSaid;
    } else {
        kind = me ? kTalkMeSaying : kTalkHimSaying;
        if (me)
            g->MeGotMid(mid);
        else
            g->HimGotMid(mid);
    }
    if (g->talk_callback) g->talk_callback.fn(g->talk_callback.context, hid, tid, mid, kind, line);
}

void MivraConsManager::MessageFriend(const std::string& text) {
    log("M_FRIEND:" + text);
    user u = ParseFriendMessage(text);
    if (friend_callback) friend_callback.fn(friend_callback.context, u, 1);
}

void MivraConsManager::MessageGoneFriend(const std::string& text) {
    log("M_GONEFRIEND:" + text);
    user u = ParseUser(text);
    if (friend_callback) friend_callback.fn(friend_callback.context, u, 0);
}

void MivraConsManager::MessageXMsg(const std::string& text) {
    CL_FN("MivraConsManager::MessageXMsg");
    size_t blank = text.find(' ');
    std::string name = text.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : text.substr(blank + 1);
    // A chat line is message text: the log shows its length.
    bool body = name == "chat_msg_say";
    std::string shown = body ? name + " " + LogMaskedLength(value.size()) : text;
    LogDebug("Xmsg=[%s]", shown.c_str());
    if (blank == std::string::npos) {
        LogError("Not a valid xmsg (%s)", text.c_str());
        return;
    }
    LogInfo("Received xmsg name=[%s] value=[%s]", name.c_str(),
            body ? LogMaskedLength(value.size()).c_str() : value.c_str());
    if (name == "del_read") {
        TMain_Menu::DelReadMessagesBefore(xmsg_number(value));
    } else if (name == "del_sent") {
        TMain_Menu::DelSentMessagesBefore(xmsg_number(value));
    } else if (name == "del_trash") {
        TMain_Menu::DelTrashMessagesBefore(xmsg_number(value));
    } else if (name == "new_friend") {
        TMain_Menu::AddFriend(ParseFriendMessage(value));
    } else if (name == "del_friend") {
        std::string rest = value;
        int hid = xmsg_number(NextValueFrom(rest));
        int uid = xmsg_number(NextValueFrom(rest));
        if (hid > 0 && uid > 0) {
            user u;
            u.hid = hid;
            u.uid = uid;
            TMain_Menu::RemoveFriend(u);
        }
    } else if (name == "reload_prefs") {
        TMain_Menu::ReloadPrefs();
    } else if (name == "reload_groups") {
        GroupSubReload();
    } else if (name == "reload_user_data") {
        TMain_Menu::ReloadUserData();
    } else if (name == "chat_invite") {
        TMain_Menu::AddChatRequest(value);
    } else if (name == "del_msg") {
        TMain_Menu::MessageIDDeleted(xmsg_number(value));
    } else if (name == "transport_status") {
        TransportStatusSet(value);
    } else if (name == "chat_msg_say") {
        TMain_Menu::MessageChatSay(value);
    }
}

int MivraConsManager::GroupNum(int hid, int id, bool is_group) const {
    for (size_t i = 0; i < listening_groups.size(); i++) {
        const MivraListeningGroup* g = listening_groups[i];
        if (g->hid == hid && g->id == id && (g->is_group != 0) == is_group) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace cl
