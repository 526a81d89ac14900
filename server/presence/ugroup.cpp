#include "ugroup.h"

void ugroup_init() {}

void ugroup_create_filters() {}

void ugroup_free() {}

void ugroups_change_hid(int, int) {}

void ugroup_remove_deleted() {}

const char* ugroup_get(int, char*) { return nullptr; }

int ugroup_is_member(int, int, int, int) { return 0; }
