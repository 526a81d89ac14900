// The login window's account list and saved options (see login_accounts.h).
#include "core/login_accounts.h"

#include "core/log.h"
#include "core/saved_users.h"
#include "core/standins.h"
#include "core/trace.h"

namespace cl::TLogin {

void SetUserList(bool fetch) {
    CL_FN_HERE();
    Fields& f = fields();
    f.username_items.clear();
    std::string chosen;
    bool first = true;
    for (const saved_user& u : SavedUsers()) {
        if (!UserHostMatch(u)) continue;
        if (!u.name.empty()) f.username_items.push_back(u.name);
        if (first) chosen = u.name;
        first = false;
    }
    // The -user name waits for a fill that finds an account saved.
    if (!SavedUsers().empty()) {
        std::string login_as = GetLoginAsUser();
        if (!login_as.empty()) chosen = login_as;
    }
    f.username = chosen;
    if (fetch) UserListGetOptions();
}

void UserListGetOptions() {
    CL_FN_HERE();
    Fields& f = fields();
    f.password.clear();
    f.options_fetch_guard = true;
    f.save_password = false;
    std::string password = GetUserOptionsFor(f.username);
    if (!password.empty()) {
        f.save_password = true;
        f.password = password;
    }
    f.options_fetch_guard = false;
}

std::string GetUserOptionsFor(const std::string& name) {
    CL_FN_HERE();
    Fields& f = fields();
    f.login_state = 0;
    f.login_online_message.clear();
    f.login_support = -1;
    std::string result;
    for (const saved_user& u : SavedUsers()) {
        if (!UserNameMatch(u, name)) continue;
        if (u.save_password) result = u.password;
        f.login_state = u.prefs.online_state;
        f.login_online_message = u.prefs.online_message;
        f.login_support = u.prefs.support_available;
    }
    return result;
}

void c_usernameChange() { UserListGetOptions(); }

void SetCurrentUser() {
    CL_FN_HERE();
    Fields& f = fields();
    LoadUsers(false);
    if (SetUser(f.username, f.password, f.save_password)) {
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
