#include "cmd_group_list.h"

#include "cmd.h"
#include "cmd_group.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "item.h"
#include "member.h"
#include "timer.h"
#include "user_rights.h"

int group_gid = 0;
int group_thread_item = 0;
int page_top = 0;
int isup = 0, isdown = 0, is_top_page = 0;

// ---- Visibility ----

int cmd_get_old_time(int hid, int uid) {
    const int64_t t = ini_get_time(INI_hide_old_articles);
    if (t < 1) return 0;
    if (user_isroot(hid, uid) || (cur_inf && user_can_modify_every_group(cur_inf))) return 0;
    return static_cast<int>(t);
}

int cmd_item_hide_old(int gid, const idx* r, int hid, int uid) {
    const int t = cmd_get_old_time(hid, uid);
    if (!r || t == 0 || member_can_mod(gid, hid, uid)) return 0;
    return static_cast<int64_t>(r->date) + t < time_now() ? 1 : 0;
}

namespace {
// A guest (id below 1) is never taken for the poster of an article.
int is_poster(const idx* r, int hid, int uid) {
    return hid >= 1 && uid >= 1 && r->from_hid == hid && r->from_uid == uid;
}
} // namespace

int cmd_can_see_article(int gid, const idx* r) {
    if (!r || cmd_item_hide_old(gid, r, cur_hid, cur_uid)) return 0;
    if (item_is_accepted(r)) return 1;
    return is_poster(r, cur_hid, cur_uid);
}
