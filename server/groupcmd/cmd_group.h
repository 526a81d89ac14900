// Discussion and chat-room commands: the per-day rate records that limit how
// often a user may post. Until they are built no record is kept.
#pragma once

void cmd_daily_rate_rec_init(int slots); // allocates the rate table
void cmd_daily_rate_rec_clear(); // frees the day's records (daily)
void cmd_daily_rate_rec_free(); // frees the table

struct chan;
void cmd_web_forum_do(chan* c); // the web forum page below "forums"; until forums are built, "404 Error"
// The moderators of a group (a number, or a template variable holding one)
// for a page block; until groups are built there are none.
void cmd_group_moderators_cb(const char* group);
// The subscribed groups of the current user for the desktop client (login 1
// at login); until groups are built nothing.
void cmd_sub_data(chan* c, int login);
// The group category line of the desktop client's server data; until
// categories are built there is none.
void cmd_hprintf_group_categories();
// The category names as page values; until categories are built, none.
void cmd_tpl_set_group_categories();

// True when the current user may and wants to use instant messages.
int cmd_use_instant_messages();
// The subscribed-groups page: the window in which articles open, and the
// user's subscribed groups and chat rooms as a list with its block callbacks.
// Until groups are built the list is empty (0) and the callbacks show nothing.
void cmd_tpl_set_item_target();
int create_sub_list();
void free_sub_list();
void r_sub_cb(const char* block);
void r_sub_cb3(const char* block);
void r_sub_cb4(const char* block);

// The form's sort_by, else its default_sort_by.
int form_get_sort_by();
// The values naming a group on a page; until groups are built, none.
void tpl_set_group_name(int hid, int gid);
// Members of a discussion group; until groups are built both answer that they are not there.
void r_members(chan* c, int admin);
void r_members_adding(chan* c, int admin);

// The user-group choice list ugroup_options for a page (selected -1: headed
// "<Select A User Group>"); until the group commands are built, none.
void cmd_tpl_set_ugroup_options(int uid, int selected);
// A user's new display name and address in the membership defaults of his
// subscribed groups; until groups are built there are none to change.
void cmd_update_sub_email(int uid, const char* display, const char* email);

// Rights on files attached to articles, for the user hid, uid (-1, -1: anybody).
struct ifile;
int user_can_read_ifile(int gid, const ifile* f, int hid, int uid); // 1 when that user may read the file
int user_can_read_file(int gid, int fid, int hid, int uid);        // the same by file number
