/*
 * Answers requests for forum paths by turning the address into a page kind, a group and an article
 * number, then calling the ordinary group pages to show it. cmd_web_forum_do2 checks access,
 * parses the path, looks up the group and tests read permission before a page of that group runs.
 * It switches forum mode on around that work, and code that builds links can ask
 * cmd_is_web_forum_mode about it.
 */
#include "cmd_forum.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_item.h"
#include "cmd_group_list.h"
#include "cmd_group_search.h"
#include "common.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "member.h"
#include "safe.h"
#include "tpl.h"
#include "web.h"

#include <cstdlib>
#include <cstring>

namespace {
int is_web_forum_mode = 0;

// The search form's paging step: -1 for the page before, 1 after, else 0.
int paging_step(const char* up, const char* down) {
    const char* cmd = form_find("cmd");
    if (!strcmp(cmd, up)) return -1;
    if (!strcmp(cmd, down)) return 1;
    return 0;
}

// This server's group named by number (leading digits of 1 or more) or by its exact news name.
const gdat* forum_group(const char* name) {
    const int n = atoi(name);
    if (n >= 1) return group_getrec(host_id(), n);
    return group_find_nntp_title(name, 1, 0);
}
} // namespace

void cmd_set_is_web_forum_mode(int on) { is_web_forum_mode = on; }

int cmd_is_web_forum_mode() { return is_web_forum_mode; }

const char* cmd_forum_ref(int gid) {
    char name[GROUP_TEXT_SIZE];
    // Either form is one that forum_group can resolve when the link comes back.
    if (!group_nntp_name_or_num(gid, name, sizeof name)) nsprintf(name, sizeof name - 1, "%d", gid);
    return stringf("/forums/%s", name);
}

// /12/t34 gives group 12, FORUM_THREAD and num 34; /12/34 gives FORUM_ITEM with 34; /12 and /12/
// give the article list; null, empty or a lone slash gives the forum list. A second part that is
// no number counts as 0 and so also shows the article list.
void forum_parse_address(const char* rest, forum_address* out) {
    out->page = FORUM_LIST;
    out->group[0] = 0;
    out->num = 0;
    if (!rest) rest = "";
    if (*rest == '/') rest++;
    const char* slash = strchr(rest, '/');
    const int len = slash ? static_cast<int>(slash - rest) : static_cast<int>(strlen(rest));
    ncpy(out->group, rest, len < static_cast<int>(sizeof out->group) - 1 ? len : sizeof out->group - 1);
    // Decoded only after the split, so an escaped slash stays part of the group name.
    unescape_url(out->group);
    if (!out->group[0]) return;
    if (!strcmp(out->group, "post.htm")) {
        out->page = FORUM_POST;
        return;
    }
    const char* after = slash ? slash + 1 : "";
    out->page = FORUM_GROUP_LIST;
    if (!strcmp(after, "intro")) {
        out->page = FORUM_INTRO;
        return;
    }
    const int thread = after[0] == 't';
    out->num = atoi(thread ? after + 1 : after);
    if (out->num != 0) out->page = thread ? FORUM_THREAD : FORUM_ITEM;
}

void cmd_web_forum_do(chan* c) {
    if (cur_uid == 0) tpl_setf("js_ref", "%s?cmd_get_js3=", hosts_get_local());
    cmd_tpl_browser_type_vars_set(c);
    cmd_web_forum_do2(c);
}

void cmd_web_forum_do2(chan* c) {
    if (cur_uid == 0 && !ini_true(INI_direct_discussion_group_access)) {
        cmd_ok(0, "Direct discussion group access is not available on this server. Administrator should turn on "
                  "direct_discussion_group_access setting to enable it\n");
        return;
    }
    // 6 is the length of the word forums; a path that does not start with it is treated as the
    // forum list.
    const char* path = c && c->head ? c->head->path : "";
    forum_address a;
    forum_parse_address(strncmp(path, "forums", 6) ? "" : path + 6, &a);
    // The mode is a static flag that outlives this call, so a return added before the line that
    // clears it would leave later pages in forum mode.
    cmd_set_is_web_forum_mode(1);
    // The pages hide what only a logged-in user can do there.
    tpl_set("is_web_forum", "true");
    tpl_set_on("is_forum_visitor", cur_uid == 0);
    if (a.page == FORUM_LIST) {
        cmd_web_forums_list(c, 0);
    } else if (a.page == FORUM_POST) {
        cmd_web_forums_post();
    } else if (const gdat* found = forum_group(a.group); !found) {
        cmd_ok_langf(0, "There is no discussion group called '%s'", a.group);
    } else {
        // A copy keeps the record steady while the permission check and the page functions do
        // lookups of their own.
        const gdat g = *found;
        if (!member_can_read2(&g, cur_hid, cur_uid)) cmd_ok_lang(0, "That discussion group is not publicly available");
        else if (a.page == FORUM_INTRO) cmd_web_forum_intro(c, &g);
        else if (a.page == FORUM_GROUP_LIST) cmd_web_forum(c, &g);
        else if (a.page == FORUM_THREAD) cmd_web_forum_item_thread(c, &g, a.num);
        else cmd_web_forum_item(c, &g, a.num);
    }
    cmd_set_is_web_forum_mode(0);
}

void cmd_web_forums_list(chan*, int config) {
    // Set only while the list is made and cleared right after, so that other group searches do not
    // run with it.
    group_search_set_showing_forums(1);
    // The administrator's list keeps its own word in cmd and pages by button, as his user list does.
    const char* change = form_find("change_page");
    const int step = !config ? paging_step("r_search_up", "r_search_down")
                     : !strcmp(change, "page_up") ? -1
                     : !strcmp(change, "page_down") ? 1
                                                     : 0;
    group_search_page(1, config, 0, step, config ? "config_groups.htm" : "list_forums.htm");
    group_search_set_showing_forums(0);
}

void cmd_web_forum_intro(chan* c, const gdat* g) { cmd_group_intro_do(c, g->gid); }

void cmd_web_forum(chan* c, const gdat* g) {
    const int step = paging_step("r_group_page_up", "r_group_page_down");
    // cmd_group_items_for is given no paging argument, so the step is passed on through the global
    // flags isup and isdown.
    if (step < 0) isup = 1;
    if (step > 0) isdown = 1;
    cmd_group_items_for(c, g->gid, 0);
}

void cmd_web_forum_item(chan* c, const gdat* g, int num) {
    if (disc_check(g->gid)) cmd_group_item_num(c, g->gid, num);
}

void cmd_web_forum_item_thread(chan* c, const gdat* g, int num) {
    if (disc_check(g->gid)) cmd_thread_items_do(c, 0, g->gid, num);
}

void cmd_web_forums_post() { tpl_show2("must_login_to_post.htm"); }
