#include "cmd_admin.h"

#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "svclib.h"
#include "timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

void cmd_web_admin_free() {}

// The handlers belong to the status reports and the manager actions; until
// those are built a row has none and its word is answered as unknown.
const manager_cmd manager_cmds[] = {
    {2, "Kestrum Status", "cmd_status", "", "", nullptr, "Check out the status of the server."},
    {2, "User Status", "cmd_user_status", "", "", nullptr, "See what users are logged in, from where and using what"},
    {2, "Group Status", "cmd_group_status", "", "", nullptr,
     "See a list of groups and how many articles are in each one."},
    {2, "Connection Status", "cmd_connection_status", "", "", nullptr, "List all open connections."},
    {2, "Performance", "cmd_performance", "", "", nullptr, "View recent server performance statistics."},
    {1, "Reload", "cmd_ini_reload2", "", "", nullptr,
     "Reloads all config files from disk - eg kestrumsvr.ini, template/help files etc."},
    {1, "Restart Server", "cmd_restart", "", "", nullptr,
     "Restarts the Server. All open connections will be closed, so you may or may not get a reply to this command "
     "depending on how soon restart happens"},
    {1, "Stop Server", "cmd_server_stop", "", "", nullptr,
     "Stops the Server. All open connections will be closed, so you will not get a reply to this command. WARNING - "
     "you will not be able to start the server again via this interface"},
    {2, "View list of all users", "cmd_list_users", "", "", nullptr,
     "Displays a list of all users registered on this server."},
    {1, "Set default word replacements", "cmd_default_word_replacements", "", "", nullptr,
     "Sets all default English word replacements. These are 'friend'->'contact', 'discussion group'->'forum' and "
     "'group'->'discussion'"},
    {1, "Recreate SSL private key", "cmd_recreate_private_key", "", "", nullptr,
     "Recreates your SSL private key. WARNING - if you do this any of your existing Windows client users using SSL to "
     "connect to the server will be warned the server they are connecting to is probably no longer the same server "
     "they have been connecting to on previous occasions. Use the ssl_private_key_bits server setting to use a key "
     "bit length other than the default of a 1024 bit key length. If you want to provide your own random data seed "
     "for creating the key, put about 1000 bytes of random data in the file random_data.dat in the server directory."},
    {1, "All Users Use Default Permission Group", "cmd_default_permissions", "", "", nullptr,
     "Makes all existing users use the default permission group."},
    {1, "Full Text Index All Existing Articles", "cmd_fts_index_all", "", "", nullptr,
     "Begins Scanning of all existing discussion groups items for creating full text searching index. Only necessary "
     "if you have upgraded from a version prior to 1.4a and want to index articles posted before then. You should "
     "make sure you have at least as much temporary disk space free as your items directory currently uses. This "
     "command may take a while to complete if you have thousands of items to index. (about 1 minute per 4000 "
     "items). Make sure you have set all your fts_ configuration settings to the values you want before doing this "
     "command. "},
    {1, "Renumber Articles to match Pull Server", "cmd_pull_renumber", "", "", nullptr,
     "Starts future discussion group article numbering to be higher than the numbers on the NNTP server that groups "
     "are being pulled from. Useful if you plan to replace your existing NNTP server with Kestrum in future. Doesn't "
     "apply to additional NNTP ports specified by nntp_extra_ports."},
    {1, "Perform Daily Operations Now", "cmd_daily_now", "", "", nullptr,
     "Perform Daily Operations Now (such as expiring old discussion articles)."},
    {1, "Add Users", "cmd_add_users_txt", "", "", nullptr,
     "Used for adding an text file containing a list of users to Kestrum's user database. See add_users.txt in the "
     "kestrum server directory for details."},
    {1, "Set Users", "cmd_set_users_txt", "", "", nullptr,
     "Like \"Add Users\" except that existing users will have their settings updated to match the values in "
     "add_users.txt"},
    {1, "Apply friends_of_all_users setting", "cmd_apply_all_friends", "", "", nullptr,
     "Adds all users specified by friends_of_all_users setting to the friends lists of all existing users"},
    {1, "Clean Users File", "cmd_clean_users", "", "", nullptr,
     "Whenever users change their details, we just append the changes to the end of the user details file. This "
     "function will remove old entries from the file, but takes a while. It can run concurrently with other "
     "requests. This is automatically done daily."},
    {1, "Re-register Users with Master Server", "cmd_register_users", "", "", nullptr,
     "If you have manually changed users.dat, or changed master server, this will re-register your users with the "
     "master server"},
    {1, "Request Slaves to Re-register Users", "cmd_request_register_users", "", "", nullptr,
     "If this is a master server, and our users.dat file is corrupted or lost or not correct, this will tell slave "
     "servers to send all their users details again"},
    {1, "Clear last slave-id", "cmd_slave_id_clear", "", "", nullptr,
     "If you have used too many slaves and deleted old ones, and want new slave-id's to start numbering from the "
     "last current id, this function will do that"},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

std::string reply;          // what the command file's reply will hold
bool command_mode = false;  // results become "+OK"/"-ERROR" lines
bool winclient_style = false;

void hprintf(const char* text) { reply += text; }

void result(bool ok, const char* text) { reply += stringf(ok ? "+OK %s\n" : "-ERROR %s\n", text); }

// The line as logged and echoed: a password given to cmd_set_user_ is shown as asterisks.
std::string shown(const char* line) {
    std::string s = line;
    if (s.rfind("cmd_set_user_", 0) == 0) {
        size_t dash = s.find('-');
        if (dash != std::string::npos)
            for (size_t i = dash + 1; i < s.size(); i++) s[i] = '*';
    }
    return s;
}

// Created anew, private, never through a link left in the work folder.
void write_reply() {
    std::string path = file_work("kestrum.reply");
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        emsg("Can't create %s\n", path.c_str());
        return;
    }
    const char* p = reply.data();
    size_t left = reply.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) {
            emsg("Failed writing %s\n", path.c_str());
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    close(fd);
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

} // namespace

void cmd_direct_do_reponse() {
    write_reply();
    mem_remove(file_work("kestrum.cmd"));
}

int cmd_do(const char* line) {
    bool ok = true;
    reply.clear();
    std::string echo = shown(line);
    pmsg("Receieved Command[%s]\n", echo.c_str());
    parsed_line p = parse(line);
    if (p.word.empty()) {
        pmsg("No command specified\n");
        return 0;
    }
    command_mode = true;
    winclient_style = true;
    bool final_line = true;
    const std::string& w = p.word;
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
    } else if (w == "uptime") {
        int64_t start = mivra_startup_time();
        std::string text = stringf("Server up for %s since %s", lib_time_approx3(time_now() - start),
                                   lib_datetime_string(start));
        result(true, text.c_str());
    } else if (w == "help") {
        hprintf("Valid manager commands are:\n");
        for (const manager_cmd* m = manager_cmds; m->cmd; m++) hprintf(stringf("%-20s %s\n", m->cmd, m->help));
        final_line = false;
    } else if (const manager_cmd* m = find_manager_cmd(w)) {
        hprintf(stringf("Doing command [%s]\n", echo.c_str()));
        m->handler(nullptr);
        pmsg("Successfully did command [%s]\n", echo.c_str());
        final_line = false;
    } else {
        pmsg("Invalid command (%s)\n", echo.c_str());
        hprintf(stringf("-ERROR Invalid Command (%s)\n", echo.c_str()));
        ok = false;
    }
    if (final_line && ok) {
        hprintf(stringf("+OK Successfully did command [%s]\n", echo.c_str()));
        pmsg("Successfully did command [%s]\n", echo.c_str());
    }
    winclient_style = false;
    command_mode = false;
    write_reply();
    return ok ? 1 : 0;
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
