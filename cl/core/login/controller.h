// The controller's values that need no widget: the server's login values
// that every window reads, the main server's address and the per-login
// flags. The controller form (ui/main/MivraMain.h) owns the windows and the
// connection manager; lower layers read these through Controller().
#pragma once

#include "core/local_prefs.h"
#include "core/records.h"

#include <functional>
#include <string>
#include <vector>

namespace cl {

namespace TMain {
// The feature switches of "ser_data" (positions 16 to 21).
struct FeatureCaps {
    bool choice = true;  // users may choose which features to show
    bool im = true, ugroups = true, todo = true, disc = true, chat = true;
};
}  // namespace TMain

// The "ser_data" login item, in its order.
struct server_values {
    long long max_attachment = 1000;  // bytes
    int max_message = 500;            // bytes
    int max_attachments = 10;
    bool setup_check = false;
    bool invitations = false, local_only = false, email = false, email_in = false, mobile = false;
    bool article_content = false, group_search = false;
    std::string local_label;         // how windows call this server's own users
    int pref_13 = 0, pref_14 = 0;  // kept for the preferences
    int pref_15 = 4;  // shortest partial word of the full-text search; 100: no partial words
    TMain::FeatureCaps features;
    int encryption_level = 1;
    bool ignore_list = true, gateways = true;
    int default_filter = 0;
    int guest_logins = 0;  // the server lets guests log in: it offers online support
};

struct controller_values {
    std::string host;  // the main server, as SetMivraHost was given it
    int port = 8132;
    std::string categories[6] = {"Sports", "Music", "Computers", "Science", "Film/TV", "Social"};
    bool categories_from_server = false;
    std::string admin_email, support_email;
    bool groups_locked = false;
    bool uf_start = false;  // the first flag of the "uf_start" login line
    std::string to_filter_list, gateway_list;
    std::string language = "English";
    server_values ser;
    bool closing_all = false;
    bool menus_stale = true;
    bool is_admin = false;
    user own_user;  // the logged-in user
    int main_hid = 0;
};

controller_values& Controller();
// True while one of the client's modal dialogs (or a blocking box) shows.
extern bool showing_modal;
// Back to the values of a controller just made (tests; the local label untranslated).
void ControllerReset();
// The per-login server values after a logout.
void ControllerClearLogin();

// Shorthands of the values most readers want.
user& OwnUser();
int MainHostId();
void SetMainHostId(int hid);
long long AttachmentSizeLimit();
void SetAttachmentSizeLimit(long long bytes);
namespace TMain {
// Whether the user is the logged-in user.
bool IsMe(const user& u);
FeatureCaps& Features();
std::string& language();  // the controller's language name
// The main window's task-bar choice changed: its system-menu item follows
// through the hook the main window sets while it exists.
void TaskBarPrefChanged(bool show);
std::function<void(bool show)>& TaskBarPrefChangedHook();
}  // namespace TMain

// The fields of a colon-separated value, empty ones kept ("ser_data", "vv", "brand").
std::vector<std::string> SplitColons(const std::string& text);

// Removes from text, in place, every character that occurs in chars.
std::string& Strip(std::string& text, const std::string& chars);

}  // namespace cl
