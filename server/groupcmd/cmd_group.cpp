#include "cmd_group.h"
#include "cmd.h"

void cmd_daily_rate_rec_init(int) {}

void cmd_daily_rate_rec_clear() {}

void cmd_daily_rate_rec_free() {}

void cmd_web_forum_do(chan*) { hsend_failed = 1; }

void cmd_group_moderators_cb(const char*) {}

void cmd_sub_data(chan*, int) {}

void cmd_hprintf_group_categories() {}

void cmd_tpl_set_group_categories() {}
