// The tray icon's nine states: which picture each shows, the two- and
// three-frame animations (one frame a 500 ms tick), the sound a new message
// starts and the icon's tip. Which state applies is decided by the callers
// (the main window's tray check, the login and the logout).
#pragma once

#include <functional>
#include <vector>

namespace cl {

// 0 nobody logged in, 1 logging in, 2 online, 3 connection lost, 4 new
// message, 5 low-priority messages only, 6 away, 7 appearing offline,
// 8 not available for online support.
inline constexpr int kTrayStates = 9;
// The frames of a state: its pictures' indexes, in order.
const std::vector<int>& TrayFrames(int state);

// What the states need of the windows; each does nothing while empty.
struct tray_state_hooks {
    std::function<void()> play_sound;             // the alert sound once, at once
    std::function<void(int ms)> sound_timer_on;   // the repeats' timer, with its interval
    std::function<void()> sound_timer_off;
};
tray_state_hooks& TrayStateHooks();

// A repeated state restarts neither the animation nor the sound.
void SetTrayState(int state);
// The animation step of every 500 ms tick.
void TrayNextSubState();
// The state of a logged-in user with nothing unread: 2, 6, 7 or 8.
int TrayLoggedinState();
void SetTrayImage(int state, int sub_state);
void SetTrayImage2(int image);
// The state set (-1 before the first) and its frame.
int TrayState();
int TraySubState();
// The states set lately (the last 500 at least), in order, also the repeated ones.
std::vector<int>& TrayStates();

// Makes the tray with the click callback, adds icon 123 with the tip
// and sets state 0.
void TrayInit(std::function<void(int type)> on_click);
// Removes the icon and the tray's receiver.
void TrayDone();
// The notification area came back: the icon is added again.
void TrayReAdd();
// The frame again, carrying a new tip.
void TrayShowAgain();
// Back to the start: no state, the hooks emptied, no tray (tests).
void TrayStateReset();

}  // namespace cl
