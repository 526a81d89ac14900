// The login window's rules that need no widget: the local-time arguments of
// a login, the reject time and the retry delay, the server-information
// reply, the login reply's "user_data" and whether the language box must be
// refilled.
#pragma once

#include <string>
#include <vector>

namespace cl::TLogin {

// Appends u_day, u_hour, u_min and u_sec of the local time now.
void AddTimeArgs(std::string& args);

// The reject_if_online seconds of a user login: interval x 60 when the
// alternate account is configured and not held off (Shift, an account
// switch), -1 when that is 0 or less; else 0 (not sent).
int RejectTime(bool alt_login_on, const std::string& alt_login_user, int alt_login_interval,
               bool no_alternate_fallback);
// The delay of an automatic login's retry: the setting, at least 5 seconds.
int LoginRetrySeconds(int auto_login_repeat_interval);

// What a "cmd_get_server_info" reply offers.
struct ServerOffer {
    bool can_create = false, guest_logins = false;
    std::string new_version_file_name, new_version_ver, new_version_ref, new_version_sha256;
    std::vector<std::string> languages;  // "English" alone when none is named
    std::string server_info;
    int brand_version = -1, brand_width = -1, brand_height = -1;
    std::string brand_path;
};
ServerOffer ReadServerOffer(const std::string& body);

// The login reply's "user_data": host id, user id, user name, display name
// (the user name when empty), session token, full user name.
struct LoginUserData {
    int hid = -1, uid = -1;
    std::string user_name, display, token, full_name;
};
LoginUserData ReadLoginUserData(const std::string& body);

// Whether the language box's items differ from the offered list.
bool LanguageListChanged(const std::vector<std::string>& items, const std::vector<std::string>& languages);
// The item at the selected index, clamped into the list; "" when empty.
std::string LangComboValue(const std::vector<std::string>& items, int selected);
// The index of the last item equal to the language, else 0.
int LanguageIndex(const std::vector<std::string>& items, const std::string& language);

// languages.list in the data folder: one name a line. Read: empty when
// missing; carriage returns and line feeds cut each line.
std::vector<std::string> LanguagesRead();
void LanguagesSave(const std::vector<std::string>& languages);

}  // namespace cl::TLogin
