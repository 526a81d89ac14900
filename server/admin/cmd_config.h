// The settings pages of the administrator: the main page that lists every
// setting, the quick setup page (also the first-run page), the topic pages,
// their saves through the settings-file writer, and the reloads.
//
// No page carries a password: a password setting shows an empty field with a
// placeholder, and a save that leaves the field empty keeps the stored value.
#pragma once

struct chan;

// Pages (each after the administrator check, but the first-run form).
void cmd_main_config(chan* c);         // config.htm
void cmd_quick_config(chan* c);        // config_short.htm; the first-run form while there are no users
void cmd_config_short(chan* c);        // config_short.htm without a check
void cmd_admin_user_auth(chan* c);     // config_user_auth.htm
void cmd_admin_client(chan* c);        // config_client.htm
void cmd_admin_other(chan* c);         // config_other.htm
void cmd_admin_online_support_setup(chan* c); // admin_online_support_setup.htm
void cmd_set_config_short_variables(); // the "checked" values the quick and topic pages use

// Saves: kind 0 main, 1 quick, 2 first-run quick, 3 user authentication,
// 4 desktop client, 5 online support.
void cmd_config_save(chan* c, int kind);
void cmd_quick_config_save(chan* c); // kind 1 after the check; kind 2 without one while there are no users
void cmd_auth_config_save(chan* c);
void cmd_client_config_save(chan* c);
void cmd_online_support_config_save(chan* c);

// Reloads.
void cmd_ini_reload(chan* c);       // then the main page
void cmd_quick_ini_reload(chan* c); // then the quick page
void cmd_xini_reload(chan* c);      // without login, only with the setting testing on

// The settings a first-run save may write; null ends the list.
extern const char* const first_run_settings[];
