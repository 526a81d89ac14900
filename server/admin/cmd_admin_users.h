// The administrator's pages over users, discussion groups, chat rooms and
// their members: the pages and saves of the users' own commands, run in
// administrator mode so that they act on any account or group. Each handler
// makes the administrator check first and answers a refusal itself.
#pragma once

struct chan;

void cmd_admin_user_manage(chan* c);        // the user search on config_user_manage.htm
void cmd_admin_user_modify(chan* c);        // cmd_admin_user_modify_do for the form's uid
void cmd_admin_groups(chan* c);             // groups and rooms list (after a bulk deletion when asked)
void cmd_admin_new_group(chan* c);          // empty discussion group form
void cmd_admin_edit_group(chan* c);         // settings form of the form's gid
void cmd_admin_edit_group_num(chan* c, int gid);
void cmd_admin_save_group_changes(chan* c); // saves it, then shows the saved group's form
void cmd_admin_delete_group(chan* c);       // deletes the form's gid, then the list
void cmd_admin_new_chat(chan* c);           // empty chat room form
void cmd_admin_edit_chat(chan* c);
void cmd_admin_edit_chat_num(chan* c, int gid);
void cmd_admin_save_chat_changes(chan* c);
void cmd_admin_delete_chat(chan* c);
void cmd_admin_members_add(chan* c);        // the user search in its member-adding mode
void cmd_admin_members_set(chan* c);        // saves the ticked member rows
void cmd_admin_group_members(chan* c);      // the members page of the form's gid
// Deletes the local groups of the ticked rows c_i_N (c_hid_N, c_gid_N);
// another server's groups are skipped. Sets "message".
void cmd_admin_delete_groups();
