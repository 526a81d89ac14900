// Automatic subscriptions of new users (autosub.dat). Until they are built
// the list is empty.
#pragma once

void autosub_load(); // reads autosub.dat
void autosub_free(); // frees the list
// Puts group (hid, gid) on the list (on) with its auto-open switch, or takes it off.
void autosub_set(int hid, int gid, int on, int auto_open);
int autosub_check(int hid, int gid);      // 1 when the group is on the list
int autosub_check_open(int hid, int gid); // its auto-open switch, 0 when not on the list
