/*
 * Shows the settings of ini_table as administration pages and writes the posted forms back. The
 * saves meet in cmd_config_save, whose kind number says which page was posted: it adjusts the
 * form's fields in place, hands them to cmd_ini_save, reloads the settings and lets show_page
 * answer by the same number. The main page is drawn by callbacks that walk ini_table up to its
 * null name. While no local user exists, the quick page and its save admit a caller by address
 * instead of by cmd_root_check.
 */
#include "cmd_config.h"

#include "cmd_ini_save.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "cmd_login_page.h"
#include "cmd_pgroups.h"
#include "cmd_prefs.h"
#include "cmd_slaves.h"
#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "slaves.h"
#include "tpl.h"
#include "user.h"

#include <cstring>
#include <string>

// What the quick page sets; never the authentication program, the address
// filter of the administrator, the data folder or any other program.
const char* const first_run_settings[] = {
    "domain",      "auth_pop_host", "nntp_listen",  "smtp_listen",          "email_password", "user_accounts",
    "show_ads",    "use_instant_messages", "priority", "support_email", nullptr,
};

namespace {

bool is_setting_row(const ini& r) { return r.type != INI_T_SEPARATOR && r.type != INI_T_TEXT2; }

// Searches the whole table, since its final rows may be separators or text: with settings at 5 and
// 6 and a separator at 7 the result is 6. The table must hold at least one setting, because
// cmd_config_save uses the result as an index.
int last_setting_row() {
    int last = -1;
    for (int i = 0; ini_table[i].name; i++)
        if (is_setting_row(ini_table[i])) last = i;
    return last;
}

void row_type_values(const ini& r, int row) {
    // Template values last from one row to the next, so the marks of the previous row are emptied
    // first. Otherwise a text row after a password row would carry both marks.
    for (const char* n : {"xini_no_change", "xini_sep", "xini_text", "xini_pass", "xini_flag", "name2"}) tpl_set(n, "");
    switch (r.type) {
    case INI_T_START_TEXT:
        tpl_set("xini_no_change", "true");
        tpl_set("type", "ini_no_change");
        break;
    case INI_T_SEPARATOR:
        tpl_set("xini_sep", "true");
        tpl_set("type", "ini_sep");
        // The first three characters, so "network" would give "net". config_cb_ignore shortens
        // separator names the same way; change both together.
        tpl_setf("name2", "%.3s", r.name);
        break;
    case INI_T_PASSWORD:
        // The stored value never goes into the page; the field's placeholder
        // tells whether one is set.
        tpl_set("xini_pass", "true");
        tpl_set("type", "ini_pass");
        tpl_set_if("pass_is_set", *ini_get_by_index(row) != 0, "true");
        tpl_set("value", "");
        break;
    case INI_T_BOOL:
        tpl_set("xini_flag", "true");
        tpl_set("type", "ini_flag");
        tpl_set_if("value", ini_true_by_index(row), "checked");
        break;
    default:
        tpl_set("xini_text", "true");
        tpl_set("type", "ini_text");
        break;
    }
}

// first is false for the second and later fields of a multi-valued setting, so its help, example
// and default appear only once.
void setting_row(const ini& r, int row, const char* name, const char* value, bool first) {
    tpl_set("name", name);
    tpl_set("value", value);
    tpl_set("description", first ? r.help : "");
    tpl_set("example", first ? r.example : "");
    tpl_set("display_default", first ? r.def : "");
    // Must follow the setting of "value" above: for a password row it replaces the stored text
    // with an empty one before tpl_show_cb puts the row out.
    row_type_values(r, row);
    tpl_show_cb();
}

void config_cb(const char*) {
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (r.type == INI_T_TEXT2) continue;
        if (r.type == INI_T_MULTI) {
            int n = ini_multi_count(r.num);
            // Goes one past the stored values to leave an empty field for a new one. Two stored
            // values give name_1 and name_2 filled and name_3 empty; none gives just an empty
            // name_1, so that field is on the page in either case.
            for (int k = 0; k <= n; k++)
                setting_row(r, i, stringf("%s_%d", r.name, k + 1), k < n ? ini_get_multi(r.num, k) : "", k == 0);
            continue;
        }
        setting_row(r, i, r.name, r.type == INI_T_SEPARATOR ? "" : ini_get_by_index(i), true);
    }
}

void config_cb_ignore(const char*) {
    for (int i = 0; ini_table[i].name; i++) {
        if (ini_table[i].type != INI_T_SEPARATOR) continue;
        int num = 0;
        // Counts the rows up to the next separator or the end of the table: separators at 4 and 9
        // give 4. A multi-valued setting counts once, and a separator with nothing under it is
        // left out.
        for (int j = i + 1; ini_table[j].name && ini_table[j].type != INI_T_SEPARATOR; j++) num++;
        if (!num) continue;
        tpl_set("name", ini_table[i].name);
        tpl_setf("name2", "%.3s", ini_table[i].name);
        tpl_set_int("num", num);
        tpl_show_cb();
    }
}

// The manager commands as rows of the main page.
void manager_rows_cb(const char*) {
    for (const manager_cmd* m = manager_cmds; m->cmd; m++) {
        tpl_set("title", m->title);
        tpl_set("cmd", m->cmd);
        tpl_set("help", m->help);
        tpl_show_cb();
    }
}

void reload_settings(chan* c) {
    // The client flag is off while the settings are read again and gets its old value back
    // afterwards. With a null c it stays off.
    int client = file_is_halvex_client();
    file_set_halvex_client(0);
    mivra_ini_reload();
    file_set_halvex_client(c ? client : 0);
}

void show_page(chan* c, int kind) {
    // For a halvex client the kind is ignored and the main page is the answer.
    switch (is_halvex_client ? 0 : kind) {
    case 1: return cmd_quick_config(c);
    case 2: return cmd_config_short(c);
    case 3: return cmd_admin_user_auth(c);
    case 4: return cmd_admin_client(c);
    case 5: return cmd_admin_online_support_setup(c);
    default: return cmd_main_config(c);
    }
}

// An empty password field keeps the stored value: the page never held it.
void keep_passwords() {
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        // Only a password field that was posted, and posted empty, is filled in; one missing from
        // the form stays missing. A password can therefore be replaced through these pages but not
        // blanked.
        if (r.type == INI_T_PASSWORD && form_value_specified(r.name) && !*form_find(r.name))
            form_add(r.name, ini_get_by_index(i));
    }
}

bool first_run_setting(const char* name) {
    for (const char* const* s = first_run_settings; *s; s++)
        if (!strcmp(*s, name)) return true;
    return false;
}

// A first-run save is restricted to the fixed list, whatever the form marks.
void restrict_to_first_run() {
    form_add("is_must_exist", "true");
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (!is_setting_row(r) || first_run_setting(r.name)) continue;
        // Emptying the mark overrides what the caller posted: admin_from is not on the list, so a
        // posted is_admin_from ends up empty. A multi-valued setting has the mark of its first
        // numbered field emptied too.
        form_add(stringf("is_%s", r.name), "");
        if (r.type == INI_T_MULTI) form_add(stringf("is_%s_1", r.name), "");
    }
}

bool loopback_or_admin_from(chan* c) {
    if (!c) return true; // the command file
    // Only the machine's own address counts as local; tests stand for a
    // remote caller with the rest of 127/8.
    const char* ip = chan_remote_ip(c);
    return !strcmp(ip, "127.0.0.1") || lib_ip_from_match(c->socket, ini_get(INI_admin_from));
}

// Internal accounts need both outside methods emptied. External empties just the POP host, which
// would otherwise win over the program in cmd_set_config_short_variables. Any other auth_type
// leaves the fields as posted.
void parse_auth_config_options() {
    const char* kind = form_find("auth_type");
    if (!strcmp(kind, "internal")) {
        form_add("auth_pop_host", "");
        form_add("authent_process", "");
    } else if (!strcmp(kind, "external")) {
        form_add("auth_pop_host", "");
    }
}

void page_with_short_values(const char* flag, const char* page) {
    tpl_set(flag, "true");
    cmd_set_config_short_variables();
    tpl_show2(page);
}

} // namespace

void cmd_set_config_short_variables() {
    // One of the three choices is ticked at a time. A POP host wins even when a program is set as
    // well, the program counts only without a host, and with neither the choice is internal.
    int pop = ini_def(INI_auth_pop_host), external = !pop && ini_def(INI_authent_process);
    tpl_set_if("auth_is_pop", pop, "checked");
    tpl_set_if("auth_is_external", external, "checked");
    tpl_set_if("auth_is_internal", !pop && !external, "checked");
    for (const char* n : {"nntp_listen", "smtp_listen", "email_password", "user_accounts", "show_ads",
                          "use_instant_messages"})
        tpl_set(n, ini_get_by_name(n));
    // The box stands for a number: above 2 is ticked. cmd_quick_config_save writes 3 for ticked
    // and 2 for unticked, so a saved choice shows up the same way again.
    tpl_set_if("x_priority", ini_get_int(INI_priority) > 2, "checked");
    cmd_tpl_set_default_permissions();
}

void cmd_main_config(chan*) {
    if (!cmd_root_check()) return;
    tpl_set_if("ismaster", !ini_def(INI_master), "true");
    tpl_set_if("isslave", ini_def(INI_master), "true");
    if (slaves_is_ignoring())
        tpl_setf("message2",
                 "WARNING - %s can not be both a master and slave server - The master setting in %s indicates that "
                 "this is a slave server, so any slaves in slaves.dat are being ignored",
                 mivra_program_name(), "kestrumsvr.ini");
    if (ini_should_restart())
        tpl_setf("message3",
                 "WARNING - One or more settings have been changed in %s that require %s to restart before they take "
                 "effect. These settings are listed with their old values , and choosing save changes now will "
                 "revert them to their old values. You can restart %s from the manager commands page.",
                 "kestrumsvr.ini", mivra_program_name(), mivra_program_name());
    tpl_set("is_main_config_page", "true");
    // The callbacks have to be registered before tpl_show2, which draws the page and its rows.
    tpl_set_callback(config_cb);
    tpl_set_callback_msg(manager_rows_cb);
    tpl_set_callback_ignore(config_cb_ignore);
    // The slave rows from the live table.
    cmd_slaves_rows_of(slaves_list());
    tpl_set_callback_sub(config_cb_sub);
    tpl_show2("config.htm");
    // The live slave table is lent to the row callback only while this page is drawn.
    cmd_slaves_rows_of(nullptr);
}

// Makes no administrator check itself. cmd_quick_config decides first who may see the page, and
// show_page comes here after a first-run save whose caller was already checked by address.
void cmd_config_short(chan*) {
    tpl_set("is_quick_config_page", "true");
    if (user_num_local() == 0) tpl_set("is_first_time", "true");
    cmd_set_config_short_variables();
    tpl_show2("config_short.htm");
}

void cmd_quick_config(chan* c) {
    // The first-run form: no account exists that could log in yet.
    if (user_num_local() == 0 && loopback_or_admin_from(c)) return cmd_config_short(c);
    // Reached when accounts exist, or on a first run from an address that was not admitted.
    if (!cmd_root_check()) return;
    tpl_set("is_admin_page", "true");
    cmd_config_short(c);
}

void cmd_admin_user_auth(chan*) {
    if (!cmd_root_check()) return;
    page_with_short_values("is_user_auth_page", "config_user_auth.htm");
}

void cmd_admin_client(chan*) {
    if (!cmd_root_check()) return;
    page_with_short_values("is_client_options_page", "config_client.htm");
}

void cmd_admin_other(chan*) {
    if (!cmd_root_check()) return;
    page_with_short_values("is_other_options_page", "config_other.htm");
}

void cmd_admin_online_support_setup(chan*) {
    if (!cmd_root_check()) return;
    cmd_login_set_guest_to_group_refs();
    tpl_set("online_support_setup_sample_uid", "1");
    page_with_short_values("is_admin_online_support_setup", "admin_online_support_setup.htm");
}

// kind is 0 for the main page, 1 for the quick page, 2 for the quick page on a first run, 3 for
// authentication, 4 for client options and 5 for online support. Only kind 0 is checked here; for
// the others the calling handler must have checked already.
void cmd_config_save(chan* c, int kind) {
    dmsg("cmd_config_save(%d)\n", kind);
    if (kind == 0) {
        if (!cmd_root_check()) return;
        // A form that was cut short loses its end first, so the presence of the table's last
        // setting stands for the whole form. A multi-valued setting is looked for under its _1
        // field, which config_cb puts out even when no value is stored.
        const int last = last_setting_row();
        const ini& r = ini_table[last];
        const char* field = r.type == INI_T_MULTI ? stringf("%s_1", r.name) : r.name;
        if (!form_value_specified(field)) return cmd_ok_lang(0, "Can't save - all config values are not specified");
    } else {
        form_add("is_must_exist", "true");
    }
    if (kind == 2) restrict_to_first_run();
    // Has to run before cmd_ini_save, which would otherwise meet the empty password fields.
    keep_passwords();
    char err[5000] = "";
    // On failure the reason is logged and shown, and the function ends without the reload or the
    // saving of default preferences.
    if (!cmd_ini_save(err, 1)) {
        emsg("%s\n", err);
        return cmd_ok(0, err);
    }
    reload_settings(c);
    tpl_set("message", lang_get("Changes Saved"));
    // The language check, default preferences and permissions come after the reload so that they
    // work with the settings just saved.
    cmd_lang_check();
    cmd_save_default_prefs_with_prefix(c, "pref_");
    dmsg("cmd_save_default_prefs_with_prefix after()\n");
    cmd_set_default_permissions();
    show_page(c, kind);
}

void cmd_quick_config_save(chan* c) {
    // Read once before saving, since the same answer picks the check, the did_save mark and the
    // kind.
    int first_run = user_num_local() == 0;
    if (first_run && !loopback_or_admin_from(c)) return cmd_ok(0, cmd_admin_ip_wrong(c));
    if (!first_run && !cmd_root_check()) return;
    parse_auth_config_options();
    // A browser sends nothing for an unticked box, so the is_x_priority mark tells that the box
    // was on the form. With the mark, ticked gives 3 and unticked gives 2; without it the priority
    // is left alone.
    if (form_value_specified("is_x_priority")) {
        form_add("is_priority", "true");
        int priority = form_def("x_priority") ? 3 : 2;
        form_add("priority", priority == 3 ? "3" : "2");
        mivra_check_priority(priority);
    }
    if (first_run) tpl_set("did_save", "true");
    cmd_config_save(c, first_run ? 2 : 1);
}

void cmd_auth_config_save(chan* c) {
    if (!cmd_root_check()) return;
    // The fields must be settled before the save reads them.
    parse_auth_config_options();
    cmd_config_save(c, 3);
}

void cmd_client_config_save(chan* c) {
    if (!cmd_root_check()) return;
    cmd_config_save(c, 4);
}

void cmd_online_support_config_save(chan* c) {
    if (!cmd_root_check()) return;
    cmd_config_save(c, 5);
}

namespace {
void reload_then(chan* c, void (*page)(chan*)) {
    imsg("cmd_ini_reload()\n");
    // Applies on a first run too, although cmd_quick_config alone would admit a caller by address.
    if (!cmd_root_check()) return;
    reload_settings(c);
    tpl_setf("message", "%s config file %s reloaded OK", mivra_program_name(), "kestrumsvr.ini");
    cmd_lang_check();
    page(c);
}
} // namespace

void cmd_ini_reload(chan* c) { reload_then(c, cmd_main_config); }

void cmd_quick_ini_reload(chan* c) { reload_then(c, cmd_quick_config); }

void cmd_xini_reload(chan* c) {
    // The test uses the value from before the reload, so a file that turns testing off still gets
    // this one reload.
    if (!ini_true(INI_testing)) return cmd_ok(0, "Can't do that - testing not enabled\n");
    reload_settings(c);
    cmd_lang_check();
    cmd_login_cached(c);
}
