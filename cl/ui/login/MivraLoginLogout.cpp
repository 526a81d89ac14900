// The login window's side of the end of a logout.
#include "ui/login/MivraLogin.h"

#include "core/log.h"
#include "core/login_accounts.h"
#include "core/startconfig.h"
#include "core/trace.h"

namespace cl::ui {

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

void TLoginForm::FinishedLogout() {
    CL_FN("TLogin::FinishedLogout");
    LogStep("FinishedLogout()");
    LogStep("FinishedLogout() - almost done");
    if (TLogin::self().ReloginPending) login();
    LogStep("FinishedLogout() - done");
}

}  // namespace cl::ui
