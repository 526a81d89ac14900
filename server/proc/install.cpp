#include "install.h"

#include "cmd_admin.h"
#include "common.h"
#include "dir.h"
#include "dlib.h"
#include "emsg.h"
#include "ini.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "priv.h"
#include "safe.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void install_log_complete_setup_msg(const char* domain, const char* path) {
    const char* rule = "------------------------------------------------------------------";
    printf("\n\n%s\n", rule);
    printf("After %s has started, please go to\n", "kestrumsvr");
    // The plain port answers the administration pages on this machine only.
    printf(" http://127.0.0.1:%d/admin on this machine\n", static_cast<int>(ini_get_int(INI_port)));
    printf("or, from an address of admin_from,\n");
    printf(" https://%s:%d/admin\n", domain, static_cast<int>(ini_get_int(INI_ssl_port)));
    printf("to complete the setup\n");
    printf("%s\n\n", rule);
    printf("If it does not work, see %s/log/error.log for any problems\n", path);
    fflush(stdout);
}

namespace {

std::string dest;    // data folder found by install_get_old_dest
std::string failure; // why the last operation failed, for standard error
std::string last_reply_line; // of the last command's reply

const char* prog() { return mivra_program_name(); }

std::string work_file(const char* name) { return dest + "/work/" + name; }
std::string root_file(const char* name) { return dest + "/" + name; }

bool there(const std::string& path) {
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0;
}

// A request file, private, never through a link left in its place. Written
// under a temporary name and renamed into place: the server polls for the
// file and must never find it created but not yet written. The server obeys
// only its own user's files: run by root beside a server that runs as its
// service user, the file becomes that user's, the owner of the lock file
// every server run makes.
bool create_private(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".new";
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat owner;
    bool ok = true;
    if (geteuid() == 0 && lstat(work_file("Kestrum.now").c_str(), &owner) == 0 && S_ISREG(owner.st_mode) &&
        owner.st_uid != 0)
        ok = fchown(fd, owner.st_uid, owner.st_gid) == 0;
    ok = ok && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

bool fail(const std::string& why) {
    failure = why;
    return false;
}

// Waits about ten seconds for the server to take the request file, a dot a
// second. Looking every 10 ms answers as soon as it took it: the server sees
// the file at once, and a command's answer (a password hashed) comes within
// milliseconds, which a look every 50 ms held up to the next look.
bool wait_taken(const std::string& path) {
    constexpr int step_ms = 10, per_dot = 1000 / step_ms, most = 10000 / step_ms;
    int count = 0;
    while (there(path)) {
        if (count % per_dot == 0) {
            printf(".");
            fflush(stdout);
        }
        if (++count > most) return false;
        lib_msleep(step_ms);
    }
    return true;
}

// Yes unless the answer starts with n; no answer at all (end of input) is no.
bool ask_continue(const char* question) {
    printf("%s (Y/n)? ", question);
    fflush(stdout);
    char bf[100];
    if (!fgets(bf, sizeof bf, stdin)) return false;
    return bf[0] != 'n' && bf[0] != 'N';
}

std::string shown(const char* text) { return cmd_line_shown(text); }

// Management options write their console lines plain, as the installer does.
struct installer_lines {
    int was = imsg_is_install();
    installer_lines() { imsg_set_install(1); }
    ~installer_lines() { imsg_set_install(was); }
};

int exit_code(int ok) {
    if (ok) return 0;
    fprintf(stderr, "kestrumsvr: %s\n", failure.empty() ? "failed" : failure.c_str());
    return 1;
}

} // namespace

const char* install_get_old_dest() {
    // No settings file, no server to reach: never the current folder in its place.
    if (!lib_is_file(ini_file())) {
        pmsg("Error - can't find the settings file [%s] (name it with -ini)\n", ini_file());
        fail(stringf("can't find the settings file [%s]", ini_file()));
        return nullptr;
    }
    char bf[5000];
    ncpy(bf, lib_value_find(ini_file(), "path"), 4999);
    lib_remove_trailing_spaces(bf);
    if (!bf[0] && !getcwd(bf, sizeof bf)) bf[0] = 0;
    if (!bf[0]) {
        pmsg("Error - can't find [path] in [%s]\n", ini_file());
        fail(stringf("can't find [path] in [%s]", ini_file()));
        return nullptr;
    }
    dest = bf;
    return dest.c_str();
}

const char* install_dest() { return dest.c_str(); }
void install_set_dest(const char* path) { dest = path ? path : ""; }
const char* install_failure() { return failure.c_str(); }
int install_set_failure(const char* why) {
    fail(why ? why : "");
    return 0;
}
void install_clear_failure() { failure.clear(); }

int install_tell_cmd(const char* text) {
    failure.clear();
    if (!install_get_old_dest()) return 0;
    std::string echo = shown(text);
    printf("Sending command [%s] to %s.", echo.c_str(), prog());
    fflush(stdout);
    std::string reply = work_file("kestrum.reply");
    std::string cmd = work_file("kestrum.cmd");
    unlink(reply.c_str());
    last_reply_line.clear();
    if (!create_private(cmd, std::string(text) + "\n")) {
        printf("Failed - Cannot create command file\n");
        return fail(stringf("cannot create %s", cmd.c_str()));
    }
    // Adding users from a file takes as long as its hashes: still working is not "not responding".
    bool users = strstr(text, "_users_txt") != nullptr || strstr(text, "_users_file_") != nullptr;
    if (!wait_taken(cmd)) {
        if (users) {
            printf("Command has not yet completed. Check log/users.log to confirm all users were added/modified "
                   "successfully\n");
            // No reply yet, so no success: the server may still be working through the file.
            return fail(stringf("%s has not answered the command yet", prog()));
        }
        printf("giving up\n%s not responding\n", prog());
        return fail(stringf("%s not responding", prog()));
    }
    struct stat sb;
    MFILE* f = lstat(reply.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) ? mem_fopen(reply.c_str(), "r") : nullptr;
    // The server replies to every command it obeys: a command file gone
    // without a reply was removed unread.
    if (!f) {
        printf("\n%s did not answer the command\n", prog());
        return fail(stringf("%s did not answer the command", prog()));
    }
    printf("\nSuccessfully sent command [%s] to %s\n", echo.c_str(), prog());
    printf("------------------\n");
    printf("Received Response:\n\n");
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        printf("%s\n", line);
        last_reply_line = line;
    }
    mem_fclose(&f);
    printf("------------------\n");
    if (users) printf("Check log/users.log to confirm all users were added/modified successfully\n");
    fflush(stdout);
    return 1;
}

int install_tell_reload(int fast) {
    failure.clear();
    if (!install_get_old_dest()) return 0;
    std::string path = work_file(fast == 1 ? "kestrum.fast_reload" : "kestrum.reload");
    if (!create_private(path, "")) {
        printf("Failed - Cannot create %s\n", path.c_str());
        return fail(stringf("cannot create %s", path.c_str()));
    }
    printf("Telling %s to reload config files.", prog());
    fflush(stdout);
    if (!wait_taken(path)) {
        printf("giving up\n%s not responding\n", prog());
        return fail(stringf("%s not responding", prog()));
    }
    printf("done\n%s is reloading config files now\n", prog());
    fflush(stdout);
    return 1;
}

int install_die_mivra() {
    failure.clear();
    if (!install_get_old_dest()) return 0;
    std::string path = root_file("kestrum.die");
    if (!create_private(path, "")) {
        emsg("Can't create %s\n", path.c_str());
        return fail(stringf("can't create %s", path.c_str()));
    }
    pmsg("This function should only be used if %s has stopped responding\n", prog());
    pmsg("Created %s so that %s will die\n", path.c_str(), prog());
    return 1;
}

int install_stop_mivra2(int interactive) {
    failure.clear();
    if (!install_get_old_dest()) return 0;
    std::string exit_file = root_file("kestrum.exit");
    std::string lock = work_file("Kestrum.now");
    // No lock file: no server ever ran here, and none is made by this process
    // (root's would shut the service user's server out of it).
    if (!there(lock) || lib_get_process_lock(lock.c_str())) {
        create_private(exit_file, "");
        lib_free_process_lock();
        emsg("Can't stop %s - it is not running with path %s\n", prog(), dest.c_str());
        // Reported as a failure: nothing was stopped.
        fail(stringf("can't stop %s - it is not running with path %s", prog(), dest.c_str()));
        return 0;
    }
    if (!create_private(exit_file, "")) {
        emsg("Failed to stop %s - Can't create %s\n", prog(), exit_file.c_str());
        return fail(stringf("failed to stop %s - can't create %s", prog(), exit_file.c_str()));
    }
    pmsg("Waiting for %s to stop...\n", prog());
    int counter = 0, free_turns = 0;
    for (;;) {
        if (lib_get_process_lock(lock.c_str())) {
            lib_free_process_lock();
            // A stopping server removes the marker right after its lock; one
            // that keeps it over a few turns is gone without doing so.
            if (!there(exit_file) || ++free_turns >= 20) break;
        } else {
            free_turns = 0;
            // A server still starting removes a marker older than itself: the stop is asked again.
            if (!there(exit_file) && !create_private(exit_file, "")) {
                emsg("Failed to stop %s - Can't create %s\n", prog(), exit_file.c_str());
                return fail(stringf("failed to stop %s - can't create %s", prog(), exit_file.c_str()));
            }
        }
        lib_msleep(50);
        if (++counter > 300) {
            if (!interactive && counter <= 1200) continue;
            pmsg("Failed to stop %s\n", prog());
            if (!interactive || !ask_continue("\nDo you want to continue waiting for it to stop"))
                return fail(stringf("failed to stop %s", prog()));
            pmsg("Waiting for %s to stop...\n", prog());
            counter = 0;
        }
    }
    if (there(exit_file)) mem_remove(exit_file.c_str());
    pmsg("%s has stopped\n", prog());
    return 1;
}

int install_stop_mivra() { return install_stop_mivra2(1); }

int install_server_running() {
    if (!dest.size() && !install_get_old_dest()) return 0;
    std::string lock = work_file("Kestrum.now");
    // Every server run makes the lock file: none there, none has run. Not made
    // here either, where root's would shut the service user out of it.
    if (!there(lock)) return 0;
    if (!lib_get_process_lock(lock.c_str())) return 1;
    lib_free_process_lock();
    return 0;
}

int install_wait_stopped(int seconds) {
    for (int i = 0; i < seconds * 20; i++) {
        if (!install_server_running()) return 1;
        lib_msleep(50);
    }
    return !install_server_running();
}

int install_restart_mivra() {
    failure.clear();
    if (!install_get_old_dest()) return 0;
    std::string lock = work_file("Kestrum.now");
    // Nothing running (the watchdog's case after a crash): this process takes over.
    if (!there(lock)) return 1;
    if (lib_get_process_lock(lock.c_str())) {
        lib_free_process_lock();
        return 1;
    }
    return install_stop_mivra2(0);
}

int install_stop_mode() {
    installer_lines plain;
    return exit_code(install_stop_mivra());
}

int install_die_mode() {
    installer_lines plain;
    return exit_code(install_die_mivra());
}

// A reply that ends in a failure line is a failed option, though the command was delivered.
int install_send_mode(const char* text) {
    installer_lines plain;
    int ok = install_tell_cmd(text);
    if (ok && last_reply_line.rfind("-ERROR", 0) == 0) ok = fail("the server answered: " + last_reply_line);
    return exit_code(ok);
}

int install_reload_mode(int fast) {
    installer_lines plain;
    return exit_code(install_tell_reload(fast));
}

int install_cmd_mode(int left, char** args) {
    if (left < 1) {
        cmd_print_cmds();
        return 0;
    }
    return install_send_mode(args[0]);
}

int install_set_user_mode(int left, char** args) {
    if (left < 2) {
        printf("Usage:\nkestrumsvr -set_user user_name password\n");
        return 0;
    }
    return install_send_mode(stringf("cmd_set_user_%s-%s", args[0], args[1]));
}

int install_set_ini_mode(int left, char** args) {
    installer_lines plain;
    int ok = install_tell_cmd(stringf("cmd_set_ini_%s-%s", args[0], args[1]));
    if (ok && last_reply_line.rfind("-ERROR", 0) == 0) ok = fail("the server answered: " + last_reply_line);
    if (ok && left >= 3 && strcmp(args[2], "-reload") == 0) ok = install_tell_reload(0);
    return exit_code(ok);
}

int install_become_service_user() {
    std::string user = lib_value_find(ini_file(), "service_user");
    while (!user.empty() && (user.back() == ' ' || user.back() == '\t')) user.pop_back();
    return priv_drop_to(user.c_str());
}

int install_become_owner_of(const char* folder) {
    if (geteuid() != 0 || !folder) return 1;
    // A folder still to be made is made in the nearest one there.
    std::string at = folder[0] ? folder : ".";
    struct stat st;
    while (stat(at.c_str(), &st) != 0) {
        if (at == "." || at == "/") return 1;
        const size_t slash = at.find_last_of('/');
        if (slash == std::string::npos) at = ".";
        else if (slash == 0) at = "/";
        else at.resize(slash);
    }
    if (st.st_uid == 0) return 1;
    const passwd* pw = getpwuid(st.st_uid);
    if (!pw) {
        emsg("Cannot write as the owner of %s: user %d is unknown\n", folder, static_cast<int>(st.st_uid));
        return 0;
    }
    return priv_drop_to(pw->pw_name);
}

int install_set_admin_mode(const char* password) {
    // Run by root, the file is written as the server's own user, as the
    // server writes it: root's file would be unreadable to the server.
    // admin.dat lives in the data root that the settings name.
    if (!install_become_service_user() || !ini_load()) {
        printf("Failed to set password\n");
        return 1;
    }
    if (!cmd_admin_save_password(password)) {
        printf("Failed to set password\n");
        return 1;
    }
    printf("Administrator password set\n");
    return 0;
}
