#include "core/tray_status.h"

#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/idle.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/prefs_window.h"
#include "core/login_state.h"
#include "core/times.h"
#include "core/trace.h"

#include <algorithm>

namespace cl {

namespace {

// The remembered texts that are set, then the defaults that are not yet
// there, up to three in all.
std::vector<std::string> RecentWithDefaults(std::initializer_list<const std::string*> recent,
                                            std::initializer_list<const char*> defaults) {
    std::vector<std::string> list;
    for (const std::string* text : recent)
        if (!text->empty()) list.push_back(*text);
    for (const char* english : defaults) {
        std::string text = alang_get(english);
        if (list.size() < 3 && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }
    return list;
}

// The state becomes s: sent anew, the friend lists' activity mark cleared.
void ChosenStateChanged(int s, bool touch_time) {
    TMain_Menu::idle_state& idle = TMain_Menu::IdleState();
    idle.chosen_state = s;
    if (touch_time) idle.chosen_state_time = ClientNow();
    idle.state_sent = false;
    TMain_Menu::SendStateCheck();
    TMain_Menu::FriendDoing(false);
}

}  // namespace

std::string StateTypeName(int state) {
    switch (state) {
        case 2: return alang_get("Idle");
        case 3: return alang_get("Offline");
        default: return alang_get("Online");
    }
}

std::vector<std::string> OnlineStatusMessageOptions(bool extras) {
    const TPreferences& p = Prefs();
    std::vector<std::string> list =
        RecentWithDefaults({&p.online_msg1, &p.online_msg2, &p.online_msg3}, {"At work", "At home", "Busy"});
    if (extras) {
        list.push_back(alang_get("Custom message..."));
        list.insert(list.begin(), alang_get("(No Message)"));
    }
    return list;
}

std::vector<std::string> OfflineStatusMessageOptions(bool custom) {
    const TPreferences& p = Prefs();
    std::vector<std::string> list = RecentWithDefaults({&p.offline_msg1, &p.offline_msg2, &p.offline_msg3},
                                                       {"Back in a few minutes", "Gone to lunch", "Gone home"});
    if (custom) list.push_back(alang_get("Custom message..."));
    return list;
}

void SetOnlineMessage(const std::string& text) {
    LogDebug("SetOnlineMessage(%s)", text.c_str());
    TPreferences& p = Prefs();
    if (!text.empty()) Shuffle(text, p.online_msg1, p.online_msg2, p.online_msg3);
    p.online_msg = text;
    const std::string copy = text.substr(0, 199);
    // The login requests of later listens and reconnections carry this
    // computer's copy: an older one would put the old message back.
    TLogin::self().LoginOnlineMessage = copy;
    if (TrayStatusHooks().keep_online_message) TrayStatusHooks().keep_online_message(copy);
    p.ServerSavePrefs();
    ChosenStateChanged(0, false);
}

void SetOfflineMessage(const std::string& text) {
    LogDebug("SetOfflineMessage(%s)", text.c_str());
    TPreferences& p = Prefs();
    Shuffle(text, p.offline_msg1, p.offline_msg2, p.offline_msg3);
    p.offline_msg = text;
    p.ServerSavePrefs();
    ChosenStateChanged(3, true);
}

std::string TrayStateCaption() {
    const TPreferences& p = Prefs();
    const int s = TMain_Menu::IdleState().chosen_state;
    std::string caption = alang_get("State") + " (" + StateTypeName(s) + ")";
    if (s == 0 && !p.online_msg.empty()) caption += " (" + p.online_msg + ")";
    if (s == 3 && !p.offline_msg.empty()) caption += " (" + p.offline_msg + ")";
    return caption;
}

tray_status_hooks& TrayStatusHooks() {
    static tray_status_hooks hooks;
    return hooks;
}

bool OnlineSupportOffered() { return Controller().ser.guest_logins != 0; }

namespace TLogin {

int SupportAvailableThisComputer() { return self().AvailableForOnlineSupport; }

bool SupportThisComputerTicked() {
    const int v = SupportAvailableThisComputer();
    return v == 1 || (v == -1 && Prefs().available_for_online_support != 0);
}

namespace {
void SupportChanged() {
    if (TrayStatusHooks().keep_support_available)
        TrayStatusHooks().keep_support_available(self().AvailableForOnlineSupport);
    Prefs().ServerSavePrefs();
}
}  // namespace

void TraySupportAvailableThisComputer() {
    CL_FN("TLogin::TraySupportAvailableThisComputer");
    int& v = self().AvailableForOnlineSupport;
    v = v == -1 ? 1 : 1 - v;
    // A stored value outside 0..1 counts as "not available" after the flip.
    if (v != 1) v = 0;
    Prefs().available_for_online_support2 = v != 0 ? 1 : 0;
    SupportChanged();
}

void TraySupportAvailableAllComputers() {
    CL_FN("TLogin::TraySupportAvailableAllComputers");
    TPreferences& p = Prefs();
    p.available_for_online_support = p.available_for_online_support != 0 ? 0 : 1;
    self().AvailableForOnlineSupport = -1;
    p.available_for_online_support2 = p.available_for_online_support;
    SupportChanged();
}

std::string OnlineSupportSetupAddress(const std::string& base, int uid) {
    size_t host_at = 0;
    if (base.rfind("http://", 0) == 0)
        host_at = 7;
    else if (base.rfind("https://", 0) == 0)
        host_at = 8;
    else
        return "";
    const std::string host_port = base.substr(host_at);
    // Only a host and port: nothing that would move the path, the query or
    // the user part of the address.
    if (host_port.empty() || host_port[0] == ':') return "";
    for (unsigned char c : host_port)
        if (c <= ' ' || c >= 0x7f || std::string_view("/?#@\\%\"'<>").find(static_cast<char>(c)) != std::string_view::npos)
            return "";
    return base + "/ks?cmd=cmd_online_support_setup&uid=" + std::to_string(uid);
}

}  // namespace TLogin

}  // namespace cl
