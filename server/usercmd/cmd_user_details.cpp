#include "cmd_user_details.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_user.h"
#include "cmd_user_ref.h"
#include "decode.h"
#include "dlib.h"
#include "emsg.h"
#include "hosts.h"
#include "icqm.h"
#include "ini.h"
#include "item.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "pair.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_fields.h"
#include "user_list.h"
#include "user_restrict.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const uinfo* user_details_inf = nullptr;
user_list* user_list_friends = nullptr;

const char* state_text(int state, const uinfo* u) {
    // A few slots, so that two texts can sit in one format.
    static char ring[4][5000];
    static int next = 0;
    char* bf = ring[next];
    next = (next + 1) % 4;
    ncpy(bf, user_state_string(state), 4999);
    if (!u) return bf;
    const char* sm = uinf_status_message(u, 0, 0);
    char tmp[5000];
    if (sm && *sm) {
        nsprintf(tmp, 4999, "%s (%s)", bf, sm);
        ncpy(bf, tmp, 4999);
    }
    if (state == 2) return bf;
    if (uinfo_getf2(u, f_is_never_logged_in)) {
        nsprintf(tmp, 4999, lang_get("%s (never been online)"), bf);
        ncpy(bf, tmp, 4999);
    } else if (uinfo_geti(u, field_last_online) > 0) {
        nsprintf(tmp, 4999, lang_get("%s (last online %s ago)"), bf,
                 lib_time_approx3(time_now() - uinfo_geti(u, field_last_online)));
        ncpy(bf, tmp, 4999);
    }
    return bf;
}

int cmd_can_view_details(const uinfo* u) {
    if (!u) return 0;
    const uinfo* held = uinfo_find(u->hid, u->uid, 0);
    return uinfo_can_view_details(held ? held : u, cur_hid, cur_uid);
}

char* cmd_user_post_rating_info(char* bf, const uinfo* u) {
    bf[0] = 0;
    if (!u) return bf;
    const int count = uinfo_geti(u, field_total_rating_count);
    const int rated = uinfo_geti(u, field_total_posts_rated);
    int a = 0, b = 0, c = 0;
    if (count <= 0 || rated <= 0 || !item_get_auto_submit_values(&a, &b, &c)) return bf;
    nsprintf(bf, 4999,
             lang_get("%1.1f over %d submitted rating(s) for %d post(s). (If user has made at least %d posts that "
                      "have been rated on average by at least %d different people, then all new posts from this "
                      "user are automatically rated %d times using the average rating of all their previous posts)"),
             static_cast<double>(uinfo_geti(u, field_total_rating_value)) / count, count, rated, a, b, c);
    return bf;
}

namespace {

void add(pair** list, const char* label, const char* value, const char* key) {
    pair_add2(list, lang_get(label), value, key);
}

// The viewer is the user himself or an administrator: he sees how and from where.
int viewer_is_self_or_admin(const uinfo* u) {
    return isroot || (cur_hid == u->hid && cur_uid == u->uid && cur_uid > 0);
}

void add_full(pair** list, const uinfo* u) {
    const int local = u->hid == host_id();
    lib_set_time_offset(uinfo_geti(u, field_time_diff));
    std::string now = lib_datetime_string(time_now());
    lib_revert_time_offset();
    add(list, "Local Time", now.c_str(), "localtime");
    const int* orders = user_field_orders();
    const int norders = user_num_field_orders();
    char num[64];
    for (int o = 0; o < norders; o++) {
        for (int n = 1; n < UINFO_NSTRS; n++) {
            const uinfo_field* f = user_field_row(0, n);
            if (!f || f->order != orders[o] || n == field_display) continue;
            // Whatever the definitions say, these are never shown.
            if (n == field_pass || n == field_status_message || n == field_certificate) continue;
            const bool custom = n >= 17 && n <= 26;
            if (custom && !local) continue;
            if ((local && f->usage == 0) || f->change == 4 || (!f->is_public && !custom)) continue;
            const char* v = uinfo_gets(u, n);
            if (v && *v) add(list, f->label, v, f->name);
        }
        for (int n = 0; n < UINFO_NINTS; n++) {
            const uinfo_field* f = user_field_row(1, n);
            if (!f || f->order != orders[o]) continue;
            if ((local && f->usage == 0) || f->change == 4 || !f->is_public) continue;
            const int v = uinfo_geti(u, n);
            if (n == field_birthday) {
                if (!v) continue;
                mydate d{};
                lib_int_to_mydate(&d, v);
                char date[200];
                nsprintf(date, sizeof date - 1, "%s %d %d", lang_month_name(d.month), d.day, d.year);
                add(list, f->label, date, f->name);
                snprintf(num, sizeof num, "%d", uinfo_age(u));
                add(list, "Age", num, "age");
                continue;
            }
            if (n == field_gender && v == 0) continue;
            if (f->type == 1) {
                add(list, f->label, user_option(n, v), f->name);
                continue;
            }
            snprintf(num, sizeof num, "%d", v);
            add(list, f->label, num, f->name);
        }
    }
    const int last_used = uinfo_geti(u, field_last_used);
    const int show_using = static_cast<int>(ini_get_int(INI_show_using));
    const int self = viewer_is_self_or_admin(u);
    if (last_used > 0 && (self || show_using >= 1)) {
        char bf[5000];
        ncpy(bf, web_type_decode(last_used), 4999);
        if (self || show_using > 1) {
            char tmp[5000];
            nsprintf(tmp, 4999, "%s from %s", bf, uinfo_gets(u, field_last_ip));
            ncpy(bf, tmp, 4999);
        }
        add(list, (u->state == 2 || u->state == 3) ? "Using" : "Last Used", bf, "last_used");
    }
    const int ad = static_cast<int>(ini_get_int(INI_show_ad_details));
    if (ini_true(INI_show_ads) && local &&
        ((ad > 0 && isroot) || (ad == 2 && cur_hid == u->hid && cur_uid == u->uid) || ad == 3)) {
        snprintf(num, sizeof num, "%d", uinfo_geti(u, field_ads_seen));
        add(list, "Ads Seen", num, "ads_seen");
        snprintf(num, sizeof num, "%d", uinfo_geti(u, field_ads_clicked));
        add(list, "Ads Clicked", num, "ads_clicked");
    }
}

} // namespace

pair* cmd_uinfo_to_pair(const uinfo* u, int full) {
    if (!u) return nullptr;
    pair* list = nullptr;
    char bf[5000];
    const char* display = uinfo_display_guest_translate(u, bf);
    if (display && *display) pair_add2(&list, lang_get(user_field_row(0, field_display)->label), display, "display");
    const char* user = uinfo_gets(u, field_user);
    if (user && *user) pair_add2(&list, lang_get(user_field_row(0, field_user)->label), user, "user");
    add(&list, "Status", state_text(u->state, u), "status");
    if (full) add_full(&list, u);
    char num[64];
    snprintf(num, sizeof num, "%d:%d", u->hid, u->uid);
    add(&list, "User-ID", num, "user_id");
    char global[5000];
    nsprintf(global, 4999, "%s-%s", user ? user : "", hosts_getname(u->hid));
    add(&list, "Global User Name", global, "global_user_name");
    if (ini_get_int(INI_encryption_default) > 0) {
        const char* cert = uinfo_gets(u, field_certificate);
        add(&list, "Encryption Certificate Available", lang_get(cert && *cert ? "Yes" : "No"), nullptr);
    }
    const int posts = uinfo_geti(u, field_total_posts);
    if (posts > 0) {
        snprintf(num, sizeof num, "%d", posts);
        add(&list, "Total discussion group posts", num, nullptr);
    }
    char rating[5000];
    if (*cmd_user_post_rating_info(rating, u)) add(&list, "Average discussion group post rating", rating, nullptr);
    pair_reverse(&list);
    return list;
}

void tpl_set_email_ref(const uinfo* u) {
    tpl_set("email_ref_simple", "");
    tpl_set("email_ref", "");
    const char* email = u ? uinfo_gets(u, field_email) : "";
    if (!email || !*email) return;
    std::string ref = cmd_user_ref(host_id(), -3, email);
    tpl_set("email_ref_simple", ref.c_str());
    // The address is the user's own text: encoded in the link's text and attribute.
    std::string attr = lib_html_encode(ref.c_str());
    tpl_setf_raw("email_ref", "<a target=\"mivra\" href=\"%s\">%s</a>", attr.c_str(), lib_html_encode(email));
}

void tpl_set_email(const uinfo* u) {
    tpl_set("email", u ? uinfo_gets(u, field_email) : "");
    tpl_set_email_ref(u);
}

void cmd_user_details_cb(const char*) {
    const uinfo* u = user_details_inf;
    if (!u) return;
    pair* list = cmd_uinfo_to_pair(u, cmd_can_view_details(u));
    const std::string email_label = lang_get("Email Address");
    for (const pair* p = list; p; p = p->next) {
        tpl_set("name", p->name);
        tpl_set("value", p->value);
        tpl_set_checked("is_email_address", email_label == p->name);
        tpl_show_cb();
    }
    pair_free(list);
}

void cmd_tpl_set_user_details3(const char* name, const uinfo* u, int client_version, int full) {
    if (!u) return;
    static const int v06a = lib_version_to_int("0.6a");
    if (client_version < v06a) {
        tpl_set(name, uinfo_to_file_for(const_cast<uinfo*>(u), cur_hid, cur_uid, 0, 0));
        return;
    }
    if (full) full = cmd_can_view_details(u);
    pair* list = cmd_uinfo_to_pair(u, full);
    std::string text;
    char value[5000], item[10000];
    for (const pair* p = list; p && text.size() <= 50000; p = p->next) {
        lib_line_encode(p->value, static_cast<int>(strlen(p->value)), value, 4996);
        nsprintf(item, 9998, "%s:%s:%s|", p->extra ? p->extra : "<NULL>", p->name, value);
        text += item;
    }
    pair_free(list);
    tpl_set(name, text.c_str());
}

void cmd_tpl_set_user_details2(const char* name, const uinfo* u, int client_version) {
    cmd_tpl_set_user_details3(name, u, client_version, 1);
}

void cmd_tpl_set_user_details(const uinfo* u) {
    if (!u) return;
    tpl_set_int("hid", u->hid);
    tpl_set_int("uid", u->uid);
    tpl_set_email_ref(u);
    tpl_set_callback_sub(cmd_user_details_cb);
    if (is_halvex_client) cmd_tpl_set_user_details2("details", u, halvex_client_version);
    user_details_inf = u;
}

void user_list_friends_cb(const char*) {
    for (const user_list* e = user_list_friends; e; e = e->next) {
        tpl_set("friend_name", e->display ? e->display : "");
        tpl_show_cb();
    }
}

int parse_full_user_name(const char* text, int* hid, char* bf) {
    bf[0] = 0;
    if (!text) return 0;
    const char* colon = strchr(text, ':');
    const char* dash = strchr(text, '-');
    std::string host, name;
    if (!colon && !dash) {
        name = text;
    } else if (colon && (!dash || dash > colon)) {
        host.assign(text, colon - text);
        name = colon + 1;
    } else {
        name.assign(text, dash - text);
        host = dash + 1;
    }
    int h = host_id();
    if (!host.empty()) {
        const int n = lib_is_num(host.c_str());
        h = n > 0 ? n : host_find_name(host.c_str());
    }
    if (h < 1) return 0;
    if (h == host_id()) {
        const int n = lib_is_num(name.c_str());
        const uinfo* u = n >= 0 ? uinfo_find(h, n, 0) : uinfo_find_name(h, name.c_str(), 0);
        if (!u) return 0;
        name = uinfo_gets(u, field_user);
    }
    *hid = h;
    ncpy(bf, name.c_str(), 4999);
    return 1;
}

int cmd_full_name_to_uid(const char* text, int* hid, int* uid) {
    char name[5000];
    if (!parse_full_user_name(text, hid, name)) return 0;
    if (*hid == host_id()) {
        const uinfo* u = uinfo_find_name(*hid, name, 0);
        if (!u) return 0;
        *uid = u->uid;
        return 1;
    }
    const int n = lib_is_num(name);
    if (n < 0) return 0;
    *uid = n;
    return 1;
}

int friend_state_get(int owner_uid, int hid, int uid, const char* text) {
    if (uid != USER_LIST_ADDRESS_ID) return user_state_get(hid, uid);
    const int state = jabber_get_state(owner_uid, text);
    if (state != 5) return state;
    const int icq = icqm_num_from_email(text);
    return icq ? icqm_get_state(owner_uid, icq) : 1;
}
