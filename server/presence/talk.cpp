#include "talk.h"

int talk_free_all() { return 1; }

void talk_check_present() {}

void talk_idle() {}

int cmd_talk_pick_user_group_member(int, int, const char*, int, int, int) { return 0; }

void talk_tell_state(int, int, int) {}
