// The heartbeat's tick work (step 2 of TLogin::CallMeTime, net/deferred.h):
// the two animation steps, the tick counter and from it the ten-, two-, one-
// and sixty-second duties, then the active-application check. The duties are
// operations of windows and services that land later: each is a hook that
// does nothing until its owner sets it, so tests set them to record the order.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace cl {

struct TickHooks {
    using Fn = std::function<void()>;
    // The tray icon's next animation frame.
    Fn TrayNextSubState;
    // Paints the main window's message icon with the named scheme colour
    // ("Alerter Primary" or "Alerter Secondary").
    std::function<void(const std::string& colour)> PaintMainIcon;
    // Main window: saves its changed window preferences.
    Fn SavePrefs;
    // Controller: the first-time set-up check.
    Fn SetupCheck;
    // Download cache: drops expired entries.
    Fn DownloadCacheDeleteOld;
    // Main window: sends the online state when it changed.
    Fn SendStateCheck;
    // Message list: the daily to-do reminder and the tip checks.
    Fn CheckToDoMessage;
    Fn CheckTipMessage;
    // Tray: refreshes its image where the system needs it.
    Fn CheckTrayImage;
    // Connection manager (only while it exists): shows the next waiting
    // certificate question; switches proxies when its hosts ask.
    std::function<bool()> HaveConsManager;
    std::function<void(int)> VerifyQuestionCheck;
    Fn HostsCheckProxySwitch;
    // Message list and main window duties of every second.
    Fn RemoveOldFriendMessages;
    Fn PutFriendsInListsCheck;
    Fn DisplayNewMessage;  // called with DisplayFromTick() set
    std::function<void(int)> FriendRefresh;
    // Tool window, main window and preferences window: their second's work.
    Fn ToolWindowEverySecond;
    Fn MainMenuEverySecond;
    Fn PreferencesEverySecond;
    // Local preferences encrypt_clear_password_time_on and encrypt_clear_password_time.
    std::function<bool()> ClearPasswordTimeOn;
    std::function<int()> ClearPasswordTime;
    // Message security: when the private-key password was last entered (0
    // none); frees the private key.
    std::function<std::time_t()> ReadPasswordTime;
    Fn FreePrivateKey;
    // Shell: whether the single-instance mutex is held, and the retry to take it.
    std::function<bool()> MutexHeld;
    Fn TryGetMutex;
    // Shell: whether this application is in front (tracks full-screen programs too).
    std::function<bool()> MyApplicationActive;
    // The class library's application-active flag and the controller's state, for the tick's debug line.
    std::function<bool()> ApplicationActive;
    std::function<bool()> IsApplicationActive;
    std::function<int()> ModalIndicator;
    std::function<std::string()> CurrentPageName;  // empty when none
    // The clock the password rule reads (tests set it).
    std::function<std::time_t()> Now;
};

// The hooks in use; owners set theirs, tests reset them with ResetTickHooks.
TickHooks& tick_hooks();
void ResetTickHooks();

namespace TLogin {
// The tick work, in its order.
void TickWork();
void Every1();
void Every2();
void Every10();
void MainIconNextState();
// Process-wide state: counter (not reset at login or logout), set-up-done flag, icon phase.
std::int32_t TickCount();
bool SetupDone();
int IconPhase();
// The main window's called-from-the-tick flag, set around DisplayNewMessage.
bool DisplayFromTick();
// Back to the start state (tests).
void ResetTicks();
}  // namespace TLogin

}  // namespace cl
