#include "popauth.h"

void auth_run() {}

int auth_waiting() { return 0; }

void auth_ini_loaded() {}

void auth_free() {}

void pop_idle() {}

void pop_open() {}
