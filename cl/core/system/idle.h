// Idle detection and the online state the server is told: the platform's
// input source (cursor position and an input counter), the main window's
// detector state, its once-a-second tick, and the state request
// "cmd_set_state_new" with its reply. No library is loaded for the key
// counter, so the local-time entry points stay null.
// The core declares the input service; the platform layer implements it:
// platform/x11/idle_x11.cpp (screensaver idle time, pointer query),
// platform/fake/idle_fake.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace cl {

// Optional replacements of the run time's local-time functions (core/times.cpp
// falls back to its own while they are null, which they always are here).
using mv_localtime_fn = struct tm* (*)(const time_t*);
using mv_mktime_fn = time_t (*)(struct tm*);
extern mv_localtime_fn mv_localtime;
extern mv_mktime_fn mv_mktime;

}  // namespace cl

namespace cl::platform {

class Idle {
public:
    virtual ~Idle() = default;
    // The cursor's position on the screen; false when it cannot be read.
    virtual bool cursor_pos(int& x, int& y) = 0;
    // A counter that changes with every key press the system saw; false when
    // the system offers none (the detector then watches the mouse alone).
    virtual bool key_count(std::int32_t& count) = 0;
};

Idle& idle();
void set_idle(Idle* i);  // the caller keeps it alive; nullptr: the system's
void set_system_idle(Idle* i);

}  // namespace cl::platform

namespace cl::TMain_Menu {

// The main window's detector members.
struct idle_state {
    bool idle_listening = false;
    int idle_level = 0;  // 0 active, 1 idle, 2 idle and shown as offline
    std::int64_t last_activity = 0;
    int last_cursor_x = 0, last_cursor_y = 0;
    bool have_key_count = false;  // the counter's entry point is known
    std::int32_t last_key_count = 0;
    std::int64_t idle_forced_until = 0, offline_forced_until = 0;
    int chosen_state = 0;  // 0 online, 2 idle, 3 offline; others count as online
    std::int64_t chosen_state_time = 0;
    std::int64_t full_screen_since = 0;
    bool state_sent = false;
    bool state_sending = false;
};
idle_state& IdleState();

// What the detector needs of the window, the controller and the tray; each
// does nothing while empty. post sends the arguments to the main server and
// hands the reply to SendStateCallback.
struct idle_hooks {
    std::function<void(bool on)> timer;  // the 1000 ms IdleTimer
    std::function<bool()> connected;     // the main server connection is up
    std::function<void()> check_tray_state;
    std::function<void(int seconds)> chat_idle_time;  // to every open chat-room window
    std::function<void()> free_private_key;
    std::function<void(const std::string& args)> post;
};
idle_hooks& IdleHooks();

void IdleListenStart();
void IdleListenStop();
// Starts or stops the detector as "idle_on" asks.
void IdleListenCheck();
void IdleTimerTimer();
void SendStateCheck();
// header empty: no answer came.
void SendStateCallback(const std::string& header, const std::string& body);
bool IsIdle();

// Back to the start state, the hooks emptied (tests).
void IdleReset();

}  // namespace cl::TMain_Menu

namespace cl::TLogin {

// The chosen own state (0 online, 2 idle, 3 offline; idle or offline clears
// an offline message in force) and the "until the next move or key" form,
// from the tray's State section and the hot keys.
void TrayStateSetInd(int state);
void TrayStateSetInd2(int state);

}  // namespace cl::TLogin
