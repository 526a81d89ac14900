// Installation: the control scripts and the page that explains them, the
// start at boot (a systemd unit running the start and stop scripts), the
// uninstall and the removal of folder trees.
#include "install.h"

#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "dlib.h"
#include "emsg.h"
#include "ini.h"
#include "lib_file.h"
#include "lib_spawn.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "tcplib.h"
#include "wild.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string unit_buf, service_user_buf;

std::string script(const char* kind) {
    char bf[5000];
    return install_script_name(bf, kind);
}

std::string wants_link() {
    return std::string(install_root()) + "/etc/systemd/system/multi-user.target.wants/kestrumsvr.service";
}

bool write_script(const std::string& path, const std::string& text, mode_t mode) {
    MFILE* f = mem_fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = mem_fwrite(text.data(), 1, text.size(), f) == text.size();
    ok &= mem_fclose(&f) == 0;
    chmod(path.c_str(), mode);
    return ok;
}

// The folder that trees may be removed from: the install folder, else the data root.
std::string tree_base() {
    const char* base = install_dest()[0] ? install_dest() : mivra_path();
    char real[PATH_MAX];
    if (!realpath(base, real)) return "";
    return real;
}

bool inside(const std::string& path, const std::string& base) {
    if (base.empty() || base == "/") return false;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return false;
    std::string r = real;
    return r == base || (r.size() > base.size() && r.compare(0, base.size(), base) == 0 && r[base.size()] == '/');
}

bool may_delete(const char* path) { return strlen(path) > 4 && !strcasestr(path, "winnt"); }

int delete_tree_in(const char* path, const std::string& base) {
    if (lib_is_symlink(path)) {
        wmsg("Not deleting directory (%s) - it is a symbolic link\n", path);
        return unlink(path) == 0;
    }
    imsg("Delete Directory Tree (%s)\n", path);
    if (!may_delete(path)) return 0;
    if (!inside(path, base)) {
        emsg("Not deleting directory (%s) - it is outside %s\n", path, base.c_str());
        return 0;
    }
    pmsg("Deleting Directory (%s%c*)\n", path, '/');
    constexpr int max = 9000;
    char** dirs = static_cast<char**>(d_malloc(sizeof(char*) * max));
    if (!dirs) return 0;
    int n = wild_find_dir(stringf("%s/*", path), dirs, max);
    for (int i = 0; i < n; i++) {
        const char* name = lib_file_name(dirs[i]);
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        imsg("Delete Directory Tree3 (%s)\n", dirs[i]);
        delete_tree_in(dirs[i], base);
    }
    wild_free(dirs, n);
    d_free(dirs);
    imsg("Delete Directory Tree4 ()\n");
    delete_dir(path);
    imsg("Delete Directory Tree5 ()\n");
    int ok = rmdir(path) == 0;
    if (!ok) emsg("Can't remove directory (%s) %s\n", path, strerror(errno));
    imsg("Delete Directory Tree6 ()\n");
    imsg("Delete Directory Tree7 ()\n");
    return ok;
}

// The install folder of the options that act on an installed server.
bool find_dest() {
    if (install_dest()[0]) return true;
    return install_get_old_dest() != nullptr;
}


// One value of the settings file in use, without trailing blanks.
std::string settings_value(const char* name) {
    std::string v = lib_value_find(ini_file(), name);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    return v;
}

// The ids of a user and a group: from the system, or from the files below the
// root prefix when one is set. -1 when unknown.
struct ids {
    long uid = -1, gid = -1;
};

ids find_ids(const char* user) {
    ids r;
    const std::string root = install_root();
    if (root.empty()) {
        if (const passwd* pw = getpwnam(user)) r.uid = pw->pw_uid;
        if (const group* gr = getgrnam(user)) r.gid = gr->gr_gid;
        return r;
    }
    if (FILE* f = fopen((root + "/etc/passwd").c_str(), "re")) {
        while (const passwd* pw = fgetpwent(f))
            if (strcmp(pw->pw_name, user) == 0) r.uid = pw->pw_uid;
        fclose(f);
    }
    if (FILE* f = fopen((root + "/etc/group").c_str(), "re")) {
        while (const group* gr = fgetgrent(f))
            if (strcmp(gr->gr_name, user) == 0) r.gid = gr->gr_gid;
        fclose(f);
    }
    return r;
}

// Runs a program to its end: its exit status, -1 when it could not run.
int run_wait(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uid_t tree_uid;
gid_t tree_gid;
int tree_faults;

int own_one(const char* path, const struct stat*, int, FTW*) {
    if (lchown(path, tree_uid, tree_gid) != 0) tree_faults++;
    return 0;
}

int own_tree(const char* path, uid_t uid, gid_t gid) {
    tree_uid = uid, tree_gid = gid, tree_faults = 0;
    if (nftw(path, own_one, 32, FTW_PHYS) != 0) tree_faults++;
    return tree_faults;
}

// What the service user cannot reach, counted and the first few named;
// walked in a child that has taken the user's ids, so the answer is the
// kernel's and not a guess from modes.
FILE* unreachable_out;
int unreachable_count;

int note_unreachable(const char* path, const struct stat* st, int flag, FTW*) {
    int need = 0;
    if (flag == FTW_DNR) need = -1;
    else if (flag == FTW_D || flag == FTW_DP) need = R_OK | X_OK;
    else if (flag == FTW_F) need = (st->st_mode & 0111) ? R_OK | X_OK : R_OK;
    if (need == 0) return 0; // a link, or what vanished meanwhile
    if (need > 0 && access(path, need) == 0) return 0;
    if (unreachable_count++ < 5) fprintf(unreachable_out, "%s\n", path);
    return 0;
}

// Empty when the user reaches everything below path, else the count and the
// first paths it does not.
std::string unreachable_for(const char* path, uid_t uid, gid_t gid, const char* user) {
    int fds[2];
    if (pipe(fds) != 0) return stringf("cannot check: %s", strerror(errno));
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return stringf("cannot check: %s", strerror(errno));
    }
    if (pid == 0) {
        close(fds[0]);
        unreachable_out = fdopen(fds[1], "w");
        if (!unreachable_out || initgroups(user, gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(255);
        unreachable_count = 0;
        if (access(path, R_OK | X_OK) != 0) note_unreachable(path, nullptr, FTW_DNR, nullptr);
        else nftw(path, note_unreachable, 32, FTW_PHYS);
        fclose(unreachable_out);
        _exit(unreachable_count > 250 ? 250 : unreachable_count);
    }
    close(fds[1]);
    std::string names;
    char bf[4096];
    for (ssize_t n; (n = read(fds[0], bf, sizeof bf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        names.append(bf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return "cannot check: the checking process was lost";
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    if (code == 0) return "";
    if (code == 255) return stringf("cannot take the ids of %s to check", user);
    return stringf("%d%s, among them:\n%s", code, code == 250 ? " or more" : "", names.c_str());
}

} // namespace

int install_upgrade_give_to_service_user(int check) {
    if (!install_is_root()) return 1;
    const std::string user = settings_value("service_user");
    if (user.empty()) return 1; // the server runs as root
    const ids found = find_ids(user.c_str());
    if (found.uid < 0 || found.gid < 0)
        return install_set_failure(stringf("the service user %s of %s is unknown", user.c_str(), ini_file()));
    const uid_t uid = static_cast<uid_t>(found.uid);
    const gid_t gid = static_cast<gid_t>(found.gid);
    int faults = own_tree(install_dest(), uid, gid);
    if (lchown(ini_file(), uid, gid) != 0) faults++;
    if (faults) return install_set_failure(stringf("cannot give %s to the user %s", install_dest(), user.c_str()));
    // Below a root prefix the user is not the system's: its ids cannot be taken.
    if (!check || install_root()[0]) return 1;
    const std::string missing = unreachable_for(install_dest(), uid, gid, user.c_str());
    if (missing.empty()) return 1;
    emsg("The service user %s cannot read or run what the upgrade installed in %s: %s", user.c_str(), install_dest(),
         missing.c_str());
    return install_set_failure(stringf("the service user %s cannot read or run what was installed in %s (see above)",
                                       user.c_str(), install_dest()));
}

char* install_script_name(char* bf, const char* kind) {
    nsprintf(bf, 4999, "%s/%s_%s", install_dest(), "kestrumsvr", kind);
    return bf;
}

int install_create_cmd_files() {
    const std::string d = install_dest();
    const std::string prog = d + "/kestrumsvr";
    // exec: the server is the script's process, so the unit's main process and
    // its reload signal reach the server; the arguments pass on (-nodetach).
    write_script(script("start"),
                 stringf("#!/bin/sh\nulimit -c 20000\nulimit -n %ld\nexec %s \"$@\"\n", install_fd_limit(), prog.c_str()),
                 0700);
    write_script(script("stop"), "#!/bin/sh\n" + prog + " -stop\n", 0700);
    write_script(script("restart"), "#!/bin/sh\n" + prog + " -restart\n", 0700);
    write_script(script("reload"), "#!/bin/sh\n" + prog + " -reload\n", 0700);
    write_script(script("uninstall"), "#!/bin/sh\n" + prog + " -uninstall\n", 0700);
    return 1;
}

int install_create_htm_files() {
    std::string path = stringf("%s/%s.htm", install_dest(), "Kestrum");
    MFILE* f = mem_fopen(path.c_str(), "w");
    if (!f) return 0;
    std::string addr = stringf("http://%s:%d", install_ini_domain(), static_cast<int>(ini_get_int(INI_port)));
    const char* a = addr.c_str();
    mem_fprintf(f, "<html><head><title>%s</title></head><body BACKGROUND=\"img/whttxtr2.jpg\">\n", "Kestrum");
    mem_fprintf(f, "<h3>%s Server</h3>\n", "Kestrum");
    mem_fprintf(f, "Your %s server can be accessed at <a href=\"%s\">%s</a><br><br>\n", "Kestrum", a, a);
    mem_fprintf(f, "To start the server, run the script %s<br>\n", script("start").c_str());
    mem_fprintf(f, "To stop the server, run the script %s<br>\n", script("stop").c_str());
    mem_fprintf(f, "If it is not working correctly, see %s%clog%cerror.log for any problems<br>\n", install_dest(), '/',
                '/');
    mem_fprintf(f, "<br>\n");
    mem_fprintf(f, "To perform server administration, you can either<br>\n");
    mem_fprintf(f, "<ul>\n");
    mem_fprintf(f, "<li>Go to <a href=\"%s/admin\">%s/admin</a></li>\n", a, a);
    mem_fprintf(f,
                "<li>Go to <a href=\"%s\">%s</a> and log in using an administrator name and password (by default the "
                "first account created has administrator rights) and click on the server setup link.</li>\n",
                a, a);
    mem_fprintf(f,
                "<li>Manually change server settings by editing %s and telling the server to reload afterwards by "
                "running the script %s</li>\n",
                ini_file(), script("reload").c_str());
    mem_fprintf(f, "</ul><br><br>\n");
    mem_fprintf(f, "The guides are in <a href=\"docs/\">%s/docs</a>: <a href=\"docs/install.md\">install.md</a>, "
                   "<a href=\"docs/administration.md\">administration.md</a><br>\n",
                install_dest());
    mem_fprintf(f, "The licence is <a href=\"license.txt\">%s/license.txt</a><br>\n", install_dest());
    mem_fprintf(f, "<br>\n");
    mem_fprintf(f, "To uninstall your %s server, run the script %s<br>\n", "Kestrum", script("uninstall").c_str());
    mem_fprintf(f, "</body></html>\n");
    return mem_fclose(&f) == 0;
}

int install_systemd_runs_unit() {
    return !install_root()[0] && install_is_root() && lib_is_dir("/run/systemd/system") &&
           lib_exists(install_unit_file());
}

int install_unix_start_now() {
    // Under a running systemd the installed unit starts it, so that systemd
    // watches, reloads and stops the server it started.
    if (install_systemd_runs_unit()) {
        pmsg("Starting %s through systemd now...\n", install_unit_file());
        if (run_wait({"systemctl", "daemon-reload"}) == 0 && run_wait({"systemctl", "start", "kestrumsvr"}) == 0) {
            imsg("Started\n");
            return 1;
        }
        emsg("Failed to start kestrumsvr through systemd (see: systemctl status kestrumsvr)\n");
        return 0;
    }
    std::string s = script("start");
    pmsg("Starting [%s] now...\n", s.c_str());
    char* argv[] = {s.data(), nullptr};
    pid_t pid = lib_spawn_exec(s.c_str(), argv);
    if (pid > 0) {
        // The script ends once the server has detached; reaped so it leaves no zombie.
        spawn_release(pid);
        imsg("Started\n");
        return 1;
    }
    emsg("Failed to start [%s]\n", s.c_str());
    return 0;
}

const char* install_unit_file() {
    unit_buf = std::string(install_root()) + "/etc/systemd/system/kestrumsvr.service";
    return unit_buf.c_str();
}

const char* install_service_user() {
    // Below a root prefix (a trial installation) only a user named on purpose.
    const char* set = ini_get(INI_service_user);
    service_user_buf = !install_is_root() ? "" : set[0] ? set : install_root()[0] ? "" : "kestrum";
    return service_user_buf.c_str();
}

long install_fd_limit() {
    long want = static_cast<long>(ini_get_int(INI_max_chans)) + tcp_place_first();
    return want < 1024 ? 1024 : want;
}

int install_service_user_setup() {
    const std::string user = install_service_user();
    if (!install_is_root()) {
        const passwd* pw = getpwuid(geteuid());
        pmsg("Not installing as root: %s will run as the user %s, which is left as it is\n", mivra_program_name(),
             pw ? pw->pw_name : "that installs it");
        return 1;
    }
    if (user.empty()) return 1;
    ids found = find_ids(user.c_str());
    if (found.uid < 0) {
        std::vector<std::string> args = {"useradd"};
        if (install_root()[0]) args.insert(args.end(), {"--prefix", install_root()});
        args.insert(args.end(), {"--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin"});
        args.insert(args.end(), {found.gid < 0 ? "--user-group" : "--gid", user});
        if (found.gid >= 0) args.push_back(user);
        int rc = run_wait(args);
        found = find_ids(user.c_str());
        if (rc != 0 || found.uid < 0 || found.gid < 0)
            return install_set_failure(stringf("cannot create the system user %s (useradd: %d)", user.c_str(), rc));
        pmsg("Created the system user and group %s\n", user.c_str());
    } else {
        pmsg("Using the existing system user %s\n", user.c_str());
    }
    if (found.gid < 0) return install_set_failure(stringf("the system user %s has no group %s", user.c_str(), user.c_str()));
    // The data folder and the settings file become the service user's; modes
    // stay, so what holds secrets stays private to it.
    int faults = own_tree(install_dest(), static_cast<uid_t>(found.uid), static_cast<gid_t>(found.gid));
    if (lchown(ini_file(), static_cast<uid_t>(found.uid), static_cast<gid_t>(found.gid)) != 0) faults++;
    chmod(ini_file(), 0600);
    if (faults) return install_set_failure(stringf("cannot give %s to the user %s", install_dest(), user.c_str()));
    return 1;
}

int minstall_startup_add(int remove) {
    std::string unit = install_unit_file();
    std::string link = wants_link();
    if (remove) {
        if (!lib_exists(unit.c_str())) return 0;
        if (mem_remove(unit.c_str()) != 0) pmsg("%s: %s\n", unit.c_str(), strerror(errno));
        if (lib_is_symlink(link.c_str())) unlink(link.c_str());
        return 1;
    }
    lib_mkdir(link.c_str());
    std::string d = install_dest();
    std::string text = stringf("[Unit]\nDescription=%s server\nAfter=network.target\n\n", mivra_program_name());
    // The server stays in the foreground: systemd watches the process it
    // started, with no pid file to wait for.
    text += "[Service]\nType=exec\n";
    text += "ExecStart=" + script("start") + " -nodetach\n";
    text += "ExecStop=" + script("stop") + "\n";
    text += "ExecReload=/bin/kill -HUP $MAINPID\n";
    text += "Restart=on-failure\n";
    // The user the settings name: one the installation made, never a guess.
    const std::string user = ini_get(INI_service_user)[0] ? ini_get(INI_service_user) : settings_value("service_user");
    if (!user.empty()) text += "User=" + user + "\nGroup=" + user + "\n";
    text += stringf("LimitNOFILE=%ld\n", install_fd_limit());
    // Only the right to listen below 1024, for the server and its helpers.
    text += "AmbientCapabilities=CAP_NET_BIND_SERVICE\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
    text += "NoNewPrivileges=yes\nProtectSystem=strict\nReadWritePaths=" + d + "\n";
    text += "ProtectHome=yes\nPrivateTmp=yes\nPrivateDevices=yes\n";
    text += "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n";
    text += "ProtectKernelTunables=yes\nProtectKernelModules=yes\nProtectKernelLogs=yes\nProtectControlGroups=yes\n";
    text += "ProtectClock=yes\nProtectHostname=yes\nProtectProc=invisible\nRestrictNamespaces=yes\n";
    text += "RestrictRealtime=yes\nRestrictSUIDSGID=yes\nLockPersonality=yes\nRemoveIPC=yes\nKeyringMode=private\n";
    text += "SystemCallArchitectures=native\nSystemCallFilter=@system-service\nUMask=0077\n\n";
    text += "[Install]\nWantedBy=multi-user.target\n";
    if (!write_script(unit, text, 0644)) {
        pmsg("%s: %s\n", unit.c_str(), strerror(errno));
        return 0;
    }
    // What enabling the unit does: the link that makes the boot start it.
    if (!lib_is_symlink(link.c_str()) && symlink(unit.c_str(), link.c_str()) != 0)
        pmsg("%s: %s\n", link.c_str(), strerror(errno));
    return 1;
}

int install_startup_add() {
    if (!find_dest()) return 0;
    if (minstall_startup_add(0)) return 1;
    pmsg("You must manually add the following line to start %s automatically\n", mivra_program_name());
    pmsg("  %s\n", script("start").c_str());
    return install_set_failure(stringf("cannot write %s", install_unit_file()));
}

int install_startup_remove() {
    if (!find_dest()) return 0;
    if (minstall_startup_add(1)) return 1;
    pmsg("Couldn't find (%s) to remove from startup\n", install_unit_file());
    return install_set_failure(stringf("couldn't find %s to remove from startup", install_unit_file()));
}

int delete_tree(const char* path) { return delete_tree_in(path, tree_base()); }

void delete_dir(const char* path) {
    imsg("Delete Directory (%s)\n", path);
    if (!may_delete(path) || lib_is_symlink(path) || !inside(path, tree_base())) return;
    std::string pattern = stringf("%s%c*", path, '/');
    imsg("Delete Directory  (%s)\n", pattern.c_str());
    constexpr int max = 9000;
    char** names = static_cast<char**>(d_malloc(sizeof(char*) * max));
    if (!names) return;
    int n = wild_find(pattern.c_str(), names, max, nullptr);
    for (int i = 0; i < n; i++) {
        const char* name = lib_file_name(names[i]);
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (lib_is_dir(names[i]) && !lib_is_symlink(names[i])) continue;
        imsg("Removing %s\n", names[i]);
        mem_remove(names[i]);
    }
    wild_free(names, n);
    d_free(names);
}

namespace {

// Stops the server of the install folder and waits for it: through systemd
// when systemd runs the unit (else it would start it again), else through the
// stop file. True once no server runs there.
bool stop_for_uninstall() {
    if (!install_server_running()) return true;
    if (install_systemd_runs_unit()) {
        pmsg("Stopping %s through systemd...\n", mivra_program_name());
        if (run_wait({"systemctl", "stop", "kestrumsvr"}) != 0)
            emsg("systemctl stop kestrumsvr failed (see: systemctl status kestrumsvr)\n");
        if (install_wait_stopped(30)) return true;
    } else if (install_stop_mivra2(1)) {
        return true;
    }
    // Nothing done means no stop left pending either.
    const std::string exit_file = std::string(install_dest()) + "/kestrum.exit";
    if (lib_exists(exit_file.c_str())) mem_remove(exit_file.c_str());
    emsg("Failed to stop %s: the installation is left as it is\n", mivra_program_name());
    return false;
}

} // namespace

int install_uninstall() {
    install_clear_failure();
    install_settings_below_root();
    imsg_init();
    // Beside the install folder (which may go), never relative to the folder it is run from.
    std::string named = settings_value("path");
    while (named.size() > 1 && named.back() == '/') named.pop_back();
    const size_t slash = named.rfind('/');
    imsg_setfile(slash == std::string::npos ? "../kestrum_uninstall.log"
                 : slash == 0                ? "/kestrum_uninstall.log"
                                             : (named.substr(0, slash) + "/kestrum_uninstall.log").c_str());
    imsg_set_install(1);
    imsg_set_enabled(1);
    char answer[100];
    prompt("no", answer, stringf("Are you sure you want to uninstall %s", mivra_program_name()), "");
    if (answer[0] != 'y') return 0;
    // Only a folder the settings file names is removed, never the current one by default.
    if (named.empty() || !install_get_old_dest())
        return install_set_failure(stringf("can't find [path] in [%s]", ini_file()));
    std::string d = install_dest();
    std::string user = settings_value("service_user");
    imsg("UnInstalling %s %s\n", mivra_program_name(), mivra_program_version());
    // Nothing is removed from under a running server.
    if (!stop_for_uninstall())
        return install_set_failure(stringf("%s is still running: nothing was removed", mivra_program_name()));
    install_clear_failure();
    install_startup_remove();
    install_clear_failure();
    bool ok = true;
    bool folder_gone = false;
    if (!d.empty() && prompt_yes_no(stringf("OK to remove directory \"%s\"", d.c_str()), 1, "")) {
        ok = delete_tree(d.c_str()) != 0;
        folder_gone = ok;
        if (!ok) install_set_failure(stringf("could not remove all of %s", d.c_str()));
    }
    // The service user may own files elsewhere: it goes only when asked.
    if (!user.empty() && install_is_root() && find_ids(user.c_str()).uid >= 0 &&
        prompt_yes_no(stringf("OK to remove the system user \"%s\"", user.c_str()), 0, "")) {
        std::vector<std::string> args = {"userdel"};
        if (install_root()[0]) args.insert(args.end(), {"--prefix", install_root()});
        args.push_back(user);
        if (run_wait(args) != 0 || find_ids(user.c_str()).uid >= 0)
            ok = install_set_failure(stringf("could not remove the system user %s", user.c_str()));
    }
    // The settings go with the folder: a folder kept stays an installation
    // that a second uninstall, an upgrade or a start finds again.
    if (folder_gone) {
        const char* etc = install_file("kestrumsvr");
        if (lib_exists(etc)) mem_remove(etc);
        if (lib_exists(ini_file())) mem_remove(ini_file());
        pmsg("%s has been uninstalled\n", mivra_program_name());
    } else {
        pmsg("%s has been uninstalled; %s and its settings %s are kept\n", mivra_program_name(), d.c_str(),
             ini_file());
    }
    imsg_flush();
    return ok;
}

int install_uninstall_mode() {
    int ok = install_uninstall();
    if (ok || !install_failure()[0]) return 0;
    fprintf(stderr, "kestrumsvr: -uninstall: %s\n", install_failure());
    return 1;
}

namespace {

// -addstartup and -delstartup: the install folder from the settings file.
int startup_mode(const char* option, int (*step)()) {
    install_clear_failure();
    install_settings_below_root();
    install_set_dest("");
    if (step()) return 0;
    fprintf(stderr, "kestrumsvr: %s: %s\n", option, install_failure()[0] ? install_failure() : "failed");
    return 1;
}

} // namespace

int install_startup_add_mode() { return startup_mode("-addstartup", install_startup_add); }
int install_startup_remove_mode() { return startup_mode("-delstartup", install_startup_remove); }
