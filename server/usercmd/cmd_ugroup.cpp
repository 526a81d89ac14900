#include "cmd_ugroup.h"
#include "cmd.h"
void cmd_ugroup_message(int ok, int, const char*, ...) { cmd_ok(ok, "Not implemented"); }
void cmd_new_ugroup(int) { cmd_ok(0, "Not implemented"); }
void cmd_get_ugroup(int) { cmd_ok(0, "Not implemented"); }
void cmd_admin_ugroup() { cmd_ok(0, "Not implemented"); }
void cmd_ugroup(ugroup*, umember*, int, int) { cmd_ok(0, "Not implemented"); }
int cmd_ugroup_cb() { return 0; }
void cmd_ugroup_member_tpl_set(const umember*) {}
void cmd_ugroup_hprintf_members(umember*) {}
