// The notices the main window raises of itself: the relogin notice, the
// required upgrade, the optional upgrade offer and its "Logout and Upgrade"
// question, the to-do reminder and the tip of the day. Each goes through the
// notice queue (core/notices.h); a guard flag keeps it from being raised
// twice until its answer or action. The schedules run on the client clock
// (ClientNow), so tests move time with SetClientClock.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>

namespace cl::TMain_Menu {

struct scheduled_notices {
    bool relogin_notice_given = false;  // queued or ignored, not yet acted on
    bool upgrade_offer_pending = false; // an offer is queued and unanswered
    bool to_do_notice_pending = false;  // a to-do action notice waits to run
    bool tip_notice_pending = false;    // a tip action notice waits to run
    std::int64_t next_todo_show = 0;    // seconds since 1970; -1 not scheduled
    std::int64_t next_tip_show = 0;     // 0 until the first check finds a tip due
};
scheduled_notices& ScheduledNotices();
// The main window's clearing (its making and every logout): the to-do
// schedule restarts and the action notices' guards are dropped.
void ScheduledNoticesClear();

// What the windows give these notices; each may be empty (nothing is done).
struct scheduled_notice_hooks {
    // The controller's logout at once: false when it did not log out.
    std::function<bool()> logout;
    // The controller's logout asked for, run later from the pending-calls queue.
    std::function<void()> logout_ask_soon;
    // The main window's local preferences to Users.dat.
    std::function<void()> save_local_prefs;
    // The help address of a page, and a text wrapped for the question box.
    std::function<std::string(const std::string& page)> help_ref;
    std::function<std::string(const std::string& text)> wrap;
    // The to-do window and the tips window, shown by their notices.
    std::function<void()> show_todo, show_tips;
};
scheduled_notice_hooks& ScheduledNoticeHooks();

// The relogin notice's buttons: "Login Again" logs out and in again; "Ignore"
// keeps further relogin notices away until a relogin or a reconnect.
void ReLoginExecute(void* context);
void IgnoreReLoginExecute(void* context);
// "Upgrade Now" of the required upgrade.
void UpgradeExecute(void* context);

// The offer of a newer version (login completion, reloads): once per version
// text, only while "tell_upgrades" is on and the login took the offer from
// the main server over verified TLS.
void UpgradeMessageCheck();
void OptionalUpgradeYes(void* context);
void OptionalUpgradeNo(void* context);
// The "Logout and Upgrade" question (also the tray's upgrade command).
void OptionalUpgradeExecute();
void DoOptionalUpgradeExecute(void* context);
// Whether an offer may be acted on: recorded by the login from the main
// server over verified TLS.
bool UpgradeOfferTrusted();

// The two-second checks while logged in.
void CheckToDoMessage();
void CheckTipMessage();
void AddToDoMessage();
void AddTipMessage();
// The to-do window after saving its list, the tips window when shown and closed.
void ClearCheckToDo();
void ClearCheckTip();
// A notice that is never drawn: when its turn comes its callback runs.
void AddActionMessage(bool modal, const std::string& text, NoticeCallback callback, void* context);

// The version text kept as answered, as the local block holds it (at most 8 characters).
std::string OfferedVersionText(const std::string& version);

}  // namespace cl::TMain_Menu
