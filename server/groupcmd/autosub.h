// Automatic subscriptions of new users: the groups and chat rooms that every
// new local user is subscribed to at once, kept in memory (newest first) and
// in autosub.dat in the data root, one "hid gid auto_open" line per entry.
#pragma once

struct autosub_node {
    int hid, gid;
    int auto_open; // 1: the group opens by itself for the new user
    autosub_node* next;
};

void autosub_load(); // replaces the list by autosub.dat (none: empty)
int autosub_save();  // rewrites autosub.dat; 1, or 0 when it cannot be written
// Puts group (hid, gid) on the list (on) with its auto-open switch, or takes it off.
// Saves only when something changed.
void autosub_set(int hid, int gid, int on, int auto_open);
int autosub_add(int hid, int gid, int auto_open); // a new entry in front, not saved; 1, 0 without memory
int autosub_check(int hid, int gid);      // 1 when the group is on the list
int autosub_check_open(int hid, int gid); // its auto-open switch, 0 when not on the list
void autosub_do(int uid);                 // subscribes the new local user uid to every listed group
const autosub_node* autosub_list();       // the list, for reading
void autosub_free_list(autosub_node* list);
void autosub_free(); // frees the list
