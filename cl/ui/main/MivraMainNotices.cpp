#include "ui/main/MivraMainNotices.h"

#include "core/friend_notices.h"
#include "core/lang.h"
#include "core/scheduled_notices.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "net/ticks.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainHelp.h"
#include "ui/main/MivraMainPrefs.h"

namespace cl::TMain_Menu {

namespace {
void LogoutAskSoon(void*, const std::string&, const std::string&) {
    if (ui::TMainForm* main = ui::Main()) main->LogoutAsk();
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
    h.help_ref = [](const std::string& page) { return TMain::MakeHelpRef(page); };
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
