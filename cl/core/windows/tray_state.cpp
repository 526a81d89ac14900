#include "core/tray_state.h"

#include "core/idle.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/tray.h"
#include "core/tray_window.h"

#include <algorithm>

namespace cl {

namespace {

struct tray_state_data {
    int state = -1;
    int sub_state = 0;
    std::vector<int> history;
} ts;

const std::vector<int> kFrames[kTrayStates] = {{2}, {3, 4, 2}, {0}, {1, 1}, {8, 5}, {5, 5}, {9}, {10}, {11}};

// Low-priority display styles.
constexpr int kFlashStyle = 0, kColourStyle = 1;

constexpr int kSoundState = 4, kLowPriorityState = 5;
constexpr std::size_t kHistoryKept = 1000;

}  // namespace

const std::vector<int>& TrayFrames(int state) {
    static const std::vector<int> none;
    return state >= 0 && state < kTrayStates ? kFrames[state] : none;
}

tray_state_hooks& TrayStateHooks() {
    static tray_state_hooks hooks;
    return hooks;
}

int TrayState() { return ts.state; }
int TraySubState() { return ts.sub_state; }
std::vector<int>& TrayStates() { return ts.history; }

void SetTrayState(int state) {
    LogInfo("SetTrayState(%d)\n", state);
    // The checks set a state every second: keep only the recent ones.
    if (ts.history.size() >= kHistoryKept) ts.history.erase(ts.history.begin(), ts.history.begin() + kHistoryKept / 2);
    ts.history.push_back(state);
    if (state == ts.state) return;
    ts.state = state;
    ts.sub_state = 0;
    SetTrayImage(state, 0);
    tray_state_hooks& hooks = TrayStateHooks();
    if (state == kSoundState || (state == kLowPriorityState && Prefs().low_priority_sound)) {
        if (hooks.play_sound) hooks.play_sound();
        TLogin::Members& login = TLogin::self();
        const local_prefs* block = TMain_Menu::LocalPrefsBlock();
        int ms = 5000;
        if (login.LoggedIn) ms = std::clamp(block ? block->sound_repeat_seconds : 5, 1, 999999) * 1000;
        login.SoundRepeatsLeft = block ? block->sound_repeat_times : 5;
        if (hooks.sound_timer_on) hooks.sound_timer_on(ms);
    } else if (hooks.sound_timer_off) {
        hooks.sound_timer_off();
    }
}

void TrayNextSubState() {
    if (ts.state < 0) return;
    const auto frames = static_cast<int>(TrayFrames(ts.state).size());
    if (frames <= 1) return;
    ts.sub_state = (ts.sub_state + 1) % frames;
    SetTrayImage(ts.state, ts.sub_state);
}

int TrayLoggedinState() {
    if (!Prefs().UseIM()) return 2;
    const TMain_Menu::idle_state& idle = TMain_Menu::IdleState();
    if (idle.chosen_state <= 0) {
        if (idle.idle_level == 1) return 6;
        if (idle.idle_level == 2) return 7;
        return Prefs().available_for_online_support2 ? 2 : 8;
    }
    if (idle.chosen_state == 2) return 6;
    if (idle.chosen_state == 3) return 7;
    return 2;
}

namespace {

// The picture of a state's frame, after the low-priority style.
int TrayImageOf(int state, int sub_state) {
    if (state == kLowPriorityState && TLogin::self().LoggedIn) {
        const int style = Prefs().low_priority_action;
        if (style == kFlashStyle) {
            state = kSoundState;
        } else if (style == kColourStyle) {
            sub_state = 0;
        } else {
            state = TrayLoggedinState();
            sub_state = 0;
        }
    }
    const std::vector<int>& frames = TrayFrames(state);
    if (frames.empty()) return -1;
    return frames[static_cast<std::size_t>(sub_state) % frames.size()];
}

}  // namespace

void SetTrayImage(int state, int sub_state) {
    const int image = TrayImageOf(state, sub_state);
    if (image >= 0) SetTrayImage2(image);
}

void SetTrayImage2(int image) {
    LogInfo("SetTrayImage(%d)", image);
    SetThisIcon(image, TLogin::self().TrayTip, platform::kTrayIconId);
}

void TrayInit(std::function<void(int)> on_click) {
    init_win_for_tray_events(std::move(on_click));
    AddThisIcon(2, TLogin::self().TrayTip, platform::kTrayIconId);
    SetTrayState(0);
}

void TrayDone() {
    DeleteThisIcon(platform::kTrayIconId);
    tray_delete();
}

void TrayReAdd() {
    const int image = ts.state >= 0 ? TrayImageOf(ts.state, ts.sub_state) : 2;
    if (image >= 0) AddThisIcon(image, TLogin::self().TrayTip, platform::kTrayIconId);
}

void TrayStateReset() {
    ts = tray_state_data{};
    TrayStateHooks() = tray_state_hooks{};
    TrayWindowReset();
}

void TrayShowAgain() {
    if (ts.state >= 0) SetTrayImage(ts.state, ts.sub_state);
}

}  // namespace cl
