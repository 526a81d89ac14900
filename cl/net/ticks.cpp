// The heartbeat's tick work (see ticks.h).
#include "net/ticks.h"

#include "core/log.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/trace.h"
#include "net/deferred.h"

namespace cl {

namespace {

TickHooks hooks;
// Raised before it is tested, so the first tick counts as 1 and no duty falls due at 0.
std::int32_t tick_counter = 0;
bool setup_done = false;
int icon_phase = 0;
bool display_from_tick = false;

bool LoggedIn() { return TLogin::self().LoggedIn; }

// Ticks between the ten-second duties: the end-to-end runs that watch the
// preferences' save shorten them with MIVRA_E2E_SAVE_SECONDS.
std::int32_t TenSecondTicks() {
    // Ticks come two to a second: a setting of 3 gives 6 ticks. Zero selects the normal 20, which
    // also keeps TickWork from taking a remainder by zero.
    const int seconds = E2ESeconds("MIVRA_E2E_SAVE_SECONDS");
    return seconds ? 2 * seconds : 20;
}

// Each duty on its own: one that throws is reported and the others still run.
template <typename F, typename... A>
void Duty(const F& fn, A... args) {
    // An unset hook is skipped here, since calling an empty std::function throws.
    if (fn) RunReported([&]() { fn(args...); });
}

// R is deduced from both arguments, so the fallback must have exactly the hook's return type;
// hence std::string() and std::time_t(0) at the calls. Unlike Duty, a throw passes on to the
// caller.
template <typename R>
R Ask(const std::function<R()>& fn, R fallback) {
    return fn ? fn() : fallback;
}

}  // namespace

TickHooks& tick_hooks() { return hooks; }
void ResetTickHooks() { hooks = TickHooks{}; }

namespace TLogin {

void TickWork() {
    CL_FN("TLogin::TickWork");
    Duty(hooks.TrayNextSubState);
    MainIconNextState();
    tick_counter++;
    // When several periods meet, the longest goes first: tick 20 runs Every10, Every2, then
    // Every1. At tick 120, FriendRefresh gets 1 from Every1 and then 60 here.
    if (tick_counter % TenSecondTicks() == 0) Every10();
    if (tick_counter % 4 == 0) Every2();
    if (tick_counter % 2 == 0) Every1();
    if (tick_counter % 120 == 0 && LoggedIn()) Duty(hooks.FriendRefresh, 60);
    bool active = Ask(hooks.MyApplicationActive, true);
    std::string page = Ask(hooks.CurrentPageName, std::string());
    LogDebug("Application->Active %d Main->IsApplicationActive %d my_active %d modal=%d curr_page=%s",
             Ask(hooks.ApplicationActive, active) ? 1 : 0, Ask(hooks.IsApplicationActive, false) ? 1 : 0,
             active ? 1 : 0,
             Ask(hooks.ModalIndicator, 0), page.empty() ? "(NULL)" : page.c_str());
}

void Every10() {
    CL_FN("TLogin::Every10");
    if (!LoggedIn()) return;
    LogDebug("Every10");
    Duty(hooks.SavePrefs);
    Duty(hooks.SetupCheck);
    Duty(hooks.DownloadCacheDeleteOld);
}

void Every2() {
    CL_FN("TLogin::Every2");
    LogDebug("Every2");
    if (LoggedIn()) {
        if (!setup_done) {
            // Set before the call, so a check that throws is not retried every two seconds;
            // Every10 still repeats it. Logging out does not clear the flag.
            setup_done = true;
            Duty(hooks.SetupCheck);
        }
        Duty(hooks.SendStateCheck);
        Duty(hooks.CheckToDoMessage);
        Duty(hooks.CheckTipMessage);
    }
    Duty(hooks.CheckTrayImage);
    if (Ask(hooks.HaveConsManager, false)) Duty(hooks.VerifyQuestionCheck, 0);
}

void Every1() {
    CL_FN("TLogin::Every1");
    LogDebug("Every1");
    if (LoggedIn()) {
        Duty(hooks.RemoveOldFriendMessages);
        Duty(hooks.PutFriendsInListsCheck);
        // Duty catches what the hook throws, so the flag is still cleared afterwards.
        display_from_tick = true;
        Duty(hooks.DisplayNewMessage);
        display_from_tick = false;
        Duty(hooks.FriendRefresh, 1);
        Duty(hooks.ToolWindowEverySecond);
        Duty(hooks.MainMenuEverySecond);
        Duty(hooks.PreferencesEverySecond);
        if (Ask(hooks.ClearPasswordTimeOn, false)) {
            LogDebug("encrypt_clear_password_time_on stuff");
            std::time_t entered = Ask(hooks.ReadPasswordTime, std::time_t(0));
            std::time_t now = hooks.Now ? hooks.Now() : std::time(nullptr);
            // Without the test for 0, "no password entered" would look long expired. The limit
            // itself is not enough: entered at 1000 with 60 seconds, the key is freed from 1061
            // on.
            if (entered > 0 && entered + Ask(hooks.ClearPasswordTime, 60) < now) Duty(hooks.FreePrivateKey);
        }
    }
    // With no MutexHeld hook the mutex counts as held, so no retry is made.
    if (!Ask(hooks.MutexHeld, true)) Duty(hooks.TryGetMutex);
    if (Ask(hooks.HaveConsManager, false)) Duty(hooks.HostsCheckProxySwitch);
}

void MainIconNextState() {
    if (!LoggedIn()) return;
    // Flips between 0 and 1; from the start state the first logged-in tick paints "Alerter
    // Primary". The phase stands still while logged out.
    icon_phase = 1 - icon_phase;
    Duty(hooks.PaintMainIcon, std::string(icon_phase ? "Alerter Primary" : "Alerter Secondary"));
}

std::int32_t TickCount() { return tick_counter; }
bool SetupDone() { return setup_done; }
int IconPhase() { return icon_phase; }
bool DisplayFromTick() { return display_from_tick; }

// Leaves the hooks alone; ResetTickHooks clears those.
void ResetTicks() {
    tick_counter = 0;
    setup_done = false;
    icon_phase = 0;
    display_from_tick = false;
}

}  // namespace TLogin

}  // namespace cl
