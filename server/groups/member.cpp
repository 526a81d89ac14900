#include "member.h"

void member_cache_free() {}

void member_remove_begin() {}

int member_remove_continue() { return 0; }
