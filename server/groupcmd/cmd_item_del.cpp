/*
 * Deletes articles, accepts waiting ones and lists a group's moderators. Each command checks the
 * user's rights before it touches the store, then puts its counts and messages into page values
 * and shows deleted.htm, or the search page again for cmd_delete_multi2. In the thread, sender and
 * ticked-row commands, users without moderator or administrator rights are held to the allowance
 * kept by user_can_del_articles. Ticked rows are gathered by ticked_values, which relies on
 * cmd_ticked_row to tell row fields from other fields.
 */
#include "cmd_item_del.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_fts.h"
#include "cmd_group.h"
#include "cmd_post.h"
#include "cmd_user_ref.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "member.h"
#include "safe.h"
#include "tpl.h"
#include "user_limits.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How many articles one thread or sender deletion may take.
constexpr int MODERATOR_DELETE_LIMIT = 100;

int cur_is_admin() { return cur_local && user_isroot(cur_hid, cur_uid); }

// The values every result page of a deletion carries.
void result_values(int gid) {
    // Set raw because it is ready-made script with quotes in it. It opens the update window, whose
    // page comes from cmd_article_refresh.
    tpl_set_raw("update_ref", cmd_article_refresh_ref(gid, 0));
    tpl_set_int("gid", gid);
    tpl_set_group_name(host_id(), gid);
}

void show_result(int gid, int same_window) {
    result_values(gid);
    // A nonzero same_window forces the flag; otherwise cmd_tpl_set_same_window decides by the
    // user's preference.
    if (same_window) tpl_set("is_same_window", "true");
    else cmd_tpl_set_same_window();
    tpl_show("deleted.htm");
}

int positive(const char* text) {
    // Nine digits at most keep atoi within int, as 999999999 still fits. Null, "", "-5" and "12a"
    // all give 0, which callers skip as less than 1.
    if (!text || !*text || strlen(text) > 9 || strspn(text, "0123456789") != strlen(text)) return 0;
    return atoi(text);
}

// Every ticked row's value, in form order.
std::vector<std::string> ticked_values() {
    // The values are copied out, so the walk over the form is finished before the first deletion
    // runs.
    std::vector<std::string> out;
    const char *name = nullptr, *value = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value))
        if (const int row = cmd_ticked_row(name); row >= 0) out.emplace_back(form_findi("c_del", row));
    return out;
}

// Thread (thread 1) or sender deletion: the limit, then the store.
void delete_many(int thread) {
    const int gid = form_find_int("gid"), num = form_find_int("item");
    if (!disc_check(gid)) return;
    int limit = MODERATOR_DELETE_LIMIT, counted = 0;
    if (!member_can_moderate(gid, cur_hid, cur_uid) && !cur_is_admin()) {
        // Called with 0, this gives the number of articles the user may still delete, which
        // becomes the limit of the run.
        limit = user_can_del_articles(cur_hid, cur_uid, 0);
        counted = 1;
    }
    if (limit < 1) {
        cmd_ok_lang(0, thread ? "You aren't allowed to delete that thread"
                              : "You aren't allowed to delete all articles from that sender");
        return;
    }
    char list[ITEM_DEL_LIST + 1] = "";
    char msg[5000] = "";
    const int done = thread ? item_del_thread_for(gid, num, list, limit) : item_del_user_for(gid, num, msg, list, limit);
    imsg("Deleted %d articles of group %d from %d (limit %d)\n", done, gid, num, limit);
    // Only a negative result is a failure; 0 is shown as a success that deleted nothing.
    if (done >= 0) {
        // The allowance is charged afterwards with the real number: with a limit of 20 and a
        // thread of 3 articles, 3 are used up. Moderators and administrators are not charged.
        if (done > 0 && counted) user_can_del_articles(cur_hid, cur_uid, done);
        tpl_set("deleted", "true");
        tpl_set("del_message", lang_stringf("Deleted %d article(s)", done));
        tpl_set_int("num_deleted", done);
        tpl_set("deleted_list", list);
    } else {
        tpl_set("del_message", msg);
    }
    show_result(gid, 0);
}

} // namespace

int cmd_ticked_row(const char* name) {
    // "c_i_12" gives 12, while "c_i_" and "c_i_1x" give -1. Row 0 is a valid row, so callers must
    // test for a negative result and not for zero.
    if (strncmp(name, "c_i_", 4)) return -1;
    const char* p = name + 4;
    if (!*p || strlen(p) > 9 || strspn(p, "0123456789") != strlen(p)) return -1;
    return atoi(p);
}

const char* cmd_article_refresh_ref(int, int) {
    // The text lives in one static buffer, so a caller must use or copy it before the next call.
    static char bf[5000];
    nsprintf(bf, sizeof bf - 1, "AltOpenWindow('%s?tok=%s&cmd=cmd_article_refresh','update');", hosts_get_local(),
             cur_token);
    return bf;
}

void cmd_article_refresh(chan*) {
    // Runs in the window opened by the script of cmd_article_refresh_ref: it looks for the frame
    // named menu and has it reload its article list.
    tpl_set_raw("update_code", "xwin=FindFrame('menu');if (xwin) xwin.RefreshArticles()");
    tpl_show2("update.htm");
}

void cmd_delete(chan*) {
    const int gid = form_find_int("gid"), num = form_find_int("item");
    if (!disc_check(gid)) return;
    if (!member_can_del_item(gid, num, cur_hid, cur_uid, 1)) {
        cmd_ok_lang(0, "You aren't allowed to delete that item");
        return;
    }
    if (item_del_with_files(gid, num)) {
        tpl_set("error", lang_get("Article deleted"));
        tpl_set("deleted", "true");
    } else {
        // A result of 0 from the store is shown as an article already gone, without the deleted
        // flag.
        tpl_set("error", lang_get("Article was already deleted"));
    }
    show_result(gid, 0);
}

void cmd_delete_thread(chan*) { delete_many(1); }

void cmd_delete_from_sender(chan*) { delete_many(0); }

void cmd_do_multi(chan*, int del) {
    const int gid = form_find_int("gid");
    if (!disc_check(gid)) return;
    int counted = 0;
    if (!member_can_moderate(gid, cur_hid, cur_uid)) {
        // Accepting is for moderators alone. Deleting is also open to a user with the delete
        // permission, whose deletions are then counted. cur_inf is tested before it is passed on.
        if (!del || !cur_inf || !user_can_delete_articles(cur_inf)) {
            cmd_ok_lang(0, "You aren't allowed to do that");
            return;
        }
        counted = 1;
    }
    int done = 0, failed = 0;
    for (const std::string& v : ticked_values()) {
        const int num = positive(v.c_str());
        // A row whose value is no positive number is passed over and counts neither as done nor as
        // failed.
        if (num < 1) continue;
        if (del) {
            // One article is charged before each deletion. Once the allowance is spent, the
            // remaining rows are reported as failed.
            if (counted && !user_can_del_articles(cur_hid, cur_uid, 1)) {
                failed++;
                continue;
            }
            item_del_attachments(gid, num);
            if (item_del(gid, num)) done++;
            else failed++;
        } else {
            char msg[5000] = "";
            if (item_set_accepted(gid, num, 1, msg)) done++;
            else failed++;
        }
    }
    std::string extra;
    if (failed)
        extra = lang_stringf(del ? "(failed to delete %d articles)" : "(failed to accept %d articles)", failed);
    std::string head = lang_stringf(del ? "Successfully deleted %d articles." : "Successfully accepted %d articles.", done);
    tpl_setf("del_message", "%s %s", head.c_str(), extra.c_str());
    // Accepting uses the same page values, so here deleted and num_deleted may speak of accepted
    // articles.
    if (done) tpl_set("deleted", "true");
    tpl_set_int("num_deleted", done);
    show_result(gid, 1);
}

void cmd_delete_multi(chan* c) { cmd_do_multi(c, 1); }

void cmd_accept_multi(chan* c) { cmd_do_multi(c, 0); }

void cmd_delete_multi2(chan* c) {
    if (!(cur_inf && user_can_delete_articles(cur_inf)) && !cmd_root_check()) return;
    const int admin = cur_is_admin();
    int done = 0, failed = 0;
    for (const std::string& v : ticked_values()) {
        // The rows of a search page can belong to different groups, so each value holds both
        // numbers: "12_345" is article 345 of group 12. Values without an underscore or with a
        // part that is no positive number are skipped.
        const size_t cut = v.find('_');
        if (cut == std::string::npos) continue;
        const int gid = positive(v.substr(0, cut).c_str()), num = positive(v.substr(cut + 1).c_str());
        if (gid < 1 || num < 1) continue;
        if (!admin && !user_can_del_articles(cur_hid, cur_uid, 1)) {
            failed++;
            continue;
        }
        if (item_del_with_files(gid, num)) done++;
        else failed++;
    }
    const char* msg = lang_stringf("Successfully deleted %d articles (failed to delete %d articles)", done, failed);
    tpl_set("message", msg);
    cmd_ft_search(c); // the same search again, without the deleted articles
}

void cmd_group_moderators_cb_do(const char* text, int mods, int managers) {
    // "12" is taken as the group number itself. A name such as "gid" gives 0 and is looked up as a
    // page value instead. If that is no known group of this server either, no block is shown.
    int gid = atoi(text);
    if (!gid) gid = atoi(tpl_get(text));
    if (gid <= 0 || !group_getrec_fast(host_id(), gid)) return;
    struct shown {
        int hid, uid;
        std::string display;
    };
    // Collected first: the block may look at members itself.
    std::vector<shown> rows;
    // m is filled anew by each member_next, so the name is copied into the row.
    member m;
    member_start(gid);
    while (member_next(&m)) {
        if (m.deleted || m.temp) continue;
        // A member who fits both tests still gets one row. strnlen keeps the copy within the
        // display field even when no zero byte ends it.
        if ((mods && m.moderator) || (managers && m.can_mod))
            rows.push_back({m.hid, m.uid, std::string(m.display, strnlen(m.display, sizeof m.display))});
    }
    member_end();
    for (const shown& r : rows) {
        tpl_set("mod_name", r.display.c_str());
        tpl_set("mod_ref", cmd_user_ref(r.hid, r.uid, r.display.c_str()));
        tpl_show_cb();
    }
}

void cmd_group_moderators_cb(const char* text) { cmd_group_moderators_cb_do(text, 1, 0); }
