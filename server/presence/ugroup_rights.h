// What a member may do in a user group, and every change of membership. A
// membership is kept in three places that move together: the group's member
// list, the member's own list of user groups, and, for groups that restrict
// communication, the member's communicate_with list. Members of other
// servers are told through the host-command queue. Administrators pass every
// right in the commands; the tests here do not look at that.
#pragma once

struct ugroup;
struct umember;
struct uinfo;

// Rights of member entry m (null: the asking user is no member).
int ugroup_is_private(const ugroup* g);
int ugroup_others_can_find(const ugroup* g);
int ugroup_others_can_add_themself(const ugroup* g);
int umember_can_view(const ugroup* g, const umember* m);
int umember_can_view_members(const ugroup* g, const umember* m, umember* list);
int umember_can_remove_self(const ugroup* g, const umember* m);
int umember_can_change_own_receive(const ugroup* g, const umember* m);
int umember_can_change_members(const ugroup* g, const umember* m);
int umember_can_change_ugroup(const ugroup* g, const umember* m);
int umember_can_view_defaults(const ugroup* g, const umember* m);
int umember_can_change_defaults(const ugroup* g, const umember* m);

// Adds or updates member (hid, uid, name) in *list (the head may change) and
// starts the effects of receiving or no longer receiving; with keep_flags
// the stored flags stay. 1 when an entry changed or was added. The caller
// saves the list.
int umembers_set(int ugid, umember** list, int hid, int uid, const char* name, int flags, int keep_flags);
void ugroup_new_receiver(int ugid, const umember* m, umember* list);
void ugroup_ex_receiver(int ugid, const umember* m, umember* list);
// Every receiver of list becomes a friend of local receiving member m.
void ugroup_add_all_friends_for(const umember* m, umember* list);
void ugroup_do_all_friends(int ugid, umember* list);

// Brings the member's own list of user groups in line with flags: removed
// when deleted or neither seen nor found. A member of another server is told
// through his server; check (set for such a request) keeps can_see and
// personal off unless his entry already has them. 0 when a local member's
// list could not be written or a remote member's command not queued, else 1.
int umembers_sub_set(int group_hid, int ugid, const char* group_name, int member_hid, int member_uid, int flags,
                     int check);
// A user changes his own membership (join, can_see, receive); a group of
// another server is told through its server. 0 when the group or its list
// is missing, he may not join, or that server's command could not be queued.
// out_name holds 200 bytes.
int ugroup_member_set(int group_hid, int ugid, const char* name, int member_hid, int member_uid, int flags);
int ugroup_member_set2(int group_hid, int ugid, const char* name, int member_hid, int member_uid, int flags,
                       int* out_flags, char* out_name, int force);
// An administrator switches a member's receiving (adding him with the default flags).
void ugroup_set_receive_flag(int ugid, int hid, int uid, const char* name, int receive);
// Drops the entries marked deleted (the head may change); with restricted
// set a dropped local user loses ugid from his communicate_with list.
void umembers_remove_deleted(int ugid, umember** list, int restricted);
void ugroup_delete(int ugid);
// Makes local user u a member of the groups listed ("12,x-13": after a '-'
// the id); with force members already listed get the default flags again.
void ugroups_join_list(const uinfo* u, const char* text, int force);
int ugroup_del_all_ugroups_of_user(int uid); // 1
void user_ugroups_change_hid(int uid, int old_hid, int new_hid);

// Host commands "umember_sub_set" and "ugroup_member_set" from the server
// named by the form's host_id; each answers "1 OK".
void cmd_remote_umember_sub_set();
void cmd_remote_ugroup_member_set();
