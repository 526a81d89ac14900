// The connection manager's periodic work on the main host: the status poll
// every check_interval seconds, the manual reload of the group lists, the
// listen checks of the other hosts, and the hosts' connected flags.
#include "net/MivraConsManager.h"
#include "net/capabilities.h"

#include "core/args.h"
#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "net/MivraListeningGroup.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "net/deferred.h"

#include <algorithm>
#include <vector>

namespace cl {

namespace {
MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

bool refresh_group_list() { return Prefs().refresh_group_list != 0; }

// The lines of a reload reply: group lines to the group list when wanted,
// every other line to the controller's general values.
void take_lines(MivraConsManager& m, const std::string& body, bool groups) {
    group g;
    std::string rest = body, name, value;
    while (NextLine(rest, name, value))
        if (!groups || !m.CheckGroupValues(name, value, g)) TMain::CheckGeneralValue(name, value);
}
}  // namespace

void MivraConsManager::GroupSubReloadSoon() {
    log("GroupSubReloadSoon()");
    CallMeCancel(GroupSubReload2, this, nullptr);
    CallMeIn(GroupSubReload2, this, check_interval, nullptr);
}

void MivraConsManager::GroupSubReload2(void* p, std::int32_t*) {
    CL_FN("MivraConsManager::GroupSubReload2");
    MivraConsManager* m = self_of(p);
    CallMeCancel(GroupSubReload2, m, nullptr);
    m->log("GroupSubReload2()");
    std::string args;
    AddArgs(args, "cmd", refresh_group_list() ? "cmd_sub_data" : "s_info");
    if (m->status_poll_listen) m->AddListenArgs(args);
    if (!TMain_Menu::Connected()) {
        m->GroupSubReloadSoon();
        return;
    }
    m->GetGeneral(kQueueA, m->GetMainHid(), args, nullptr, {GroupSubReloadCallback2, m}, {}, {});
}

void MivraConsManager::GroupSubReloadCallback2(void* p, const std::string& header, const std::string& body) {
    CL_FN("MivraConsManager::GroupSubReloadCallback2");
    MivraConsManager* m = self_of(p);
    std::string text = body;
    if (!header.empty() && Success(text)) {
        bool groups = refresh_group_list();
        TMain::ClearGeneralValues(false);
        if (groups) {
            TMain_Menu::Record("StartSubReload");
            TMain_Menu::StartSubReload();
            TMain_Menu::Record("ClearUGroups");
        TMain_Menu::ClearUGroups();
        }
        take_lines(*m, body, groups);
        if (groups) {
            TMain_Menu::Record("EndSubReload");
            TMain_Menu::EndSubReload();
        }
    } else {
        m->status_poll_listen = false;
        std::string lost = alang_get("Lost Connection");
        m->FailureForListeningOnConnection(m->GetMainHid(), lost, lost);
    }
    TMain_Menu::Record("UpgradeMessageCheck");
    TMain_Menu::UpgradeMessageCheck();
    m->GroupSubReloadSoon();
}

void MivraConsManager::GroupSubReload() {
    CallMeCancel(GroupSubReload2, this, nullptr);
    std::string args;
    AddArgs(args, "cmd", "cmd_sub_data");
    Get(GetMainHid(), args, nullptr, {GroupSubReloadCallback, this});
}

void MivraConsManager::GroupSubReloadCallback(void* p, const std::string& header, const std::string& body) {
    CL_FN("MivraConsManager::GroupSubReloadCallback");
    MivraConsManager* m = self_of(p);
    std::string text = body;
    if (!header.empty() && Success(text)) {
        TMain_Menu::Record("ClearGroups");
        TMain_Menu::ClearGroups();
        TMain_Menu::Record("StartSubReload");
        TMain_Menu::StartSubReload();
        TMain_Menu::Record("ClearUGroups");
        TMain_Menu::ClearUGroups();
        TMain::ClearGeneralValues(false);
        take_lines(*m, body, true);
        TMain_Menu::Record("EndSubReload");
        TMain_Menu::EndSubReload();
    }
    TMain_Menu::Record("UpgradeMessageCheck");
    TMain_Menu::UpgradeMessageCheck();
    m->GroupSubReloadSoon();
}

void MivraConsManager::CheckListenConnections() {
    CL_FN("MivraConsManager::CheckListenConnections");
    log("CheckListenConnections()");
    if (!listening) log("Not Listening");
    if (!CanListen()) log("Not CanListen");
    std::vector<int> done;
    if (listening && CanListen()) done.push_back(GetMainHid());
    for (size_t i = 0; i < listening_groups.size(); i++) {
        int hid = listening_groups[i]->hid;
        if (!CanListen(hid) || std::find(done.begin(), done.end(), hid) != done.end()) continue;
        CheckListenConnection(hid);
        done.push_back(hid);
    }
    LogDebug("Setting listen callme again in %d seconds\n", check_interval);
    CallMeIn(CheckListenConnectionsCall, this, check_interval, nullptr);
}

void MivraConsManager::CheckListenConnectionsCall(void* p, std::int32_t*) { self_of(p)->CheckListenConnections(); }

void MivraConsManager::CheckListenConnection(int hid) {
    std::string args;
    AddArgs(args, "cmd", "listen_check");
    GetType(kQueueA, hid, args, nullptr, {});
}

bool MivraConsManager::SetConnectedOn(int hid, bool on) {
    int index = FindHostServerIndex(hid);
    if (index < 0) return false;
    HostServer& hs = *host_servers[static_cast<size_t>(index)];
    if (on) hs.never_connected = false;
    hs.connected = on;
    return true;
}

bool MivraConsManager::SetConnectingOn(int hid, bool on) {
    int index = FindHostServerIndex(hid);
    if (index < 0) return false;
    host_servers[static_cast<size_t>(index)]->connecting = on;
    return true;
}

}  // namespace cl
