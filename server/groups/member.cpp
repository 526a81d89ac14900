#include "member.h"

#include "emsg.h"
#include "uinfo.h"

void member_cache_free() {}

void member_remove_begin() {}

int member_remove_continue() { return 0; }

void groups_join_list(const uinfo* u, const char* text) {
    tmsg("groups_join_list(%d,%s)\n", u ? u->uid : 0, text ? text : "");
}

int member_can_read(int, int, int) { return 0; }

int member_change_hid(int, int, int) { return 1; }

int member_email(int, int, int, int, int) { return 0; }

// Rights and lookups come with the membership records; until then nobody moderates.
int member_can_moderate(int, int, int) { return 0; }

int member2_can_moderate(int, const member*) { return 0; }

member* member_find_email_fix(int, const char*) { return nullptr; }
