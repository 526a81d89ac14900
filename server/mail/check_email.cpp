#include "check_email.h"

void check_email_ini_loaded() {}

void check_email_free_all() {}

void check_email_do() {}

void check_email_apply_default(int, const char*, const char*, const char*) {}

void check_email_tpl_set(int, int) {}

void check_email_tpl_get() {}

void check_email_prefs_updated(int, int) {}

void check_email_state_change(int, int, int) {}
