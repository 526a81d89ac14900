#include "cmd_group.h"
#include "cgilib.h"
#include "cmd.h"
#include "ifile.h"
#include "item.h"
#include "member.h"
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

int user_can_read_ifile(int gid, const ifile* f, int hid, int uid) {
    if (!f) return 0;
    if (member_can_mod(gid, hid, uid)) return 1;
    const idx* r = idx_read_item(gid, f->item);
    if (!r) return 0;
    // An article still waiting for moderation shows its files only to moderators and its poster.
    if (!item_is_accepted(r))
        return (r->from_hid == hid && r->from_uid == uid) || member_can_moderate(gid, hid, uid) ? 1 : 0;
    if (f->from_hid == hid && f->from_uid == uid) return 1;
    if (f->to_hid && f->to_uid) return f->to_hid == hid && f->to_uid == uid ? 1 : 0;
    return member_can_read(gid, hid, uid);
}

int user_can_read_file(int gid, int fid, int hid, int uid) {
    return user_can_read_ifile(gid, ifile_get(gid, fid), hid, uid);
}
