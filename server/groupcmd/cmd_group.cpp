#include "cmd_group.h"
#include "cgilib.h"
#include "cmd.h"

void cmd_daily_rate_rec_init(int) {}

void cmd_daily_rate_rec_clear() {}

void cmd_daily_rate_rec_free() {}

void cmd_web_forum_do(chan*) { hsend_failed = 1; }

void cmd_group_moderators_cb(const char*) {}

void cmd_sub_data(chan*, int) {}

int form_get_sort_by() {
    return form_value_specified("sort_by") ? form_find_int("sort_by") : form_find_int("default_sort_by");
}

void tpl_set_group_name(int, int) {}

void r_members(chan*, int) { cmd_ok_lang(0, "Group members are not available yet"); }

void r_members_adding(chan*, int) { cmd_ok_lang(0, "Group members are not available yet"); }
