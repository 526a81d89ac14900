#include "core/idle.h"

#include "core/args.h"
#include "core/friend_lists.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdlib>

namespace cl {

mv_localtime_fn mv_localtime = nullptr;
mv_mktime_fn mv_mktime = nullptr;

}  // namespace cl

namespace cl::TMain_Menu {

namespace {

idle_state state;
idle_hooks hooks;

// A cursor move counts when it passes this many pixels in x or y.
constexpr int kMouseSlack = 4;

// Seconds without activity before the user is idle: idle_time minutes, or
// MIVRA_E2E_IDLE_SECONDS for the end-to-end runs.
std::int64_t IdleAfterSeconds(const TPreferences& p) {
    if (int seconds = E2ESeconds("MIVRA_E2E_IDLE_SECONDS")) return seconds;
    return std::int64_t{p.idle_time} * 60;
}

}  // namespace

idle_state& IdleState() { return state; }
idle_hooks& IdleHooks() { return hooks; }

void IdleReset() {
    state = idle_state{};
    hooks = idle_hooks{};
}

void IdleListenStart() {
    CL_FN_HERE();
    if (state.idle_listening) IdleListenStop();
    LogDebug("IdleListenStart\n");
    if (!Prefs().idle_on) {
        LogDebug("Not Idle Listening since disabled");
        return;
    }
    state.idle_listening = true;
    if (hooks.timer) hooks.timer(true);
    state.last_activity = ClientNow();
    state.idle_level = 0;
    state.state_sent = true;
    state.state_sending = false;
    // The input service stands for the keyboard-hook library: its counter is
    // read when the system has one, the mouse is watched either way.
    std::int32_t count = 0;
    state.have_key_count = platform::idle().key_count(count);
    if (state.have_key_count) {
        state.last_key_count = count;
        LogDebug("Idle Listening OK");
    } else {
        LogError("Could not get GetCount\n");
    }
}

void IdleListenStop() {
    CL_FN_HERE();
    LogDebug("Before IdleListenStop");
    if (!state.idle_listening) return;
    if (hooks.timer) hooks.timer(false);
    state.idle_listening = false;
    state.have_key_count = false;
    LogDebug("IdleListenStop");
}

void IdleListenCheck() {
    bool on = Prefs().idle_on != 0;
    if (state.idle_listening && !on) IdleListenStop();
    if (!state.idle_listening && on) IdleListenStart();
}

void IdleTimerTimer() {
    CL_FN_HERE();
    const TPreferences& p = Prefs();
    std::int64_t now = ClientNow();
    bool active = false;
    int x = 0, y = 0;
    platform::Idle& input = platform::idle();
    if (input.cursor_pos(x, y) &&
        (std::abs(x - state.last_cursor_x) > kMouseSlack || std::abs(y - state.last_cursor_y) > kMouseSlack)) {
        active = true;
        state.last_cursor_x = x;
        state.last_cursor_y = y;
        LogDebug("Mouse Moved\n");
    }
    std::int32_t count = 0;
    if (state.have_key_count && input.key_count(count) && count != state.last_key_count) {
        active = true;
        LogDebug("Key Typed");
        state.last_key_count = count;
    }
    if (active && state.idle_level > 0) {
        state.idle_level = 0;
        state.state_sent = false;
        LogInfo("NOW ACTIVE");
    }
    bool forced_idle = false, forced_offline = false;
    if (state.idle_forced_until > 0 && now < state.idle_forced_until) {
        active = false;
        forced_idle = true;
    }
    if (state.offline_forced_until > 0 && now < state.offline_forced_until) {
        active = false;
        forced_offline = true;
    }
    if (!active) {
        if (state.idle_level == 0 &&
            (forced_idle || (p.idle_on && now > state.last_activity + IdleAfterSeconds(p)))) {
            state.idle_level = 1;
            state.state_sent = false;
            LogInfo("NOW IDLE");
        }
        if (state.idle_level < 2 &&
            (forced_offline || (p.offline_idle_on && now > state.last_activity + std::int64_t{p.offline_time} * 60))) {
            state.idle_level = 2;
            state.state_sent = false;
            LogInfo("NOW IDLE OFFLINE");
        }
    } else {
        state.last_activity = now;
    }
    SendStateCheck();
}

void SendStateCheck() {
    CL_FN_HERE();
    const TPreferences& p = Prefs();
    if (!p.UseIM()) return;
    if ((state.idle_level > 0 || state.chosen_state != 0) && p.encrypt_clear_password && hooks.free_private_key)
        hooks.free_private_key();
    int reported = 0;
    std::int64_t idle_from = 0;  // 0: no idle time
    bool chosen = state.chosen_state > 0;
    if (chosen) {
        reported = state.chosen_state == 2 ? 1 : state.chosen_state == 3 ? 2 : 0;
        if (state.chosen_state_time > 0) idle_from = state.chosen_state_time;
    } else {
        bool full_screen = false;
        if (state.idle_level != 2 && p.set_idle_on_full_screen && TLogin::self().FullScreenInFront) {
            reported = 1;
            full_screen = true;
            if (state.full_screen_since > 0) idle_from = state.full_screen_since;
        }
        if (state.idle_level > 0) {
            reported = state.idle_level;
            idle_from = full_screen && state.full_screen_since > 0
                            ? std::min(state.last_activity, state.full_screen_since)
                            : state.last_activity;
        }
    }
    if (state.state_sending || state.state_sent || !(hooks.connected && hooks.connected())) return;
    if (hooks.check_tray_state) hooks.check_tray_state();
    std::int64_t now = ClientNow();
    long long seconds = idle_from > 0 ? std::max<long long>(now - idle_from, 1) : 0;
    std::string args;
    AddArgs(args, "cmd_set_state_new", reported);
    AddArgs(args, "idle_time", seconds);
    AddArgs(args, "state_msg", reported == 0 ? p.online_msg : chosen ? p.offline_msg : std::string());
    if (hooks.chat_idle_time) hooks.chat_idle_time(static_cast<int>(seconds));
    state.state_sending = true;
    state.state_sent = true;
    LogDebug("sending state %d idle %lld", reported, seconds);
    if (hooks.post) hooks.post(args);
}

void SendStateCallback(const std::string& header, const std::string& body) {
    CL_FN_HERE();
    state.state_sending = false;
    if (header.empty() || GetItem(body, "result") != "success") {
        LogDebug("state not taken: sent again on the next check");
        state.state_sent = false;
    }
}

bool IsIdle() { return state.idle_level > 0; }

}  // namespace cl::TMain_Menu

namespace cl::TLogin {

void TrayStateSetInd(int index) {
    CL_FN_HERE();
    TPreferences& p = Prefs();
    bool emptied = false;
    if (index >= 2 && !p.offline_msg.empty()) {
        p.offline_msg.clear();
        p.ServerSavePrefs();
        emptied = true;
    }
    TMain_Menu::idle_state& s = TMain_Menu::IdleState();
    if (index != s.chosen_state || emptied) {
        s.chosen_state = index;
        s.chosen_state_time = ClientNow();
        s.state_sent = false;
        TMain_Menu::SendStateCheck();
    }
    TMain_Menu::FriendDoing(false);
    TMain_Menu::RepaintFriendLists();
}

void TrayStateSetInd2(int index) {
    TMain_Menu::idle_state& s = TMain_Menu::IdleState();
    s.idle_forced_until = s.offline_forced_until = 0;
    // Three seconds in which the command's own key press is no activity.
    (index == 2 ? s.idle_forced_until : s.offline_forced_until) = ClientNow() + 3;
    TrayStateSetInd(0);
}

}  // namespace cl::TLogin
