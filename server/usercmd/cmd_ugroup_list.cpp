#include "cmd_ugroup_list.h"
#include "cmd.h"
void cmd_ugroups() { cmd_ok(0, "Not implemented"); }
void cmd_ugroup_list() { cmd_ok(0, "Not implemented"); }
int cmd_ugroup_list_cb() { return 0; }
void cmd_ugroup_list_save() { cmd_ok(0, "Not implemented"); }
void cmd_ugroup_send() { cmd_ok(0, "Not implemented"); }
void cmd_ugroup_send2(int, int, int) { cmd_ok(0, "Not implemented"); }
void cmd_ugroup_join() { cmd_ok(0, "Not implemented"); }
int cmd_ugroup_join2() { cmd_ok(0, "Not implemented"); return 0; }
void cmd_ugroup_search(int) { cmd_ok(0, "Not implemented"); }
int cmd_ugroup_search_cb() { return 0; }
void cmd_get_ugroup_members() { cmd_ok(0, "Not implemented"); }
void cmd_admin_ugroups() { cmd_ok(0, "Not implemented"); }
