// The connection manager's listen and login side: the listen and poll
// requests and the login arguments, the reader of their replies, logout and
// quit, and the cancellation of requests.
#include "net/MivraConsManager.h"

#include "core/args.h"
#include "core/encrypt_keys.h"
#include "core/friend_changes.h"
#include "core/friend_notices.h"
#include "core/groups_tab.h"
#include "core/ignore_list.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_display.h"
#include "core/message_users.h"
#include "core/reply.h"
#include "core/saved_users.h"
#include "core/scheduled_notices.h"
#include "core/shell.h"
#include "core/sizes.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/unread_notice.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "net/MivraHttp.h"
#include "net/cons_push.h"
#include "net/cons_reply.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "net/deferred.h"

namespace cl {

namespace {
MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

// The message timer's interval of a poll, in milliseconds.
int poll_interval_ms(const connection_settings& s) { return s.update_time * 1000; }

// The whole login request of a listen (logged) or of a poll.
void AddLoginRequestArgs(MivraConsManager& m, std::string& args, bool listen) {
    m.logging_out = false;
    m.AddLoginArgs(args);
    const std::string& online = TLogin::self().LoginOnlineMessage;
    if (listen) LogInfo("[%s] login state msg=[%s]", m.login_user.c_str(), online.c_str());
    if (!online.empty()) AddArgs(args, "set_online_message", online);
    AddArgs(args, "r_login", "Login");
    const TLogin::Members& login = TLogin::self();
    if (login.LanguageChosen) AddArgs(args, "change_lang", login.Controls.LangCombo);
    lang_add_args(args);
    AddArgs(args, "halvex_listen", listen ? "true" : "false");
    m.AddLoginArgs(args, m.login_user);
}

// The update request's message start, after the login window's last id.
void AddMsgFrom(MivraConsManager& m, std::string& args) {
    m.last_mid = std::max(m.last_mid, TLogin::self().last_mid);
    AddArgs(args, "msg_from", static_cast<long long>(m.last_mid) + 1);
}
}  // namespace

// ---- Listening and the login.

void MivraConsManager::MessageListen(StatusBar* bar, ConsCallback<TalkFn> talk, ConsCallback<MessageFn> message_cb,
                                     ConsCallback<FriendFn> friend_cb, ConsCallback<ListenFailureFn> failure) {
    CL_FN("MivraConsManager::MessageListen");
    log("MessageListen");
    // The connection settings text holds no proxy account.
    LogDebug("Message listen with con settings %s", ConnectionString(settings).c_str());
    talk_callback = talk;
    message_callback = message_cb;
    friend_callback = friend_cb;
    listen_failure_callback = failure;
    listen_status_bar = bar;
    const bool polls_listening = status_poll_listen;
    status_poll_listen = false;
    if (!CanListen()) {
        MessageItemsNow();
        return;
    }
    ListenCheck();
    std::string args;
    if (login_pending) {
        AddLoginRequestArgs(*this, args, true);
    } else {
        AddArgs(args, "cmd", "cmd_updates");
        AddMsgFrom(*this, args);
    }
    AddListenArgs(args);
    // A connection that is up keeps serving; only the callbacks changed. No
    // answer comes to say the server wants the listener in the status polls
    // again, so they go on carrying it as they did: without it the server
    // refuses them as from a client that stopped listening.
    if (listening) {
        status_poll_listen = polls_listening;
        return;
    }
    if (!login_pending) StatusText1(listen_status_bar, alang_get("Checking for new messages"));
    listen_out = true;
    listen_accepts = 0;
    RequestCallback reply{MessageListenCallback, this};
    // The password goes in a form body, never in a request line.
    if (login_pending)
        PostType(kQueueA, GetMainHid(), args, listen_status_bar, reply, {});
    else
        GetType(kQueueA, GetMainHid(), args, listen_status_bar, reply);
}

void MivraConsManager::MessageItemsNow() {
    CL_FN("MivraConsManager::MessageItemsNow");
    if (!login_pending) StatusText1(listen_status_bar, alang_get("Checking for new messages"));
    message_timer->stop();
    std::string args;
    if (login_pending) {
        AddLoginRequestArgs(*this, args, false);
    } else {
        AddArgs(args, "cmd", "cmd_update_data");
        AddArgs(args, "small_update", "true");
        AddMsgFrom(*this, args);
    }
    RequestCallback reply{MessageListenCallback, this};
    if (login_pending)
        PostType(kQueueA, GetMainHid(), args, listen_status_bar, reply, {});
    else
        GetType(kQueueA, GetMainHid(), args, listen_status_bar, reply);
}

void MivraConsManager::MessageTimerCall() { MessageItemsNow(); }

void MivraConsManager::AddLoginArgs(std::string& args) {
    AddArgs(args, "user", login_user);
    AddArgs(args, "pass", login_password);
    if (set_state != 0) AddArgs(args, "set_state", static_cast<long long>(set_state));
    LogDebug("available_for_online_support=%d", available_for_online_support);
    if (available_for_online_support >= 0)
        AddArgs(args, "available_for_online_support", static_cast<long long>(available_for_online_support));
    if (reject_if_online > 0 || reject_if_online == -1)
        AddArgs(args, "reject_if_online", static_cast<long long>(reject_if_online));
}

void MivraConsManager::AddLoginArgs(std::string& args, const std::string& user_name) {
    local_prefs prefs = GetPrefs(user_name);
    AddArgs(args, "system_info", GetSystemVersion());
    if (MessageCacheEnabled()) {
        const TLogin::Members& v = TLogin::self();
        AddArgs(args, "first_mid", static_cast<long long>(v.first_mid));
        AddArgs(args, "last_mid", static_cast<long long>(v.last_mid));
        AddArgs(args, "last_all_mid", static_cast<long long>(v.last_all_mid));
        AddArgs(args, "login_id", static_cast<long long>(v.login_id));
        AddArgs(args, "create_tm", v.create_tm);
        AddArgs(args, "valid_at_time", v.valid_at_time);
        AddArgs(args, "max_msgs", static_cast<long long>(prefs.login_download_max));
    } else {
        AddArgs(args, "last_n", static_cast<long long>(prefs.login_download_max));
    }
    int csum = encrypt_get_cert_checksum();
    if (csum >= 0) AddArgs(args, "cert_csum", static_cast<long long>(csum));
    TLogin::AddTimeArgs(args);
}

void MivraConsManager::AddListenArgs(std::string& args) {
    if (!CanSocketListen() || listen_port <= 0) return;
    std::string ips = GetIPList();
    if (ips.empty()) return;
    AddArgs(args, "ips", ips);
    AddArgs(args, ssl ? "slport" : "lport", static_cast<long long>(listen_port));
    AddArgs(args, "ctok", static_cast<long long>(ctok));
    if (ssl) {
        // The server takes the listener's self-signed certificate only when
        // it was introduced by its digest over the verified connection;
        // older servers ignore the argument.
        SSLKeysInit();
        const std::string digest = ListenerCertificateSha256();
        if (!digest.empty()) AddArgs(args, "slcert", digest);
    }
}

bool MivraConsManager::CheckGroupValues(const std::string& name, const std::string& value, group& g) {
    return cl::CheckGroupValues(name, value, g, [this](const std::string& h) { AddHostString(h); }, GetMainHid());
}

void MivraConsManager::MessageListenCallback(void* p, const std::string& header, const std::string& body) {
    CL_FN("MivraConsManager::MessageListenCallback");
    MivraConsManager* m = self_of(p);
    m->log("MessageListenCallback");
    m->message_timer->stop();
    m->listen_out = false;
    // Connections held back while the request was out are taken now.
    m->AcceptConnections();
    m->listening = 1;
    m->new_message_count = 0;
    bool small = false, hide_login = false, open_main = false;
    using TMain_Menu::Record;

    if (header.empty()) {
        m->listening = 0;
        m->message_timer->stop();
        StatusText(m->listen_status_bar, "*" + body);
        if (m->login_pending) {
            if (m->login_failure_callback) m->login_failure_callback.fn(m->login_failure_callback.context, "");
        } else {
            CallMeCancel(GroupSubReload2, m, nullptr);
            if (m->listen_failure_callback)
                m->listen_failure_callback.fn(m->listen_failure_callback.context, false, body);
        }
        return;
    }
    m->login_data_reply = m->login_pending;
    if (m->login_pending) {
        if (GetItem(body, "result") != "success") {
            m->listening = 0;
            std::string text = FetchMessage(body);
            if (m->login_failure_callback) m->login_failure_callback.fn(m->login_failure_callback.context, text);
            return;
        }
        m->login_pending = 0;
        m->login_completing = true;
        TMain_Menu::SetConnected(true);
        if (m->login_success_callback) m->login_success_callback.fn(m->login_success_callback.context, header, body);
        hide_login = TLogin::self().PlacedAtLogin;
        open_main = TLogin::self().ActiveAtLogin;
    } else {
        m->login_completing = false;
        StatusText1(m->listen_status_bar, "");
    }
    if (!m->login_completing) small = !GetItem(body, "small_update").empty();
    if (GetItem(body, "result") != "success") {
        m->listening = 0;
        m->message_timer->stop();
        CallMeCancel(GroupSubReload2, m, nullptr);
        // The listen goes to the main server: its offer counts over TLS.
        bool special = IsSpecialMessage(body, m->ssl);
        if (m->listen_failure_callback)
            m->listen_failure_callback.fn(m->listen_failure_callback.context, special, GetItem(body, "message"));
        return;
    }
    // The hourglass goes at the end of the reply; a step that throws (a
    // crash report) takes it away too, or it would stay for the run.
    struct Busy {
        bool on = false;
        void set(bool v) {
            if (on == v) return;
            on = v;
            TMain_Menu::BusyCursor(v);
        }
        ~Busy() { set(false); }
    } busy;
    if (!small) {
        Record("SetBusy");
        busy.set(true);
    }
    m->listen_status_bar = nullptr;
    TMain_Menu::SetConnected(true);
    m->SetConnectedOn(m->GetMainHid(), true);
    if (m->login_completing) {
        Record("ClearGroups");
        TMain_Menu::ClearGroups();
        Record("ClearUGroups");
        TMain_Menu::ClearUGroups();
        Record("LoginItemsClear");
        TMain_Menu::LoginItemsClear();
        // The login's "ignore" lines are the whole list: none is kept from an earlier account.
        TMain_Menu::ClearIgnoreList();
    }
    Record(small ? "SmallUpdateClearFriends" : "ClearFriends");
    if (small)
        TMain_Menu::SmallUpdateClearFriends();
    else
        TMain_Menu::ClearFriends();

    if (!small) {
        Record("StartSubReload");
        TMain_Menu::StartSubReload();
    }
    ListenReplyLines lines;
    lines.last_mid = &m->last_mid;
    lines.main_hid = m->GetMainHid();
    lines.small_update = small;
    lines.login_data_reply = m->login_data_reply != 0;
    lines.login_completing = m->login_completing;
    lines.message_callback = [m](const message& msg) {
        if (m->message_callback) m->message_callback.fn(m->message_callback.context, msg);
    };
    lines.talk_callback = [m](const user& u, int tid) {
        if (m->talk_callback) m->talk_callback.fn(m->talk_callback.context, u, tid);
    };
    lines.add_host_string = [m](const std::string& h) { m->AddHostString(h); };
    lines.xmsg = [m](const std::string& v) { m->MessageXMsg(v); };
    {
        // Arrivals of the reply are counted and are not live.
        auto& arrival = TMain_Menu::ArrivalState();
        arrival.arrival_count = &m->new_message_count;
        arrival.in_login_reply = true;
        lines.Lines(body);
        arrival.arrival_count = nullptr;
        arrival.in_login_reply = false;
    }
    // Only the login's reply from the main server, over TLS (which goes on
    // only once the certificate verified or matched the user's pin), brings
    // an offer that may be acted on.
    if (m->login_completing)
        TLogin::self().UpgradeOfferVerified = m->ssl && !GetItem(body, "new_version_file_name").empty();

    bool completed = false;
    if (m->login_completing) {
        if (!lines.lang_text.empty()) {
            lang_add_data(lines.lang_text);
        } else {
            const std::string& name = TMain::language();
            if (name.empty() || lang_set_name(name) == -1) lang_changed();
        }
        LogDebug("Main->language=[%s]", TMain::language().c_str());
        Record("encrypt_init");
        InstallEncryptKeyHooks();
        encrypt_init();
        Record("MessageCacheDoneCheck");
        TMain_Menu::MessageCacheDoneCheck();
        Record("SetMessageUsers");
        TMain_Menu::SetMessageUsers();
        Record("DrawMessages");
        TMain_Menu::DrawMessages();
        Record("DoMenuItems");
        TMain_Menu::DoMenuItems();
        m->login_completing = false;
        Record("CheckTrayState");
        TMain_Menu::CheckTrayState();
        Record("LoginComplete");
        TMain_Menu::LoginComplete();
        m->AcceptConnections();
        completed = true;
    }
    m->login_completing = false;
    Record(small ? "PutFriendsInLists(1)" : "PutFriendsInLists(0)");
    TMain_Menu::PutFriendsInLists(small);
    Record("CheckFriendStateChanges");
    TMain_Menu::CheckFriendStateChanges();
    Record("EnableButtons(FindGroupButton,RefreshGroupLisIButton,FindUserButton,SearchGroupsButton)");
    if (TLogin::window_hooks().EnableMainButtons) TLogin::window_hooks().EnableMainButtons();
    if (!small) {
        Record("EndSubReload");
        TMain_Menu::EndSubReload();
    }
    if (!m->CanListen()) {
        m->message_timer->set_interval(poll_interval_ms(m->settings));
        m->message_timer->start();
    }
    if (m->new_message_count > 0) {
        LogDebug("Showing new messages notification");
        Record("TellUnreadMessages(" + std::to_string(m->new_message_count) + ")");
        TMain_Menu::TellUnreadMessages(m->new_message_count);
        LogDebug("Done Showing new messages notification");
    }
    if (!showing_modal) TLogin::self().LoginFinished = true;
    TLogin::self().LoggedIn = true;
    // A completed login settles the shell again: tray clicks act.
    TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
    if (!small) {
        Record("ClearBusy");
        busy.set(false);
    }
    if (hide_login) {
        Record("EnableAll(1)");
        if (TLogin::window_hooks().HideAfterLogin) TLogin::window_hooks().HideAfterLogin();
    }
    if (open_main && TMain_Menu::open_main_window) {
        LogDebug("cm:Pre open window");
        Record("OpenWindow");
        if (TLogin::window_hooks().OpenMainWindow) TLogin::window_hooks().OpenMainWindow();
        LogDebug("cm:After open window");
    }
    if (completed) Record("InitFloatingWindow");
}

// ---- Logout and quit.

void MivraConsManager::Logout(int kind) {
    CL_FN("MivraConsManager::Logout");
    LogInfo("Logout(%d)", kind);
    logging_out = true;
    log("cons::Logout");
    std::string args;
    AddArgs(args, "cmd", "cmd_logout");
    if (listening) {
        listening = 0;
        message_timer->stop();
    }
    RequestCallback callback;
    if (kind == 1) callback = {LogoutCallback, this};
    else if (kind == 2) callback = {QuitCallback, this};
    else if (kind == 0) callback = {ShutdownCallback, this};
    else return;
    logout_answered = false;
    GetType(kQueueA, GetMainHid(), args, nullptr, callback);
}

void MivraConsManager::LogoutCallback(void*, const std::string&, const std::string&) {
    LogInfo("LogoutCallback");
    TMain::Controller* c = &TMain::controller();
    CallMeCancel(TMain::FinishLogout2, c, nullptr);
    TLogin::MakeCallSoonDo(&TMain::Controller::FinishLogout, c, 0, __FILE__, __LINE__);
}

void MivraConsManager::QuitCallback(void*, const std::string&, const std::string&) {
    LogInfo("QuitCallback");
    TMain::Controller* c = &TMain::controller();
    CallMeCancel(TMain::FinishQuit2, c, nullptr);
    TLogin::MakeCallSoonDo(&TMain::Controller::FinishQuit, c, 0, __FILE__, __LINE__);
}

void MivraConsManager::ShutdownCallback(void* self, const std::string&, const std::string&) {
    LogInfo("ShutdownCallback");
    static_cast<MivraConsManager*>(self)->logout_answered = true;
}

// ---- Cancellation.

void MivraConsManager::CancelConnectionWithCallbackOrParentOrHid(RequestCallback callback, const void* parent,
                                                                 int hid, bool notify, const std::string& text) {
    CL_FN("MivraConsManager::CancelConnectionWithCallbackOrParentOrHid");
    LogDebug("CancelConnection([%d],[%d],[%d],[%d],[%s])", callback ? 1 : 0, parent ? 1 : 0, hid, notify ? 1 : 0,
             text.c_str());
    auto matches = [&](const QueueItem& item, int item_hid) {
        if (hid > -2 && item_hid == hid) return true;
        if (callback && item.callback.fn == callback.fn && item.callback.context == callback.context) return true;
        return parent && item.status_bar && status_bar_port() && status_bar_port()->Owner(item.status_bar) == parent;
    };
    for (size_t s = 0; s < host_servers.size(); s++) {
        HostServer* hs = host_servers[s].get();
        int host_hid = hs->server_record ? hs->server_record->hid : -1;
        bool can_listen = CanListen(host_hid);
        for (int i = 0; i < hs->con_count; i++) {
            ConItem& slot = hs->cons[i];
            if (slot.current.done || !matches(slot.current, host_hid)) continue;
            slot.current.done = true;
            if (notify) DoCallbackForce(slot.current, "", text);
            // A callback may have changed the host servers.
            if (s >= host_servers.size() || host_servers[s].get() != hs) return;
            // The listen connection of a host in listen mode stays unless the host is cancelled.
            bool keep = hid <= -2 && can_listen && slot.listen_slot;
            if (!keep && slot.http) slot.http->Close();
        }
        std::vector<QueueItem>* queues[] = {&hs->queue_a, &hs->queue_b, &hs->queue_c};
        for (int q = 0; q < 3; q++) {
            std::vector<QueueItem>& queue = *queues[q];
            for (size_t k = 0; k < queue.size();) {
                if (queue[k].done || !matches(queue[k], host_hid)) {
                    k++;
                    continue;
                }
                QueueItem item = std::move(queue[k]);
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(k));
                if (q == 0) log("Doing listen queue cancel");
                if (q == 1) log("Doing general queue cancel");
                if (notify) DoCallback(item, "", text);
                if (s >= host_servers.size() || host_servers[s].get() != hs) return;
            }
        }
    }
}

void MivraConsManager::CancelConnectionWithCallback(RequestCallback callback, bool notify) {
    CancelConnectionWithCallbackOrParentOrHid(callback, nullptr, -2, notify, alang_get("Canceled"));
}

void MivraConsManager::CancelStatusWithParent(const void* parent, bool notify) {
    CancelConnectionWithCallbackOrParentOrHid({}, parent, -2, notify, alang_get("Canceled"));
}

// ---- The manager's part of a login's success.

namespace TLogin {
void LoginSuccessTakeUser(MivraConsManager& m, const LoginUserData& d) {
    CL_FN_HERE();
    m.SetMainHid(d.hid);
    m.SetTokBaseArgs(d.token);
    m.my_hid = d.hid;
    m.my_uid = d.uid;
}
}  // namespace TLogin

// ---- The controller's finishers the listen side queues.

namespace TMain {
Controller& controller() {
    static Controller c;
    return c;
}
void Controller::FinishLogout(int) {
    logouts_finished++;
    if (finish_logout) finish_logout();
    else LogInfo("FinishLogout");
}
void Controller::FinishQuit(int) {
    quits_finished++;
    if (finish_quit) finish_quit();
    else LogInfo("FinishQuit");
}
void FinishLogout2(void* c, std::int32_t*) { static_cast<Controller*>(c)->FinishLogout(0); }
void FinishQuit2(void* c, std::int32_t*) { static_cast<Controller*>(c)->FinishQuit(0); }
}  // namespace TMain

}  // namespace cl
