#include "user_pgroups.h"

#include "uinfo.h"

void user_pgroups_load() {}

void user_pgroups_free() {}

const uinfo* user_get_pgroup(const uinfo* u) { return u; }
