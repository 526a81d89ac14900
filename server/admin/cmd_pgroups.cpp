/*
 * Shows and saves two administrator pages, one for the permission groups and one for the account
 * fields. The group page, the desktop client's reply and the save take their flags from columns(),
 * and a box is named by field name and row number, so that the save finds what the page sent. Page
 * rows are drawn by callbacks that fill template values and call tpl_show_cb for each row. A
 * successful save of either page writes the records out, sets a message and runs the view command
 * again.
 */
#include "cmd_pgroups.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "common.h"
#include "emsg.h"
#include "lang.h"
#include "lib_encode.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_fields.h"
#include "user_pgroups.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A flag the groups hand to their users: table 2 (flags) or 3 (second flags).
struct column {
    int table;
    int n;
    const uinfo_field* f;
};

// Built anew at each call from the field tables, table 2 before 3, each read until user_field_row
// gives null. A field with usage 0, change 4 or the lowest bit of pgroup clear gets no column, and
// the save then leaves that flag alone.
std::vector<column> columns() {
    std::vector<column> out;
    for (int table = 2; table <= 3; table++)
        for (int n = 0; const uinfo_field* f = user_field_row(table, n); n++)
            if (f->usage != 0 && f->change != 4 && (f->pgroup & 1)) out.push_back({table, n, f});
    return out;
}

int flag_of(const uinfo* g, const column& k) {
    return k.table == 2 ? uinfo_getf_num(g, k.n) : uinfo_getf2_num(g, k.n);
}

// Must choose the table as flag_of does, or a box would be shown from one flag and saved to
// another.
void set_flag(uinfo* g, const column& k, int on) {
    if (k.table == 2) uinfo_setf_num(g, k.n, on);
    else uinfo_setf2_num(g, k.n, on);
}

const char* label(const uinfo_field* f) { return f->label && *f->label ? f->label : f->name; }

// Gives 0 for an empty list, so the new row offers 1, the lowest id the save accepts. With groups
// 1, 2 and 7 it gives 7 and the new row offers 8; gaps are not filled.
int highest_gid() {
    int top = 0;
    for (uinfo* const* g = user_permissions_get_list(); g && *g; g++)
        if (uinfo_uid(*g) > top) top = uinfo_uid(*g);
    return top;
}

// A null g makes the blank row for a new group, numbered new_gid. Its quota and name are set to
// empty text instead of skipped, so that it does not show those of the group drawn before it.
void group_row(const uinfo* g, int row, int new_gid) {
    tpl_set_int("c_i", row);
    tpl_set_if("default", g && uinfo_getf(g, f_default), "checked");
    tpl_set_if("default2", g && uinfo_getf2(g, f_internal_auth_user), "checked");
    tpl_set_if("is_existing", g != nullptr, "true");
    if (g) tpl_set_int("uid", uinfo_uid(g));
    else tpl_set_int("uid", new_gid);
    tpl_set("quota", g ? uinfo_get_num(g, field_quota) : "");
    tpl_set("name", g ? uinfo_display(g) : "");
    std::string cells;
    // In row 3 the box of a field x is named c_x_3, the name cmd_set_permissions looks up.
    for (const column& k : columns())
        cells += stringf("<td><input type=\"checkbox\" %s name=\"c_%s_%d\" value=\"ON\"></td>\n",
                         g && flag_of(g, k) ? "checked" : "", k.f->name, row);
    tpl_set_raw("other_columns", cells.c_str());
    tpl_show_cb();
}

void permissions_cb(const char*) {
    int row = 0;
    for (uinfo* const* g = user_permissions_get_list(); g && *g; g++) group_row(*g, row++, 0);
    group_row(nullptr, row, highest_gid() + 1);
}

// Line-escaped for a reply line as the desktop client decodes it: backslash escapes.
std::string line_escaped(const char* text) { return lib_string_encode(text); }

const char* const top_help =
    "This page is used for management of user permissions.  Permission Groups let you setup groups of permissions, "
    "and each user can be set to belong to one permission group from which all of their permissions are taken from. "
    "In this way you can update the permissions of all users or groups of users by changing a single value here. If "
    "the permission group for any user is set to \"None\", then you can assign the permissions for just that user "
    "manually.\n\nNewly created users use the default permission group. There can be only one default permission "
    "group. To assign all existing users to a permission group, use the manager command \"Make All Existing Users Use "
    "Default Permission Group\".\n\nNote that no matter what permission group the first user is assigned to, they "
    "will always have administrator permissions unless you disable the first_user_admin setting.";

// One group as a run of lines from pg to pg_id. A null g describes the group yet to be made: the
// fixed title, a quota of 10 MB, every flag 0 and new_gid as its id.
void nw_group(const uinfo* g, const std::vector<column>& cols, int new_gid) {
    hprintf("pg %s\r\n", g ? line_escaped(uinfo_display(g)).c_str() : "Create New Permission Group");
    hprintf("pg_default %d\r\n", g && uinfo_getf(g, f_default) ? 1 : 0);
    hprintf("pg_default2 %d\r\n", g && uinfo_getf2(g, f_internal_auth_user) ? 1 : 0);
    hprintf("pg_quota %s\r\n", g ? line_escaped(uinfo_get_num(g, field_quota)).c_str() : "10 MB");
    for (const column& k : cols) hprintf("pg_cb %s %d\r\n", k.f->name, g && flag_of(g, k) ? 1 : 0);
    hprintf("pg_id %d\r\n", g ? uinfo_uid(g) : new_gid);
}

// ---- User fields ----

bool selectable_text(const char* name) {
    // False for the three named fields, since strcmp gives 0 on a match. The save keeps their
    // usage and does not take options for them.
    return strcmp(name, "user") && strcmp(name, "pass") && strcmp(name, "language");
}

// The list ends at a null pointer or at an empty item, and may itself be null: "a", "b", "" gives
// a,b.
std::string joined(const char* const* items) {
    std::string s;
    for (; items && *items && **items; items++) {
        if (!s.empty()) s += ",";
        s += *items;
    }
    return s;
}

void heading(const char* text) {
    tpl_set("field_heading_text", text);
    tpl_show_cb();
    tpl_set("field_heading_text", "");
}

void field_row(int table, int n, const uinfo_field* f) {
    tpl_set("field_internal_name", f->name);
    tpl_set("field_name", f->label ? f->label : "");
    tpl_set("field_help", f->help ? f->help : "");
    tpl_set_int("field_usage", f->usage);
    tpl_set_int("field_type", f->type);
    tpl_set_int("field_change", f->change);
    tpl_set_int("field_order", f->order);
    tpl_set("field_default", f->def ? f->def : "");
    // Emptied for every row, as only text and integer fields fill them below; a flag row would
    // otherwise keep the options of an earlier field.
    tpl_set("field_options", "");
    tpl_set("field_is_selectable", "");
    if (table == 0) {
        tpl_set("field_options", joined(user_string_options(n)).c_str());
        tpl_set_if("field_is_selectable", selectable_text(f->name), "true");
    } else if (table == 1) {
        tpl_set("field_options", joined(user_options(n)).c_str());
    }
    if (table >= 2) tpl_set_checked2("field_default_checked", f->def && *f->def == '1');
    tpl_show_cb();
}

void user_fields_cb(const char*) {
    tpl_set("field_is_flag", "");
    const char* const headings[] = {"Text Values", "Integer Values", "Flag Values"};
    for (int table = 0; table <= 3; table++) {
        // Tables 2 and 3 are both flags and stand under one heading, so there is none for 3.
        // field_is_flag, set at table 2, holds for 3 as well.
        if (table <= 2) heading(headings[table]);
        if (table == 2) tpl_set("field_is_flag", "true");
        for (int n = 0; const uinfo_field* f = user_field_row(table, n); n++)
            if (f->change != 4) field_row(table, n, f);
    }
}

} // namespace

void cmd_get_permissions(chan*) {
    if (!cmd_root_check()) return;
    if (is_halvex_client) return cmd_get_permissions_nw();
    std::string heads, help;
    for (const column& k : columns()) {
        heads += stringf("<th>%s</th>\n", lib_html_encode(label(k.f)));
        std::string name = lib_html_encode(label(k.f));
        help += stringf("<b>%s</b> - %s<br>\n", name.c_str(), lib_html_encode(k.f->help ? k.f->help : ""));
    }
    tpl_set_raw("other_column_headers", heads.c_str());
    tpl_set_raw("column_help", help.c_str());
    tpl_set_callback(permissions_cb);
    tpl_set("is_pgroups_page", "true");
    tpl_show2("permission_groups.htm");
}

void cmd_get_permissions_nw() {
    if (!cmd_root_check()) return;
    std::vector<column> cols = columns();
    hprint("result success\r\n");
    hprintf("top_help %s\r\n", line_escaped(top_help).c_str());
    for (const column& k : cols) hprintf("cb %s %s\r\n", k.f->name, line_escaped(label(k.f)).c_str());
    for (uinfo* const* g = user_permissions_get_list(); g && *g; g++) nw_group(*g, cols, 0);
    nw_group(nullptr, cols, highest_gid() + 1);
}

void cmd_set_permissions(chan* c) {
    if (!cmd_root_check()) return;
    std::vector<column> cols = columns();
    std::vector<int> rows;
    const char *name, *value;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value))
        if (!strncmp(name, "c_i_", 4)) rows.push_back(atoi(name + 4));
    // Stays 0 when no row is ticked, and 0 is then passed to user_pgroup_set_default. With several
    // ticks the last row in form order wins; the tick of a deleted or skipped row does not count.
    int def = 0, def2 = 0;
    for (int n : rows) {
        int gid = atoi(form_findi("c_uid", n));
        if (gid < 1) continue;
        if (*form_findi("c_delete", n)) {
            user_pgroup_delete(gid);
            continue;
        }
        const char* title = form_findi("c_name", n);
        if (!user_pgroup_find(gid) && !*title) continue; // the blank new row
        uinfo* g = user_pgroup_find_or_create(gid);
        if (!g) continue; // the table is full
        uinfo_sets(g, field_display, title);
        uinfo_sets(g, field_quota, form_findi("c_quota", n));
        // A browser sends nothing for an unticked box, so an absent field means 0 and every column
        // is written for every row kept.
        for (const column& k : cols) set_flag(g, k, *form_find(stringf("c_%s_%d", k.f->name, n)) ? 1 : 0);
        if (*form_findi("c_default", n)) def = gid;
        if (*form_findi("c_default2", n)) def2 = gid;
    }
    user_pgroup_set_default(def);
    user_pgroup_set_default2(def2);
    if (!user_pgroups_save()) {
        emsg("Saving the permission groups failed\n");
        return cmd_ok_lang(0, "Failed to save the permission groups");
    }
    tpl_set("message", lang_get("Permission Groups Successfully Saved"));
    cmd_get_permissions(c);
}

void cmd_tpl_set_default_permissions() {
    const uinfo* g = user_pgroup_find(default_pgroup());
    if (g) tpl_set("default_permission_quota", uinfo_get_num(g, field_quota));
}

// Does nothing unless the form says it carries the quota, so that a save from another page does
// not blank it. The root check comes last and is made only when there is something to store.
void cmd_set_default_permissions() {
    uinfo* g = user_pgroup_find(default_pgroup());
    if (!g || !form_def("is_default_permission_quota") || !cmd_root_check()) return;
    uinfo_sets(g, field_quota, form_find("default_permission_quota"));
    if (!user_pgroups_save()) emsg("Saving the permission groups failed\n");
}

void cmd_admin_user_fields(chan*) {
    if (!cmd_root_check()) return;
    tpl_set_callback(user_fields_cb);
    tpl_set("is_user_fields", "true");
    tpl_show2("user_fields.htm");
}

void cmd_admin_save_user_fields(chan* c) {
    if (!cmd_root_check()) return;
    for (int table = 0; table <= 3; table++)
        for (int n = 0; uinfo_field* f = user_field_row(table, n); n++) {
            const char* nm = f->name;
            // The marker is_NAME tells that the page carried this field. Without it the unticked
            // boxes and absent texts below would read as 0 or empty and overwrite the settings.
            if (f->change == 4 || !form_def(stringf("is_%s", nm))) continue;
            bool fixed = table == 0 && !selectable_text(nm);
            int usage = fixed ? f->usage : atoi(form_find(stringf("usage_%s", nm)));
            int change = f->change == 2 ? 2 : atoi(form_find(stringf("change_%s", nm)));
            int type = table == 0 ? (form_def(stringf("is_options_%s", nm)) ? 1 : 0) : f->type;
            int order = atoi(form_find(stringf("order_%s", nm)));
            // A flag's default is sent as a checkbox, so being present means "1" and absent "0";
            // text and integer defaults are taken as typed.
            std::string def = table <= 1 ? form_find(stringf("default_%s", nm))
                                         : (form_def(stringf("default_%s", nm)) ? "1" : "0");
            user_field_set(nm, usage, change, type, order, def.c_str());
            user_field_set_help(nm, form_find(stringf("help_%s", nm)));
            user_field_set_name(nm, form_find(stringf("name_%s", nm)));
            if (table == 0 && !fixed) user_parse_options(n, form_find(stringf("options_%s", nm)));
        }
    if (!user_fields_save()) return cmd_ok_lang(0, "Failed to save field changed");
    tpl_set("message", lang_get("User Fields Successfully Saved"));
    cmd_admin_user_fields(c);
}
