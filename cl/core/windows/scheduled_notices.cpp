#include "core/scheduled_notices.h"

#include "core/cons_state.h"
#include "core/lang.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "core/version.h"

#include <ctime>

namespace cl::TMain_Menu {

namespace {
constexpr std::int64_t kDay = 86400;
// Kept as its field of the local block holds it.
constexpr size_t kOfferedVersionLength = 8;

// Local midnight of the day the time falls in.
std::int64_t StartToday(std::int64_t now) {
    std::tm t = MvLocalTime(static_cast<std::time_t>(now));
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

// The answered version is stored with the main window's local preferences.
std::string OfferedVersion() {
    local_prefs* block = LocalPrefsBlock();
    return block ? block->upgrade_answered : std::string();
}

void OfferAnswered(bool yes) {
    ScheduledNotices().upgrade_offer_pending = false;
    LogDebug(yes ? "upgrade_yes (%d)" : "upgrade_no (%d)", connection_messages_choice ? 1 : 0);
    if (connection_messages_choice) {
        Prefs().tell_upgrades = false;
        Prefs().ServerSavePrefs();
    }
    if (local_prefs* block = LocalPrefsBlock()) block->upgrade_answered = OfferedVersionText(TLogin::self().NewVersionVer);
    if (ScheduledNoticeHooks().save_local_prefs) ScheduledNoticeHooks().save_local_prefs();
}
}  // namespace

scheduled_notices& ScheduledNotices() {
    static scheduled_notices s;
    return s;
}

scheduled_notice_hooks& ScheduledNoticeHooks() {
    static scheduled_notice_hooks h;
    return h;
}

void ScheduledNoticesClear() {
    scheduled_notices& s = ScheduledNotices();
    s.next_todo_show = -1;
    s.to_do_notice_pending = false;
    s.tip_notice_pending = false;
}

std::string OfferedVersionText(const std::string& version) { return version.substr(0, kOfferedVersionLength); }

bool UpgradeOfferTrusted() { return TLogin::self().UpgradeOfferVerified; }

// ---- Relogin.

void AddReLoginMessage(const std::string& text) {
    CL_FN("TMain_Menu::AddReLoginMessage");
    LogInfo("AddReLoginMessage(%s)", text.c_str());
    scheduled_notices& s = ScheduledNotices();
    if (ConsLoggingOut() || s.relogin_notice_given) return;
    s.relogin_notice_given = true;
    AddModalMessage(DefaultNoticeCaption(), text, alang_get("Login Again"), ReLoginExecute, nullptr, alang_get("Ignore"),
                    IgnoreReLoginExecute, nullptr, true, false, true, false, 0, -1, -1, "", false, false, 5);
}

void ReLoginExecute(void*) {
    CL_FN("TMain_Menu::ReLoginExecute");
    LogInfo("Relogin execute");
    ScheduledNotices().relogin_notice_given = false;
    TLogin::self().ReloginPending = true;
    if (ScheduledNoticeHooks().logout_ask_soon) ScheduledNoticeHooks().logout_ask_soon();
}

void IgnoreReLoginExecute(void*) { ScheduledNotices().relogin_notice_given = true; }

// ---- Upgrades.

void AddUpgradeMessage(const std::string& text) {
    CL_FN("TMain_Menu::AddUpgradeMessage");
    LogInfo("AddUpgradeMessage(%s)", text.c_str());
    if (!UpgradeOfferTrusted()) {
        LogInfo("Upgrade not offered by the main server over verified TLS: no notice");
        return;
    }
    const std::string upgrade = alang_get("Upgrade Now");
    for (const ok_message_type& n : ok_messages1())
        if (n.button1_caption == upgrade) {
            LogInfo("Already got upgrade message");
            return;
        }
    AddModalMessage(DefaultNoticeCaption(), text, upgrade, UpgradeExecute, nullptr, alang_get("Ignore"), nullptr, nullptr,
                    true, false, true, false, 0, -1, -1, "", false, false, 4);
}

void UpgradeExecute(void*) {
    CL_FN("TMain_Menu::UpgradeExecute");
    LogInfo("UpgradeExecute");
    if (!UpgradeOfferTrusted()) return;
    TLogin::self().UpgradeRequested = true;
    ReLoginExecute(nullptr);
}

void UpgradeMessageCheck() {
    CL_FN("TMain_Menu::UpgradeMessageCheck");
    scheduled_notices& s = ScheduledNotices();
    const TLogin::Members& login = TLogin::self();
    if (!Prefs().tell_upgrades || s.upgrade_offer_pending || !login.UpgradeOffered || !UpgradeOfferTrusted()) return;
    if (OfferedVersionText(login.NewVersionVer) == OfferedVersion()) return;
    s.upgrade_offer_pending = true;
    const auto& h = ScheduledNoticeHooks();
    const std::string help = h.help_ref ? h.help_ref("changes.htm") : std::string("changes.htm");
    std::string text = LangAnsiStringf(
        "There is a new version of %s available. Would you like to upgrade to it now? If not, you can always "
        "upgrade later by right clicking on the system tray and choosing \"Upgrade\". See %s for information about "
        "new features added and changes made to this version. You are currently using version %s and the new "
        "version is %s.",
        CProgramName(), help.c_str(), MivraVersion(), login.NewVersionVer.c_str());
    if (h.wrap) text = h.wrap(text);
    AddModalMessage(DefaultNoticeCaption(), text, alang_get("&Upgrade Now"), OptionalUpgradeYes, nullptr,
                    alang_get("&Don't Upgrade"), OptionalUpgradeNo, nullptr, true, false, false, false, 5, 0, 0, "",
                    false, false, 4);
}

void OptionalUpgradeYes(void*) {
    OfferAnswered(true);
    OptionalUpgradeExecute();
}

void OptionalUpgradeNo(void*) { OfferAnswered(false); }

void OptionalUpgradeExecute() {
    CL_FN("TMain_Menu::OptionalUpgradeExecute");
    LogInfo("UpgradeExecute");
    if (!UpgradeOfferTrusted()) {
        LogInfo("Upgrade not offered by the main server over verified TLS: not asked");
        return;
    }
    const std::string text =
        alang_get("In order to upgrade from your current version of\n") +
        LangAnsiStringf("%s (%s), you must first be logged out.\n \n", CProgramName(), MivraVersion()) +
        LangAnsiStringf("Are you sure you want to upgrade to %s Version %s?", CProgramName(),
                        TLogin::self().NewVersionVer.c_str());
    AddModalMessage(DefaultNoticeCaption(), text, alang_get("Logout and Upgrade"), DoOptionalUpgradeExecute, nullptr,
                    alang_get("Cancel"), nullptr, nullptr, true, false, true, false, 0, -1, -1, "", true, false, 4);
}

void DoOptionalUpgradeExecute(void*) {
    CL_FN("TMain_Menu::DoOptionalUpgradeExecute");
    if (!UpgradeOfferTrusted()) return;
    TLogin::self().UpgradeRequested = true;
    const auto& logout = ScheduledNoticeHooks().logout;
    if (!logout || !logout()) TLogin::self().UpgradeRequested = false;
}

// ---- To-do reminders and tips.

void CheckToDoMessage() {
    const TPreferences& p = Prefs();
    if (!p.todo_show) return;
    scheduled_notices& s = ScheduledNotices();
    std::int64_t interval = static_cast<std::int64_t>(p.todo_show_repeat) * 60;
    if (interval < 60) interval = 60;
    const std::int64_t now = ClientNow();
    LogDebug("next_todo_show=%lld now=%lld diff=%lld inc=%lld", static_cast<long long>(s.next_todo_show),
             static_cast<long long>(now), static_cast<long long>(s.next_todo_show - now),
             static_cast<long long>(interval));
    if (s.next_todo_show < 0) {
        s.next_todo_show = StartToday(now) + static_cast<std::int64_t>(p.todo_show_time) * 60;
        // The first due time strictly after now.
        while (s.next_todo_show <= now) s.next_todo_show += interval;
    } else if (now >= s.next_todo_show) {
        s.next_todo_show += interval;
        AddToDoMessage();
    }
}

void AddToDoMessage() {
    scheduled_notices& s = ScheduledNotices();
    if (s.to_do_notice_pending) return;
    s.to_do_notice_pending = true;
    AddActionMessage(false, LangAnsiStringf("It is time to view your %s list", alang_get("To Do").c_str()),
                     [](void*) {
                         ScheduledNotices().to_do_notice_pending = false;
                         if (ScheduledNoticeHooks().show_todo) ScheduledNoticeHooks().show_todo();
                     },
                     nullptr);
}

void ClearCheckToDo() { ScheduledNotices().next_todo_show = -1; }

void CheckTipMessage() {
    const int choice = Prefs().tip_combo_index;
    if (choice == 0 || choice == 2) return;
    scheduled_notices& s = ScheduledNotices();
    const std::int64_t now = ClientNow();
    if (s.next_tip_show < 0) s.next_tip_show = now + kDay;
    if (now >= s.next_tip_show) {
        s.next_tip_show += kDay;
        AddTipMessage();
    }
}

void AddTipMessage() {
    scheduled_notices& s = ScheduledNotices();
    if (!Prefs().UseIM() || s.tip_notice_pending) return;
    s.tip_notice_pending = true;
    AddActionMessage(false, LangAnsiStringf("%s Tip", CProgramName()),
                     [](void*) {
                         ScheduledNotices().tip_notice_pending = false;
                         if (ScheduledNoticeHooks().show_tips) ScheduledNoticeHooks().show_tips();
                     },
                     nullptr);
}

void ClearCheckTip() { ScheduledNotices().next_tip_show = -1; }

void AddActionMessage(bool modal, const std::string& text, NoticeCallback callback, void* context) {
    AddModalMessage("", text, "", std::move(callback), context, "", nullptr, nullptr, false, false, modal, false, 0,
                    0, 0, "", false, true, 0);
}

}  // namespace cl::TMain_Menu
