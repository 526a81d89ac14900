// The user page: one user shown to the current user, filled from the record
// here or asked from the user's own server (or the master when that server
// cannot be reached), and the answer this server gives to such a question.
#pragma once

struct chan;
struct uinfo;

int cmd_online_ago(const uinfo* u); // seconds since last online (at least 1); 0 never, -1 without a record
void cmd_user_show(uinfo* u, int state); // fills and shows the page; the record takes the state
void cmd_user_list(chan* c); // command user_list: form hid, uid, display
void cmd_user_list_user(chan* c, int hid, int uid, const char* display);
// The asking side's clock (form u_day, u_hour, u_min, u_sec) minus this server's, in seconds; 0 without u_day.
int form_get_time_diff();
void cmd_remote_host_user_list(); // host command user_list: "1 state line" or "0 No such user (hid:uid)"
