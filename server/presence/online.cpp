#include "online.h"

void online_leaveall() {}

void online_free_all() {}

void local_online_free() {}

void online_trim() {}

int online_num_users() { return 0; }

int online_num_idle() { return 0; }
