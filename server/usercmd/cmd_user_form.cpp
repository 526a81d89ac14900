// The account form in both directions over the field definitions.
#include "cmd_user_form.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_group.h"
#include "cmd_login.h"
#include "cmd_main.h"
#include "cmd_once.h"
#include "common.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "mivra.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "user.h"
#include "popauth.h"
#include "user_pgroups.h"
#include "user_prefs.h"
#include "user_restrict.h"
#include "user_rights.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int TEXT_MAX = 4999;
constexpr int LOGIN_MAX = 100;

// Form state of the page being shown; its callbacks read it.
struct form_state {
    uinfo* inf = nullptr;
    int is_new = 0;
    int both = 0;
    int lines = 0;         // field lines for the desktop client instead of template rows
    int admin_section = 0; // the administrator section is being shown
} S;

int version(const char* word) { return lib_version_to_int(word); }

int is_client_from(const char* word) { return is_halvex_client && halvex_client_version >= version(word); }

// Who may set a field through the form at all (change 4 never; 1 administrators; 3 while new).
bool may_change(const uinfo_field* f, int is_new) {
    if (f->change == 4) return false;
    if (f->change == 1 && !isroot) return false;
    if (f->change == 3 && !isroot && !is_new) return false;
    return true;
}

bool guard_missing(int must_exist, const char* name) {
    return must_exist && !form_value_specified(stringf("is_%s", name));
}

// Latest year not after this one that ends in the two digits.
int two_digit_year(int yy, int now) {
    int y = now - now % 100 + yy;
    return y > now ? y - 100 : y;
}

int form_birthday(int now) {
    mydate d{};
    if (form_def("b_month")) {
        int year = atoi(form_find("b_year"));
        if (year < 0) year = 0;
        if (year <= 99) year = two_digit_year(year, now);
        else if (year <= 199) year += 1900;
        else if (year < 1800) year = 1800;
        if (year > now) year = now;
        const char* month = form_find("b_month");
        d.year = year;
        d.month = isdigit(static_cast<unsigned char>(*month)) ? atoi(month) : lib_month_to_int(month);
        d.day = atoi(form_find("b_day"));
        return lib_mydate_to_int(&d);
    }
    if (form_def("birthday") && lib_date_parse(form_find("birthday"), &d)) {
        if (d.year > now - 1) d.year = now - 1;
        return lib_mydate_to_int(&d);
    }
    return 0;
}

// ---- Rows ----

void row_clear() {
    static const char* const names[] = {"is_heading", "first_heading", "field_name", "field_desc", "field_help",
                                        "field_value", "field_size", "field_type", "field_options", "is_required",
                                        "no_change", "is_select", "select_index", "is_checkbox", "is_birthday",
                                        "b_day", "b_month", "b_month_name", "b_year", "is_password"};
    for (const char* n : names) tpl_set(n, "");
}

void row_begin(const char* name, const char* desc, const char* help, const char* type) {
    row_clear();
    tpl_set("field_name", name);
    tpl_set("field_desc", desc);
    tpl_set("field_help", help);
    tpl_set("field_size", "20");
    tpl_set("field_type", type);
}

// The choices of a select row: comma-joined for the desktop client, else HTML
// options valued by position, their texts (group names, the administrator's
// option texts) encoded.
void set_options(const char* const* items, int selected) {
    if (is_halvex_client) {
        tpl_set("field_options", user_general_options_list(items, selected, 1));
        return;
    }
    std::string html;
    for (int i = 0; items && items[i] && items[i][0]; i++)
        html += std::string("<option ") + (i == selected ? "selected " : "") + "value=\"" + std::to_string(i) + "\">" +
                lib_html_encode(items[i]) + "</option>\n";
    tpl_set_raw("field_options", html.c_str());
}

const char* label(const uinfo_field* f) { return lang_get(f->label && *f->label ? f->label : f->name); }
const char* help_of(const uinfo_field* f) { return f->help && *f->help ? lang_get(f->help) : ""; }

bool from_group(const uinfo_field* f, const uinfo* u) {
    return (f->pgroup & 1) && uinfo_geti(u, field_permissions) > 0;
}

// Whether a field of this section and order takes part.
bool takes_part(const uinfo_field* f, int section, int is_new, int order) {
    if (!f->usage || f->change == 4 || f->order != order) return false;
    if (section == 0) return f->change != 1 && (f->change != 3 || is_new);
    return f->change == 1 || (f->change == 3 && !is_new);
}

void text_row(int n, const uinfo_field* f, int is_new, int read_only) {
    const uinfo* u = S.inf;
    const bool pass = n == field_pass;
    row_begin(f->name, pass && !is_new ? lang_get("Change Password") : label(f), help_of(f), pass ? "password" : "text");
    // No password goes back to a page: the stored one is a hash anyway.
    if (!pass) tpl_set("field_value", (f->pgroup & 1) ? uinfo_get_num_pgroup(u, n) : uinfo_gets(u, n));
    if (f->usage == 2 && !(pass && !is_new)) tpl_set("is_required", "true");
    int nc = read_only                        ? 1
             : f->change == 0                 ? 0
             : (f->change == 3 && is_new)     ? 0
             : (isroot && (f->change == 1 || f->change == 3)) ? 0
                                              : 1;
    if (from_group(f, u)) nc = 1;
    if (n == field_user) nc = !is_new;
    if (nc) tpl_set("no_change", "true");
    if (pass) tpl_set("is_password", "true");
    if (n == field_email && is_new && ini_true(INI_email_password))
        tpl_set("field_help", lang_get("A link to set your password will be emailed to this address"));
    if (f->type == 1) {
        const char* cur = uinfo_gets(u, n);
        int idx = user_string_option_index(n, cur);
        set_options(user_string_options(n), idx);
        tpl_set("is_select", "true");
        tpl_set("field_type", "select");
        // Browsers in the administrator section see the option's text.
        if (!(S.admin_section && !is_halvex_client)) tpl_set_int("field_value", idx);
    }
    user_setup_show_cb();
    if (pass) {
        row_begin("pass2", lang_get("Confirm Password"),
                  lang_get("Enter your password again to confirm that you did not mis-type it"), "password");
        tpl_set("is_password", "true");
        if (f->usage == 2 && is_new) tpl_set("is_required", "true");
        user_setup_show_cb();
    }
}

void int_row(int n, const uinfo_field* f, int read_only) {
    const uinfo* u = S.inf;
    int v = (f->pgroup & 1) ? uinfo_geti_num_pgroup(u, n) : uinfo_geti_num(u, n);
    row_begin(f->name, label(f), help_of(f), "text");
    int nc = read_only ? 1 : f->change == 0 ? 0 : (isroot && f->change == 1) ? 0 : 1;
    if (from_group(f, u)) nc = 1;
    if (nc) tpl_set("no_change", "true");
    if (n == field_permissions) v = user_permissions_lookup(v);
    if (f->usage == 2) tpl_set("is_required", "true");
    if (n == field_birthday) {
        tpl_set("is_birthday", "true");
        if (v > 0) {
            mydate d{};
            lib_int_to_mydate(&d, v);
            tpl_set_int("b_day", d.day);
            tpl_set_int("b_month", d.month);
            tpl_set("b_month_name", lang_month_name(d.month));
            tpl_set_int("b_year", d.year);
            tpl_set("field_value", lib_mydate_tostring(&d));
        }
        std::string date_help = lang_get("Date and Year of Birth");
        const char* form = ini_true(INI_date_day_first) ? lang_get("day/month/year - e.g. 21/2/76")
                                                          : lang_get("month/day/year - e.g. 2/21/76");
        tpl_setf("field_help", "%s (%s)", date_help.c_str(), form);
        user_setup_show_cb();
        return;
    }
    tpl_set_int("field_value", v);
    if (f->type == 1 || f->type == 2) {
        const char* const* items = f->type == 2 ? user_permission_options() : user_options(n);
        set_options(items, v);
        tpl_set("is_select", "true");
        tpl_set("field_type", "select");
        tpl_set_int("select_index", v);
        if (nc && !is_halvex_client) {
            const char* text = "";
            for (int i = 0; items && items[i]; i++)
                if (i == v) text = items[i];
            tpl_set("field_value", text);
        }
    }
    user_setup_show_cb();
}

} // namespace

// ---- Reading a form ----

int cmd_user_parse_form_values_one_flag(uinfo* u, const uinfo_field* f, int n, int second, int is_new,
                                        int clear_version, int must_exist) {
    if (!f || !f->usage || f->change == 2 || !may_change(f, is_new)) return 0;
    if (guard_missing(must_exist, f->name)) return 0;
    const char* v = form_find2(f->name);
    int on = v && *v;
    if (!v && is_halvex_client) {
        if (halvex_client_version > clear_version) {
            dmsg("Should only be here in rare cases - when uew fields were added while a user was choosing field "
                 "values\n");
            return 0;
        }
        // Older clients sent only the boxes they showed; these are the ones they showed unticked as absent.
        if (!((n >= 7 && n <= 9) || (n >= 12 && n <= 15))) return 0;
        on = 0;
    }
    if (second) uinfo_setf2_num(u, n, on);
    else uinfo_setf_num(u, n, on);
    return 1;
}

int cmd_user_parse_form_values(uinfo* u, int is_new) {
    if (!u) return 0;
    const int must_exist = form_value_specified("is_must_exist");
    if (cmd_must_setup(u)) is_new = 1;
    char login[5000];
    form_find_login_user(login);
    login[LOGIN_MAX] = 0;
    strlwr(login);

    for (int n = 0; n < UINFO_NSTRS; n++) {
        const uinfo_field* f = user_field_row(0, n);
        if (!f) continue;
        if (!f->usage) {
            if (n == field_email && !strcmp(ini_get(INI_email_add), "1")) uinfo_sets(u, n, login);
            if (n == field_display) uinfo_sets(u, n, login);
            continue;
        }
        if (!may_change(f, is_new)) continue;
        // Nobody sets a change-2 field through the form; a new account still takes its login name.
        if (f->change == 2 && !(n == field_user && is_new)) continue;
        if (guard_missing(must_exist, f->name)) continue;
        const char* v = form_find2(f->name);
        if (!v) continue;
        if (n == field_user) v = login;
        else if (f->type == 1) v = user_string_option(n, atoi(v));
        // The record never holds a cut value: the first one too long is named by the check.
        const int bytes = static_cast<int>(strlen(v));
        if (bytes > f->max) {
            if (!u->too_long_field) {
                u->too_long_field = n + 1;
                u->too_long_bytes = bytes;
            }
            continue;
        }
        if (n == field_pass) {
            if (!*v) continue; // an empty password box keeps the password
            uinfo_sets(u, n, v);
            u->pass_changed = 1;
            continue;
        }
        uinfo_sets(u, n, v);
    }

    for (int n = 0; n < UINFO_NINTS; n++) {
        const uinfo_field* f = user_field_row(1, n);
        if (!f || !f->usage || f->change == 2 || n == field_birthday || !may_change(f, is_new)) continue;
        if (guard_missing(must_exist, f->name)) continue;
        const char* v = form_find2(f->name);
        if (!v) continue;
        int num = atoi(v);
        if (n == field_permissions) num = user_permissions_find(num);
        uinfo_seti_num(u, n, num);
    }

    const int clear_version = version("0.5d");
    for (int n = 0; n < UINFO_NFLAGS; n++)
        cmd_user_parse_form_values_one_flag(u, user_field_row(2, n), n, 0, is_new, clear_version, must_exist);
    for (int n = 0; n < UINFO_NFLAGS2; n++)
        cmd_user_parse_form_values_one_flag(u, user_field_row(3, n), n, 1, is_new, clear_version, must_exist);

    const uinfo_field* b = user_field_row(1, field_birthday);
    if (b && b->usage && (b->change == 0 || (b->change == 1 && isroot)) &&
        (!must_exist || form_value_specified("is_b_day") || form_value_specified("is_birthday")))
        uinfo_seti_num(u, field_birthday, form_birthday(lib_get_year()));
    return 1;
}

int cmd_user_parse_ugroups_form_values(uinfo* u) {
    if (!u || !isroot || !form_value_specified("ugroups")) return 0;
    int had[50];
    const int nhad = user_restricted_groups_parse(uinfo_gets(u, field_communicate_with), had);
    char list[5000];
    ncpy(list, form_find("ugroups"), TEXT_MAX);
    int want[50], nwant = 0;
    for (char* item = list; item && *item && nwant < 50;) {
        char* comma = strchr(item, ',');
        if (comma) *comma = 0;
        if (*item == ' ') item++;
        int id = atoi(item);
        if (id > 0) want[nwant++] = id;
        item = comma ? comma + 1 : nullptr;
    }
    auto in = [](const int* ids, int n, int id) {
        for (int i = 0; i < n; i++)
            if (ids[i] == id) return true;
        return false;
    };
    char display[5000];
    ncpy(display, uinfo_display(u), TEXT_MAX);
    int changed = 0;
    for (int i = 0; i < nwant; i++)
        if (!in(had, nhad, want[i])) {
            ugroup_set_receive_flag(want[i], u->hid, u->uid, display, 1);
            changed = 1;
        }
    for (int i = 0; i < nhad; i++)
        if (!in(want, nwant, had[i])) {
            ugroup_set_receive_flag(had[i], u->hid, u->uid, display, 0);
            changed = 1;
        }
    if (!changed) return 0;
    // The membership changes saved the stored record; the working copy follows it.
    if (const uinfo* stored = uinfo_find(u->hid, u->uid, 0))
        uinfo_sets(u, field_communicate_with, uinfo_gets(stored, field_communicate_with));
    return 1;
}

// ---- Building the form ----

int ugroup_is_admin(int hid, int ugid) {
    if (hid != host_id()) return 0;
    ugroup g{};
    if (!ugroup_get(ugid, &g)) return 0;
    if (g.creator < 1) return 1;
    return uinfo_isroot(uinfo_find(host_id(), g.creator, 0)) ? 1 : 0;
}

int show_field(int n, int table) {
    if (table == 2 && n == f_local_visible && mivra_is_stand_alone()) return 0;
    if (!ini_true(INI_hide_user_details_for_hidden_features)) return 1;
    // A new account has no preferences yet: the defaults decide.
    int im = S.is_new ? user_can_use_instant_messages(nullptr) && user_value_true(-4, "use_instant_messages")
                      : cmd_use_instant_messages();
    if (im) return 1;
    switch (table) {
    case 0: return !(n == field_hello || n == field_country || n == field_city);
    case 1:
        return !(n == field_birthday || n == field_gender || n == field_details_visible || n == field_messages_from);
    case 2: return n != f_local_visible;
    }
    return 1;
}

void user_setup_show_cb() {
    if (!S.lines) {
        tpl_show_cb();
        return;
    }
    // The client tells its Details page from the administrator's by these.
    if (*tpl_get("is_heading")) {
        hprint("heading\r\n");
        return;
    }
    std::string line = "uf ";
    auto item = [&line](const std::string& text) { line += text + ":"; };
    item(tpl_get("field_name"));
    item(lib_string_encode(tpl_get("field_desc")));
    item(std::string(1, *tpl_get("field_type") ? *tpl_get("field_type") : 't'));
    item(lib_string_encode(tpl_get("field_help")));
    item(*tpl_get("no_change") ? "1" : "0");
    item(*tpl_get("is_required") ? "1" : "0");
    item(*tpl_get("is_select") ? lib_string_encode(tpl_get("field_options")) : "");
    item(lib_string_encode(tpl_get("field_value")));
    line += "\r\n";
    hprint(line.c_str());
}

void cmd_user_setup_one_value(const char* name, const char* value, const char* desc, const char* help, int size,
                              int required, int no_change) {
    row_begin(name, desc, help, "text");
    tpl_set("field_value", value);
    tpl_set_int("field_size", size);
    if (required) tpl_set("is_required", "true");
    if (no_change) tpl_set("no_change", "true");
    user_setup_show_cb();
}

int cmd_user_setup_values_flags(const uinfo_field* f, int n, int second, int order, int section, int is_new,
                                int read_only) {
    if (!f || !takes_part(f, section, is_new, order)) return 0;
    if (!second && !show_field(n, 2)) return 0;
    const uinfo* u = S.inf;
    const int on = second ? uinfo_getf2_num_pgroup(u, n) : uinfo_getf_num_pgroup(u, n);
    row_begin(f->name, label(f), help_of(f), "check");
    tpl_set("is_checkbox", "true");
    tpl_set("field_value", on ? "checked" : "");
    if (f->usage == 2) tpl_set("is_required", "true");
    int nc = read_only ? 1 : f->change == 0 ? 0 : isroot ? (f->change != 1) : 1;
    if (from_group(f, u)) nc = 1;
    if (nc) {
        tpl_set("no_change", "true");
        tpl_set("is_checkbox", "");
        tpl_set("field_value", is_halvex_client ? (on ? "true" : "false") : lang_get(on ? "Yes" : "No"));
    }
    user_setup_show_cb();
    return 1;
}

void cmd_user_setup_values(int section, int order) {
    const uinfo* u = S.inf;
    if (!u) return;
    const int read_only = !user_can_modify_account(u) && !isroot;
    const int is_new = S.is_new || cmd_must_setup(u);
    S.admin_section = section;
    for (int n = 0; n < UINFO_NSTRS; n++) {
        const uinfo_field* f = user_field_row(0, n);
        if (!f || !takes_part(f, section, is_new, order) || !show_field(n, 0)) continue;
        if (n == field_pass &&
            ((is_new && ini_true(INI_email_password)) ||
             (!is_new && auth_is_external() && !ini_true(INI_external_authent_write_password)) || auth_is_pop() ||
             read_only))
            continue;
        text_row(n, f, is_new, read_only);
    }
    for (int n = 0; n < UINFO_NINTS; n++) {
        const uinfo_field* f = user_field_row(1, n);
        if (!f || !takes_part(f, section, is_new, order) || !show_field(n, 1)) continue;
        int_row(n, f, read_only);
    }
    for (int n = 0; n < UINFO_NFLAGS; n++)
        cmd_user_setup_values_flags(user_field_row(2, n), n, 0, order, section, is_new, read_only);
    for (int n = 0; n < UINFO_NFLAGS2; n++)
        cmd_user_setup_values_flags(user_field_row(3, n), n, 1, order, section, is_new, read_only);
    S.admin_section = 0;
}

namespace {

void each_order(int section) {
    const int* orders = user_field_orders();
    const int count = user_num_field_orders();
    if (count < 1 || !orders) {
        cmd_user_setup_values(section, 0);
        return;
    }
    for (int i = 0; i < count; i++) cmd_user_setup_values(section, orders[i]);
}

void heading(int first) {
    row_clear();
    tpl_set("is_heading", "true");
    tpl_set("first_heading", first ? "true" : "");
    user_setup_show_cb();
}

// The record's restricted user groups as "12 (name)" items.
std::string restricted_groups_text(const uinfo* u) {
    int ids[50];
    const int n = user_restricted_groups_parse(uinfo_gets(u, field_communicate_with), ids);
    std::string out;
    for (int i = 0; i < n; i++) {
        char bf[300];
        std::string name = ugroup_get(ids[i], bf) ? bf : "";
        for (char stop : {')', '"', ','}) name = name.substr(0, name.find(stop));
        std::string item = std::to_string(ids[i]) + " (" + name + ")";
        if (out.size() + item.size() + 2 >= 4993) break;
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

} // namespace

void cmd_user_setup_cb(const char*) {
    S.lines = is_client_from("2.0g");
    heading(1);
    each_order(0);
    const bool more = S.both || is_halvex_client;
    if (more && !(S.is_new && !isroot && !is_halvex_client)) {
        heading(0);
        cmd_user_setup_one_value(
            "ugroups", restricted_groups_text(S.inf).c_str(), lang_get("Restricted User Groups"),
            isroot ? lang_get("Restricted communication user groups this users belongs to. You can add the user to "
                              "non-restricted user groups by specifying those user groups here, but those groups "
                              "will not show up when viewing this user's details later on.")
                   : lang_get("Restricted communication user groups that you belong to"),
            40, 0, !isroot);
        each_order(1);
    }
    S.lines = 0;
}

void cmd_user_setup(chan* c, uinfo* u, int is_new, int both, int admin_interface) {
    if (!u) return;
    if (is_new) tpl_set("newuser", "true");
    if (form_def("admin_user_new")) admin_interface = 1;
    if (admin_interface) {
        tpl_set("is_admin_interface", "true");
        tpl_set("is_admin_page", "true");
        both = 1;
    }
    S.inf = u;
    S.is_new = is_new;
    S.both = both;
    tpl_set_callback(cmd_user_setup_cb);
    tpl_set_int("hid", u->hid);
    tpl_set_int("uid", u->uid);
    tpl_set("account_user", uinfo_user(u));
    const int internal = !auth_using();
    const int offer = internal && (!is_new || !ini_true(INI_email_password)) &&
                      (is_new || user_can_modify_account(u) || isroot);
    if (!offer) tpl_set("no_password", "true");
    if (!is_new && (isroot || ini_true(INI_users_delete_accounts))) tpl_set("can_delete_account", "true");
    if (isroot) cmd_tpl_set_ugroup_options(cur_uid, -1);
    (void)c;
    if (admin_interface && !is_halvex_client) {
        tpl_set("root", "true");
        tpl_show("admin_newuser.htm");
    } else {
        cmd_form_once_set();
        tpl_show("newuser.htm");
    }
    S.inf = nullptr;
}

void cmd_user_setup_data() {
    if (!cur_inf) return;
    S.inf = cur_inf;
    S.is_new = 0;
    S.both = 0;
    S.lines = 1;
    hprintf("uf_start %d:%d\r\n", ini_true(INI_users_delete_accounts) ? 1 : 0,
            user_can_modify_account(cur_inf) ? 1 : 0);
    each_order(0);
    S.lines = 0;
    S.inf = nullptr;
}

void cmd_user_setup_data_do() {
    cmd_hprint_success();
    cmd_user_setup_data();
}
