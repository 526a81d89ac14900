#include "icqm.h"

void icqm_init() {}

void icqm_init_test() {}

void icqm_ini_loaded() {}

void icqm_free_all() {}

void icqm_every_second() {}

void icqm_lookup_cache_clear() {}

void icqm_user_prefs_changed(int) {}

void icqm_user_set_state(int, int) {}

void icqm_user_friends_changed(int) {}

int icq_enabled() { return 0; }
int icqm_num_from_email(const char*) { return 0; }

int icqm_get_state(int, int) { return 5; }
