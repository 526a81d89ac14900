// Installation: the console dialogue of a new installation or an upgrade,
// the backups of replaced folders and the install log.
#include "install.h"

#include "common.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "tcplib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The guides ship in the distribution folder and go to docs/ of the installation.
constexpr const char* support_line = "Guides: the .md files of this folder, and docs/ of the installation folder\n";
constexpr const char* install_help_line = "Installation help: install.md\n";
constexpr const char* manual_line = "Manual: administration.md\n";

// -1 means that no backup number has been picked in this run. install_backup_dir picks one at the
// first folder it moves, and later folders of the run reuse it.
int last_backup_num = -1;
// Set afresh by each myfgets call, so it tells only about the latest read. prompt() does not
// return it: a caller that must tell an ended input from a pressed Enter looks here right after
// the question.
bool input_ended = false;
bool service_user_lacks = false; // the upgrade left files the service user cannot reach
// These hold the text behind the pointers that install_root() and install_file() return, so such a
// pointer is good only until the next call of the same function.
std::string root_buf, file_buf;

const char* prog() { return mivra_program_name(); }

std::string rule(int n) { return std::string(n, '-'); }

// lstat does not follow links, so a dangling symbolic link counts as existing and its name is not
// taken for a free one.
bool exists(const std::string& path) {
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0;
}

// Prints a text word-wrapped to 60 columns, also into the install log unless console_only.
void print_wrapped(const char* text, bool console_only = false) {
    // The array takes at most 99 line pointers; the count that comes back drives both the printing
    // and the release of the lines.
    constexpr int max = 99;
    char* lines[max];
    int n = lib_split_to_lines(text, lines, max, 60);
    for (int i = 0; i < n; i++) {
        if (console_only)
            printf("%s\n", lines[i]);
        else
            pmsg("%s\n", lines[i]);
    }
    lib_list_free(lines, n);
}

// The host's full name from the hosts file (the first name of the line that
// names the host, when it has a dot), else its short name: the default
// offered for the domain, found without asking the network. Empty when the
// host has no name.
std::string full_host_name() {
    // The buffer starts zeroed and gethostname is told of one byte less, so the last byte stays 0
    // even when a long name is cut without a terminator.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "";
    std::string name = host;
    if (strchr(host, '.')) return name;
    MFILE* f = mem_fopen("/etc/hosts", "r");
    if (!f) return name;
    char line[1000];
    while (mem_fgets(line, sizeof line, f)) {
        // Cuts the line at a comment or at its end, whichever comes first, so words of a comment
        // are never taken for host names.
        line[strcspn(line, "#\r\n")] = 0;
        std::vector<std::string> words;
        for (char* w = strtok(line, " \t"); w; w = strtok(nullptr, " \t")) words.push_back(w);
        // words[0] is the address, words[1] the full name, and the aliases start at words[2]. For
        // the host "box", a line with the names "box.example.org box" yields box.example.org,
        // while a line that names just "box" has two words and is skipped.
        if (words.size() < 3 || words[1].find('.') == std::string::npos) continue;
        for (size_t i = 2; i < words.size(); i++)
            if (words[i] == name) {
                mem_fclose(&f);
                return words[1];
            }
    }
    mem_fclose(&f);
    return name;
}

// build_format is used as a format string and gets one argument, the build text, so it must hold
// exactly one %s. The title goes through "%s" and may contain percent signs.
void print_box(int width, const char* build_format, const char* title) {
    pmsg("%s\n", rule(width).c_str());
    pmsg(build_format, mivra_build_info());
    pmsg("%s", title);
    pmsg("%s\n", rule(width).c_str());
    pmsg("%s", support_line);
    pmsg("%s", install_help_line);
    pmsg("%s", manual_line);
    pmsg("%s\n", rule(width).c_str());
}

// The install log of the current directory, kept in the install folder with ten older copies.
void keep_log(const char* name) {
    // Flushed first, because the log is copied as a file below and lines still held in memory
    // would be absent from the copy.
    imsg_flush();
    std::string target = std::string(install_dest()) + "/" + name;
    // The older copies move up before the new one is written; in the other order the copy would
    // replace the latest old log.
    general_cycle_logs(target.c_str(), 10);
    do_copy(name, install_dest(), 1);
    pmsg("\nAll of the above information has been saved in %s%c%s\n\n", install_dest(), '/', name);
}

} // namespace

// Moves the settings file into the install folder, so install_dest() must already be set. It does
// nothing without root, when the file is already there, or when there is no file to move. The
// order is copy, mode and owner, switch, rename: until the copy is complete the program keeps
// using the old file.
void install_move_settings_beside_program() {
    const std::string from = ini_file();
    const std::string to = std::string(install_dest()) + "/kestrumsvr.ini";
    if (!install_is_root() || from == to || !lib_is_file(from.c_str())) return;
    // A settings file already beside the program wins: it is not overwritten, and the one at the
    // old place is left as it is.
    if (lib_exists(to.c_str())) {
        pmsg("%s is not used: %s next to the program is read first\n", from.c_str(), to.c_str());
        ini_setini(to.c_str());
        return;
    }
    // For example /etc/kestrumsvr.ini becomes /etc/kestrumsvr.ini.moved, a name under which it is
    // no longer found as the settings file.
    const std::string old = from + ".moved";
    // The copy takes the owner of the install folder: the service's user.
    struct stat folder {};
    // The chain stops at the first step that fails, and ini_setini below is then not reached. Mode
    // 0600 leaves the file to its owner alone, which is why the owner has to be changed as well: a
    // copy owned by root could not be read by the service.
    if (!lib_file_copy(from.c_str(), to.c_str()) || chmod(to.c_str(), 0600) != 0 ||
        stat(install_dest(), &folder) != 0 || lchown(to.c_str(), folder.st_uid, folder.st_gid) != 0) {
        emsg("Could not copy %s to %s: the settings pages cannot save while it stays in %s\n", from.c_str(),
             to.c_str(), from.c_str());
        return;
    }
    // Switched before the old file is renamed, so a failed rename leaves a spare old file behind
    // but the program already works with the new one.
    ini_setini(to.c_str());
    if (mem_rename(from.c_str(), old.c_str(), 0) != 0) emsg("Could not rename %s to %s\n", from.c_str(), old.c_str());
    pmsg("The settings file is now %s (the old one is kept as %s)\n", to.c_str(), old.c_str());
}

// Applies the root prefix to a settings path in /etc: with KESTRUM_ROOT=/tmp/t,
// /etc/kestrumsvr.ini becomes /tmp/t/etc/kestrumsvr.ini. A path outside /etc is left alone, so a
// second call does not add that prefix again.
void install_settings_below_root() {
    const char* f = ini_file();
    if (install_root()[0] && strncmp(f, "/etc/", 5) == 0) ini_setini(stringf("%s%s", install_root(), f));
}

// ---- Root prefix ----

const char* install_root() {
    // Read from the environment at each call. Trailing slashes go, so that callers can append
    // "/etc/..." or "/usr/...": "/tmp/t/" gives "/tmp/t", and "/" gives the empty string, the same
    // as no prefix.
    const char* r = getenv("KESTRUM_ROOT");
    root_buf = r ? r : "";
    while (!root_buf.empty() && root_buf.back() == '/') root_buf.pop_back();
    return root_buf.c_str();
}

// Gives the path of a file in etc below the root prefix. Use or copy the result before asking for
// a second name, since both would share one buffer.
const char* install_file(const char* name) {
    file_buf = std::string(install_root()) + "/etc/" + name;
    return file_buf.c_str();
}

// The effective user counts, so a program started through sudo is root here.
int install_is_root() { return geteuid() == 0; }

int install_test() { return 0; }

// ---- Questions ----

char* myfgets(char* bf, int size, FILE* f) {
    // Reads one line without its line end. What does not fit is read and dropped, so the rest of a
    // long line does not become the answer to the next question; with a size of 100, 99 characters
    // are kept.
    int n = 0;
    // An int, because EOF must stay distinct from every byte value that fgetc can return.
    int c;
    bf[0] = 0;
    input_ended = false;
    while ((c = fgetc(f)) != EOF && c != '\n' && c != '\r')
        if (n < size - 1) bf[n++] = static_cast<char>(c);
    // A last line without a line end still counts as an answer; only a read that finds nothing at
    // all reports the end of input.
    if (c == EOF && n == 0) input_ended = true;
    bf[n] = 0;
    return bf;
}

// Asks until it has an answer, then returns 1. answer needs room for 100 bytes. An empty line, or
// the end of input, gives def, or "yes" when def is null. An empty but non-null def differs from
// null: it shows "[]" and yields an empty answer.
int prompt(const char* def, char* answer, const char* question, const char* help) {
    for (;;) {
        if (def)
            printf("%s [%s]?", question, def);
        else
            printf("%s", question);
        fflush(stdout);
        char bf[100];
        myfgets(bf, sizeof bf, stdin);
        // Help goes to the console only, and the question is then asked again, so the log holds
        // just the question with its final answer.
        if (strcmp(bf, "?") == 0 || strcmp(bf, "\"?\"") == 0) {
            if (help && help[0]) {
                printf("\n");
                print_wrapped(help, true);
                printf("\n");
            } else {
                printf("Sorry - there is no additional help available for this question.\n");
            }
            continue;
        }
        // Cancelling ends the whole process at once with status 0: no caller gets to clean up, and
        // keep_log is not run. Just the lone small letter cancels, so a path or name that merely
        // contains an x is accepted.
        if (strcmp(bf, "x") == 0 || strcmp(bf, "\"x\"") == 0) {
            fflush(stdout);
            exit(0);
        }
        if (!bf[0])
            ncpy(answer, def ? def : "yes", 99);
        else
            ncpy(answer, bf, 99);
        imsg("%s = %s\n", question, answer);
        return 1;
    }
}

// Only the first letter counts: "Yes" and "y" are yes, everything else is no. def_yes matters only
// while show_default is set; without it prompt() gets a null default and Enter becomes "yes".
int prompt_yes_no2(const char* question, int def_yes, const char* help, int show_default) {
    char answer[100];
    prompt(show_default ? (def_yes ? "yes" : "no") : nullptr, answer, question, help);
    return answer[0] == 'y' || answer[0] == 'Y';
}

int prompt_yes_no(const char* question, int def_yes, const char* help) {
    return prompt_yes_no2(question, def_yes, help, 1);
}

// For questions that need a deliberate answer: there is no default, and just the full words "yes"
// or "no" in any letter case are taken. "y" brings the reminder and the question again, and "x"
// does not cancel here.
int prompt_yes(const char* question) {
    bool repeat = false;
    for (;;) {
        if (repeat) printf("Please type \"yes\" or \"no\"\n");
        printf("%s? ", question);
        fflush(stdout);
        char bf[100];
        myfgets(bf, sizeof bf, stdin);
        // The end of input is no answer, and never a yes.
        if (input_ended) return 0;
        // A bare Enter repeats the question without the reminder and without a log entry.
        if (!bf[0]) continue;
        imsg("%s = %s\n", question, bf);
        if (strcasecmp(bf, "yes") == 0) return 1;
        if (strcasecmp(bf, "no") == 0) return 0;
        repeat = true;
    }
}

// ---- Confirmation ----

int install_license_confirm() {
    // The agreement is named by the current directory, the folder the installation is run from;
    // "." stands in when that path cannot be read.
    char here[4096] = "";
    if (!getcwd(here, sizeof here)) ncpy(here, ".", sizeof here - 1);
    pmsg("The license agreement is %s/license.txt\n", here);
    return prompt_yes("Have you read and agreed to the license agreement");
}

// verb is used only for a release version; a beta asks its own question instead. Either way the
// license question comes last, and a no at any point gives 0.
int install_confirm(const char* verb) {
    if (mivra_is_beta_version()) {
        pmsg("WARNING - This version of %s is a Beta Release.\n", prog());
        if (!prompt_yes_no("Do you want install this Beta version", 1, "")) return 0;
    } else if (!prompt_yes_no(stringf("Do you want to %s %s", verb, prog()), 1, "")) {
        return 0;
    }
    return install_license_confirm();
}

// The text names install_dest() and ini_file(), so the caller must first point install_dest() at
// the installation that was found.
void install_new_already_exists() {
    pmsg("\n\n%s is already installed on this machine.\n\n", prog());
    pmsg("\n\nAn existing installation of %s is already at %s%c\n", prog(), install_dest(), '/');
    pmsg("You should uninstall it using %s%c%s_uninstall%s\n", install_dest(), '/', "kestrumsvr", "");
    pmsg("or manually delete %s and %s%c\n\n", ini_file(), install_dest(), '/');
    pmsg("To run several servers on one machine, see \"Several servers on one machine\" in install.md\n");
    pmsg("If you want to upgrade the existing server, choose the upgrade option at the beginning of installation.\n\n");
}

// ---- Backups ----

void install_backup_reset() { last_backup_num = -1; }

// Relative to the install folder, for example "old/3"; empty as long as this run has backed up
// nothing.
const char* install_backup_folder() {
    return last_backup_num < 0 ? "" : stringf("old/%d", last_backup_num);
}

// Moves the folder full to old/N/name below the install folder and leaves an empty folder in its
// place. A return of 1 means full may be filled with new files; 0 means the move failed and the
// old files must not be overwritten. install_dest() must be set.
int install_backup_dir(const char* full, const char* name) {
    imsg("backup_dir(%s)\n", full);
    // Nothing to save on a first installation: the folder is just made.
    if (!lib_is_dir(full)) {
        lib_mkdir(stringf("%s/", full));
        return 1;
    }
    std::string d = install_dest();
    // The first backup of a run takes the lowest unused number: with old/0 and old/1 present it is
    // 2. Later calls skip this, so that all folders replaced by one upgrade lie together.
    if (last_backup_num < 0) {
        last_backup_num = 0;
        while (exists(d + "/old/" + std::to_string(last_backup_num))) last_backup_num++;
        lib_mkdir((d + "/old/" + std::to_string(last_backup_num) + "/").c_str());
    }
    while (exists(d + "/old/" + std::to_string(last_backup_num) + "/" + name)) last_backup_num++;
    // When name was already taken under the current number, the loop above has moved on to a
    // higher one, and later folders of this run go there too.
    std::string rel = "old/" + std::to_string(last_backup_num) + "/" + name;
    std::string to = d + "/" + rel;
    lib_mkdir(to.c_str());
    // rename moves the whole tree in one step but cannot cross file systems, so a folder mounted
    // from elsewhere ends in this branch with its contents untouched.
    if (rename(full, to.c_str()) != 0) {
        emsg("Failed to backup [%s] - will not replace with new copies\n", full);
        emsg("Make sure there are no files open in [%s] and restart the upgrade\n", full);
        install_set_failure(stringf("failed to back up %s", full));
        return 0;
    }
    pmsg("Backed up [%s] to [%s] and replaced with new files\n", full, rel.c_str());
    // The rename took the folder itself away, so an empty one is made for the new copies.
    lib_mkdir(stringf("%s/", full));
    return 1;
}

// ---- New installation ----

int install_new_write(const char* dest, const char* domain) {
    // Folder and domain are set first, because the steps below work from these shared settings
    // rather than from arguments.
    install_set_dest(dest);
    install_ini_set_domain(domain);
    std::string d = dest;
    lib_mkdir((d + "/work/").c_str());
    // Control files live in work: private to the server's user.
    chmod((d + "/work").c_str(), 0700);
    // The folder itself is tested instead of the result of lib_mkdir, so a work folder that
    // existed before is fine as well.
    if (!lib_is_dir((d + "/work").c_str()))
        return install_set_failure(stringf("cannot create %s/work: %s", dest, strerror(errno)));
    // The unit and the settings file name the user the installation makes.
    ini_set_by_name("service_user", install_service_user());
    install_ini();
    // Success is judged by the file being there after the write.
    bool ok = lib_is_file(ini_file());
    if (!ok) install_set_failure(stringf("cannot write %s", ini_file()));
    // &= has no short circuit: each step runs even after an earlier one failed, so one missing set
    // of files does not hold back the others, and ok still ends up false.
    ok &= install_templates(1) != 0;
    ok &= install_help_files(1) != 0;
    ok &= install_images(1) != 0;
    // The result is not looked at: sounds that could not be installed do not make the installation
    // fail.
    install_sounds(1);
    ok &= install_ads(1) != 0;
    install_exe();
    install_data_files(0);
    install_create_cmd_files();
    install_create_htm_files();
    install_startup_add();
    pmsg("\n\nInstallation Complete\n\n");
    pmsg("Server management: %s/docs/administration.md\n", dest);
    pmsg("%s", support_line);
    imsg("Installation Complete\n");
    imsg("Please go to http://127.0.0.1:%d/admin on this machine, or https://%s:%d/admin, now to complete the setup\n",
         static_cast<int>(ini_get_int(INI_port)), domain, static_cast<int>(ini_get_int(INI_ssl_port)));
    imsg("If it does not work, see %s/log/error.log for any problems\n", dest);
    imsg("%s", install_help_line);
    // Saved before the ownership step, so that the log copies in the install folder change hands
    // together with the rest.
    keep_log("install.log");
    // Last: everything the installation wrote becomes the service user's.
    if (!install_service_user_setup()) ok = false;
    // A specific reason recorded earlier is kept. The general text is needed when there is none,
    // because install_mode reports an error only if a failure text exists.
    if (!ok && !install_failure()[0]) install_set_failure("some files could not be installed");
    return ok;
}

// Asks for folder and domain, then hands over to install_new_write. The default folder is set
// first because the questions below offer it, and it lies under the root prefix.
int install_new() {
    install_set_dest(stringf("%s/usr/local/kestrum", install_root()));
    if (install_is_root() && lib_is_file(ini_file())) {
        // Fetches the folder of the existing installation, so that the message names that one and
        // not the default just set.
        install_get_old_dest();
        install_new_already_exists();
        return install_set_failure("already installed");
    }
    print_box(75, " %-71s \n", "                          New Installation                               \n");
    pmsg("Press <Enter> to accept the default values given in square brackets [].\n");
    pmsg("At any time press <Ctrl-c> to abort installation.\n");
    if (!install_confirm("install")) return 0;
    char answer[100];
    std::string def = install_dest();
    prompt(def.c_str(), answer, "Installation path (press enter to accept default)",
           stringf("All %s server files will be installed to this directory, and it will be created if necessary.\n",
                   prog()));
    // Trailing separators are dropped since names are appended with "/": "/srv/kestrum/" becomes
    // "/srv/kestrum". A lone "/" becomes empty and falls back to the default below.
    std::string d = answer;
    while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    // Someone who types "yes" at the path question means to accept the default, not to install
    // into a folder called "yes".
    if (strcasecmp(answer, "y") == 0 || strcasecmp(answer, "yes") == 0 || d.empty()) d = def;
    install_set_dest(d.c_str());
    // Either data file shows that the folder holds a server, even when no settings file was found
    // for it. This stops a new installation from being written over existing users.
    if (lib_exists((d + "/users.dat").c_str()) || lib_exists((d + "/user_fields.dat").c_str())) {
        install_new_already_exists();
        return install_set_failure("already installed");
    }
    // The settings file lies next to the program, where the server finds it
    // first: the service, run as its own user with the system read-only, can
    // rewrite it there (its folder is the unit's one writable path), never in /etc.
    ini_setini((d + "/kestrumsvr.ini").c_str());
    pmsg("\n%s will be installed to [%s]\n\n", prog(), d.c_str());
    tcp_startup();
    // Always asked: the name goes into every link and mail, and the short
    // host name is seldom one that others can reach.
    const std::string guess = full_host_name();
    // prompt() stores "yes" for an empty line when there is no default to offer, so "yes" counts
    // as no answer and the loop asks again.
    std::string domain;
    while (domain.empty()) {
        prompt(guess.empty() ? nullptr : guess.c_str(), answer, "Enter the full domain name for this host (essential)",
               stringf("You must supply the full domain name of this machine. This is the name by which anyone using "
                       "%s will be able to refer to this machine. It can be an IP address if you prefer.\n",
                       prog()));
        // Without a guess, an ended input would give "yes" for ever and the loop would not end.
        // With a guess, prompt() has already returned it as the answer.
        if (input_ended && guess.empty()) return install_set_failure("no domain name given");
        if (strcmp(answer, "yes") != 0) domain = answer;
    }
    // The answer is not used: this is a pause, and the last point at which "x" leaves before
    // install_new_write fills the folder.
    prompt("", answer, stringf("%s is now ready to install. Press <Enter> to continue (x to cancel)", prog()), "");
    pmsg("Installing...\n");
    int ok = install_new_write(d.c_str(), domain.c_str());
    install_log_complete_setup_msg(domain.c_str(), d.c_str());
    install_unix_start_now();
    return ok;
}

// ---- Upgrade ----

int install_upgrade_write(int replace) {
    // replace reaches the templates, help files and images; ads and sounds get 0 whatever the user
    // chose, and their results do not affect ok.
    bool ok = install_templates(replace) != 0;
    ok &= install_help_files(replace) != 0;
    ok &= install_images(replace) != 0;
    install_ads(0);
    install_sounds(0);
    install_upgrade_ini();
    install_exe();
    install_data_files(1);
    // What root replaced is the service user's again, and the user reaches
    // it all, before the upgrade is called complete.
    const bool reached = install_upgrade_give_to_service_user(1) != 0;
    // Kept outside the return value, because install_upgrade must tell this case, where the server
    // is not started, from files that merely failed to install.
    service_user_lacks = !reached;
    // Logged before keep_log, so that the saved copy of the log contains the line.
    if (reached) imsg("Upgrade completed\n");
    keep_log("upgrade.log");
    install_upgrade_give_to_service_user(0); // the log copies just made
    if (!reached) return 0;
    pmsg("\nUpgrade Completed\n");
    if (!ok && !install_failure()[0]) install_set_failure("some files could not be installed");
    return ok;
}

// Expects ini_file() to name the settings of the server to upgrade, as install_do arranges.
// Declining leads to the offer of a new installation, where Enter means no.
int install_upgrade() {
    print_box(74, " %-71s -\n", "                          Upgrade Installation                           \n");
    if (!install_confirm("upgrade")) {
        if (prompt_yes_no("\nWould you rather perform a new installation?\nThis will delete all existing settings in "
                          "your kestrumsvr.ini file.",
                          0, ""))
            return install_new();
        return 0;
    }
    // Sets the install folder from the existing installation; everything below, the settings move
    // and the backups included, builds on it.
    if (!install_get_old_dest()) return 0;
    const char* why[] = {
        "\nYou can now choose if you would like to install the new web\n",
        "browser template pages or if you would prefer to keep your old ones\n",
        "\nWe try to make new versions work with old template pages,\n",
        "but in rare situations old template pages may no longer work.\n",
        "\n\n",
        "If you choose to have new templates installed, your existing\n",
        "ones will be backed up.\n\n",
        "If you choose not to install the new templates a copy of them \n",
        "will be installed into the a sub directory called \"Original\" \n",
        "within each template directory anyway in case you decide that\n",
        "you want to use them in future.\n\n",
        "If you have not modified the web browser template pages in your\n",
        "previous version, you should choose \"Yes\" to this question.\n\n",
    };
    for (const char* l : why) pmsg("%s", l);
    int replace = prompt_yes_no("Replace existing web browser template, help and image files with new ones", 1, "");
    pmsg("\n\n");
    print_wrapped("Before upgrading we recommend you make a complete backup of your Kestrum server directory just in "
                  "case something goes wrong. As far as we know this has never been necessary, but it is best to be "
                  "safe. Backup instructions: \"Back up and restore\" in install.md");
    pmsg("\n");
    print_wrapped("You should be aware when upgrading that new features added may have associated default "
                  "preferences that you may not want on your server. For example, if you are upgrading from a version "
                  "that did not support SSL then SSL will by on by default for all new clients and those that "
                  "upgrade. SSL communication is CPU intensive and can impact on performance if you have hundreds of "
                  "users online simultaneously. In this case you would turn off the win_default_use_ssl setting "
                  "before your users start upgrading their Windows clients.");
    pmsg("\n");
    print_wrapped(stringf("By default, non-administrator desktop client users are not informed about possible upgrades "
                          "until %s after you upgrade your server (delay_tell_upgrade).",
                          ini_get_default(INI_delay_tell_upgrade)));
    pmsg("\n");
    print_wrapped("New features: changes.txt");
    pmsg("\n\n");
    char answer[100];
    prompt("", answer, stringf("%s is now ready to upgrade. Press <Enter> to continue", prog()), "");
    pmsg("Stopping existing version...\n");
    // The old server is stopped before its files are replaced. A failure here does not end the
    // upgrade: it waits for Enter, so that the server can be stopped by hand.
    if (!install_stop_mivra2(1)) {
        pmsg("Failed to stop existing version. Make sure it has stopped before continuing.\n");
        prompt("", answer, "Press <Enter> to continue", "");
    }
    // Drops what was recorded up to here, so that the failure reported at the end comes from the
    // upgrade steps themselves.
    install_clear_failure();
    // Before install_upgrade_write, so that the settings step in there works on the file at its
    // new place.
    install_move_settings_beside_program();
    int ok = install_upgrade_write(replace);
    // A server that cannot read its pages or run its programs is not started.
    if (service_user_lacks) {
        pmsg("%s is not started: give the service user what it lacks and run the upgrade again\n", prog());
        return 0;
    }
    if (prompt_yes_no(stringf("Do you want to start the %s server now", prog()), 1, "")) {
        install_unix_start_now();
    } else {
        char script[5000];
        pmsg("Use \"%s\" to start the %s server.\n", install_script_name(script, "start"), prog());
    }
    return ok;
}

// ---- The option ----

int install_do() {
    // Clears the failure text and backup number of any earlier run in this process. The root
    // prefix is then applied before ini_file() is first read, or the search below would look at
    // the real /etc.
    install_clear_failure();
    install_backup_reset();
    install_settings_below_root();
    // The settings of an installation: in /etc, or next to the program in the
    // default folder, where a new installation puts them.
    std::string current = ini_file();
    const std::string beside = stringf("%s/usr/local/kestrum/kestrumsvr.ini", install_root());
    // The configured file wins when it exists; the one beside the program is only a fallback.
    if (!lib_is_file(current.c_str()) && lib_is_file(beside.c_str())) current = beside;
    // Only a guess from what was found: it picks the first log name and the option offered by
    // default, and the user can still choose otherwise.
    bool upgrade_mode = lib_is_file(current.c_str());
    // A starting value: an upgrade replaces it with the folder of the old installation, a new one
    // with the path the user enters.
    install_set_dest(stringf("%s/usr/local/kestrum", install_root()));
    // The log is set up before the first pmsg, so that the heading is recorded too.
    imsg_init();
    imsg_setfile(upgrade_mode ? "upgrade.log" : "install.log");
    imsg_set_enabled(1);
    imsg_set_install(1);
    pmsg("%s\n", rule(63).c_str());
    pmsg("  %-71s \n", mivra_build_info());
    pmsg("           New Installation or Upgrade                             \n");
    pmsg("%s\n", rule(63).c_str());
    pmsg("%s", support_line);
    pmsg("%s", install_help_line);
    pmsg("%s", manual_line);
    pmsg("%s\n", rule(63).c_str());
    pmsg("At any time press <Enter> to accept default values, or 'x' to cancel\n\n");
    char answer[100];
    if (!mivra_check_testing()) {
        emsg("Invalid version - aborting installation\n");
        prompt("", answer, "\nPress <Enter>", "");
        return install_set_failure("invalid version - aborting installation");
    }
    imsg("Installing %s\n", mivra_build_info());
    // Asked only without root, with "no" as default, so Enter or an ended input aborts.
    if (!install_is_root() &&
        !prompt_yes_no(stringf("Warning - should be root to install %s.\nYou can still install and use %s without being "
                               "root, but if you do\nthen some features such as using unix system user "
                               "authentication,\naccepting incoming email, listening for\nNNTP news on port 119 or "
                               "having the web interface available\non port 80 will not work.\nAll features can be "
                               "configured to listen on higher port numbers, but\nincoming email will not work unless "
                               "you have an email server\nthat supports forwarding Kestrum email on to the "
                               "appropriate port.\nContinue anyway",
                               prog(), prog()),
                       0, "")) {
        pmsg("Aborting %s installation\n", prog());
        return 0;
    }
    // atoi gives 0 for text without a leading number, so "abc" asks again while "2)" counts as 2.
    // On an ended input prompt() returns the default, which is a valid choice.
    int choice = 0;
    while (choice < 1 || choice > 3) {
        prompt(upgrade_mode ? "2" : "1", answer,
               "\nSelect option\n\n1) New Installation\n2) Upgrade Existing Installation\n3) Cancel\n", "");
        choice = atoi(answer);
        if (input_ended && (choice < 1 || choice > 3)) choice = 3;
    }
    if (choice == 3) {
        pmsg("Aborting %s installation\n", prog());
        return 0;
    }
    // Stopped before anything is written: a folder that is no distribution
    // would give an installation that cannot run.
    if (const char* lack = install_dist_missing()) {
        char here[4096] = "";
        if (!getcwd(here, sizeof here)) ncpy(here, ".", sizeof here - 1);
        emsg("%s is missing from the distribution folder %s: make the folder with scripts/dist and run "
             "./kestrumsvr -install inside it\n", lack, here);
        return install_set_failure(stringf("%s is missing from the distribution folder", lack));
    }
    // The log takes the name of what is done: the upgrade keeps upgrade.log.
    if ((choice == 2) != upgrade_mode) imsg_setfile(choice == 2 ? "upgrade.log" : "install.log");
    if (choice == 2) {
        // Enter accepts the file found above; another path selects another server on the same
        // machine.
        prompt(current.c_str(), answer, "Specify the location of the .ini file of the server to upgrade\n", "");
        if (!lib_is_file(answer)) {
            pmsg("Can not find ini file %s\n", answer);
            pmsg("Aborting %s installation\n", prog());
            return install_set_failure(stringf("can not find ini file %s", answer));
        }
        // From here on ini_file() names the chosen server, which install_upgrade relies on to find
        // its folder.
        ini_setini(answer);
        return install_upgrade();
    }
    return install_new();
}

// Turns the result into an exit status. A 0 from install_do without a failure text is a cancelled
// dialogue and exits with 0: choosing option 3 does this. With a text, such as "already
// installed", it is printed to stderr and the status is 1. A step that fails must therefore record
// its reason to be noticed.
int install_mode() {
    int ok = install_do();
    if (ok || !install_failure()[0]) return 0;
    fprintf(stderr, "kestrumsvr: -install: %s\n", install_failure());
    return 1;
}
