#include "ui/main/MivraMainNotices.h"

#include "core/friend_notices.h"
#include "core/lang.h"
#include "core/scheduled_notices.h"
#include "forms/popup.h"
#include "forms/standins_users.h"
#include "net/deferred.h"
#include "net/prompt_standins.h"
#include "net/ticks.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainPrefs.h"

namespace cl::TMain_Menu {

namespace {
void LogoutAskSoon(void*, const std::string&, const std::string&) {
    if (ui::TMainForm* main = ui::Main()) main->LogoutAsk();
}

// The help page's address on the connected server, in the language's folder
// when one is in use; empty without a server.
std::string HelpRef(const std::string& page) {
    ui::TLoginForm* login = ui::Login();
    std::string base = login ? login->NonSecureHostPort() : std::string();
    if (base.empty()) return "";
    const std::string lang = lang_current();
    return base + "/help/" + (lang.empty() ? "" : lang + "/") + page;
}
}  // namespace

void InstallNoticeHandlers() {
    TellOnlineClick() = [](MMenuItem* sender) {
        if (GetSelectedUser(sender)) TellStateDo(PopupUser(), true);
    };
    TellOfflineClick() = [](MMenuItem* sender) {
        if (GetSelectedUser(sender)) TellStateDo(PopupUser(), false);
    };
    scheduled_notice_hooks& h = ScheduledNoticeHooks();
    h.logout = [] { return ui::Main() && ui::Main()->Logout2(false); };
    h.logout_ask_soon = [] { TLogin::MakeCallbackSoonDo(LogoutAskSoon, nullptr, "", "", __FILE__, __LINE__); };
    h.save_local_prefs = [] { SavePrefs(); };
    h.help_ref = HelpRef;
    h.wrap = [](const std::string& text) { return TMain::ConfirmWrapMessage(text); };
    h.show_todo = TMain::ShowToDo;
    h.show_tips = TMain::ShowTips;
    tick_hooks().CheckToDoMessage = [] { CheckToDoMessage(); };
    tick_hooks().CheckTipMessage = [] { CheckTipMessage(); };
}

void RemoveNoticeHandlers() {
    ScheduledNoticeHooks() = scheduled_notice_hooks{};
    tick_hooks().CheckToDoMessage = nullptr;
    tick_hooks().CheckTipMessage = nullptr;
}

}  // namespace cl::TMain_Menu
