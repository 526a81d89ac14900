// Who may use which feature, who may reach whom, and what others see of a
// user's status message. A user may be restricted to the members of some
// user groups: their ids are kept in the communicate_with field as "%d,"
// items (at most 50); an empty field means no restriction.
#pragma once

struct loggedin;
struct uinfo;

constexpr int USER_RESTRICTED_MAX = 50;

// Feature rights; u may be null: the server's settings decide. Otherwise the
// setting must be on and a guest-restricted user is refused; administrators
// then pass, others unless their permission group switches the feature off.
int user_can_use_instant_messages(const uinfo* u);
int user_can_use_chat_rooms(const uinfo* u);
int user_can_use_discussions(const uinfo* u);
int user_can_use_user_groups(const uinfo* u); // also needs instant messages
int user_can_use_todo_feature(const uinfo* u); // never for guests

int uinfo_is_guest(const uinfo* u);
// A guest while guests may only ask for support talks.
int user_guest_restrict(const uinfo* u);

// The positive numbers of text, at most USER_RESTRICTED_MAX; the count.
int user_restricted_groups_parse(const char* text, int* ids);
// "%d," per number while 21 bytes of bf are left; bf.
char* user_restricted_groups_to_text(char* bf, int size, const int* ids, int n);
// Adds (add set) or removes user group ugid in local user uid's list and
// saves the record when the list changed. Removing moves the last entry
// into the gap.
void user_restricted_groups_set(int uid, int ugid, int add);
// 1 when local users uid and other may contact each other: ids below 1 pass;
// an unknown first user fails, an administrator passes; a restricted user
// reaches only members (receiving ones too) of his groups, and is reached
// only by them.
int user_can_communicate_with(int uid, int other);

// The status message others see: with hide_by_state empty while the user is
// away or busy. Only administrators may show the administrator mark
// (append_admin_status_text, also translated): anyone else's message that
// contains it shows empty; with add_mark an administrator's message gets the
// mark in front. Valid until the next call.
const char* uinf_status_message(const uinfo* u, int hide_by_state, int add_mark);

// Record views.
const uinfo* uinfo_inf(const loggedin* r); // the stored record of a logged-in user, or null
// A record from another server carries seconds since last online in
// last_online: the field becomes the time then (0 when negative); the seconds.
int uinfo_online_ago_restore(uinfo* u);
int user_get_gender(int hid, int uid); // 0 when there is no such user
