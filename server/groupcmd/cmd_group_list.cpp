#include "cmd_group_list.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_group.h"
#include "cmd_group_files.h"
#include "cmd_group_item.h"
#include "cmd_group_rate.h"
#include "common.h"
#include "dlib.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ifile.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "member.h"
#include "safe.h"
#include "sub.h"
#include "thread.h"
#include "timer.h"
#include "tpl.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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

// ---- Preferences of the current user ----

namespace {
constexpr int MAX_SEARCH_WORDS = 10;
constexpr int SEARCH_WORD_MAX = 99;
constexpr int SEARCH_TEXT_MAX = 4999;
constexpr int ROW_TEXT_MAX = 100; // subject and sender of a row
constexpr int THREAD_WALK_MAX = 500;

// The list of one page and the word filter of the running list search.
struct {
    thread_node* all = nullptr;
    int viewing_thread = 0;
    char s_words[MAX_SEARCH_WORDS][SEARCH_WORD_MAX + 1] = {};
    int num_s_words = 0;
    int s_match_all = 0;
} gl;

int is_local() { return cur_hid == host_id(); }

int pref(const char* name) { return cur_uid >= 1 && user_value_true(cur_uid, name); }

void pref_set(const char* name, int on) {
    if (cur_uid >= 1) user_value_set(cur_uid, name, on ? "true" : "false");
}

int is_poster_of(const idx* r) { return is_poster(r, cur_hid, cur_uid); }

int page_size() {
    const int64_t n = ini_get_int(INI_group_page_size);
    return n < 1 ? 50 : static_cast<int>(n);
}

void free_all() {
    thread_free(gl.all);
    gl.all = nullptr;
}
} // namespace

int cmd_show_group_recent_first() { return pref("discussion_recent_first"); }

int cmd_user_thread_items() { return !is_local() || pref("thread_items"); }

int cmd_user_item_self() { return is_local() && !pref("item_window"); }

int cmd_group_show_ratings(int gid) { return group_show_ratings(gid) && (!is_local() || pref("show_ratings")); }

// ---- Word filter ----

void cmd_search_start(const char* text, int match_all) {
    gl.num_s_words = 0;
    gl.s_match_all = match_all ? 1 : 0;
    char bf[SEARCH_TEXT_MAX + 1];
    ncpy(bf, text ? text : "", SEARCH_TEXT_MAX);
    char* save = nullptr;
    for (char* w = strtok_r(bf, " \t\r\n", &save); w && gl.num_s_words < MAX_SEARCH_WORDS;
         w = strtok_r(nullptr, " \t\r\n", &save))
        ncpy(gl.s_words[gl.num_s_words++], w, SEARCH_WORD_MAX);
}

int cmd_search_match(const char* text) {
    if (gl.num_s_words == 0) return 1;
    for (int i = 0; i < gl.num_s_words; i++) {
        const int found = strstri(text, gl.s_words[i]) != nullptr;
        if (gl.s_match_all && !found) return 0;
        if (!gl.s_match_all && found) return 1;
    }
    return gl.s_match_all;
}

// ---- Visit record and options posted back ----

void cmd_subscribeg(int gid) {
    // A guest has no subscription list to record the visit in.
    if (cur_uid < 1) return;
    member m;
    int sendmail = 0, send_im = 0, auto_open = 0;
    if (member_find_copy(gid, cur_hid, cur_uid, &m)) {
        sendmail = m.sendmail;
        send_im = m.send_im;
        auto_open = m.auto_open;
        if (!m.subscribed) {
            m.subscribed = 1;
            member_add(gid, &m, 0);
        }
    } else if (is_local()) {
        auto_open = sub_get_auto_open(cur_uid, host_id(), gid);
    }
    sub_do(cur_hid, cur_uid, host_id(), gid, sendmail, send_im, auto_open, 0, group_get_upto(host_id(), gid));
}

void cmd_subscribe() { cmd_subscribeg(form_find_int("gid")); }

void cmd_check_group_options_changing() {
    if (cur_uid >= 1 && form_value_specified("is_send_prefs")) {
        const int gid = form_find_int("gid");
        const int mail = form_value_specified("send_email"), im = form_value_specified("send_im"),
                  open = form_value_specified("auto_open");
        if (sub_do(cur_hid, cur_uid, host_id(), gid, mail, im, open, 0, -1))
            member_do_default(host_id(), gid, cur_hid, cur_uid, cur_display ? cur_display : "",
                              user_email(cur_hid, cur_uid), mail, im, open, 0, 0);
    }
    if (!is_local()) {
        tpl_set("show_read_items", "true");
        return;
    }
    if (form_value_specified("showing_options")) {
        pref_set("thread_items", form_value_specified("view_as_tree"));
        pref_set("discussion_recent_first", form_value_specified("recent_first"));
        pref_set("item_window", form_value_specified("item_window"));
        if (form_value_specified("is_show_unread_items"))
            pref_set("show_read_items", !form_value_specified("show_unread_items"));
        else
            pref_set("show_read_items", form_value_specified("show_read_items"));
        for (const char* name :
             {"show_expanded_threads", "unread_threads_only", "watched_threads_only", "show_ignored_threads"})
            if (form_value_specified(stringf("is_%s", name))) pref_set(name, form_value_specified(name));
    }
    if (form_value_specified("is_user_show_ratings")) pref_set("show_ratings", form_value_specified("user_show_ratings"));
    if (form_value_specified("showing_mod_option"))
        pref_set("show_only_unmoderated_items", form_value_specified("show_only_unmoderated_items"));
}

// ---- Frame and menu pages ----

void cmd_group_list(chan*) {
    const int gid = form_find_int("gid");
    if (!disc_check(gid)) return;
    cmd_tpl_reset();
    tpl_reset("search_string");
    cmd_subscribeg(gid);
    member_settings(gid);
    tpl_show2("g_frame.htm");
}

void cmd_group_menu(chan*) {
    const int gid = form_find_int("gid");
    if (!disc_check(gid)) return;
    cmd_tpl_reset();
    tpl_reset("search_string");
    tpl_set_group_name(host_id(), gid);
    member_settings(gid);
    cmd_group_intro_ref(gid);
    cmd_g_menu(gid);
}

// ---- Rows ----

namespace {
// Cut to ROW_TEXT_MAX characters, a longer text ending in "...".
std::string row_text(const char* text) {
    const size_t n = strlen(text);
    if (n <= static_cast<size_t>(ROW_TEXT_MAX)) return text;
    return std::string(text, ROW_TEXT_MAX - 3) + "...";
}

void set_row(const thread_node* t) {
    const idx& r = t->rec;
    const int gid = group_gid;
    const int real = r.size >= 1;
    if (cmd_is_web_forum_mode())
        tpl_setf("item_ref", "%s/%d", cmd_forum_ref(gid), r.item);
    else
        tpl_setf("item_ref", "%s?cmd=group_item&gid=%d&hid=%d&item=%d&tok=%s&page_top=%d", hosts_get_local(), gid,
                 host_id(), r.item, cur_token, page_top);
    if (t->file) {
        tpl_set("is_file", "true");
        tpl_set("fname", t->file->fname);
        tpl_set("file_ref", ifile_ref2(gid, t->file->fid, cur_token));
    }
    if (r.date < 1) {
        tpl_set("date", lang_get("Unknown"));
        tpl_set("date2", lang_get("Unknown"));
        tpl_set("short_date", lang_get("Unknown"));
        tpl_set("short_time", "");
    } else {
        const lib_row_times texts = lib_row_time_strings(r.date);
        tpl_set("date", texts.datetime);
        tpl_set("date2", texts.datetime);
        tpl_set("short_date", texts.short_date);
        tpl_set("short_time", texts.time);
    }
    tpl_set_int("reply", r.reply);
    tpl_set_int("orig", r.orig);
    tpl_set("name", t->key);
    tpl_set_int("replies", t->replies);
    const double rating = real ? item_get_rating(&r) : -1.0;
    cmd_tpl_set_rating("rating_exists", "rating_name", rating);
    cmd_tpl_set_rating("from_user_rating_exists", "from_user_rating_name", real ? cmd_item_from_rating_name(&r) : 0.0);
    const int accepted = item_is_accepted(&r);
    tpl_bool_set("not_accepted", !accepted);
    char from[ITEM_FROMSUBJ + 1] = "", subject[ITEM_FROMSUBJ + 1] = "", mid[ITEM_FROMSUBJ + 1] = "";
    if (real) item_split_fromsubmid(r.fromsubj, from, subject, mid);
    else ncpy(subject, r.fromsubj, ITEM_FROMSUBJ);
    tpl_set("subject", *subject ? row_text(subject).c_str() : lang_get("(No Subject)"));
    tpl_set("from", row_text(from).c_str());
    tpl_set("mid", mid);
    tpl_setf("from_full", "%d:%d:%s", r.from_hid, r.from_uid, from);
    tpl_set_int("item_num", r.item);
    tpl_bool_set("item_real", real);
    if (is_halvex_client && halvex_client_version >= lib_version_to_int("1.4n"))
        tpl_setf("item_data", "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d", r.item, r.orig, r.reply, real, t->read, accepted ? 1 : 0,
                 cmd_rating_to_int(rating), t->watched, t->thread_id, t->ignored);
    tpl_bool_set("is_watching", t->watched);
    tpl_bool_set("is_ignoring", t->ignored);
    tpl_bool_set("is_read", t->read);
    tpl_set("is_read_num", t->read ? "1" : "0");
    tpl_set_int("unread_replies", t->unread_below);
    tpl_bool_set("is_unread_replies", t->unread_below > 0);
    const int folder = t->replies > 0;
    const int open = folder && (r.orig >= 1 || (is_local() && pref("show_expanded_threads")) || gl.viewing_thread);
    tpl_bool_set("isfolder", folder);
    tpl_bool_set("isopen", open);
    tpl_set("istate", !folder ? "link" : open ? "open" : "closed");
}
} // namespace

void cmd_thread_show(thread_node* list, const char*) {
    stopwatch w;
    lib_timer_start(&w);
    for (const thread_node* t = list; t; t = t->next) {
        set_row(t);
        tpl_show_cb();
    }
    tpl_set("page_end", "0");
    dmsg("g_items callback  took %s micro-seconds\n", stringf("%lld", static_cast<long long>(lib_timer_end(&w))));
    thread_free(list);
}

void cmd_group_items_cb(const char* block) {
    thread_node* list = gl.all;
    gl.all = nullptr;
    if (list) cmd_thread_show(list, block);
}

// ---- Preparation of a list page ----

void cmd_group_items_cb_prepare(int start, int dir, int show_read, int unmoderated_only, int unread_threads_only,
                                int watched_only, int show_ignored, int files) {
    const int gid = group_gid;
    const int moderator = member_can_moderate(gid, cur_hid, cur_uid);
    cmd_items_min_rating_prep(gid);
    free_all();
    char words[SEARCH_TEXT_MAX + 1];
    ncpy(words, form_find("search_string"), SEARCH_TEXT_MAX);
    cmd_search_start(words, form_value_specified("ismatchall"));
    tpl_reset("ismatchall");
    if (moderator) tpl_set("can_moderate", "true");
    int lo = 0, hi = 0, tot = 0;
    if (files ? !group_getfrange(host_id(), gid, &lo, &hi) : !group_getrange(host_id(), gid, &lo, &hi, &tot)) return;
    tpl_set("isless", "");
    tpl_set("ismore", "");
    if (start > hi) start = hi;
    if (start < lo) start = lo;
    const int size = page_size();
    int pos = start, step = dir, count = 0, second = 0, ismore = 0, isless = 0;
    auto turn = [&] {
        second = 1;
        pos = start;
        step = -step;
    };
    for (;; pos += step) {
        if (pos < lo || pos > hi) {
            if (second) break;
            turn();
            continue;
        }
        ifile f{};
        int num = pos;
        if (files) {
            const ifile* fr = ifile_get(gid, pos);
            if (!fr) continue;
            f = *fr;
            if (!cmd_search_match(stringf("%s %s %s", f.from, f.subject, f.fname))) continue;
            if (!user_can_read_ifile(gid, &f, cur_hid, cur_uid) && !isroot) continue;
            num = f.item;
        }
        const idx* rp = idx_read_item(gid, num);
        if (!rp) continue;
        const idx r = *rp;
        char from[ITEM_FROMSUBJ + 1] = "", subject[ITEM_FROMSUBJ + 1] = "", mid[ITEM_FROMSUBJ + 1] = "";
        item_split_fromsubmid(r.fromsubj, from, subject, mid);
        const int read = member_get_read(gid, cur_hid, cur_uid, num);
        const int tid = item_thread_id(&r);
        const int watched = member_get_watching(gid, cur_hid, cur_uid, tid);
        const int ignored = member_get_ignoring(gid, cur_hid, cur_uid, tid);
        const int accepted = item_is_accepted(&r);
        if (!show_read && read) continue;
        if (unmoderated_only && accepted) continue;
        if (watched_only && !watched) continue;
        if (!show_ignored && ignored) continue;
        if (!accepted && !moderator && !is_poster_of(&r)) continue;
        if (!files && !cmd_search_match(stringf("%s %s", subject, from))) continue;
        if (cmd_item_hide_old(gid, &r, cur_hid, cur_uid)) continue;
        if (cmd_item_min_rating_test(&r)) continue;
        if (second || count == size) {
            // A match beyond the page only tells that more lie on that side.
            if ((dir < 0) != (second != 0)) ismore = 1;
            else isless = 1;
            if (second) break;
            turn();
            continue;
        }
        thread_add2(&gl.all, &r, files ? &f : nullptr, read, watched, ignored);
        count++;
        if (count == size && unread_threads_only) count -= thread_trim_read_threads(&gl.all);
    }
    if (unread_threads_only) {
        thread_trim_read_threads(&gl.all);
        count = thread_count(gl.all);
    }
    int top = 0, bottom = 0, first_num = 0, last_num = 0;
    for (const thread_node* t = gl.all; t; t = t->next) {
        const int at = t->file ? t->file->fid : t->rec.item;
        if (t == gl.all || at > top) top = at;
        if (t == gl.all || at < bottom) bottom = at;
        if (t == gl.all || t->rec.item > last_num) last_num = t->rec.item;
        if (t == gl.all || t->rec.item < first_num) first_num = t->rec.item;
    }
    if (count > 0) {
        tpl_set_int("page_top", top);
        tpl_set_int("page_bottom", bottom);
    }
    const int recent = cmd_show_group_recent_first();
    tpl_set_int("page_top_show", recent ? last_num : first_num);
    tpl_set_int("page_bottom_show", recent ? first_num : last_num);
    if (!isless) tpl_set("page_top", "0");
    tpl_bool_set("try_lower_min_rating", cmd_try_lower_min_rating());
    tpl_bool_set("no_items", count == 0);
    tpl_bool_set("ismore", ismore);
    tpl_bool_set("isless", isless);
    if (is_halvex_client) return; // the client orders the rows itself, by scan direction
    const int reverse = dir > 0 ? !recent : recent;
    const int threaded = cmd_user_thread_items();
    thread_sort(&gl.all, 0, reverse, threaded);
    if (threaded && !files) tpl_set("view_threaded", "true");
}

// ---- Page values ----

void cmd_show_g_items(int gid, int show_options, int files) {
    const gdat* gp = group_getrec(host_id(), gid);
    if (!gp) {
        cmd_okf(0, "Can't find group %d", gid);
        return;
    }
    const gdat g = *gp;
    cmd_tpl_reset();
    tpl_reset("search_string");
    tpl_set_group_name(host_id(), gid);
    tpl_set("group_just_name", group_just_title(host_id(), gid));
    member_settings(gid);
    cmd_group_intro_ref(gid);
    const struct {
        const char* name;
        const char* word;
        const char* extra;
    } links[] = {
        {"all_read_ref", "cmd_set_read", "&gid=%d&read=1&all=1"},
        {"all_unread_ref", "cmd_set_read", "&gid=%d&read=0&all=1"},
        {"mark_all_read_ref", "cmd_set_read", "&gid=%d&read=1&all=1&show_items=true"},
        {"mark_all_unread_ref", "cmd_set_read", "&gid=%d&read=0&all=1&show_items=true"},
        {"modify_ref", "cmd_group_mod", "&gid=%d"},
        {"members_ref", "r_members", "&gid=%d"},
        {"post_ref", "cmd_post", "&gid=%d"},
    };
    for (const auto& l : links) tpl_set_cmd(l.name, l.word, l.extra, gid);
    if (cur_uid < 1) tpl_set("post_ref", "/forums/post.htm");
    cmd_tpl_set_item_target();
    tpl_set("is_item_list", "true");
    if (cmd_show_group_recent_first()) tpl_set("recent_first", "checked");
    if (form_value_specified("show_options") || show_options) tpl_set("show_options", "true");
    if (group_isnntp(&g)) tpl_set("is_nntp", "true");
    if (!files && (member_can_moderate(gid, cur_hid, cur_uid) || member_can_mod(gid, cur_hid, cur_uid) ||
                   (cur_inf && user_can_delete_articles(cur_inf)))) {
        tpl_set("can_multi_delete", "true");
        const int first = group_first_not_accepted(host_id(), gid);
        if (first > 0) tpl_set_int("first_unmoderated", first);
    }
    if (!is_local()) {
        for (const char* name : {"view_as_tree", "item_window", "user_show_ratings"}) tpl_set(name, "checked");
    } else {
        const struct {
            const char* box;
            const char* pref_name;
            int negate;
        } boxes[] = {
            {"view_as_tree", "thread_items", 0},
            {"user_show_ratings", "show_ratings", 0},
            {"item_window", "item_window", 0},
            {"show_unread_items", "show_read_items", 1},
            {"show_only_unmoderated_items", "show_only_unmoderated_items", 0},
            {"show_expanded_threads", "show_expanded_threads", 0},
            {"unread_threads_only", "unread_threads_only", 0},
            {"watched_threads_only", "watched_threads_only", 0},
            {"show_ignored_threads", "show_ignored_threads", 0},
        };
        for (const auto& b : boxes) tpl_set(b.box, pref(b.pref_name) != b.negate ? "checked" : "");
    }
    if (form_value_specified("ischat")) tpl_set("ischat", "true");
    if (cmd_group_show_ratings(gid)) tpl_set("show_ratings", "true");
    if (group_show_ratings(gid)) tpl_set("group_show_ratings", "true");
    if (gdat_is_moderated(&g)) tpl_set("is_moderated", "true");
    tpl_set("is_local_group", "true");
    tpl_show2("g_items.htm");
}

// ---- List page ----

namespace {
// A filter flag of a local user: the form's yes or no field, else the preference.
int filter_flag(const char* name) {
    if (form_value_specified(stringf("%s_yes", name))) return 1;
    if (form_value_specified(stringf("%s_no", name))) return 0;
    return pref(name);
}

void page_common(int gid) {
    tpl_set_callback(cmd_group_items_cb);
    cmd_tpl_reset();
    member_settings(gid);
    tpl_set("intro", group_get_intro(gid));
    tpl_set("max_file_size", stringf("%lld", static_cast<long long>(ini_get_bytes(INI_max_file_size))));
}
} // namespace

void cmd_group_items_for(chan*, int gid, int show_options) {
    const int chat = form_value_specified("ischat");
    if (!disc_check(gid)) return;
    cmd_check_group_options_changing();
    cmd_subscribe();
    page_top = form_find_int("page_top");
    int files = form_value_specified("isfiles");
    group_gid = gid;
    int lo = 1, hi = 1, tot = 0;
    if (!group_getrange(host_id(), gid, &lo, &hi, &tot)) {
        lo = hi = 1;
        imsg("No items currently in this group\n");
    }
    if (is_top_page) page_top = 0;
    if (page_top == 0) page_top = hi;
    const int size = page_size();
    int start = 0, dir = -1;
    const int new_style = form_value_specified("new_style");
    if (new_style && isup) {
        start = form_find_int("page_bottom") - 1;
    } else if (new_style && isdown) {
        start = form_find_int("page_top") + 1;
        dir = 1;
    } else if (isup) {
        page_top -= size;
    } else if (isdown) {
        page_top += size;
    }
    const int paged = new_style && (isup || isdown);
    isup = isdown = is_top_page = 0;
    if (page_top > hi) page_top = hi;
    if (!paged) start = page_top;
    tpl_bool_set("isless", page_top < hi);
    tpl_bool_set("ismore", page_top - size > lo);
    if (page_top - size < 1) tpl_set("page_end", "1");
    else tpl_set_int("page_end", page_top - size + 1);
    tpl_set_int("total_items", tot);
    tpl_set_int("page_top", page_top);
    tpl_reset("search_string");
    if (chat) files = 1;
    if (files) {
        tpl_set("isfiles", "true");
        tpl_set("viewing_thread_or_files", "true");
    }
    page_common(gid);
    gl.viewing_thread = 0;
    int show_read = 1, unread_only = 0, watched_only = 0, show_ignored = 0, unmoderated_only = 0;
    if (is_local()) {
        unread_only = filter_flag("unread_threads_only");
        watched_only = filter_flag("watched_threads_only");
        show_ignored = filter_flag("show_ignored_threads");
        show_read = filter_flag("show_read_items");
        unmoderated_only = member_can_moderate(gid, cur_hid, cur_uid) && filter_flag("show_only_unmoderated_items");
    }
    cmd_group_items_cb_prepare(start, dir, show_read, unmoderated_only, unread_only, watched_only, show_ignored, files);
    cmd_show_g_items(gid, show_options, files);
}

void cmd_group_items(chan* c, int show_options) { cmd_group_items_for(c, form_find_int("gid"), show_options); }

void r_group_page_up(chan* c) {
    isup = 1;
    cmd_group_items(c, 0);
}

void r_group_page_down(chan* c) {
    isdown = 1;
    cmd_group_items(c, 0);
}

void r_group_page_top(chan* c) {
    is_top_page = 1;
    cmd_group_items(c, 0);
}

// ---- Thread page ----

int cmd_thread_add(thread_node** list, const idx* r, int read, int moderator, int watched, int ignored) {
    if (!item_is_accepted(r) && !moderator && !is_poster_of(r)) return 0;
    thread_add(list, r, read, watched, ignored);
    return 1;
}

int cmd_thread_items_cb_prepare() {
    const int gid = group_gid, anchor = group_thread_item;
    const int moderator = member_can_moderate(gid, cur_hid, cur_uid);
    free_all();
    int lo = 0, hi = 0, tot = 0;
    if (!group_getrange(host_id(), gid, &lo, &hi, &tot)) return 1;
    cmd_items_min_rating_prep(gid);
    const idx* ap = idx_read_item(gid, anchor);
    if (!ap) {
        cmd_ok(0, lang_get("That item no longer exists in the group\n"));
        return 0;
    }
    const idx a = *ap;
    // The links may run in a circle in a damaged index: the walks are bounded in steps too.
    auto walk = [&](int first, int backward) {
        std::vector<int> nums;
        int steps = 0;
        for (int n = first; n > 0 && nums.size() < static_cast<size_t>(THREAD_WALK_MAX) && steps < hi - lo + 2;
             steps++) {
            const idx* r = idx_read_item(gid, n);
            if (!r) break;
            if (!cmd_item_min_rating_test(r)) nums.push_back(n);
            n = backward ? r->prev_in_thread : r->next_in_thread;
        }
        return nums;
    };
    std::vector<int> before = walk(a.prev_in_thread, 1), after = walk(a.next_in_thread, 0);
    std::vector<int> order(before.rbegin(), before.rend());
    order.push_back(anchor);
    order.insert(order.end(), after.begin(), after.end());
    for (int n : order) {
        const idx* rp = idx_read_item(gid, n);
        if (!rp) continue;
        const idx r = *rp;
        const int tid = item_thread_id(&r);
        cmd_thread_add(&gl.all, &r, member_get_read(gid, cur_hid, cur_uid, n), moderator,
                       member_get_watching(gid, cur_hid, cur_uid, tid), member_get_ignoring(gid, cur_hid, cur_uid, tid));
    }
    const int threaded = cmd_user_thread_items();
    if (threaded) tpl_set("view_threaded", "true");
    thread_sort(&gl.all, 1, !cmd_show_group_recent_first(), threaded);
    return 1;
}

void cmd_thread_items_do(chan*, int show_options, int gid, int anchor) {
    group_gid = gid;
    group_thread_item = anchor;
    if (!disc_check(gid)) return;
    cmd_check_group_options_changing();
    page_common(gid);
    tpl_set("viewing_thread", "true");
    tpl_set("viewing_thread_or_files", "true");
    gl.viewing_thread = 1;
    if (!cmd_thread_items_cb_prepare()) return;
    tpl_set_int("thread_item", anchor);
    cmd_show_g_items(gid, show_options, 0);
}

void cmd_thread_items(chan* c, int show_options) {
    cmd_thread_items_do(c, show_options, form_find_int("gid"), form_find_int("thread_item"));
}

void cmd_thread_contents() {}

// ---- Order ----

void cmd_group_change_order(chan* c, int thread) {
    if (!is_local() || cur_uid < 1) return;
    pref_set("discussion_recent_first", !cmd_show_group_recent_first());
    if (is_halvex_client) cmd_ok(1, "OK");
    else if (thread) cmd_thread_items(c, 0);
    else cmd_group_items(c, 0);
}

// ---- Counts ----

int cmd_group_get_num_items_int(const gdat* g, int since) {
    if (!g) return 0;
    if (!ini_true(INI_accurate_article_counts) || g->hid != host_id())
        return since < 1 ? group_get_num_items_int(g) : group_get_num_new_int(g, since);
    const int moderator = member_can_moderate(g->gid, cur_hid, cur_uid);
    const int old = cmd_get_old_time(cur_hid, cur_uid);
    const int64_t cutoff = old >= 1 ? time_now() - old : 0;
    int count = 0;
    for (int n = g->max; n >= g->min && n > since; n--) {
        const idx* r = idx_read_item(g->gid, n);
        if (!r) continue;
        if (!moderator && r->date < cutoff) break;
        if (moderator || cmd_can_see_article(g->gid, r)) count++;
    }
    return count;
}

const char* cmd_group_get_num_items(const gdat* g) { return group_val(g, cmd_group_get_num_items_int(g, 0)); }

const char* cmd_group_get_num_new(const gdat* g, int since) {
    return group_val(g, cmd_group_get_num_items_int(g, since));
}

// ---- Index scan test ----

void cmd_group_test_scan(chan*) {
    const int gid = form_find_int("gid"), passes = form_find_int("n");
    if (!cmd_root_check()) return;
    int lo = 0, hi = 0, tot = 0;
    if (!group_getrange(host_id(), gid, &lo, &hi, &tot)) {
        cmd_ok(0, "Could not get group range");
        return;
    }
    for (int pass = 1; pass <= passes; pass++) {
        imsg("Starting scan %d\n", pass);
        for (int n = lo; n <= hi; n++)
            if (!idx_read_item(gid, n)) dmsg("Failed to read item %d\n", n);
        imsg("Finished scan %d\n", pass);
    }
    cmd_ok(1, "Group scan complete");
}
