// The server's capability lines: what this user may do on this server and
// a few values for the main window, the login window and the connection
// manager. The controller is the one reader; menus and buttons only show or
// hide entries by these values (the server checks every command itself).
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

namespace TMain {

// The values the controller keeps (false or zero at first and after ClearGeneralValues,
// except the quota in kilobytes and the group-search flag, which keep their last value).
struct capability_values {
    bool create_chats = false, create_users = false, create_discussions = false, create_ugroups = false;
    bool can_modify_account = false, create_global_discussions = false, create_global_chats = false;
    bool can_broadcast = false;
    bool is_root = false, is_root2 = false;
    bool can_usenet = false, can_pull = false, can_nntp_listen = false;
    bool add_all_friends = false, check_email = false;
    bool icq_enabled = false;  // the preferences' gateway flag
    std::int32_t quota_kb = 0;
    bool show_group_search_options = true;
};
capability_values& Capabilities();
// The logged-in user is an administrator here (is_root; is_root2, an
// administrator from elsewhere, is not).
bool IsAdmin();

void ClearGeneralValues(bool clear_server_details);
// True when the name is one of the controller's and its value was taken.
bool CheckGeneralValue(const std::string& name, const std::string& value);
// True for "brand" only.
bool CheckBrandValue(const std::string& name, const std::string& value);

void CreateChats(bool on);
void CreateUsers(bool on);
void CreateDiscussions(bool on);
void CreateUGroups(bool on);
void CanModifyAccount(bool on);
void CreateGlobalDiscussions(bool on);
void CreateGlobalChats(bool on);
void CanBroadcast(bool on);

}  // namespace TMain

// ---- What the capability lines set for the main window, the message list,
// the message cache and the account form.
namespace TMain_Menu {
struct server_side_values {
    std::string accept_email_address;
    std::string cert;
    int time_diff = 0;
};
server_side_values& ServerSideValues();
// The main window's Create User Group button enabled or not, through the
// hook the window sets while it exists (step "EnableCreateUGroup(0|1)").
void EnableCreateUGroup(bool on);
std::function<void(bool on)>& EnableCreateUGroupHook();
}  // namespace TMain_Menu

}  // namespace cl
