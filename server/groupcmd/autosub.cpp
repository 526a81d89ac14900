#include "autosub.h"

void autosub_load() {}

void autosub_free() {}

void autosub_set(int, int, int, int) {}

int autosub_check(int, int) { return 0; }

int autosub_check_open(int, int) { return 0; }
