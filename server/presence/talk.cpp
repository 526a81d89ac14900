#include "talk.h"

int talk_free_all() { return 1; }

void talk_check_present() {}

void talk_idle() {}
