#include "slaves.h"

void slaves_load() {}

int slaves_exist() { return 0; }

void slaves_check_max_groups() {}

void slaves_free() {}

void slave_recheck_ini_vals() {}

void slave_idle() {}

void master_idle() {}
