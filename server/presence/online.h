// Presence in chat rooms: who is in which room. Until presence is built
// nobody is present.
#pragma once

void online_leaveall(); // saves the presence history
void online_free_all(); // frees the presence lists
void local_online_free(); // frees the local presence list
void online_trim(); // removes silent users from their rooms (every 10 s)
int online_num_users(); // users online now
int online_num_idle();  // users idle now
