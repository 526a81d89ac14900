// The login window's account list and saved options (see login_accounts.h).
#include "core/login_accounts.h"

#include "core/log.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "core/trace.h"

namespace cl::TLogin {

void SetUserList(bool fetch) {
    CL_FN_HERE();
    Members& f = self();
    f.Controls.c_username_items.clear();
    std::string chosen;
    bool first = true;
    for (const saved_user& u : SavedUsers()) {
        if (!UserHostMatch(u)) continue;
        if (!u.name.empty()) f.Controls.c_username_items.push_back(u.name);
        if (first) chosen = u.name;
        first = false;
    }
    // The -user name waits for a fill that finds an account saved.
    if (!SavedUsers().empty()) {
        std::string login_as = GetLoginAsUser();
        if (!login_as.empty()) chosen = login_as;
    }
    f.Controls.c_username = chosen;
    if (fetch) UserListGetOptions();
}

void UserListGetOptions() {
    CL_FN_HERE();
    Members& f = self();
    f.Controls.t_password.clear();
    f.PasswordOptionsBusy = true;
    f.Controls.SavePassword = false;
    std::string password = GetUserOptionsFor(f.Controls.c_username);
    if (!password.empty()) {
        f.Controls.SavePassword = true;
        f.Controls.t_password = password;
    }
    f.PasswordOptionsBusy = false;
}

std::string GetUserOptionsFor(const std::string& name) {
    CL_FN_HERE();
    Members& f = self();
    f.LoginState = 0;
    f.LoginOnlineMessage.clear();
    f.AvailableForOnlineSupport = -1;
    std::string result;
    for (const saved_user& u : SavedUsers()) {
        if (!UserNameMatch(u, name)) continue;
        if (u.save_password) result = u.password;
        f.LoginState = u.prefs.online_state;
        f.LoginOnlineMessage = u.prefs.online_message;
        f.AvailableForOnlineSupport = u.prefs.support_available;
    }
    return result;
}

void c_usernameChange() { UserListGetOptions(); }

void SetCurrentUser() {
    CL_FN_HERE();
    Members& f = self();
    LoadUsers(false);
    if (SetUser(f.Controls.c_username, f.Controls.t_password, f.Controls.SavePassword)) {
        SaveUsers();
        LogDebug("SetCurrentUser() - Save Users");
    } else {
        LogDebug("SetCurrentUser() - Don't Save Users");
    }
    SetUserList(false);
}

bool HostSpecified() { return !main_host().host.empty(); }

void CheckProxyNote() {}

}  // namespace cl::TLogin
