// Stand-ins for membership functions that are still being written on another
// branch; this file goes when that branch is merged.
#include "member.h"

void member_local_default(int, int, int, const char*, const char*, int, int, int, int, int) {}
void do_member_remote_default(int, int, int, const char*, const char*, int, int, int, int) {}
int member_can_moderate(int, int, int) { return 0; }
