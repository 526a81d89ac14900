#include "cmd_ugroup_save.h"
#include "cmd.h"
void cmd_ugroup_save(int) { cmd_ok(0, "Not implemented"); }
void cmd_admin_ugroup_save() { cmd_ok(0, "Not implemented"); }
void r_ugroup_adding(chan*, int) { cmd_ok(0, "Not implemented"); }
