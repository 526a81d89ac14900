// The members of a discussion group or chat room: the member list with its
// search and pages (a page for browsers, "gmem" lines for the desktop client
// from 2.4h), saving each member's rights and switches, adding users picked
// on the user search page, and banning one user. The admin flag (the
// administration pages) skips the right checks and picks their templates.
// Every membership change brings the user's subscription in line.
#pragma once

struct chan;

void r_members(chan* c, int admin);        // the member page (an empty gid creates the group first)
void r_members_new(chan* c);               // r_members without the admin flag
int cmd_member_page_size();                // members_page_size, 1 to 5000
void r_members_cb_prepare();               // collects the page of the form's gid, page and search
void r_members_cb(const char* block);      // the values of each collected member, one block each
void r_members_cb_free();                  // drops the collected page
void r_members_adding(chan* c, int admin); // adds the ticked users, then the member page
void r_members_set(chan* c, int admin);    // saves the ticked rows of the member page
void cmd_members_add(chan* c, int admin);  // the user search page in its adding mode
void cmd_group_ban_user(chan* c);          // bans user_hid, user_uid from the form's gid
