// The login window's side of the end of a logout.
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMainMenu.h"

#include "core/client_start.h"
#include "core/config.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "ui/main/MivraMain.h"

namespace cl::ui {

// The terminating flag first: socket events find no forms from here on.
// Of the shared forms only the main window exists yet.
void DeleteAllForms() {
    SetTerminatingNow();
    FreeMain_Menu();
}

void TLoginForm::RestoreLastUserAndPassword() {
    TLogin::Members& f = TLogin::self();
    LogDebug("pre restore(%s->%s)", f.Controls.c_username.c_str(), f.SavedUserName.c_str());
    f.Controls.c_username = f.SavedUserName;
    LogDebug("post restore(%s->%s)", f.Controls.c_username.c_str(), f.SavedUserName.c_str());
    TLogin::UserListGetOptions();
    LogDebug("post restore2(%s->%s)", f.Controls.c_username.c_str(), f.SavedUserName.c_str());
    f.Controls.t_password = f.SavedPassword;
    LogDebug("post restore3(%s->%s)", f.Controls.c_username.c_str(), f.SavedUserName.c_str());
    ShowFields();
}

void TLoginForm::LogoutDone() {
    TLogin::Members& f = TLogin::self();
    TakeFields();
    if (!f.ReloginPending && !f.Controls.SavePassword) f.Controls.t_password.clear();
    ShowFields();
    EnableAll(true);
    LoggedIn = false;
    f.LoggedIn = false;
    setEnabled(true);
    ApplyLanguageOnShow = true;
    SetApplicationTitle("");
}

saved_user TLoginForm::switch_target;
bool TLoginForm::switch_pending = false;

void TLoginForm::FinishedLogout() {
    CL_FN("TLogin::FinishedLogout");
    LogStep("FinishedLogout()");
    TLogin::Members& f = TLogin::self();
    if (switch_pending) {
        switch_pending = false;
        LogStep("FinishedLogout() -pre set host ");
        Config.SetHost(switch_target.prefs.host_key);
        LogStep("FinishedLogout() -post set host ");
        f.Controls.c_username = switch_target.name;
        TLogin::UserListGetOptions();
        ShowFields();
        NoAlternateFallback = true;
        f.ReloginPending = true;
    }
    LogStep("FinishedLogout() - almost done");
    if (TLogin::self().ReloginPending) login();
    LogStep("FinishedLogout() - done");
}

void TLoginForm::FormClose() {
    CL_FN("TLogin::FormClose");
    TakeFields();
    TLogin::SetCurrentUser();
    TrayDone();
    DeleteAllForms();
}

TLogin::SwitchMenu TLoginForm::AddTraySwitchAccountItems(int layout) {
    TLogin::Members& f = TLogin::self();
    std::string session = f.LoggedInAsAlternate ? Config.alt_login_user : f.SavedUserName;
    return TLogin::SwitchAccountItems(TLogin::GetSortedSavedUserList(), Config.GetHost(), session, layout);
}

void TLoginForm::TraySwitchAccount(int tag) {
    LogStep("TraySwitchAccount");
    std::vector<saved_user> list = TLogin::GetSortedSavedUserList();
    if (tag >= 0 && tag < static_cast<int>(list.size())) {
        switch_target = list[static_cast<size_t>(tag)];
        switch_pending = true;
        TMain::Logout();
    }
    LogStep("TraySwitchAccount-done");
}

}  // namespace cl::ui
