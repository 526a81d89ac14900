#include "pull.h"

int pull_clear_wait() { return 1; }

void pull_free() {}

void pull_idle() {}

int pull_file(const char*) { return 0; }
