#include "cmd_admin.h"

void cmd_web_admin_free() {}
