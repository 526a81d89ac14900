// Administration of the user model: the permission groups page (browser
// form and the desktop client's reply lines) with its save, and the user
// fields page that sets how every field of the account record shows.
#pragma once

struct chan;

void cmd_get_permissions(chan* c);    // permission_groups.htm, or the reply lines
void cmd_get_permissions_nw();        // the reply lines of the desktop client
void cmd_set_permissions(chan* c);    // saves the submitted groups, then shows them again
void cmd_tpl_set_default_permissions(); // "default_permission_quota" from the default group, when one exists
void cmd_set_default_permissions();   // the default group's quota from the form, when asked
void cmd_admin_user_fields(chan* c);  // user_fields.htm
void cmd_admin_save_user_fields(chan* c);
