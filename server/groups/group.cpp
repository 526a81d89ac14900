#include "group.h"

void group_init() {}

void group_scandisk(int) {}

int group_change_hid(int, int) { return 1; }

void group_remote_clear_up_to_date() {}

void group_categories_read() {}

void group_categories_free() {}

void gindex_free_all() {}

void group_trim_empty() {}

void group_deleted_remove() {}

const char* group_title_local(int) { return ""; }

int group_get_local_gid(const char*) { return 0; }

void group_for_each_local_accessable(void (*)(int group, const char* name)) {}

int group_num_discussions() { return 0; }

int group_num_chatrooms() { return 0; }

int group_num_discussion_items() { return 0; }

gdat* group_getrec(int, int) { return nullptr; }

int group_ischat(const gdat*) { return 0; }

const char* group_just_title(int, int) { return ""; }

// Until the numbering is in, no group has articles.
int group_getrange(int, int, int*, int*, int*) { return 0; }

void group_expire_items(int) {}

void group_expire_files(int) {}
