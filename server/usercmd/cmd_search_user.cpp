#include "cmd_search_user.h"

#include "cmd.h"

namespace {
int admin_search = 0;
} // namespace

void set_admin_user_search(int flag) { admin_search = flag; }

// Until the user search is built both pages answer that it is not there.
void r_search_user(chan*, int) { cmd_ok_lang(0, "User search is not available yet"); }

void cmd_search_friends() { cmd_ok_lang(0, "User search is not available yet"); }
