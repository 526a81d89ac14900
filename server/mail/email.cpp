#include "email.h"

void email_recheck_ini_vals() {}

void email_idle() {}
