#include "smtp.h"

void smtp_reload() {}

void smtp_recheck_ini_vals() {}

void smtp_free_all() {}

void smtp_idle() {}
