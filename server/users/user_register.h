// Registration of this server's users with the master of a federation, a
// step at a time in the background, and small account helpers other parts
// call: name checks, the message quota, the welcome message, debug dumps.
#pragma once

#include <cstdint>

struct chan;
struct loggedin;
struct uinfo;

// Registration.
void user_register(const uinfo* u);     // a local user's details go to the master
int user_register_test(const uinfo* u); // 0 when the master confirmed the user, else registers and 1
void user_register_all_begin();         // a pass over all local users (never on a stand-alone server)
int user_register_all_continue();       // one step; 1 when it did one, 0 idle or paused
int user_register_running();            // 1 while a pass runs
int user_register_next_uid();           // where the running pass goes on from
// The master link as registration sees it; tests put a fake link in its place.
// Null functions bring back the real link.
void user_register_set_link(chan* (*get_chan)(), void (*send)(const uinfo* u));

// Names: at least two characters, each a letter or a digit.
int user_isvalid(const char* name);
// At least two characters, none of them in forbidden.
int user_field_isvalid(const char* text, const char* forbidden);

// Message quota: the permission group's quota when above 0, else user_quota.
int64_t user_get_quota(int uid);
float user_quota_percent_used(int uid); // -1.0 without a quota

// The current template set's welcome.htm as a message from user 1; 0 when
// there is none to send.
int user_welcome(int uid);
void user_showinfo(const loggedin* r); // every field of its user to the debug log, the password masked
int user_setmod(int, int, int, int);    // 1
int user_setmember(int, int, int, int); // 1
int lib_wild_remove(const char* pattern); // removes every file matching the pattern; 1
