// Private talk sessions. Until talks are built there are none.
#pragma once

#include "sendmsg.h"

int talk_free_all(); // frees every session; 1
void talk_check_present(); // checks both ends of every session (every 10 s)
void talk_idle(); // frees sessions unused for 1800 s (every 60 s)

// The member of user group ugid who would receive a talk request; below 1
// when none (until talks are built, none).
int cmd_talk_pick_user_group_member(int hid, int uid, const char* name, int ugid, int a, int b);
void talk_tell_state(int hid, int uid, int state); // tells the user's talk partners; until talks are built, nobody
