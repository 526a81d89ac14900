// A user's own list of user groups and the use of groups as recipients: the
// list page and its save, the compose page addressed to a group, joining,
// the group search, and the member list the desktop client fetches to
// encrypt a message for every recipient.
#pragma once

void cmd_ugroups(); // answers "Not implemented"
void cmd_ugroup_list();
int cmd_ugroup_list_cb(); // also the second row callback of the client's subscription data
void cmd_ugroup_list_save();
void cmd_ugroup_send();
void cmd_ugroup_send2(int hid, int ugid, int filter); // also used by the reply commands
void cmd_ugroup_join();
int cmd_ugroup_join2(); // 1 joined; 0 with the refusal shown
void cmd_ugroup_search(int admin);
int cmd_ugroup_search_cb();
void cmd_get_ugroup_members();
void cmd_admin_ugroups(); // after the administrator check: the search in administrator mode
