// Discussion and chat-room commands: entry checks, shared page values,
// group creation and settings. The daily rating table is in cmd_group_rate.h.
#pragma once

struct chan;
#include "cmd_forum.h" // the web forum pages below "forums" (cmd_web_forum_do, cmd_is_web_forum_mode)
// The moderators of a group (a number, or a template variable holding one)
// for a page block, one block each.
void cmd_group_moderators_cb(const char* group);
// The subscribed groups of the current user for the desktop client (login 1
// at login).
void cmd_sub_data(chan* c, int login);
// The group category line of the desktop client's server data (none with
// show_group_categories off).
void cmd_hprintf_group_categories();
// The translated category names as page values category1..category6.
void cmd_tpl_set_group_categories();

// True when the current user may and wants to use instant messages.
int cmd_use_instant_messages();
// The subscribed-groups page: the window in which articles open, and the
// current user's subscribed groups and chat rooms as a list (its number of
// entries) with its block callbacks: all, discussions, chat rooms.
void cmd_tpl_set_item_target();
int create_sub_list();
void free_sub_list();
void r_sub_cb(const char* block);
void r_sub_cb3(const char* block);
void r_sub_cb4(const char* block);

// The form's sort_by, else its default_sort_by.
int form_get_sort_by();
// The values naming a group on a page (title, news name, links).
void tpl_set_group_name(int hid, int gid);
#include "cmd_group_members.h" // the member list, adding, rights and bans of a group's members

// The user-group choice list ugroup_options for a page: the user's groups,
// or with uid 0 the groups anyone finds (selected -1: headed "<Select A User Group>").
void cmd_tpl_set_ugroup_options(int uid, int selected);
// A user's new display name and address in the membership defaults of his
// subscribed groups.
void cmd_update_sub_email(int uid, const char* display, const char* email);

// ---- Entry checks and shared page values of group commands ----
struct gdat;
struct member;
constexpr int GROUP_TEXT_SIZE = 5000; // buffers of the messages and links below

// 1 when the current user may enter this server's group gid; else 0 with
// the reason in msg (GROUP_TEXT_SIZE bytes). kind fills the "%s" of the reasons.
int group_check2(int gid, const char* kind, char* msg, int chat);
int group_check(int gid, const char* kind, int chat); // refusal shown as a failed result
int disc_check(int gid);                              // a discussion group
void member_settings_do(int gid, int all);            // the rights as page values (all: every one)
void member_settings(int gid);
void tpl_set_gdat_name(const gdat* g);
char* cmd_group_ref(char* bf, int hid, int gid);      // link to the group's page; bf of GROUP_TEXT_SIZE
const char* group_last_post(const gdat* g);           // "5 minutes ago", temporary text
const member* cmd_group_administrator(int gid);       // first member who may modify; module copy or null
int cmd_use_discussions();
int cmd_use_chat_rooms();
int cmd_use_user_groups();

// ---- Group creation and settings ----
struct pair;
// The named values of the form's group settings, later entries winning (pair_free).
pair* cmd_group_form_list();
// The creator of a new group or room runs it: a member with every managing right, and subscribed.
void cmd_group_creator(int gid);
int r_newgroup_do(chan* c, int admin);  // saves the form; 1, or 0 with the failure shown
void r_newgroup(chan* c);
void cmd_newgroup(chan* c, int admin);  // the empty create page
void cmd_group_mod(chan* c);            // settings page of the form's gid
void cmd_group_mod_num(chan* c, int gid);
void cmd_group_mod_num_do(chan* c, int gid, int admin);
void cmd_show_newgroup(chan* c, int admin);
void cmd_tpl_set_group(const gdat* g);
void cmd_tpl_group_reset();
void cmd_newgroup_fail(const char* msg, int admin);
int cmd_newgroup_get_gid();
void cmd_newgroup_set_gid(int gid);     // -1 before a page that may create a group
void r_delete_group(chan* c);
void r_pull_old(chan* c);

struct idx;
// The script that refreshes the browser's article list after a change
// (temporary text); the arguments are not needed.
const char* cmd_article_refresh_ref(int gid, int num);

// Rights on files attached to articles, for the user hid, uid (-1, -1: anybody).
struct ifile;
int user_can_read_ifile(int gid, const ifile* f, int hid, int uid); // 1 when that user may read the file
int user_can_read_file(int gid, int fid, int hid, int uid);        // the same by file number
int user_can_delete_ifile(int gid, const ifile* f, int hid, int uid); // 1 when that user may delete the file
int user_can_delete_file(int gid, int fid, int hid, int uid);
