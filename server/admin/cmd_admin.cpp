#include "cmd_admin.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "expire.h"
#include "fts_writer.h"
#include "ftslib.h"
#include "item.h"
#include "lib_encode.h"
#include "cgilib.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "svclib.h"
#include "timer.h"
#include "chan.h"
#include "cmd.h"
#include "ini.h"
#include "lib.h"
#include "lib_spawn.h"
#include "user.h"
#include "user_create.h"
#include "user_state.h"
#include "umsg.h"
#include "expand.h"
#include "user_rights.h"
#include "user_pgroups.h"
#include "uinfo.h"
#include "lang.h"
#include "cmd_status.h"
#include "tpl.h"
#include "friends.h"
#include "vars.h"
#include "slaves.h"
#include "pull.h"
#include "install.h"
#include "cmd_ini_save.h"
#include "host_queue.h"
#include "pass_pool.h"
#include "user_create.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
void cmd_restart(chan* c);
void cmd_server_stop(chan* c);
void cmd_recreate_private_key(chan* c);
void cmd_daily_now(chan* c);
void cmd_fts_index_all(chan* c);
void cmd_clean_users(chan* c);
void cmd_add_users_txt(chan* c);
void cmd_set_users_txt(chan* c);
void cmd_default_word_replacements(chan* c);
void cmd_default_permissions(chan* c);
void cmd_pull_renumber(chan* c);
void cmd_register_users(chan* c);
void cmd_request_register_users(chan* c);
void cmd_slave_id_clear(chan* c);
} // namespace

const manager_cmd manager_cmds[] = {
    {2, "Kestrum Status", "cmd_status", "", "", cmd_status, "Check out the status of the server."},
    {2, "User Status", "cmd_user_status", "", "", cmd_user_status, "See what users are logged in, from where and using what"},
    {2, "Group Status", "cmd_group_status", "", "", cmd_group_status,
     "See a list of groups and how many articles are in each one."},
    {2, "Connection Status", "cmd_connection_status", "", "", cmd_connection_status, "List all open connections."},
    {2, "Performance", "cmd_performance", "", "", cmd_performance, "View recent server performance statistics."},
    {1, "Reload", "cmd_ini_reload2", "", "", cmd_ini_reload2,
     "Reloads all config files from disk - eg kestrumsvr.ini, template/help files etc."},
    {1, "Restart Server", "cmd_restart", "", "", cmd_restart,
     "Restarts the Server. All open connections will be closed, so you may or may not get a reply to this command "
     "depending on how soon restart happens"},
    {1, "Stop Server", "cmd_server_stop", "", "", cmd_server_stop,
     "Stops the Server. All open connections will be closed, so you will not get a reply to this command. WARNING - "
     "you will not be able to start the server again via this interface"},
    {2, "View list of all users", "cmd_list_users", "", "", cmd_list_users,
     "Displays a list of all users registered on this server."},
    {1, "Set default word replacements", "cmd_default_word_replacements", "", "", cmd_default_word_replacements,
     "Sets all default English word replacements. These are 'friend'->'contact', 'discussion group'->'forum' and "
     "'group'->'discussion'"},
    {1, "Recreate SSL private key", "cmd_recreate_private_key", "", "", cmd_recreate_private_key,
     "Recreates your SSL private key. WARNING - if you do this any of your existing Windows client users using SSL to "
     "connect to the server will be warned the server they are connecting to is probably no longer the same server "
     "they have been connecting to on previous occasions. Use the ssl_private_key_bits server setting for a key "
     "length other than its default. If you want to provide your own random data seed "
     "for creating the key, put about 1000 bytes of random data in the file random_data.dat in the server directory."},
    {1, "All Users Use Default Permission Group", "cmd_default_permissions", "", "", cmd_default_permissions,
     "Makes all existing users use the default permission group."},
    {1, "Full Text Index All Existing Articles", "cmd_fts_index_all", "", "", cmd_fts_index_all,
     "Begins Scanning of all existing discussion groups items for creating full text searching index. Only necessary "
     "if you have upgraded from a version prior to 1.4a and want to index articles posted before then. You should "
     "make sure you have at least as much temporary disk space free as your items directory currently uses. This "
     "command may take a while to complete if you have thousands of items to index. (about 1 minute per 4000 "
     "items). Make sure you have set all your fts_ configuration settings to the values you want before doing this "
     "command. "},
    {1, "Renumber Articles to match Pull Server", "cmd_pull_renumber", "", "", cmd_pull_renumber,
     "Starts future discussion group article numbering to be higher than the numbers on the NNTP server that groups "
     "are being pulled from. Useful if you plan to replace your existing NNTP server with Kestrum in future. Doesn't "
     "apply to additional NNTP ports specified by nntp_extra_ports."},
    {1, "Perform Daily Operations Now", "cmd_daily_now", "", "", cmd_daily_now,
     "Perform Daily Operations Now (such as expiring old discussion articles)."},
    {1, "Add Users", "cmd_add_users_txt", "", "", cmd_add_users_txt,
     "Used for adding an text file containing a list of users to Kestrum's user database. See add_users.txt in the "
     "kestrum server directory for details."},
    {1, "Set Users", "cmd_set_users_txt", "", "", cmd_set_users_txt,
     "Like \"Add Users\" except that existing users will have their settings updated to match the values in "
     "add_users.txt"},
    {1, "Apply friends_of_all_users setting", "cmd_apply_all_friends", "", "", cmd_apply_all_friends,
     "Adds all users specified by friends_of_all_users setting to the friends lists of all existing users"},
    {1, "Clean Users File", "cmd_clean_users", "", "", cmd_clean_users,
     "Whenever users change their details, we just append the changes to the end of the user details file. This "
     "function will remove old entries from the file, but takes a while. It can run concurrently with other "
     "requests. This is automatically done daily."},
    {1, "Re-register Users with Master Server", "cmd_register_users", "", "", cmd_register_users,
     "If you have manually changed users.dat, or changed master server, this will re-register your users with the "
     "master server"},
    {1, "Request Slaves to Re-register Users", "cmd_request_register_users", "", "", cmd_request_register_users,
     "If this is a master server, and our users.dat file is corrupted or lost or not correct, this will tell slave "
     "servers to send all their users details again"},
    {1, "Clear last slave-id", "cmd_slave_id_clear", "", "", cmd_slave_id_clear,
     "If you have used too many slaves and deleted old ones, and want new slave-id's to start numbering from the "
     "last current id, this function will do that"},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// The reload without its answer.
void cmd_ini_reload2_quiet(chan* c) {
    // The reload reads the web set's files, whoever asked.
    int client = file_is_halvex_client();
    file_set_halvex_client(0);
    mivra_ini_reload();
    file_set_halvex_client(c ? client : 0);
    cmd_lang_check();
}

void put(const std::string& text) { hprint(text.c_str()); }

void result(bool ok, const char* text) { hprintf(ok ? "+OK %s\n" : "-ERROR %s\n", text); }

std::string shown(const char* line) { return cmd_line_shown(line); }

// name-value from the whole line, split at the first "-"; the file is then
// rewritten from the current values.
bool set_ini(const char* line) {
    std::string rest = line + strlen("cmd_set_ini_");
    size_t dash = rest.find('-');
    if (dash == std::string::npos) {
        result(false, "Expected \"-\" between ini name and value");
        return false;
    }
    std::string name = rest.substr(0, dash);
    std::string value = rest.substr(dash + 1);
    std::string echo = ini_is_password_name(name.c_str()) ? std::string(value.size(), '*') : value;
    imsg("Assigning setting=\"%s\"=\"%s\"\n", name.c_str(), echo.c_str());
    std::string shown_name = lib_script_fix(name.c_str()); // one static buffer
    put(stringf("Assigning setting=\"%s\"=\"%s\"\n", shown_name.c_str(), lib_script_fix(echo.c_str())));
    // A line break would split the value into lines the reader takes for other settings.
    if (strpbrk(value.c_str(), "\r\n")) {
        result(false, "A setting's value can't hold a line break");
        return false;
    }
    // Refused before the value takes effect, so that a failed save changes nothing.
    if (std::string fault = cmd_ini_line_fault(name.c_str(), value.c_str()); !fault.empty()) {
        result(false, fault.c_str());
        return false;
    }
    // The value would replace none of the setting's lines, and the save would keep them all.
    if (ini_is_multi_name(name.c_str())) {
        result(false, stringf("Setting %s holds several values, one a line: it can only be set on the settings page",
                              lib_script_fix(name.c_str())));
        return false;
    }
    if (!ini_set_by_name(name.c_str(), value.c_str())) {
        result(false, stringf("Unknown setting (%s)", lib_script_fix(name.c_str())));
        return false;
    }
    explicit_bzero(value.data(), value.size());
    explicit_bzero(rest.data(), rest.size());
    char msg[5000];
    if (!cmd_ini_save(msg, 0)) {
        emsg("%s\n", msg);
        result(false, msg);
        return false;
    }
    result(true, "OK");
    return true;
}


struct parsed_line {
    std::string word;
    std::string arg[3];
    int num[3] = {0, 0, 0};
};

bool word_end(char c) { return c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n'; }
bool arg_end(char c) { return c == ',' || c == '(' || c == ')' || c == '\r' || c == '\n'; }

parsed_line parse(const char* line) {
    parsed_line p;
    const char* s = line;
    // A password is the rest of the line, blanks and brackets too: cut at the
    // first blank, another password than the one given would be set.
    if (strncmp(line, "cmd_set_user_", strlen("cmd_set_user_")) == 0) {
        while (*s && *s != '\r' && *s != '\n') p.word += *s++;
        return p;
    }
    while (*s && !word_end(*s)) p.word += *s++;
    if (*s) s++;
    for (int i = 0; i < 3 && *s; i++) {
        while (*s && !arg_end(*s)) p.arg[i] += *s++;
        if (*s) s++;
        p.num[i] = atoi(p.arg[i].c_str());
    }
    return p;
}

const manager_cmd* find_manager_cmd(const std::string& word) {
    for (const manager_cmd* m = manager_cmds; m->cmd; m++)
        if (m->handler && word == m->cmd) return m;
    return nullptr;
}

void users_counted(bool update, bool manager, int added, int modified) {
    if (!update) cmd_okf(1, "Added %d users", added);
    else if (manager) cmd_okf(1, "Added %d users, and modified %d users", added, modified);
    else cmd_okf(1, "Modified %d users. Added %d users", modified, added);
}

// A command of the command file answered once its users are stored (their
// passwords hashed beside the loop); the command file stays until then.
struct {
    bool pending = false; // the command's reply waits
    bool started = false; // set by the command just run
    bool update = false, manager = false;
    std::string echo;
} Later;

void users_stored(void*, int finished, int added, int modified) {
    hclear();
    is_admin_cmd = 1;
    if (!finished) result(false, stringf("Stopped before every user was stored: added %d users, modified %d users",
                                         added, modified));
    else users_counted(Later.update, Later.manager, added, modified);
    if (finished && !Later.manager) put(stringf("+OK Successfully did command [%s]\n", Later.echo.c_str()));
    if (finished) pmsg("Successfully did command [%s]\n", Later.echo.c_str());
    is_admin_cmd = 0;
    Later.pending = false;
    cmd_direct_do_reponse();
}

// Adds (or with update also updates) the users of a file; the manager
// commands word the update's counts the other way round.
bool add_users(bool update, const char* file, bool manager) {
    int added = 0, modified = 0;
    char msg[5000];
    // From the command file the reply can wait for the hashing threads.
    if (is_admin_cmd && !cmd_cur_chan() && pass_pool_running()) {
        Later.pending = Later.started = true;
        Later.update = update;
        Later.manager = manager;
        if (user_add_start(update, file, users_stored, nullptr, msg)) return true;
        Later.pending = Later.started = false;
        cmd_ok(0, msg);
        return false;
    }
    if (!user_add_do(update, &added, &modified, file, msg)) {
        cmd_ok(0, msg);
        return false;
    }
    users_counted(update, manager, added, modified);
    return true;
}

// A user of the command file whose password the hashing threads hash; the
// command is answered once the user is stored.
struct set_user_wait {
    std::string name, pass, setting; // setting: the reply's first line, the password as stars
};

void set_user_made(void* ctx, const char* hash, int dropped) {
    auto* w = static_cast<set_user_wait*>(ctx);
    hclear();
    is_admin_cmd = 1;
    put(w->setting);
    bool done = false;
    if (dropped) {
        result(false, "Stopped before the user was stored");
    } else {
        char msg[5000];
        done = user_add_one_do(w->name.c_str(), w->pass.c_str(), nullptr, nullptr, 0, msg, hash);
        result(done, msg);
    }
    if (done) {
        put(stringf("+OK Successfully did command [%s]\n", Later.echo.c_str()));
        pmsg("Successfully did command [%s]\n", Later.echo.c_str());
    }
    is_admin_cmd = 0;
    Later.pending = false;
    explicit_bzero(w->pass.data(), w->pass.size());
    delete w;
    cmd_direct_do_reponse();
}

// name-password: the first "-" ends the name. The password is shown only as stars.
bool set_user(std::string rest) {
    size_t dash = rest.find('-');
    if (dash == std::string::npos) {
        result(false, "Expected \"-\" between user name and password");
        return false;
    }
    std::string name = rest.substr(0, dash);
    std::string pass = rest.substr(dash + 1);
    std::string stars(pass.size(), '*');
    const std::string setting =
        stringf("Setting user=\"%s\" pass=\"%s\"\n", lib_script_fix(name.c_str()), stars.c_str());
    put(setting);
    // From the command file the reply can wait for the hashing threads.
    if (is_admin_cmd && !cmd_cur_chan() && pass_pool_running() && !pass.empty()) {
        auto* w = new set_user_wait{name, pass, setting};
        Later.pending = Later.started = true;
        pass_pool_queue_new(pass.c_str(), set_user_made, nullptr, w);
        explicit_bzero(pass.data(), pass.size());
        explicit_bzero(rest.data(), rest.size());
        return true;
    }
    char msg[5000];
    int done = user_add_one_do(name.c_str(), pass.c_str(), nullptr, nullptr, 0, msg);
    explicit_bzero(pass.data(), pass.size());
    explicit_bzero(rest.data(), rest.size());
    result(done, msg);
    return done;
}

// The local user's message to himself, stamped with the server time.
bool send_self_message(int uid, const std::string& text) {
    const uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!u) {
        result(false, stringf("No such user (%d)", uid));
        return false;
    }
    std::string body = stringf("%s at %d", text.c_str(), static_cast<int>(time_now()));
    umessage_parameters m;
    umessage_parameters_clear(&m);
    m.fromhid = m.tohid = host_id();
    m.fromuid = m.touid = uid;
    m.from_display = m.to_display = uinfo_display(u);
    m.message = body.c_str();
    char status[5000];
    int code = local_send_messagef(&m, status);
    if (code == 0 || code == 5) result(false, status);
    return code != 0 && code != 5;
}

} // namespace

std::string cmd_line_shown(const char* line) {
    std::string s = line;
    size_t dash = s.find('-');
    bool hide = s.rfind("cmd_set_user_", 0) == 0;
    if (!hide && s.rfind("cmd_set_ini_", 0) == 0 && dash != std::string::npos)
        hide = ini_is_password_name(s.substr(strlen("cmd_set_ini_"), dash - strlen("cmd_set_ini_")).c_str());
    if (hide && dash != std::string::npos)
        for (size_t i = dash + 1; i < s.size(); i++) s[i] = '*';
    return s;
}

void cmd_direct_do_reponse() {
    cmd_do_send();
    mem_remove(file_work("kestrum.cmd"));
}

int cmd_do_pending() { return Later.pending ? 1 : 0; }

int cmd_do(const char* line) {
    bool ok = true;
    hclear();
    std::string echo = shown(line);
    pmsg("Receieved Command[%s]\n", echo.c_str());
    parsed_line p = parse(line);
    if (p.word.empty()) {
        pmsg("No command specified\n");
        return 0;
    }
    // Command mode: results of the handlers become "+OK"/"-ERROR" lines.
    is_admin_cmd = 1;
    bool final_line = true;
    const std::string& w = p.word;
    Later.echo = echo;
    if (w == "crash" || w == "hang") {
        // Reply and command file go first: a restarted server must not obey it again.
        result(true, w == "crash" ? "Crashing now..." : "Hanging now...");
        cmd_direct_do_reponse();
        imsg_flush();
        if (w == "crash") lib_crash();
        lib_hang();
    } else if (w == "crash2") {
        imsg_flush();
        lib_crash2();
    } else if (w == "test") {
        cmd_test(p.num[0], p.num[1], p.num[2]);
    } else if (w.rfind("cmd_set_ini_", 0) == 0) {
        ok = set_ini(line);
    } else if (w == "set_state") {
        user_state_set(host_id(), p.num[0], p.num[1]);
    } else if (w == "send_message") {
        ok = send_self_message(p.num[0], p.arg[1]);
    } else if (w == "uptime") {
        int64_t start = mivra_startup_time();
        std::string text = stringf("Server up for %s since %s", lib_time_approx3(time_now() - start),
                                   lib_datetime_string(start));
        result(true, text.c_str());
    } else if (w.rfind("cmd_get_uid_", 0) == 0 || w.rfind("cmd_repair_msg_", 0) == 0) {
        bool repair = w.rfind("cmd_repair_msg_", 0) == 0;
        std::string name = w.substr(strlen(repair ? "cmd_repair_msg_" : "cmd_get_uid_"));
        const uinfo* u = uinfo_find_name(host_id(), name.c_str(), 0);
        if (u && repair) umsg_repair(uinfo_uid(u));
        const char* shown_name = lib_script_fix(name.c_str());
        if (!u) {
            result(false, stringf("No such user \"%s\"", shown_name));
            ok = false;
        } else if (repair)
            result(true, stringf("Repaired message summary file for user \"%s\" (%d)", shown_name, uinfo_uid(u)));
        else result(true, stringf("User \"%s\" user-id=%d", shown_name, uinfo_uid(u)));
    } else if (w.rfind("cmd_admin_", 0) == 0) {
        std::string name = w.substr(strlen("cmd_admin_"));
        // A name with no account is a failure, not a success line.
        if (!user_make_admin(name.c_str())) {
            result(false, stringf("No such user \"%s\"", lib_script_fix(name.c_str())));
            ok = false;
        }
    } else if (w.rfind("cmd_add_users_file_", 0) == 0 || w.rfind("cmd_set_users_file_", 0) == 0) {
        ok = add_users(w.rfind("cmd_set_", 0) == 0, w.substr(strlen("cmd_add_users_file_")).c_str(), false);
    } else if (w.rfind("cmd_set_user_", 0) == 0) {
        ok = set_user(w.substr(strlen("cmd_set_user_")));
    } else if (w == "help") {
        hprint("Valid manager commands are:\n");
        for (const manager_cmd* m = manager_cmds; m->cmd; m++) put(stringf("%-20s %s\n", m->cmd, m->help));
        final_line = false;
    } else if (const manager_cmd* m = find_manager_cmd(w)) {
        put(stringf("Doing command [%s]\n", echo.c_str()));
        m->handler(nullptr);
        pmsg("Successfully did command [%s]\n", echo.c_str());
        final_line = false;
    } else {
        pmsg("Invalid command (%s)\n", echo.c_str());
        put(stringf("-ERROR Invalid Command (%s)\n", echo.c_str()));
        ok = false;
    }
    if (Later.started) {
        Later.started = false;
        // Answered by users_stored, unless the batch was stored already.
        is_admin_cmd = 0;
        explicit_bzero(p.word.data(), p.word.size());
        return 1;
    }
    if (final_line && ok) {
        put(stringf("+OK Successfully did command [%s]\n", echo.c_str()));
        pmsg("Successfully did command [%s]\n", echo.c_str());
    }
    is_admin_cmd = 0;
    // The word may hold a password.
    explicit_bzero(p.word.data(), p.word.size());
    cmd_do_send();
    return ok ? 1 : 0;
}

void cmd_test(int a1, int a2, int a3) {
    if (!ini_true(INI_testing)) {
        pmsg("Can't Test - testing not enabled\n");
        return;
    }
    imsg("cmd_test(%d,%d,%d)\n", a1, a2, a3);
    hosts_must_tell(a1, stringf("cmd_%d", a2), stringf("data %d\nmore:data\n", a3), 0);
}

void cmd_print_cmds() {
    printf("Valid manager commands are:\n\n");
    for (const manager_cmd* m = manager_cmds; m->cmd; m++) {
        char* lines[99];
        int n = lib_split_to_lines(m->help, lines, 99, 49);
        for (int i = 0; i < n; i++) printf("%-28s %s\n", i == 0 ? m->cmd : " ", lines[i]);
        lib_list_free(lines, n);
    }
    printf("\n\nTo use one of the above, type:\n%s -cmd cmd_name\nFor example:\n%s -cmd cmd_status\n", "kestrumsvr",
           "kestrumsvr");
}

int cmd_root_check() {
    if (is_admin_cmd) return 1;
    chan* c = cmd_cur_chan();
    if (isroot2 && c) {
        if (lib_ip_from_match(c->socket, ini_get(INI_admin_from))) return 1;
        cmd_ok(0, cmd_admin_ip_wrong(c));
        return 0;
    }
    // A browser's refusal says so by its status too, as the administration path's does.
    if (!is_halvex_client) cmd_set_refusal(403);
    cmd_ok(0, "You must be an administrator to do that");
    return 0;
}

int process_manager_commands(chan* c, const char* word) {
    for (const manager_cmd* m = manager_cmds; m->cmd; m++) {
        if (!m->handler || !iseither(word, m->cmd)) continue;
        if (cmd_root_check()) m->handler(c);
        return 1;
    }
    return 0;
}

void cmd_ini_reload2(chan* c) {
    if (!cmd_root_check()) return;
    imsg("cmd_ini_reload2()\n");
    cmd_ini_reload2_quiet(c);
    cmd_okf(1, "%s config file %s reloaded OK", mivra_program_name(), "kestrumsvr.ini");
}

void cmd_manager_page_or_result(chan* c, int ok, const char* text) {
    if (!c || is_halvex_client) return cmd_ok(ok, text);
    tpl_set_no_script("message", text);
    cmd_manager_commands();
}

void cmd_add_users(chan*) {
    if (!cmd_root_check()) return;
    // One request starts at most this many; the rest of a run is made between requests.
    constexpr int most = 10000;
    int count = form_find_int("num_to_add");
    count = count < 1 ? 1 : count > most ? most : count;
    int cycle = form_find_int("cycle_size");
    std::string base = form_find("base_name"); // the result encodes it for the page
    const char* b = base.c_str();
    if (uinfo_add_bulk_running()) {
        cmd_okf(0, "Failed to create %d users beginning with %s: an earlier run is still adding users", count, b);
        return;
    }
    if (!uinfo_add_bulk_begin(b, count, cycle, form_def("create_dirs"))) {
        cmd_okf(0, "Failed to create %d users beginning with %s", count, b);
        return;
    }
    uinfo_add_bulk_continue();
    if (uinfo_add_bulk_running()) {
        cmd_okf(1, "Creating %d users (%s0 to %s%d); the rest are made between requests, and info.log says when "
                   "they are all made",
                count, b, b, count - 1);
        return;
    }
    cmd_okf(1, "Created %d users (%s0 to %s%d)", count, b, b, count - 1);
}

namespace {

void cmd_restart(chan*) {
    if (!cmd_root_check()) return;
    wmsg("Received Admin Restart Command\n");
    std::string program = file_root("kestrumsvr");
    std::string settings = ini_file();
    char* argv[] = {program.data(), const_cast<char*>("-ini"), settings.data(), const_cast<char*>("-restart"),
                    nullptr};
    // A missing program would only fail in the child, after this answered success.
    if (access(program.c_str(), X_OK) != 0 || lib_spawn_exec(program.c_str(), argv) <= 0) {
        cmd_okf(0, "Failed to Restart Server - Could not execute command [%s]", program.c_str());
        return;
    }
    cmd_ok(1, "Restarting Server - All connections will soon be lost");
}

void cmd_server_stop(chan* c) { cmd_exit(c); }

void cmd_recreate_private_key(chan*) {
    if (!cmd_root_check()) return;
    char key[5000], cert[5000];
    mem_remove(chan_server_private_key_name(key));
    mem_remove(chan_server_certificate_name(cert));
    mivra_ssl_init();
    if (!lib_exists(key) || !lib_exists(cert)) {
        cmd_ok(0, "Could not recreate the private key and certificate (see error.log)");
        return;
    }
    cmd_ok(1, "Private key and matching certificate recreated");
}

void cmd_add_users_txt(chan*) {
    if (cmd_root_check()) add_users(false, nullptr, true);
}

void cmd_set_users_txt(chan*) {
    if (cmd_root_check()) add_users(true, nullptr, true);
}

void cmd_clean_users(chan* c) {
    if (!cmd_root_check()) return;
    users_clean_begin();
    cmd_manager_page_or_result(c, 1, stringf("Cleaning of %s commencing\n", file_root("users.dat")));
}

// Throws the whole index away and queues every stored article again.
void cmd_fts_index_all(chan*) {
    if (!cmd_root_check()) return;
    // No writer is started for a server that does not search.
    if (!ini_true(INI_fts_enabled)) {
        cmd_ok(0, "Full Text Searching is not enabled on this server");
        return;
    }
    fts_add_queue_do(1);
    item_fts_all_cancel();
    expire_log_close();
    fts_writer_kill_and_clear_all();
    fts_writer_init();
    item_fts_all_begin();
    cmd_ok(1, "Starting full text search indexing now ... (this might take a while)");
}

void cmd_daily_now(chan*) {
    if (!cmd_root_check()) return;
    wmsg("Received Command to perform daily cleanup operations now.\n");
    mivra_check_daily(1);
    cmd_ok(1, "Starting daily operations now. These will be done in the background while still responding to other "
              "requests. A line will be logged to log/info.log of the form 'Finished background operations after "
              "11,296 milliseconds' when daily operations have completed.");
}

} // namespace

const char* cmd_pgroup_text(const uinfo* u) {
    static char bf[5000];
    const int gid = u ? uinfo_geti(u, field_permissions) : 0;
    const bool admin = u && uinfo_getf(u, f_root);
    if (gid < 1) {
        ncpy(bf, lang_get(admin ? "None (Admin)" : "None"), 4999);
        return bf;
    }
    const uinfo* g = user_pgroup_find(gid);
    // A group that is gone leaves the user's own name in the column.
    ncpy(bf, g ? uinfo_display(g) : uinfo_display(u), 4999);
    if (admin && g && !uinfo_getf(g, f_root)) {
        char tmp[5000];
        nsprintf(tmp, 4999, "%s (Admin)", bf);
        ncpy(bf, tmp, 4999);
    }
    return bf;
}

// ---- The listing page of the manager commands ----

namespace {

void manager_commands_cb(const char*) {
    for (const manager_cmd* m = manager_cmds; m->cmd; m++) {
        if (m->kind == 0) continue;
        tpl_set("type", m->kind == 1 ? "cmd" : "get_text");
        tpl_set("cmd", m->cmd);
        tpl_set("name", m->title);
        tpl_set("help", m->help);
        tpl_set("param", m->param);
        tpl_set("param_name", m->param_name);
        tpl_show_cb();
    }
}

} // namespace

void cmd_manager_commands() {
    if (!cmd_root_check()) return;
    tpl_set_callback(manager_commands_cb);
    tpl_set_callback_msg(manager_commands_cb);
    tpl_set("is_manager_commands_page", "true");
    tpl_set("is_admin_page", "true");
    tpl_show("manager_commands.htm");
}

// ---- Manager actions ----

void cmd_exit(chan*) {
    if (!cmd_root_check()) return;
    wmsg("Received Admin Stop Server request, so shutting down\n");
    main_setexit();
    cmd_okf(1, "%s Shutting Down", mivra_program_name());
}

void cmd_apply_all_friends(chan*) {
    if (!cmd_root_check()) return;
    static std::string list;
    list = ini_get(INI_friends_of_all_users);
    int n = user_for_each_local(
        [](uinfo* u) {
            user_add_friends_do(uinfo_uid(u), list.c_str(), 0);
            return 1;
        },
        0, 0, -1);
    cmd_okf(1, "Added list [%s] to %d users", list.c_str(), n);
}

namespace {

void cmd_default_word_replacements(chan* c) {
    if (!cmd_root_check()) return;
    install_set_default_english_replace_words();
    char msg[5000];
    if (!cmd_ini_save(msg, 0)) {
        emsg("%s\n", msg);
        cmd_ok(0, msg);
        return;
    }
    cmd_ini_reload2_quiet(c);
    cmd_ok(1, "OK");
}

void cmd_default_permissions(chan*) {
    if (!cmd_root_check()) return;
    static int group;
    group = default_pgroup();
    user_for_each_local(
        [](uinfo* u) {
            dmsg("setting1 user %d\n", uinfo_uid(u));
            uinfo* copy = uinfo_find_dup(host_id(), uinfo_uid(u), 0);
            if (!copy) return 1;
            uinfo_seti(copy, field_permissions, group);
            if (!uinfo_save(copy, 1)) emsg("Could not save user %d\n", uinfo_uid(copy));
            uinfo_free(copy);
            return 1;
        },
        0, 0, -1);
    cmd_ok(1, "Done");
}

void cmd_pull_renumber(chan*) {
    if (!cmd_root_check()) return;
    imsg("Renumbering pull articles\n");
    pull_set_renumber_now();
    pull_start();
    cmd_ok(1, "Starting now... (check error.log for completion) , For each NNTP group, the most recent article "
              "number will be recorded, and future articles will be renumbered from that.");
}

void cmd_register_users(chan* c) {
    if (!cmd_root_check()) return;
    if (users_register(1)) cmd_manager_page_or_result(c, 1, "User details being resent to master server");
    else cmd_manager_page_or_result(c, 0, "Re-registering of user details failed");
}

void cmd_request_register_users(chan* c) {
    if (!cmd_root_check()) return;
    if (slaves_resend_all()) cmd_manager_page_or_result(c, 1, "Reqeusting all slaves to resend their users details");
    else cmd_manager_page_or_result(c, 0, "Failed to request all slaves to resend their user details");
}

void cmd_slave_id_clear(chan* c) {
    if (!cmd_root_check()) return;
    vars[VAR_LAST_SLAVE_HID] = 0;
    if (!vars_save()) return cmd_manager_page_or_result(c, 0, "Could not save the persistent variables (see error.log)");
    cmd_manager_page_or_result(c, 1, "Cleared last slave id OK");
}

} // namespace
