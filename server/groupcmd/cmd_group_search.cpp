/*
 * Searches groups, shows one sorted page of the matches and subscribes the user to ticked rows.
 * r_search_up and r_search_down leave a direction in the shared state S, r_search_group turns it
 * into a step, and group_search_page works out the first row and calls group_search_do. That fills
 * S.rows with copies, sorts them and cuts them down to the page. While the template is shown,
 * r_search_cb turns the rows into blocks, so group_search_free may come only afterwards. S lives
 * on between requests, so each search starts by freeing the rows of the last.
 */
#include "cmd_group_search.h"

#include "cmd_item_del.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_list.h"
#include "cmd_main.h"
#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "member.h"
#include "mivra.h"
#include "pair.h"
#include "safe.h"
#include "sub.h"
#include "tpl.h"
#include "user_restrict.h"
#include "user_rights.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The first size entries of rows are copies owned by this module and freed with d_free; entries
// from size on are stale and must not be read. sort_by is kept here because the comparison
// function of qsort gets no argument of its own.
struct search_state {
    gdat* rows[GROUP_SEARCH_MAX] = {};
    int size = 0;
    int sort_by = 0;
    int from = 0;
    int isup = 0, isdown = 0;
    int showing_forums = 0;
};
search_state S;

// Held at 1 or more: with a page size of 0 no row would ever be shown and stepping would not move.
int page_size() { return std::max(1, static_cast<int>(ini_get_int(INI_search_page_size))); }

// Newest post first, groups never posted to last, then plain title.
int by_last_post(const gdat* a, const gdat* b) {
    if (a->last_post != b->last_post) {
        // A last_post of 0 stands for no post at all. With 0 against 500 the result is 1, so the
        // group without posts goes behind.
        if (!a->last_post || !b->last_post) return a->last_post ? -1 : 1;
        return a->last_post > b->last_post ? -1 : 1;
    }
    return strcasecmp(gdat_just_title(a), gdat_just_title(b));
}

// Compares instead of subtracting, so large counts cannot overflow; 7 against 3 gives -1 and puts
// the 7 first.
int most_first(int a, int b) { return a == b ? 0 : a > b ? -1 : 1; }

// qsort hands over the addresses of the array elements, which are pointers themselves, hence the
// extra dereference.
int compare_rows(const void* a, const void* b) {
    return group_search_compare(*static_cast<gdat* const*>(a), *static_cast<gdat* const*>(b));
}

// The group at the row of a ticked field "c_i_N"; 0 when the field names no row.
int ticked_row(const char* name, int* hid, int* gid) {
    // The number in the field name links the tick to its hidden fields: "c_i_7" reads c_hid and
    // c_gid of row 7. For any other name hid and gid stay untouched.
    const int row = cmd_ticked_row(name);
    if (row < 0) return 0;
    *hid = atoi(form_findi("c_hid", row));
    *gid = atoi(form_findi("c_gid", row));
    return 1;
}

} // namespace

// Only a group the user may read is subscribed to: this server's groups are
// checked here, another server's when its own server makes the membership.
int cmd_may_subscribe(int hid, int gid) {
    const gdat* g = group_getrec_fast(hid, gid);
    // The null test has to come first, as the following tests read g.
    if (!g || gdat_flag(g, GF_DELETED) || !hosts_exists(hid)) return 0;
    if (group_ischat(g) ? !cmd_use_chat_rooms() : !cmd_use_discussions()) return 0;
    return hid != host_id() || isroot || member_can_read(gid, cur_hid, cur_uid);
}

int group_search_compare(const gdat* a, const gdat* b) {
    switch (S.sort_by) {
    case 0: return by_last_post(a, b);
    // Swapping the arguments reverses the whole order, so here groups without a post come first
    // and equal times list their titles backwards.
    case 1: return by_last_post(b, a);
    case 2: return strcasecmp(gdat_just_title(a), gdat_just_title(b));
    case 3: return strcasecmp(gdat_just_title(b), gdat_just_title(a));
    case 5: return most_first(b->tot, a->tot);
    case 6: return most_first(a->users, b->users);
    case 7: return most_first(b->users, a->users);
    // Also reached by code 4 and by any unknown code, so an odd value from the form still gives a
    // consistent order.
    default: return most_first(a->tot, b->tot);
    }
}

// Stays in force until the next call. It keeps other servers' groups out of group_search_do and
// makes r_search_cb link to /forums/ paths.
void group_search_set_showing_forums(int on) { S.showing_forums = on; }

void group_search_free() {
    for (int i = 0; i < S.size; i++) d_free(S.rows[i]);
    S.size = 0;
}

int group_search_do(int forum, int admin, int uid) {
    // Without this the copies of an earlier search would leak, since the rows are filled again
    // from index 0.
    group_search_free();
    const int chats_only = form_def("chats_only");
    const int discussions_only = form_def("discussions_only") || (forum && !admin);
    S.sort_by = form_get_sort_by();
    pair* ticked = nullptr;
    for (int i = 0; i < group_ninfo(); i++)
        if (g_info[i].isflag) pair_add(&ticked, g_info[i].name, form_find(g_info[i].name));
    char words[101];
    ncpy(words, form_find("words"), 100);
    group_search_start(words, admin ? nullptr : ticked, form_def("ismatchall"));
    pair_free(ticked);
    const int others = !form_def("islocal") && !mivra_is_stand_alone() && !S.showing_forums;
    char title[100];
    int hid = 0, gid = 0;
    const gdat* g = nullptr;
    // A visitor of the forum list has no preferences of his own: the server's setting decides.
    // The administrator's list holds every kind, whatever his own preferences (none on the admin path).
    const int discussions = admin || (cur_inf ? cmd_use_discussions() : user_can_use_discussions(nullptr));
    const int chats = admin || cmd_use_chat_rooms();
    // The size is tested before the next group is fetched, so the array cannot overflow; matches
    // beyond GROUP_SEARCH_MAX are left out before sorting.
    while (S.size < GROUP_SEARCH_MAX &&
           (g = group_search_next(title, &hid, &gid, 1, others, chats_only, discussions_only))) {
        if (!hosts_exists(hid)) continue;
        if (group_ischat(g) ? !chats : !discussions) continue;
        // Reading rights are tested for the uid passed in, not for the current user, so a public
        // list can be built for user 0. Root sees all groups of this server.
        if (hid == host_id() && !isroot && !member_can_read2(g, host_id(), uid)) continue;
        // Copied because the rows are still needed after group_search_end, when the template is
        // shown.
        gdat* copy = static_cast<gdat*>(d_malloc(sizeof(gdat)));
        gdat_copy(copy, g);
        S.rows[S.size++] = copy;
    }
    group_search_end();
    // All matches are sorted before the page is cut out; sorting afterwards would order only
    // whichever rows happened to be found first.
    qsort(S.rows, static_cast<size_t>(S.size), sizeof S.rows[0], compare_rows);
    const int upto = S.from + page_size();
    dmsg("size=%d from=%d upto=%d\n", S.size, S.from, upto);
    int n = 0;
    // Moves the page to the front and frees the rest. With 50 rows, from 20 and a page size of 20,
    // rows 20 to 39 move to 0 to 19 and the other 30 are freed. n never passes i, so no unread
    // pointer is overwritten. A from beyond the end frees everything and gives 0.
    for (int i = 0; i < S.size; i++) {
        if (i >= S.from && i < upto) S.rows[n++] = S.rows[i];
        else d_free(S.rows[i]);
    }
    // Needs the full number of matches, so it must stand before S.size is cut to the page.
    if (S.size > upto) tpl_set("ismore", "true");
    S.size = n;
    return n;
}

void r_search_cb(const char*) {
    const int local_user = cur_hid == host_id();
    sub_node* subs = local_user ? sub_get(cur_uid) : nullptr;
    for (int i = 0; i < S.size; i++) {
        const gdat* g = S.rows[i];
        const char* base = hosts_get(g->hid);
        const char* fmt = group_ischat(g) ? "%s?cmd=chat_list&gid=%d&hid=%d&tok=%s"
                                          : "%s?cmd=group_list&gid=%d&hid=%d&tok=%s";
        tpl_setf("group_ref", fmt, base, g->gid, g->hid, cur_token);
        if (group_ischat(g)) {
            tpl_setf("group_ref2", fmt, base, g->gid, g->hid, cur_token);
        } else if (S.showing_forums) {
            char name[200];
            if (group_nntp_name_or_num(g->gid, name, sizeof name)) tpl_setf("group_ref2", "/forums/%s", name);
            else tpl_set("group_ref2", "");
        } else {
            tpl_setf("group_ref2", "%s?cmd=group_items&gid=%d&hid=%d&tok=%s", base, g->gid, g->hid, cur_token);
        }
        tpl_set_gdat_name(g);
        tpl_set_on("isworldwide", group_isworldwide(g));
        const sub_node* s = sub_find(subs, g->hid, g->gid);
        // An entry marked delete_it counts as not subscribed, and new articles are then counted
        // from 0.
        const int subscribed = s && !s->rec.delete_it;
        tpl_set("num_items", cmd_group_get_num_items(g));
        tpl_set("num_new", cmd_group_get_num_new(g, subscribed ? s->rec.last_item : 0));
        tpl_set("num_users", group_ischat(g) ? group_get_num_users(g) : "N/A");
        tpl_set("last_post", group_last_post(g));
        tpl_set_int("group_hid", g->hid);
        tpl_set_int("group_gid", g->gid);
        tpl_set("group_host", hosts_get_info(g->hid));
        cmd_tpl_host_set(g->hid);
        tpl_set_on("ischat", group_ischat(g));
        tpl_set_on("isgroup", !group_ischat(g));
        tpl_set("group_type", group_ischat(g) ? "chat" : "discussion");
        tpl_set_on("is_subscribed", subscribed);
        tpl_set_on("is_moderated", gdat_is_moderated(g));
        tpl_set_on("is_encrypted", gdat_is_encrypted(g));
        tpl_show_cb();
    }
    if (local_user) sub_free_maybe(cur_uid, subs);
}

void group_search_page(int forum, int admin, int uid, int step, const char* page) {
    // With from 40 and a page size of 20, step -1 gives 20 and step 1 gives 60. A result below 0
    // is set back to the first page.
    S.from = form_find_int("from") + step * page_size();
    if (S.from < 0) S.from = 0;
    if (S.from > 0) tpl_set("isless", "true");
    // The direction is used up here; left set, it would make the next plain search step again.
    S.isup = S.isdown = 0;
    tpl_set_int("from", S.from);
    for (int i = 0; i < group_ninfo(); i++)
        if (g_info[i].isflag) tpl_reset(g_info[i].name);
    if (group_search_do(forum, admin, uid) > 0) tpl_set("isresults", "true");
    tpl_set_callback(r_search_cb);
    for (const char* name : {"islocal", "words", "ismatchall", "chats_only", "discussions_only"}) tpl_reset(name);
    tpl_set(stringf("group_type_%d", form_find_int("group_type")), "checked");
    tpl_set(stringf("sort_by_%d", S.sort_by), "selected");
    tpl_set_int("sort_by", S.sort_by);
    cmd_tpl_set_group_categories();
    tpl_set("is_group_search", "true");
    tpl_set("help_location", "find_groups.htm");
    tpl_show2(page);
    group_search_free();
}

void r_search_group(chan*, int admin) {
    group_search_page(0, admin, cur_uid, S.isup ? -1 : S.isdown ? 1 : 0, "search_group.htm");
}

void r_search_up(chan* c) {
    S.isup = 1;
    r_search_group(c, 0);
}

void r_search_down(chan* c) {
    S.isdown = 1;
    r_search_group(c, 0);
}

void cmd_subscribe_groups(chan*) {
    form_for_each_pair([](const char* name, const char*) {
        int hid = 0, gid = 0;
        // The return leaves only this call of the lambda, so the walk goes on with the next field.
        if (strncmp(name, "c_i_", 4) || !ticked_row(name, &hid, &gid)) return;
        // hid and gid come from the form, so each pair is checked again here. A refused row is
        // logged and the others are still subscribed.
        if (!cmd_may_subscribe(hid, gid)) {
            imsg("User %d may not subscribe to group %d:%d\n", cur_uid, hid, gid);
            return;
        }
        sub_local(cur_uid, hid, gid, 0, 0, 0, 0, -1);
        member_do_default(hid, gid, cur_hid, cur_uid, cur_display ? cur_display : "", user_email(cur_hid, cur_uid),
                          0, 0, 0, 0, 0);
    });
    if (is_halvex_client) cmd_ok(1, "OK");
    else cmd_show_subscribed_groups();
}
