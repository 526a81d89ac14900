#include "cmd_group_rate.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_group_list.h"
#include "cmd_user_details.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "member.h"
#include "safe.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct rate_table {
    daily_rate_entry** buckets = nullptr;
    int n = 0;
};
rate_table T;

double min_ratingf = -1.0;
int try_lower_min_rating = 0;

constexpr int RATED_WINDOW = MEMBER_MAP_BYTES * 8; // bit positions of the member's rating map

constexpr int RATING_MOST = 5; // a vote is 1 to 5 stars, 0 withdraws it

// A rating below the member record's window could not be remembered there,
// so after the daily clear it could be given again and again.
int outside_rating_window(int gid, int item) {
    member m;
    if (!member_find_copy(gid, cur_hid, cur_uid, &m)) return 0;
    const int64_t lowest = static_cast<int64_t>(m.rated_top) - (RATED_WINDOW - 1);
    return static_cast<int64_t>(item) * 3 < lowest;
}

} // namespace

const char* cmd_rating_name(double r) {
    static const struct {
        double below;
        const char* name;
    } rows[] = {{0.0, "rating_none"}, {1.25, "rating1"},  {1.75, "rating1b"}, {2.25, "rating2"}, {2.75, "rating2b"},
                {3.25, "rating3"},    {3.75, "rating3b"}, {4.25, "rating4"},  {4.75, "rating4b"}};
    for (const auto& row : rows)
        if (r < row.below) return row.name;
    return "rating5";
}

int cmd_rating_to_int(double r) {
    const int n = static_cast<int>(r * 2);
    return n < 0 ? 0 : n;
}

void cmd_tpl_set_rating(const char* flag_name, const char* name_name, double r) {
    tpl_set(flag_name, r >= 0.2 ? "true" : "");
    tpl_set(name_name, cmd_rating_name(r));
}

void cmd_tpl_set_rating(tpl_fixed_name& flag, tpl_fixed_name& name, double r) {
    tpl_set_named_fixed(flag, r >= 0.2 ? "true" : "");
    tpl_set_named_fixed(name, cmd_rating_name(r));
}

double cmd_item_from_rating_name(const idx* r) {
    if (!r || r->from_hid != host_id()) return 0.0;
    const uinfo* u = uinfo_find(r->from_hid, r->from_uid, 0);
    return u ? user_get_rating(u) : 0.0;
}

void cmd_tpl_set_times(const char* name, int count) {
    if (count == 0) tpl_set(name, lang_get("0 times"));
    else if (count == 1) tpl_set(name, lang_get("1 time"));
    else tpl_set(name, lang_stringf("%d times", count));
}

// ---- Daily table ----

void cmd_daily_rate_rec_init(int slots) {
    cmd_daily_rate_rec_free();
    if (slots < 1) return;
    T.buckets = static_cast<daily_rate_entry**>(d_malloc(static_cast<int64_t>(slots) * sizeof(daily_rate_entry*)));
    if (!T.buckets) {
        emsg("Could not make the daily rating table of %d buckets\n", slots);
        return;
    }
    T.n = slots;
}

void cmd_daily_rate_rec_clear() {
    for (int i = 0; i < T.n; i++) {
        daily_rate_entry* e = T.buckets[i];
        while (e) {
            daily_rate_entry* next = e->next;
            d_free(e);
            e = next;
        }
        T.buckets[i] = nullptr;
    }
}

void cmd_daily_rate_rec_free() {
    cmd_daily_rate_rec_clear();
    d_free(T.buckets);
    T.buckets = nullptr;
    T.n = 0;
}

int cmd_daily_rate_rec_hash(int gid, int hid, int uid, int item) {
    if (T.n < 1) return 0;
    const int64_t key = static_cast<int64_t>(gid) * 1333 + static_cast<int64_t>(hid) * 257 +
                        static_cast<int64_t>(uid) * 77 + item;
    const int64_t b = key % T.n;
    return static_cast<int>(b < 0 ? b + T.n : b);
}

daily_rate_entry* cmd_daily_rate_rec_find_rec(int gid, int hid, int uid, int item) {
    if (T.n < 1) return nullptr;
    for (daily_rate_entry* e = T.buckets[cmd_daily_rate_rec_hash(gid, hid, uid, item)]; e; e = e->next)
        if (e->gid == gid && e->hid == hid && e->uid == uid && e->item == item) return e;
    return nullptr;
}

int cmd_daily_rate_rec_find(int gid, int hid, int uid, int item) {
    const daily_rate_entry* e = cmd_daily_rate_rec_find_rec(gid, hid, uid, item);
    return e ? e->rating : 0;
}

void cmd_daily_rate_rec_add(int gid, int hid, int uid, int item, int rating) {
    if (T.n < 1) return;
    if (daily_rate_entry* e = cmd_daily_rate_rec_find_rec(gid, hid, uid, item)) {
        e->rating = rating;
        return;
    }
    auto* e = static_cast<daily_rate_entry*>(d_malloc(sizeof(daily_rate_entry)));
    if (!e) return;
    *e = daily_rate_entry{gid, hid, uid, item, rating, nullptr};
    const int b = cmd_daily_rate_rec_hash(gid, hid, uid, item);
    e->next = T.buckets[b];
    T.buckets[b] = e;
}

// ---- The current user's rating ----

int cmd_cur_user_can_rate_article(int gid, int item, char* reason) {
    *reason = 0;
    if (!cur_inf) return 0;
    if (uinfo_getf(cur_inf, f_is_guest) && !ini_true(INI_guests_can_rate_articles)) {
        ncpy(reason, lang_get("Guests can't rate articles"), RATE_TEXT_SIZE - 1);
        return 0;
    }
    // Only a reader of the group rates in it: nobody else gets a member record from a rating.
    if (!group_check2(gid, lang_get("discussion"), reason, 0)) return 0;
    if (!idx_read_item(gid, item)) {
        nsprintf(reason, RATE_TEXT_SIZE - 1, "No such article (%d,%d)\n", gid, item);
        return 0;
    }
    if (outside_rating_window(gid, item)) {
        ncpy(reason, lang_get("That article is too old to rate"), RATE_TEXT_SIZE - 1);
        return 0;
    }
    return 1;
}

void cmd_cur_user_set_rated_article(int gid, int item, int rating) {
    member_set_rating(gid, cur_hid, cur_uid, item, rating);
    cmd_daily_rate_rec_add(gid, cur_hid, cur_uid, item, rating);
}

int cmd_cur_user_get_rated_article(int gid, int item) {
    const int today = cmd_daily_rate_rec_find(gid, cur_hid, cur_uid, item);
    if (today > 0) return today;
    return member_get_rating(gid, cur_hid, cur_uid, item);
}

char* rating_data(char* bf, int gid, const idx* r, int can_rate, int earlier) {
    int total = 0;
    for (int k = 0; k < 5; k++) total += r->ratings[k];
    nsprintf(bf, RATE_TEXT_SIZE - 1, "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:", group_show_ratings(gid) ? 1 : 0, can_rate,
             cmd_rating_to_int(item_get_rating(r)), earlier, total, r->ratings[0], r->ratings[1], r->ratings[2],
             r->ratings[3], r->ratings[4]);
    return bf;
}

void cmd_tpl_set_rating_data(int gid, const idx* r) {
    cmd_tpl_set_rating("rating_exists", "rating_name", item_get_rating(r));
    cmd_tpl_set_rating("from_user_rating_exists", "from_user_rating_name", cmd_item_from_rating_name(r));
    if (r->from_hid == host_id()) {
        if (const uinfo* u = uinfo_find(r->from_hid, r->from_uid, 0)) {
            tpl_set("from_user_information", "true");
            tpl_set_int("from_user_total_posts", uinfo_geti(u, field_total_posts));
            char info[RATE_TEXT_SIZE];
            *info = 0;
            cmd_user_post_rating_info(info, u);
            if (*info) tpl_set("from_user_average_rating_information", info);
        }
    }
    int total = 0;
    for (int k = 1; k <= 5; k++) {
        total += r->ratings[k - 1];
        cmd_tpl_set_times(stringf("rating_count_%d", k), r->ratings[k - 1]);
    }
    cmd_tpl_set_times("rating_count", total);
    // Votes below the count an average needs are votes still: the page says so rather than "not rated".
    tpl_set_on("is_rated", total > 0);
    char reason[RATE_TEXT_SIZE];
    const int can = cmd_cur_user_can_rate_article(gid, r->item, reason);
    int earlier = 0;
    if (can) {
        tpl_set("can_rate_article", "true");
        earlier = cmd_cur_user_get_rated_article(gid, r->item);
        tpl_set_on("has_rated_before", earlier > 0);
        for (int k = 1; k <= 5; k++) tpl_set(stringf("has_rated_%d", k), k == earlier ? "on" : "off");
    } else {
        tpl_set("no_rate_reason", reason);
    }
    char data[RATE_TEXT_SIZE];
    tpl_set("rating_data", rating_data(data, gid, r, can, earlier));
}

int cmd_add_rating_do(int rating, char* reason, char* data) {
    const int gid = form_find_int("gid"), item = form_find_int("item");
    if (data) *data = 0;
    // Anything else would not fit the member's three bits nor the vote counters.
    if (rating < 0 || rating > RATING_MOST) {
        nsprintf(reason, RATE_TEXT_SIZE - 1, "Rating %d is not from 0 to %d", rating, RATING_MOST);
        return 0;
    }
    if (!cmd_cur_user_can_rate_article(gid, item, reason)) return 0;
    const int earlier = cmd_cur_user_get_rated_article(gid, item);
    if (earlier > 0) item_del_rating(gid, item, earlier);
    cmd_cur_user_set_rated_article(gid, item, rating);
    if (rating > 0) item_add_rating(gid, item, rating);
    if (data) {
        if (const idx* r = idx_read_item(gid, item)) rating_data(data, gid, r, 1, rating);
    }
    return 1;
}

void cmd_add_rating(int mode) {
    char reason[RATE_TEXT_SIZE], data[RATE_TEXT_SIZE];
    if (!cmd_add_rating_do(form_find_int("rating"), reason, data)) {
        cmd_okf(0, "Failed to rate item - %s", reason);
        return;
    }
    if (mode == 1) cmd_group_items(cmd_cur_chan(), 0);
    else if (mode == 2) cmd_close();
    else cmd_ok(1, data);
}

int cmd_set_rating() {
    char reason[RATE_TEXT_SIZE];
    if (cmd_add_rating_do(form_find_int("set_rating"), reason, nullptr)) return 0;
    cmd_okf(0, "Failed to rate item - %s", reason);
    return 1;
}

int cmd_set_min_rating() {
    const int gid = form_find_int("gid");
    // A user who may not read the group gets no record from it.
    char why[GROUP_TEXT_SIZE];
    if (group_check2(gid, lang_get("discussion"), why, 0))
        member_set_min_rating(gid, cur_hid, cur_uid, form_find_int("set_min_rating"));
    return 0;
}

// ---- Minimum-rating filter ----

void cmd_items_min_rating_prep(int gid) {
    min_ratingf = -1.0;
    try_lower_min_rating = 0;
    if (!group_show_ratings(gid)) return;
    int m = member_get_min_rating(gid, cur_hid, cur_uid);
    if (!cur_local || cur_uid < 1) {
        m = form_find_int("hidden_min_rating");
        if (form_value_specified("set_min_rating")) m = form_find_int("set_min_rating");
    } else if (m == 0) {
        m = static_cast<int>(atof(user_value_get(cur_uid, "min_rating")) * 2 + 0.01);
    }
    if (m == 0) m = 4;
    if (m < 2) m = 2;
    if (m > 10) m = 10;
    min_ratingf = m / 2.0 - 0.01;
    tpl_set_int("min_rating", m);
    if (cmd_group_show_ratings(gid)) {
        tpl_set(stringf("min_rating_%d", m), "selected");
        tpl_set("min_rating_image_name", cmd_rating_name(min_ratingf));
        tpl_set_int("hidden_min_rating", m);
    } else {
        min_ratingf = -1.0;
    }
}

int cmd_item_min_rating_test(const idx* r) {
    if (min_ratingf < 0) return 0;
    const double avg = item_get_rating(r);
    if (avg > 0 && avg < min_ratingf) {
        try_lower_min_rating = 1;
        return 1;
    }
    return 0;
}

double cmd_min_ratingf() { return min_ratingf; }

int cmd_try_lower_min_rating() { return try_lower_min_rating; }
