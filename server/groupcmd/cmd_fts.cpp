/*
 * Runs a full text search over this server's groups and shows one page of hits. cmd_ft_search
 * reads the form, works out the date range, splits the words with split_terms and has fts_search
 * fill the parallel r_ arrays, where one index describes one hit. It then installs ft_search_cb as
 * the template callback, which turns the entries into rows while the page is shown. The arrays,
 * hit count and page offset are static and must be set before that. Callback and count are cleared
 * at the start of a request, so rows of an earlier search cannot appear.
 */
#include "cmd_fts.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_list.h"
#include "cmd_group_rate.h"
#include "cmd_lib.h"
#include "dir.h"
#include "emsg.h"
#include "ftslib.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "member.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "user_rights.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int TABLE = FTS_PAGE_MAX + 1; // one page of hits and one that tells of more
constexpr int TEXT = 5000;
constexpr int DAY = 86400;

const char* r_name[TABLE];
int r_gid[TABLE], r_num[TABLE], r_score[TABLE], r_xtime[TABLE];
// The slot after the last term holds the total number of matches, hence the extra element.
int r_terms[FTS_MAX_TERMS + 1];
int n_ft_search = 0;
// Zero-based position of the page's first hit; with 20 the first row is numbered 21.
int ft_page_from = 0;

int clamp(int v, int lo, int hi) { return std::min(hi, std::max(lo, v)); }

// This server's group named by the text: plain title, news name, full title,
// then the plain title before a " (" suffix; -1 when none.
int find_group(const char* text) {
    const gdat* g = group_find_just_title(text, 1, 0);
    if (!g) g = group_find_nntp_title(text, 1, 0);
    if (!g) g = group_find_full_title(text, 1, 0);
    if (!g) {
        // News (old) is cut to News, the space before the bracket going with it.
        char cut[TEXT];
        ncpy(cut, text, TEXT - 1);
        if (char* p = strchr(cut, '(')) {
            if (p > cut && p[-1] == ' ') p--;
            *p = 0;
            g = group_find_just_title(cut, 1, 0);
        }
    }
    if (!g) return -1;
    return g->gid;
}

// The restricting group counts only when the user may search it.
int readable_discussion(int gid) {
    const gdat* g = group_getrec_fast(host_id(), gid);
    if (!g || group_ischat(g)) return 0;
    return !group_isprivate(g) || member_can_read(gid, cur_hid, cur_uid);
}

void set_numbered(const char* fmt, int n, const char* value) {
    char name[64];
    nsprintf(name, sizeof name - 1, fmt, n);
    tpl_set_raw(name, value);
}

// The values of a result row, set for every row of every search.
tpl_fixed_name v_is_ok{"is_ok"}, v_from{"from"}, v_subj{"subj"}, v_date{"date"}, v_short_date{"short_date"},
    v_short_time{"short_time"}, v_rating_exists{"rating_exists"}, v_rating_name{"rating_name"};

// A number of the row the page's value points at uncopied: its digits are
// written again, in place, for every row, and read only as the row is shown.
struct row_number {
    tpl_fixed_name name;
    char digits[16] = {};
};
row_number v_result_num{{"result_num"}}, v_item_num{{"item_num"}}, v_score{{"score"}}, v_gid{{"gid"}};

void set_number(row_number& n, int value) {
    // to_chars writes no terminator, so one byte is held back for it; an int needs at most 11 of
    // the 16 characters.
    char* end = std::to_chars(n.digits, n.digits + sizeof n.digits - 1, value).ptr;
    *end = 0;
    tpl_set_raw_named_fixed(n.name, n.digits, static_cast<int>(end - n.digits));
}

// The texts of the row being made and of the row shown before, which the
// page's values point at uncopied: a row given up halfway leaves the shown
// one's texts as they were. The values are emptied at the next request,
// before a row of it writes here.
struct row_texts {
    char from[TEXT], subject[TEXT], date[TEXT], short_date[TEXT], short_time[TEXT];
};
row_texts row_text[2];
int row_text_at = 0;

void set_post_date(row_texts& row, int64_t t) {
    if (t < 1) {
        // Without a time the three values are emptied, or the row would show the date of the row
        // before.
        for (tpl_fixed_name* name : {&v_date, &v_short_date, &v_short_time}) tpl_set_named_fixed(*name, "");
        return;
    }
    const lib_row_times texts = lib_row_time_strings(t);
    // Copied into the row's own buffers because the page keeps pointers to the texts.
    tpl_set_named_fixed(v_date, ncpy(row.date, texts.datetime, TEXT - 1));
    tpl_set_named_fixed(v_short_date, ncpy(row.short_date, texts.short_date, TEXT - 1));
    tpl_set_named_fixed(v_short_time, ncpy(row.short_time, texts.time, TEXT - 1));
}

} // namespace

// Splits text at the separators and keeps a double-quoted stretch as one term: red "big car" blue
// gives red, big car and blue. The terms point into a static buffer, so they last until the next
// call, and at most 4999 characters of text are read.
int split_terms(const char* text, char** terms, int max, const char* separators) {
    static char buf[TEXT];
    ncpy(buf, text ? text : "", TEXT - 1);
    int n = 0;
    bool quoted = false;
    char* start = buf;
    char* p = buf;
    for (; *p && n < max; p++) {
        if (quoted) {
            if (*p != '"') continue;
            *p = 0;
            terms[n++] = start;
            quoted = false;
            start = p + 1;
        } else if (*p == '"') {
            quoted = true;
            start = p + 1;
        } else if (strchr(separators, *p)) {
            *p = 0;
            // Two separators in a row leave p at start, and the empty term is dropped.
            if (p > start) terms[n++] = start;
            start = p + 1;
        }
    }
    // A last word ends with the text rather than at a separator, so the loop does not store it.
    if (!*p && n < max && !quoted && *start) terms[n++] = start;
    return n;
}

void ft_search_cb(const char*) {
    // The naming values and group_ref of a group stay set from the row before
    // when the next hit is in the same group, as hits mostly are.
    int named_gid = 0;
    for (int i = 0; i < n_ft_search; i++) {
        if (!r_name[i] || !r_name[i][0]) continue;
        set_number(v_result_num, ft_page_from + i + 1);
        set_number(v_item_num, r_num[i]);
        tpl_set_on_named(v_is_ok, 0);
        const gindex* e = gindex_get_by_id(host_id(), r_gid[i]);
        if (!e || !e->g) continue;
        if (r_gid[i] != named_gid) {
            tpl_set_group_name(e->hid, r_gid[i]);
            tpl_setf("group_ref", "%s?cmd=group_items&gid=%d&hid=%d&tok=%s", hosts_get_local(), r_gid[i], host_id(),
                     cur_token);
            named_gid = r_gid[i];
        }
        set_number(v_score, r_score[i]);
        set_number(v_gid, r_gid[i]);
        // item_fts_accepted is asked first and the direct read is the fallback; a hit that neither
        // finds is left out of the page.
        const idx* r = item_fts_accepted(r_gid[i], r_num[i]);
        if (!r) r = idx_read_item_no_cache(r_gid[i], r_num[i], 1);
        if (!r) continue;
        row_texts& t = row_text[row_text_at];
        if (!item_split_fromsub(r->fromsubj, t.from, t.subject)) continue;
        tpl_set_named_fixed(v_from, t.from);
        tpl_set_named_fixed(v_subj, t.subject);
        tpl_set_on_named(v_is_ok, 1);
        set_post_date(t, r->date);
        // Reached only by a complete row, so after a row given up above the next one writes to the
        // same spare buffer.
        row_text_at ^= 1;
        cmd_tpl_set_rating(v_rating_exists, v_rating_name, group_show_ratings(r_gid[i]) ? item_get_rating(r) : -1.0);
        tpl_show_cb();
    }
}

void cmd_ft_search(chan*) {
    // At most FTS_PAGE_MAX, so that one hit more than a page still fits the arrays.
    const int page = clamp(static_cast<int>(ini_get_int(INI_fts_page_size)), 1, TABLE - 1);
    tpl_set_callback(nullptr);
    n_ft_search = 0;
    char groups[TEXT];
    ncpy(groups, form_find("match_groups"), TEXT - 1);
    if (!ini_true(INI_fts_enabled)) {
        cmd_ok(0, "Full Text Searching is not enabled on this server");
        return;
    }

    int fy = form_find_int("f_year"), fm = form_find_int("f_mon"), fd = form_find_int("f_day");
    int ty = form_find_int("t_year"), tm = form_find_int("t_mon"), td = form_find_int("t_day");
    if (ty == 0) lib_get_tomorrow(&ty, &tm, &td);
    cmd_set_date_options("f", fd, fm, fy, 1998);
    cmd_set_date_options("t", td, tm, ty, 1998);
    const int f_time = clamp(form_find_int("f_time"), 0, 3);
    set_numbered("f_time_%d", f_time, "selected");
    const int64_t now = time_now();
    int64_t since, before;
    if (strcmp(form_find("date_radio"), "b") == 0) {
        tpl_set_raw("date_range_b", "checked");
        since = lib_make_time(fy, fm, fd);
        // The added day lets the range take in the end date itself.
        before = lib_make_time(ty, tm, td) + DAY;
    } else {
        tpl_set_raw("date_range_a", "checked");
        before = now + DAY;
        // Seconds to go back for each f_time choice: 7, 31 and 366 days for 1 to 3. Choice 0 sets
        // since to 0, which is no lower limit.
        static const int64_t back[] = {0, 604800, 2678400, 31622400};
        since = f_time ? now - back[f_time] : 0;
    }
    const int match_type = form_find_int("match_type");
    set_numbered("match_type_%d", match_type, "checked");

    const char* text = form_find("search_string");
    if (text[0]) {
        const int from = clamp(form_find_int("from"), 0, 1000);
        ft_page_from = from;
        // With from 20 and a page of 10, last is 29 and fts_search is asked for 20 to 30, eleven
        // hits. If the eleventh comes back, count is 11, so ismore is set with next_from 30 and
        // count drops to 10 for the rows.
        const int last = from + page - 1;
        tpl_set_int("from", from);
        tpl_set_int("show_from", from + 1);
        tpl_set_int("to", last);
        const char* sort_by = form_find("sort_by");
        int sort = 1;
        if (!strcmp(sort_by, "score")) tpl_set_raw("sort_score", "selected");
        else if (!strcmp(sort_by, "date")) sort = 2, tpl_set_raw("sort_date", "selected");
        else if (!strcmp(sort_by, "group")) sort = 3, tpl_set_raw("sort_group", "selected");
        char* terms[FTS_MAX_TERMS];
        const int nterms = split_terms(text, terms, FTS_MAX_TERMS, fts_white_space());
        for (int i = 0; i < nterms; i++) dmsg("term %d=[%s]\n", i, terms[i]);
        group_for_each_local_set_user(cur_hid, cur_uid, 1);
        const int all = form_def("match_all");
        item_fts_set(terms, nterms, all, clamp(match_type, 0, 2));

        // 0 leaves the search without an exact group, a positive gid restricts it to one, and -1
        // means the named group was not found or may not be searched, which skips the search.
        int gid = 0;
        if (form_def("match_groups_exact") && groups[0]) {
            gid = find_group(groups);
            if (gid > 0 && !readable_discussion(gid)) gid = -1;
        }
        int64_t old = cmd_get_old_time(cur_hid, cur_uid);
        // Users who can moderate the one searched group are not held to the age limit.
        if (gid > 0 && member_can_mod(gid, cur_hid, cur_uid)) old = 0;
        if (old > 0) {
            since = now - old;
            dmsg("fts hide_before=%d\n", static_cast<int>(since));
        }
        int count = 0;
        if (gid >= 0 && nterms > 0) {
            fts_search(terms, nterms, all, groups, gid, since, before, sort, form_def("match_partial_words"), r_terms,
                       from, last + 1, r_name, r_gid, r_num, r_score, r_xtime);
            for (int i = 0; i <= page; i++)
                if (r_name[i] && r_name[i][0]) count++;
        } else {
            // The total is read below even when no search ran, so it is zeroed here.
            r_terms[nterms] = 0;
        }
        if (from > 0) {
            tpl_set("isless", "true");
            // A from of 5 with a page of 10 gives -5, which the clamp on from raises to 0 if it
            // comes back in a request.
            tpl_set_int("previous_from", from - page);
        }
        if (count > page) {
            tpl_set("ismore", "true");
            tpl_set_int("next_from", from + page);
            count = page;
        }
        n_ft_search = count;
        tpl_set_int("show_to", from + count);
        tpl_set_int("num_matches", r_terms[nterms]);
        if (count) tpl_set_callback(ft_search_cb);
        else tpl_set("no_matches", "true");
    }

    cmd_tpl_set_item_target();
    tpl_set_int("hid", host_id());
    for (const char* name : {"advanced_search", "search_string", "match_all", "match_partial_words", "match_groups"})
        tpl_reset(name);
    tpl_check_reset("match_groups_exact");
    tpl_set("is_ft_search", "true");
    if (cur_inf && (user_isroot(cur_hid, cur_uid) || user_can_delete_articles(cur_inf))) tpl_set("can_delete", "true");
    tpl_show2("ft_search.htm");
}
