#include "cmd_group.h"
#include "cgilib.h"
#include "cmd.h"
#include "user_prefs.h"
#include "user_restrict.h"

void cmd_daily_rate_rec_init(int) {}

void cmd_daily_rate_rec_clear() {}

void cmd_daily_rate_rec_free() {}

void cmd_web_forum_do(chan*) { hsend_failed = 1; }

void cmd_group_moderators_cb(const char*) {}

void cmd_sub_data(chan*, int) {}

void cmd_hprintf_group_categories() {}

void cmd_tpl_set_group_categories() {}
int cmd_use_instant_messages() {
    return cur_inf && user_can_use_instant_messages(cur_inf) && user_value_true(cur_uid, "use_instant_messages");
}

void cmd_tpl_set_item_target() {}

int create_sub_list() { return 0; }

void free_sub_list() {}

void r_sub_cb(const char*) {}

void r_sub_cb3(const char*) {}

void r_sub_cb4(const char*) {}
int form_get_sort_by() {
    return form_value_specified("sort_by") ? form_find_int("sort_by") : form_find_int("default_sort_by");
}

void tpl_set_group_name(int, int) {}

void r_members(chan*, int) { cmd_ok_lang(0, "Group members are not available yet"); }

void r_members_adding(chan*, int) { cmd_ok_lang(0, "Group members are not available yet"); }

void cmd_tpl_set_ugroup_options(int, int) {}

void cmd_update_sub_email(int, const char*, const char*) {}
