#include "net/connection_state.h"

#include "core/config.h"
#include "core/controller.h"
#include "core/idle.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_display.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/version.h"
#include "net/MivraConsManager.h"

#include <map>

namespace cl::TMain_Menu {

std::int32_t connected = 0;
std::int32_t last_immediate_reconnect = 0;

namespace {

bool reconnecting = false;
int listen_failures = 0;

// One scheduled reconnect per host: its context and the data it was
// scheduled with, so that a replacement frees what it cancels.
struct scheduled_reconnect {
    std::int32_t* context = nullptr;
    void* data = nullptr;
};
std::map<int, scheduled_reconnect>& Scheduled() {
    static std::map<int, scheduled_reconnect> scheduled;
    return scheduled;
}

void ReconnectDue(void* data, std::int32_t* context) {
    auto it = Scheduled().find(*context);
    if (it != Scheduled().end() && it->second.context == context) Scheduled().erase(it);
    connection_state_hooks& h = ConnectionStateHooks();
    if (h.reconnect)
        h.reconnect(data, context);
    else
        delete context;
}

void CancelScheduled(int hid) {
    auto it = Scheduled().find(hid);
    if (it == Scheduled().end()) return;
    // Still listed: it never ran, so its context is ours to free (and also
    // when the list was dropped under it).
    CallMeCancel(ReconnectDue, it->second.data, it->second.context);
    delete it->second.context;
    Scheduled().erase(it);
}

bool HoldsHost(void* context, int hid) { return ContextHost(context) == hid; }

}  // namespace

connection_state_hooks& ConnectionStateHooks() {
    static connection_state_hooks hooks;
    return hooks;
}

std::mt19937& ReconnectRandom() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

int ReconnectsPending() { return static_cast<int>(Scheduled().size()); }

void ReconnectStateReset() {
    while (!Scheduled().empty()) CancelScheduled(Scheduled().begin()->first);
    connected = 0;
    last_immediate_reconnect = 0;
    reconnecting = false;
}

void SetConnected(bool up) {
    connection_state_hooks& h = ConnectionStateHooks();
    if (up) ignore_reconnect_notices = false;
    LogInfo("SetConnected to %d , was %d", up ? 1 : 0, connected);
    if (h.check_tray_state) h.check_tray_state();
    if (static_cast<std::int32_t>(up) == connected) return;
    IdleState().state_sent = false;
    MivraConsManager* m = cons_manager();
    if (up && m) m->GroupSubReloadSoon();
    connected = up ? 1 : 0;
    if (h.check_tray_state) h.check_tray_state();
    if (!(m && m->login_completing) && h.clear_status_and_file_menu) h.clear_status_and_file_menu();
}

bool Connected() { return connected != 0; }

void ReconnectSoonOn(int hid) {
    auto* context = new std::int32_t(hid);
    CancelScheduled(hid);
    MivraConsManager* m = cons_manager();
    int interval = m ? m->check_interval : 60;
    int delay = std::uniform_int_distribution<int>(0, std::max(interval, 1) - 1)(ReconnectRandom()) + 5;
    LogDebug("reconnect interval=%d", delay);
    if (IsUsingModem()) {
        delay = 5;
        LogStep("IsUsingModem()=true");
    } else {
        LogStep("IsUsingModem()=false");
    }
    std::int64_t now = ClientNow();
    if (Prefs().immediate_reconnect && now - 60 > last_immediate_reconnect) {
        last_immediate_reconnect = static_cast<std::int32_t>(now);
        delay = 0;
    }
    void* data = ConnectionStateHooks().reconnect_data;
    Scheduled()[hid] = scheduled_reconnect{context, data};
    CallMeIn(ReconnectDue, data, delay, context);
}

void AddReconnectMessageOnHid(int hid, const std::string& reason) {
    LogDebug("Adding reconnect message for %d", hid);
    if (MivraConsManager* m = cons_manager()) m->SetConnectedOn(hid, false);
    if (Config.auto_try_reconnect) ReconnectSoonOn(hid);
    if (!Prefs().lost_connections || ignore_reconnect_notices) return;
    for (const ok_message_type& n : ok_messages1()) {
        auto* fn = n.button1_callback.target<void (*)(void*)>();
        if (fn && *fn == ReconnectCallback && HoldsHost(n.button1_context, hid)) {
            LogInfo("Already got pending message for that host(%d)", hid);
            return;
        }
    }
    void* context = HostContext(hid);
    AddModalMessage(ProgramName() + " " + alang_get("Message"),
                    LangAnsiStringf("Lost Connection to %s (%s)\r\n", CProgramName(), reason.c_str()),
                    alang_get("Reconnect"), ReconnectCallback, context, alang_get("Ignore"), IgnoreCallback, context,
                    true, false, true, false, 1, -1, -1, "", false, false, 1);
}

void AddReconnectMessage(const server& s, const std::string& reason) { AddReconnectMessageOnHid(s.hid, reason); }

void ListenFailure(bool already_told, const std::string& reason) {
    const int number = listen_failures++;
    LogDebug("Listen Failure start %d", number);
    connection_state_hooks& h = ConnectionStateHooks();
    MivraConsManager* m = cons_manager();
    const int hid = m ? m->GetMainHid() : MainHostId();
    if (m) {
        m->SetConnectedOn(hid, false);
        m->SetConnectingOn(hid, false);
    }
    connected = 0;
    CheckTrayState();
    reconnecting = false;
    if (h.main_status) h.main_status(LangAnsiStringf("Lost Connection to %s", CProgramName()), reason);
    if (h.file_menu_items) h.file_menu_items();
    if (!already_told) AddReconnectMessageOnHid(hid, reason);
    DisplayNewMessage();
    LogDebug("Listen Failure end %d", number);
}

bool Reconnecting() { return reconnecting; }

void ReconnectToMessages() {
    connection_state_hooks& h = ConnectionStateHooks();
    if (Connected()) {
        if (MivraConsManager* m = cons_manager()) m->MessageItemsNow();
        return;
    }
    reconnecting = true;
    if (h.listen) h.listen();
    if (h.main_status) h.main_status(alang_get("Reconnecting..."), "");
    if (h.file_menu_items) h.file_menu_items();
}

bool ReconnectMainIfDown() {
    if (Connected() || reconnecting) return false;
    ReconnectToMessages();
    return true;
}

}  // namespace cl::TMain_Menu
