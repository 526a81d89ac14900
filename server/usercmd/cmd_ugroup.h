// The user-group edit page: a group with its options and members, the page
// of a new group, and the result texts of every user-group command. The same
// page serves browsers, the desktop client (members written as reply lines
// from version 2.4h) and the administrator's pages (admin set).
#pragma once
#include "common.h" // KESTRUM_PRINTF

struct ugroup;
struct umember;

// A result text (at most 4999 characters, format translated): ok.htm or
// not_ok.htm for the desktop client, the administrator's group list for
// admin, else ugroup.htm with only_message.
void cmd_ugroup_message(int ok, int admin, const char* english_fmt, ...) KESTRUM_PRINTF(3, 4);
void cmd_new_ugroup(int admin);
void cmd_get_ugroup(int admin);
// cmd_admin_ugroup: an existing group (form ugid above 0) or a new one, after the administrator check.
void cmd_admin_ugroup();
// Builds and shows the edit page of g with list (kept until the page is done).
void cmd_ugroup(ugroup* g, umember* list, int after_save, int admin);
int cmd_ugroup_cb(); // row callback, one row per shown member
void cmd_ugroup_member_tpl_set(const umember* e);
void cmd_ugroup_hprintf_members(umember* list);
