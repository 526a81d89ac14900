// The connection manager's listening groups: following chat rooms and
// talks (their items requests), what their items replies and failures do,
// stopping, and the failure of a host's listening connection.
#include "net/MivraConsManager.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/reply.h"
#include "core/trace.h"
#include "net/MivraListeningGroup.h"
#include "net/cons_calls.h"
#include "net/deferred.h"

namespace cl {

namespace {
MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

std::string ids(int hid, int id) { return std::to_string(hid) + ":" + std::to_string(id); }
}  // namespace

// ---- Group and talk listening.

namespace {
// Starts following a room or talk unless it is followed already: a new
// group answered by the manager's item handlers, and its first request.
void Listen(MivraConsManager& m, int hid, int id, bool is_group, StatusBar* bar, ConsCallback<TalkLineFn> talk) {
    m.log(std::string(is_group ? "Group Listen " : "Talk Listen ") + ids(hid, id));
    if (m.GroupNum(hid, id, is_group) >= 0) {
        m.log("Already listening - ignoring");
        return;
    }
    auto* g = new MivraListeningGroup;
    g->hid = hid;
    g->id = id;
    g->is_group = is_group ? 1 : 0;
    g->status_bar = bar;
    g->talk_callback = talk;
    g->success_callback = {MivraConsManager::GroupItemsSuccessCall, &m};
    g->failure_callback = {MivraConsManager::GroupItemsFailureCall, &m};
    m.listening_groups.push_back(g);
    m.GroupItemsNow(static_cast<int>(m.listening_groups.size()) - 1, true);
}
}  // namespace

void MivraConsManager::TalkListen(int hid, int tid, StatusBar* bar, TalkLineFn talk, void* talk_context) {
    CL_FN("MivraConsManager::TalkListen");
    Listen(*this, hid, tid, false, bar, {talk, talk_context});
}

void MivraConsManager::GroupListen(int hid, int gid, StatusBar* bar) {
    CL_FN("MivraConsManager::GroupListen");
    Listen(*this, hid, gid, true, bar, {});
}

void MivraConsManager::GroupItemsNow(int index, bool first_time) {
    if (index < 0 || index >= static_cast<int>(listening_groups.size())) return;
    MivraListeningGroup* g = listening_groups[static_cast<size_t>(index)];
    g->timer->stop();
    std::string args;
    AddArgs(args, "hid", static_cast<long long>(g->hid));
    if (first_time) AddArgs(args, "first_time", "true");
    bool listen = CanListen(g->hid);
    if (g->is_group) {
        AddArgs(args, "gid", static_cast<long long>(g->id));
        if (listen) {
            AddArgs(args, "cmd", "cmd_changes");
        } else {
            AddArgs(args, "cmd", "cmd_chat_data");
            AddArgs(args, "chat_from", static_cast<long long>(g->last_group_mid) + 1);
        }
    } else {
        AddArgs(args, "tid", static_cast<long long>(g->id));
        if (listen) {
            AddArgs(args, "cmd", "cmd_changes");
        } else {
            AddArgs(args, "cmd", "cmd_talk_data");
            AddArgs(args, "talk_from_him", static_cast<long long>(g->last_him_mid) + 1);
            AddArgs(args, "talk_from_me", static_cast<long long>(g->last_me_mid) + 1);
        }
    }
    StatusText1(g->status_bar, alang_get("Checking for new messages"));
    GetType(kQueueA, g->hid, args, g->status_bar, {MivraListeningGroup::package, g});
}

void MivraConsManager::GroupItemsNow2(int hid, int id, bool is_group) {
    if (CanListen(hid)) {
        log("Ignoring GroupItemsNow2 since we are already listening");
        return;
    }
    int index = GroupNum(hid, id, is_group);
    if (index < 0) {
        log("Can't get group items now for non-existant group");
        return;
    }
    GroupItemsNow(index, false);
}

void MivraConsManager::GroupItemsNow2Call(void* p, int hid, int id, int is_group) {
    self_of(p)->GroupItemsNow2(hid, id, is_group != 0);
}

// ---- Group and talk items.

void MivraConsManager::GroupItemsSuccessCall(void* p, int hid, int id, int is_group, const std::string& header,
                                             const std::string& body) {
    self_of(p)->GroupItemsSuccess(hid, id, is_group != 0, header, body);
}

void MivraConsManager::GroupItemsFailureCall(void* p, int hid, int id, int is_group, const std::string& header,
                                             const std::string& text) {
    self_of(p)->GroupItemsFailure(hid, id, is_group != 0, header, text);
}

void MivraConsManager::GroupItemsSuccess(int hid, int id, bool is_group, const std::string&,
                                         const std::string& body) {
    CL_FN("MivraConsManager::GroupItemsSuccess");
    log("Got the initial group items for " + std::to_string(hid) + "," + std::to_string(id) + " successfully");
    int index = GroupNum(hid, id, is_group);
    if (index < 0) return;
    MivraListeningGroup* g = listening_groups[static_cast<size_t>(index)];
    StatusText1(g->status_bar, "");
    std::string rest = body;
    std::string name, value;
    if (is_group) {
        TMain::GroupChangeCallback(hid, id, 14);
        SetConnectedOn(hid, true);
        TMain::GroupChangeCallback(hid, id, 6);
        // The author and information texts carry over to the following lines.
        std::string msg_from, msg_info;
        static const int kChatInfoCodes[] = {9, 16, 11, 12, 10, 18};
        while (UtilNextLine(rest, name, value, false)) {
            if (name == "intro") {
                TMain::GroupChangeCallback(hid, id, 13, TplUnencode(value));
            } else if (name == "chat_info") {
                std::string fields = value;
                for (int code : kChatInfoCodes) TMain::GroupChangeCallback(hid, id, code, NextValueFrom(fields));
            } else if (name == "msg_from") {
                msg_from = value;
            } else if (name == "useri") {
                LogStep("useri=[%s]", value.c_str());
                std::string user_text = value;
                int idle = NextIntValueFrom(user_text);
                TMain::ChatUserPresent(hid, id, user_text, true);
                TMain::ChatUserIdle(hid, id, user_text, idle);
            } else if (name == "msg_info") {
                msg_info = value;
            } else if (name == "message") {
                int item = TMain::NewChatItem(hid, id, msg_info, msg_from, value);
                // The window may have gone with the group.
                if (item >= 0 && (index = GroupNum(hid, id, true)) >= 0)
                    listening_groups[static_cast<size_t>(index)]->GroupGotMid(item);
            }
        }
        TMain::GroupChangeCallback(hid, id, 7);
    } else {
        SetConnectedOn(hid, true);
        ConsCallback<TalkLineFn> talk = g->talk_callback;
        auto say = [&](int mid, int kind, const std::string& text) {
            if (talk) talk.fn(talk.context, hid, id, mid, kind, text);
        };
        say(-1, kTalkConnected, "");
        while (NextLine(rest, name, value)) {
            // The server's talk pages name the lines "me" and "him".
            bool me_said = name == "me_said" || name == "me", him_said = name == "him_said" || name == "him";
            if (me_said || him_said) {
                size_t colon = value.find(':');
                int mid = WholeNumber(value.substr(0, colon));
                std::string text = colon == std::string::npos ? "" : value.substr(colon + 1);
                if ((index = GroupNum(hid, id, false)) >= 0) {
                    MivraListeningGroup* t = listening_groups[static_cast<size_t>(index)];
                    if (me_said)
                        t->MeGotMid(mid);
                    else
                        t->HimGotMid(mid);
                }
                say(mid, me_said ? kTalkMeSaid : kTalkHimSaid, text);
            } else if (name == "me_saying") {
                say(-1, kTalkMeSaying, value);
            } else if (name == "him_saying") {
                say(-1, kTalkHimSaying, value);
            }
        }
    }
    if (!CanListen(hid) && (index = GroupNum(hid, id, is_group)) >= 0)
        listening_groups[static_cast<size_t>(index)]->CallMeInX(settings.update_time * 1000, GroupItemsNow2Call, this);
}

namespace {
// Takes the group at index out of the list: the last entry moves into its place.
void remove_group(std::vector<MivraListeningGroup*>& groups, size_t index) {
    MivraListeningGroup* g = groups[index];
    groups[index] = groups.back();
    groups.pop_back();
    delete g;
}
}  // namespace

void MivraConsManager::GroupItemsFailure(int hid, int id, bool is_group, const std::string&,
                                         const std::string& text) {
    CL_FN("MivraConsManager::GroupItemsFailure");
    int index = GroupNum(hid, id, is_group);
    if (index < 0) return;
    MivraListeningGroup* g = listening_groups[static_cast<size_t>(index)];
    StatusText(g->status_bar, "*" + text);
    if (is_group) {
        TMain::GroupChangeCallback(hid, id, 8, text);
    } else if (g->talk_callback) {
        g->talk_callback.fn(g->talk_callback.context, hid, id, -1, kTalkFailed, text);
    }
    // The window's handler may have stopped the group already.
    index = GroupNum(hid, id, is_group);
    if (index >= 0) remove_group(listening_groups, static_cast<size_t>(index));
}

void MivraConsManager::GroupStopListen(int hid, int gid) { GroupTalkStopListen(hid, gid, true); }

void MivraConsManager::TalkStopListen(int hid, int tid) { GroupTalkStopListen(hid, tid, false); }

void MivraConsManager::GroupTalkStopListen(int hid, int id, bool is_group) {
    CL_FN("MivraConsManager::GroupTalkStopListen");
    int index = GroupNum(hid, id, is_group);
    if (index < 0) return;
    std::string args;
    AddArgs(args, "hid", static_cast<long long>(hid));
    AddArgs(args, is_group ? "gid" : "tid", static_cast<long long>(id));
    AddArgs(args, "cmd", "cmd_nochanges");
    GetType(kQueueA, hid, args, nullptr, {});
    MivraListeningGroup* g = listening_groups[static_cast<size_t>(index)];
    CancelConnectionWithCallback({MivraListeningGroup::package, g}, false);
    remove_group(listening_groups, static_cast<size_t>(index));
}

void MivraConsManager::ClearQueueOn(int hid, const std::string& text) {
    CancelConnectionWithCallbackOrParentOrHid({}, nullptr, hid, true, text);
}

void MivraConsManager::FailureForListeningOnConnection(int hid, const std::string& text, const std::string&) {
    CL_FN("MivraConsManager::FailureForListeningOnConnection");
    log("Failure for listening on h");
    if (!CanListen(hid)) {
        LogDebug("ignoring FailureForListeningOnConnection(%d) since we can't listen on that server", hid);
        return;
    }
    auto main_failure = [&]() { return hid == GetMainHid() && listening && !status_poll_listen; };
    if (main_failure()) ClearQueueOn(hid, text);
    for (size_t i = 0; i < listening_groups.size();) {
        LogDebug("Calling listening_group callback %d", static_cast<int>(i));
        MivraListeningGroup* g = listening_groups[i];
        if (g->hid != hid || !g->joined) {
            i++;
            continue;
        }
        int id = g->id;
        bool is_group = g->is_group != 0;
        if (is_group)
            TMain::GroupChangeCallback(hid, id, 8, text);
        else if (g->talk_callback)
            g->talk_callback.fn(g->talk_callback.context, hid, id, -1, kTalkFailed, text);
        // The window's handler may have stopped the group already; the same index is looked at again.
        if (i < listening_groups.size() && listening_groups[i] == g) remove_group(listening_groups, i);
    }
    if (!main_failure()) return;
    log("Failure on main listening connection");
    listening = 0;
    message_timer->stop();
    CallMeCancel(GroupSubReload2, this, nullptr);
    if (listen_failure_callback) listen_failure_callback.fn(listen_failure_callback.context, false, text);
}

}  // namespace cl
