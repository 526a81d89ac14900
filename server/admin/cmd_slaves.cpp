#include "cmd_slaves.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib_encode.h"
#include "mivra.h"
#include "slaves.h"
#include "tpl.h"
#include "user_prefs.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

slave* rows_list = nullptr;      // what config_cb_sub lists
slave* pending_list = nullptr;   // registrations awaiting approval, for the pending rows

// The page values of one slave; never the password itself.
void slave_values(const slave* s) {
    tpl_set_int("s_hid", s->hid);
    tpl_set("s_host", s->host);
    tpl_set_int("s_port", s->port);
    tpl_set("s_program", s->program);
    tpl_set("s_ip", s->match_ip);
    tpl_set_int("s_maxgroups", s->max_groups);
    tpl_set_if("s_password_set", s->password[0] != 0, "true");
    // The desktop client's field: the placeholder, which sent back keeps the password.
    tpl_set_if("s_password_shown", s->password[0] != 0, USER_PREF_SECRET_SHOWN);
    tpl_set_if("s_connected", s->connected, "true");
}

void pending_cb(const char*) {
    int row = 0;
    for (const slave* s = pending_list; s; s = s->next, row++) {
        tpl_set_int("p_i", row);
        slave_values(s);
        tpl_show_cb();
    }
}

void show_page() {
    slave* list = slaves_load2();
    pending_list = slaves_pending_load();
    cmd_slaves_rows_of(list);
    tpl_set_callback_sub(config_cb_sub);
    tpl_set_callback1(pending_cb);
    tpl_set_if("has_pending", pending_list != nullptr, "true");
    tpl_set_if("slave_register_open", !ini_def(INI_master) && ini_true(INI_slave_auto_register), "true");
    tpl_set_if("is_slave_server", ini_def(INI_master), "true");
    tpl_set("is_slaves_page", "true");
    tpl_show2("slaves.htm");
    cmd_slaves_rows_of(nullptr);
    slaves_free2(list);
    slaves_free2(pending_list);
    pending_list = nullptr;
}

// One slave's values as a form sends them: the row's fields ("c_host_3") or
// the new-slave fields ("new_host").
struct entry {
    int hid = 0;
    std::string host, ip, program, password;
    int port = 0, max_groups = 0;
    bool del = false;
};

// on_file: slaves.dat as read now, which the page listed; a hand edit not
// yet reloaded is there and not in the table.
entry read_entry(const char* prefix, int row, slave* on_file) {
    auto field = [&](const char* name) {
        return row < 0 ? form_find(stringf("%s_%s", prefix, name)) : form_find(stringf("%s_%s_%d", prefix, name, row));
    };
    entry e;
    e.hid = atoi(field("hid"));
    e.host = field("host");
    e.ip = field("ip");
    e.program = field("program");
    e.port = atoi(field("port"));
    e.max_groups = atoi(field("maxgroups"));
    e.del = *field("del") != 0;
    // The page never shows a password: an empty field, or the desktop
    // client's placeholder sent back, keeps the stored one.
    e.password = field("password");
    if (e.password == USER_PREF_SECRET_SHOWN) e.password.clear();
    if (e.password.empty()) {
        const slave* s = slaves_find(e.hid);
        if (!s) s = slaves_find2(on_file, e.hid);
        if (s) e.password = s->password;
    }
    return e;
}

bool entry_ok(const entry& e) {
    return slave_values_ok(e.hid, e.host.c_str(), e.ip.c_str(), e.port, e.program.c_str(), e.max_groups,
                           e.password.c_str());
}

// The numbers n of the form's fields named prefix followed by n, in form order.
std::vector<int> rows_named(const char* prefix) {
    std::vector<int> rows;
    const size_t len = strlen(prefix);
    form_for_each_pair([&](const char* name, const char*) {
        dmsg("Searching form pairs (%s) (%s) \n", name, prefix);
        if (!strncmp(name, prefix, len) && name[len]) rows.push_back(atoi(name + len));
    });
    return rows;
}

// The page again with the outcome; a refused save is a failure to the
// desktop client, whose unsaved rows then stay.
void finish(const char* message, bool saved = false) {
    tpl_set("message", message);
    tpl_set_if("save_failed", !saved, "true");
    show_page();
}

// Allowed only on a master that takes registrations.
bool registration_allowed() {
    if (!ini_def(INI_master) && ini_true(INI_slave_auto_register)) return true;
    cmd_ok_lang(0, "Slave Registration not permitted on this server");
    return false;
}

// The new password comes back in the page: never in clear over the network.
bool registration_secure(chan* c) {
    if (!c || cmd_secure_or_loopback(c)) return true;
    cmd_ok_lang(0, "Slave Registration is made on the secure port");
    return false;
}

} // namespace

void cmd_slaves_rows_of(slave* list) { rows_list = list; }

void config_cb_sub(const char*) {
    dmsg("sub_cb for uid = %d \n", cmd_cur_uid());
    int row = 0;
    for (const slave* s = rows_list; s; s = s->next, row++) {
        tpl_set_int("c_i", row);
        slave_values(s);
        tpl_show_cb();
    }
    // The rows come from the file, which a hand edit may have changed since
    // the table was read: the offered host id is above theirs too.
    int next_hid = slave_next_unused_hid();
    for (const slave* s = rows_list; s; s = s->next)
        if (s->hid >= next_hid) next_hid = s->hid + 1;
    tpl_set_int("next_hid", next_hid);
    tpl_set("default_host", "");
    tpl_set("default_password", "");
    tpl_set("default_ip", "");
    tpl_set("default_program", "/kestrum");
    tpl_set("default_maxgroups", ini_get(INI_slave_default_global_groups));
    tpl_set_int("default_port", 8132);
}

void cmd_slaves(chan*) {
    if (!cmd_root_check()) return;
    show_page();
}

void cmd_slaves_reload(chan*) {
    if (!cmd_root_check()) return;
    slaves_load();
    hosts_reload_from_slaves();
    tpl_set("message", lang_stringf("%s file \"%s\" reloaded", mivra_program_name(), file_root("slaves.dat")));
    show_page();
}

void cmd_slave_save(chan*) {
    if (!cmd_root_check()) return;
    // Every value is checked before anything changes, so that a refused row
    // leaves the table as it was.
    const std::unique_ptr<slave, void (*)(slave*)> on_file(slaves_load2(), slaves_free2);
    std::vector<entry> rows;
    for (int n : rows_named("c_i_")) rows.push_back(read_entry("c", n, on_file.get()));
    entry fresh = read_entry("new", -1, on_file.get());
    const bool adding = !fresh.host.empty();
    for (const entry& e : rows)
        if (!e.del && !entry_ok(e)) return finish(lang_stringf("Slave changes not saved - a value of slave %d was refused", e.hid));
    if (adding && !entry_ok(fresh))
        return finish(lang_stringf("Slave changes not saved - a value of slave %d was refused", fresh.hid));
    // Registrations awaiting approval: approved into the table, or refused.
    std::vector<int> approve, refuse;
    for (int n : rows_named("p_i_")) {
        const int hid = atoi(form_find(stringf("p_hid_%d", n)));
        if (*form_find(stringf("p_ok_%d", n))) approve.push_back(hid);
        else if (*form_find(stringf("p_del_%d", n))) refuse.push_back(hid);
    }
    slave* held = approve.empty() ? nullptr : slaves_pending_load();
    for (int hid : approve)
        if (!slaves_find2(held, hid) || slaves_find(hid) || (adding && fresh.hid == hid)) {
            slaves_free2(held);
            return finish(lang_stringf("Slave changes not saved - slave %d could not be approved", hid));
        }
    slaves_free2(held);
    // Deletions first: each stores the table and reads it back, which would
    // drop changes made in memory before it.
    for (const entry& e : rows)
        if (e.del && slaves_find(e.hid) && !slave_delete(e.hid))
            return finish(lang_stringf("Slave changes not saved - %s could not be written", "slaves.dat"));
    for (const entry& e : rows) {
        if (e.del) continue;
        imsg("slave_set(%d)\n", e.hid);
        slave_set(e.hid, e.host.c_str(), e.ip.c_str(), e.port, e.program.c_str(), e.max_groups, e.password.c_str(), 0);
    }
    if (adding) {
        imsg("Setting new slave %s\n", int_to_str(fresh.hid));
        slave_set(fresh.hid, fresh.host.c_str(), fresh.ip.c_str(), fresh.port, fresh.program.c_str(),
                  fresh.max_groups, fresh.password.c_str(), 0);
    }
    if (!slaves_save()) {
        slaves_load(); // memory follows the file that stayed
        return finish(lang_stringf("Slave changes not saved - %s could not be written", "slaves.dat"));
    }
    for (int hid : approve)
        if (!slave_approve(hid))
            return finish(lang_stringf("Slave changes not saved - slave %d could not be approved", hid));
    for (int hid : refuse) slave_pending_delete(hid);
    slaves_check_max_groups();
    hosts_reload_from_slaves();
    finish(lang_get("Slave changes saved OK"), true);
}

void cmd_slave_register(chan* c) {
    imsg("cmd_slave_register()\n");
    if (!registration_allowed() || !registration_secure(c)) return;
    tpl_set("default_program", "/kestrum");
    tpl_set_int("default_port", 8132);
    tpl_set("default_global_groups", ini_get(INI_slave_default_global_groups));
    tpl_set("caller_ip", c ? chan_remote_ip(c) : "");
    tpl_show2("slave_register.htm");
}

void r_slave_register(chan* c) {
    imsg("r_slave_register()\n");
    if (!registration_allowed() || !registration_secure(c)) return;
    const char* host = form_find("host");
    if (!*host) return cmd_ok_lang(0, "You must specify a server host");
    char given[100];
    ncpy(given, form_find("program"), 99);
    char program[110];
    if (!given[0]) ncpy(program, "/kestrum", 99);
    else if (given[0] != '/' && given[0] != '\\') nsprintf(program, 109, "/%s", given);
    else ncpy(program, given, 109);
    const int port = form_find_int("port");
    const int max_groups = ini_get_int(INI_slave_default_global_groups);
    // The form's own address field is not trusted: the slave is tied to where
    // its administrator registered from, and waits for approval.
    const char* from = c ? chan_remote_ip(c) : "";
    int hid = 0;
    char password[SLAVE_PASS_LEN + 1];
    if (!slave_register_pending(host, port, program, from, max_groups, &hid, password))
        return cmd_ok_lang(0, "Failed to generate new slave");
    imsg("Slave %d (%s) registered from %s, awaiting approval\n", hid, host, from);
    tpl_set_int("hid", hid);
    tpl_set("password", password);
    explicit_bzero(password, sizeof password);
    // "host" and "program" are standard values, which a page value cannot replace.
    tpl_set("slave_host", host);
    tpl_set("match_ip", from);
    tpl_set("slave_program", program);
    tpl_set_int("port", port);
    tpl_set_int("max_global_groups", max_groups);
    tpl_setf("master", "%s:%d", ini_get(INI_domain), static_cast<int>(ini_get_int(INI_port)));
    if (ini_def(INI_support_email)) {
        tpl_set("manager_email", ini_get(INI_support_email));
        const std::string mail = lib_html_encode(ini_get(INI_support_email));
        tpl_setf_raw("manager_ref", "<a href=\"mailto:%s\">%s</a>", mail.c_str(), mail.c_str());
    }
    tpl_show2("slave_register_ok.htm");
}
