// The account form: reading a submitted form back into a user record, and
// building the form (browser rows, or "uf" field lines for the desktop
// client) from a record, over the field definitions of user_fields.dat.
#pragma once

struct chan;
struct uinfo;
struct uinfo_field;

// Copies the request's form values into u (is_new while creating); 1. Nothing is validated or saved.
int cmd_user_parse_form_values(uinfo* u, int is_new);
// One flag of u from the form (second: of the second flag word); 1 when set or cleared, 0 when left.
// Desktop clients newer than clear_version leave absent flags alone.
int cmd_user_parse_form_values_one_flag(uinfo* u, const uinfo_field* f, int n, int second, int is_new,
                                        int clear_version, int must_exist);
// An administrator's form field ugroups: the receiving memberships of the
// restricted user groups of u follow it; 1 when any changed.
int cmd_user_parse_ugroups_form_values(uinfo* u);

// Shows the account form of u ("newuser.htm", or "admin_newuser.htm" for the
// administrator interface of a browser). u stays the caller's.
void cmd_user_setup(chan* c, uinfo* u, int is_new, int both, int admin_interface);
void cmd_user_setup_cb(const char* block); // the rows of the form's line block
void cmd_user_setup_values(int section, int order); // rows of one order; section 0 user, 1 administrator
// One flag row; 1 when it was shown.
int cmd_user_setup_values_flags(const uinfo_field* f, int n, int second, int order, int section, int is_new,
                                int read_only);
void cmd_user_setup_one_value(const char* name, const char* value, const char* desc, const char* help, int size,
                              int required, int no_change);
int show_field(int n, int table); // 0 hides the field (table 0 text, 1 integer, 2 flag)
void user_setup_show_cb();       // the current row: a field line or the block once
// 1 when the user group is on this server and has no creator or an administrator as creator.
int ugroup_is_admin(int hid, int ugid);

// The desktop client's field list of the current user ("uf_start" and the user section).
void cmd_user_setup_data();
void cmd_user_setup_data_do(); // command user_setup_data
