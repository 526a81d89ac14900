// kestrumsvr: program entry. Reads the command line from the second argument
// on, each argument compared whole and case-sensitively with the option
// words in a fixed order; management options and tool modes act and end,
// start-up modifiers set what the run uses, and when the arguments are used
// up the server starts.
#include "changes.h"
#include "check.h"
#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "docs.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "ini.h"
#include "install.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "svc.h"
#include "svclib.h"
#include "timer.h"
#include "tpl.h"
#include "unpile.h"
#include "user_prefs.h"
#include "xlate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// With the default count this asks for 1000 blocks of 1000000 bytes, about 1 GB held at once,
// because usemem_test frees nothing until its loop is over.
constexpr int USEMEM_BLOCK = 1000000;
constexpr int USEMEM_DEFAULT = 1000;

// A failed tool mode: the reason on standard error, status 1.
int failed(const char* option, const char* why) {
    fprintf(stderr, "kestrumsvr: %s: %s\n", option, why);
    // The constant result lets a mode report and end in one expression: in "ok ? 0 : failed(a,
    // why)" main returns the value as the exit status.
    return 1;
}

// One usage entry: the option in a 19-character column and its help in
// lines of at most 58 characters, further lines indented by 20 blanks.
void show_option(const char* option, const char* help, ...) KESTRUM_PRINTF(2, 3);
void show_option(const char* option, const char* help, ...) {
    char text[4991];
    va_list ap;
    va_start(ap, help);
    // The help text is itself a format, so a literal percent sign in it has to be doubled and each
    // %s needs its argument at the call.
    nvsprintf(text, 4990, help, ap);
    va_end(ap);
    char* lines[99];
    int n = lib_split_to_lines(text, lines, 99, 58);
    // "-ini ini_file_name" has 18 characters and shares its line with the help. "-set_user
    // user_name password" has 28, so it takes a line alone and the help starts below it, after the
    // same 20 blanks as any continuation line. Empty help gives no lines, hence the test of n
    // before lines[0] is read.
    if (strlen(option) <= 19) printf("%-19s %s\n", option, n > 0 ? lines[0] : "");
    else printf("%s\n%20s%s\n", option, "", n > 0 ? lines[0] : "");
    for (int i = 1; i < n; i++) printf("%20s%s\n", "", lines[i]);
    // The split lines are released only after the last of them is printed; the array of pointers
    // is on the stack and needs nothing.
    lib_list_free(lines, n);
}

void usage() {
    // This points into the buffer that mivra_program_name shares with lib_remove_chars. Nothing
    // called between here and the last use may filter another text through it, or the entries
    // below would print that text instead.
    const char* program = mivra_program_name();
    printf("\n***** Valid command line options for server management:\n\n");
    show_option("-ini ini_file_name", "Specifies an alternative ini file to use rather than %s", "kestrumsvr.ini next to the program");
    show_option("-reload", "Reloads configuration files (%s, user_fields.dat, and web templates)", "kestrumsvr.ini");
    show_option("-stop", "Stops %s", program);
    show_option("-restart", "Restarts %s", program);
    show_option("-admin user_name", "Makes the specified user into an administrator");
    show_option("-set_user user_name password",
                "Sets the password for the specified user and creates the user if they do not already exist");
    printf("\n***** Installation and upgrading commands:\n\n");
    show_option("-install",
                "Performs a new %s installation or upgrade; files outside the install folder go below "
                "$KESTRUM_ROOT when it is set",
                program);
    show_option("-uninstall", "Stops and deletes %s", program);
    show_option("-changes", "Creates a list of changes between different template versions");
    printf("\n");
    show_option("-addstartup", "Adds %s to your startup script", program);
    show_option("-delstartup", "Removes %s from your startup script", program);
    printf("\n");
    show_option("-cmd cmd_name",
                "Sends the specified command to %s. If no command specified, a list of valid commands is returned",
                program);
    printf("\n***** Valid command line options during server startup are:\n\n");
    show_option("-ini ini_file_name", "Specifies an alternative ini file to use rather than %s", "kestrumsvr.ini next to the program");
    show_option("-debug", "All debug levels are set to maximum and log-flushing is turned on");
    show_option("-autoini", "Does not read ini-file. Autogenerates essential settings and uses defaults for other values");
    show_option("-test_value value", "Overrides the ini-file test value with this value");
    show_option("-set name value", "Overrides the ini-file value \"name\" with \"value\"");
    show_option("-nodetach", "Doesn't detach from console after starting");

    // Every further option, so that the usage names the whole command line.
    printf("\n***** Other command line options:\n\n");
    show_option("-fast_reload", "Reloads the configuration files without the client checks and file rebuilds");
    show_option("-die", "Tells %s to end at once (creates kestrum.die in the data folder)", program);
    show_option("-hang", "Makes the running %s stop responding (a test of the watchdog)", program);
    show_option("-crash", "Makes the running %s end abnormally (a test of the crash handling)", program);
    show_option("-crash2", "The second crash test");
    show_option("-set_ini name value [-reload]",
                "Stores the setting in the settings file of the running %s; with -reload also reloads it", program);
    show_option("-set_admin password", "Sets the password of the administration pages");
    show_option("-addusers [file]", "Adds the users listed in the file (default the users text file)");
    show_option("-setusers [file]", "Adds or updates the users listed in the file (default the users text file)");
    show_option("-uid user_name", "Shows the user number of the user");
    show_option("-repair_msg user_name", "Rebuilds the message summary of the user");
    show_option("-install_test", "Installer test hook; does nothing");
    show_option("-pile pile folder [skip ...]", "Packs the files below the folder into the pile");
    show_option("-quiet", "Detaches from the terminal at once");
    show_option("-start", "Accepted; no effect");
    show_option("-test", "Accepted; no effect");
    show_option("-sini", "Uses the settings file sample.ini");
    show_option("-utest", "Uses the settings file sample.ini and does not detach");
    show_option("-usertest", "Starts up to the loading of the users, reports whether the user dog exists and ends");
    show_option("-version", "Prints the version and the encryption library in use");
    show_option("-checksum [file]", "Prints the checksum of the file (default: this program)");
    show_option("-hcount", "Counts how many sockets can be opened at once (at most 1000)");
    show_option("-fc file1 file2", "Prints 1 when both files hold the same bytes, else 0");
    show_option("-encrypt user_name password", "Prints the scrambled form of the password for the user");
    show_option("-create_key name key_file certificate_file [bits [expire_days [email_address]]]",
                "Creates a private key and a self-signed certificate for the domain or e-mail address");
    show_option("-unpile fname dest binary", "Unpacks the pile file into the folder");
    show_option("-changes orignal_dir new_dir changes_file [match_lines [look_ahead]]",
                "Writes the list of changes between two template folders into the file");
    show_option("-inidocs", "Writes the settings documentation inidocs.htm");
    show_option("-inichanges previous_version", "Writes the list of settings changed since that version");
    show_option("-tpldocs", "Writes the template documentation");
    show_option("-docs_create_misc", "Writes docs/misc.htm from misc.txt");
    show_option("-ver_changes", "Writes the change-history page");
    show_option("-clientprefs", "Writes the preference file of the Windows client");
    show_option("-langtest [file]", "Tests the language file, or every language file");
    show_option("-lang_upgrade destination source [replace]",
                "Appends the entries of source that destination lacks (destination may be a wildcard)");
    show_option("-lang_upgrade2", "The same for lang/*.txt from lang/original/English.txt");
    show_option("-langbuild [n] [-src dir]", "Language build of the English phrases");
    show_option("-langbuild_one [n [language]] [-src dir]", "Language build of one language");
    show_option("-langbuildall [n] [-src dir]", "Language build of every language");
    show_option("-langbuildtest", "Prints the phrases recorded by the language build");
    show_option("-usemem_test [count]", "Allocates count blocks of 1000000 bytes (default 1000) and ends");
    show_option("-help", "Shows this list");
}

// The status 1 ends the process at the first word that nothing in main matched. Options before it
// have already taken effect, but no server is started.
int unknown_option(const char* a) {
    printf("%s\n", mivra_build_info());
    printf("ERROR: Unknown command line option [%s]\n", a);
    usage();
    return 1;
}

int usemem_test(int left, char** args) {
    // atoi turns a word that is not a number into 0, and with 0 or a negative count the loop does
    // not run and the test ends with status 0. "-usemem_test 3" holds 3000000 bytes at its peak.
    int count = left >= 1 ? atoi(args[0]) : USEMEM_DEFAULT;
    // Every pointer is kept so that the blocks are in use together; freeing each one in turn would
    // test a single block again and again.
    std::vector<void*> blocks;
    for (int i = 0; i < count; i++) {
        void* p = d_malloc(USEMEM_BLOCK);
        if (!p) {
            // The blocks obtained so far are given back first, so the message is formatted and
            // printed with memory available again.
            for (void* b : blocks) d_free(b);
            // The number counts from 1: a failure at i = 4 is reported as allocation 5.
            return failed("-usemem_test", stringf("allocation %d of %d bytes failed", i + 1, USEMEM_BLOCK));
        }
        blocks.push_back(p);
    }
    for (void* b : blocks) d_free(b);
    return 0;
}

// The folder a named file is in ("." for a bare name).
std::string folder_of(const char* path) {
    const char* slash = strrchr(path, '/');
    // "English.txt" gives ".", "lang/English.txt" gives "lang", and "lang/" also gives "lang",
    // since only the part from the last slash on is cut off.
    if (!slash) return ".";
    // For a file directly below the root, such as "/a.key", the cut would leave an empty name, so
    // the slash itself is returned.
    return slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
}

// -fc: with both files the comparison ends the process; otherwise the
// option is passed over.
int file_compare(const char* a, const char* b) {
    // The outcome is only in the printed line; the exit status is 0 whether or not the files
    // match, so a script has to read the output.
    printf("comparing %s and %s = %d\n", a, b, lib_file_compare(a, b));
    return 0;
}

// The run: start-up, the loop, and the shutdown it ends with.
int server_run(int argc, char** argv) {
    printf("Starting %s ...\n", mivra_build_info());
    // Output to a pipe or a file is held in a buffer, so without the flush this line would appear
    // late, or not at all if start-up ended abnormally.
    fflush(stdout);
    svc_init(argv[0]);
    log_stuff();
    // A failed start still makes the same two closing calls in the same order as a normal end, so
    // that svc_init is matched on both ways out. Only the status differs: 1 here, 0 after a run.
    if (!mivra_init()) {
        svc_exiting();
        svc_exit();
        return 1;
    }
    for (int i = 0; i < argc; i++) imsg("arg %d=[%s]\n", i, argv[i]);
    // Blocks for the life of the server and returns once a stop was asked for. Its result is not
    // used, so an orderly stop gives status 0.
    mivra_run();
    svc_exiting();
    svc_exit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    lib_zone_read_once(); // every page with a date would stat the zone file
    set_arg0(argv[0]);
    lib_set_main_thread();
    file_fault_from_env();
    // Set before the loop, so that -ini, -sini and -utest can still replace the name.
    ini_set_ini_default("kestrumsvr.ini");
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // The number of arguments after this one, with rest pointing at the first of them. For
        // argc 5 and i 2, left is 2 and rest[0] and rest[1] are argv[3] and argv[4]. With left 0,
        // rest[0] is the null pointer that ends argv, so a use of rest[n] needs left greater than
        // n.
        int left = argc - i - 1;
        char** rest = argv + i + 1;
        // Since whole words are compared, "-set" does not catch "-set_user" or "-set_ini", and the
        // tests for them can stand in any order.
        auto is = [a](const char* option) { return strcmp(a, option) == 0; };

        if (is("-install")) return install_mode();
        if (is("-uninstall")) return install_uninstall_mode();
        if (is("-install_test")) return install_test();
        if (is("-pile")) return install_pile_mode(left, rest);
        if (is("-stop")) return install_stop_mode();
        if (is("-die")) return install_die_mode();
        if (is("-hang")) return install_send_mode("hang");
        if (is("-crash")) return install_send_mode("crash");
        if (is("-crash2")) return install_send_mode("crash2");
        if (is("-version")) {
            printf("%s\nEncryption using: %s\n", mivra_build_info(), mivra_ssl_version());
            return 0;
        }
        if (is("-checksum")) {
            const char* f = left >= 1 ? rest[0] : argv[0];
            printf("checksum for [%s]=%d\n", f, lib_checksum(f));
            return 0;
        }
        if (is("-reload")) return install_reload_mode(0);
        if (is("-fast_reload")) return install_reload_mode(1);
        if (is("-set_user")) return install_set_user_mode(left, rest);
        // The file name becomes the tail of the command word: "-addusers new.txt" sends
        // cmd_add_users_file_new.txt, and without a file the fixed word cmd_add_users_txt is sent.
        // -setusers below works the same way.
        if (is("-addusers"))
            return install_send_mode(left >= 1 ? stringf("cmd_add_users_file_%s", rest[0]) : "cmd_add_users_txt");
        if (is("-setusers"))
            return install_send_mode(left >= 1 ? stringf("cmd_set_users_file_%s", rest[0]) : "cmd_set_users_txt");
        // The test for the value is part of the condition, here and in the similar options below.
        // "-admin sue" sends cmd_admin_sue, while "-admin" as the last word matches nothing and
        // ends in unknown_option.
        if (is("-admin") && left >= 1) return install_send_mode(stringf("cmd_admin_%s", rest[0]));
        if (is("-set_admin") && left >= 1) return install_set_admin_mode(rest[0]);
        if (is("-uid") && left >= 1) return install_send_mode(stringf("cmd_get_uid_%s", rest[0]));
        if (is("-repair_msg") && left >= 1) return install_send_mode(stringf("cmd_repair_msg_%s", rest[0]));
        // Only sets a switch; the test itself takes place in the start-up that server_run begins,
        // so the loop has to go on.
        if (is("-usertest")) {
            mivra_set_user_test(1);
            continue;
        }
        if (is("-cmd")) return install_cmd_mode(left, rest);
        if (is("-fc")) {
            // With a single file name only "-fc" itself is skipped. The next turn reads the file
            // name as an option, which ends in unknown_option.
            if (left >= 2) return file_compare(rest[0], rest[1]);
            continue;
        }
        if (is("-create_key")) {
            // Run by root for an installed server, the key is its user's.
            if (left >= 2 && !install_become_owner_of(folder_of(rest[1]).c_str()))
                return failed(a, stringf("cannot write as the owner of the folder of %s", rest[1]));
            // With fewer than two arguments the change of owner is skipped, as there is no key
            // file to take a folder from, and the mode gets the count to deal with itself.
            // Otherwise the folder of the key file alone decides the identity under which the mode
            // writes.
            return encrypt_lib_create_key_mode(left, rest);
        }
        if (is("-docs_create_misc"))
            return docs_create_misc() ? 0 : failed(a, "docs/misc.htm could not be made from misc.txt (see above)");
        if (is("-langtest")) {
            // The languages of the data root the settings name, read as the server's user.
            if (!install_become_service_user() || !ini_load())
                return failed(a, stringf("the settings file %s could not be read", ini_file()));
            imsg_set_install(1); // plain console lines, as before the settings were read
            return lang_test_mode(left, rest);
        }
        if (is("-lang_upgrade") || is("-lang_upgrade2")) {
            // The language files are rewritten as the owner of the folder they are in.
            const std::string folder = is("-lang_upgrade") && left >= 1 ? folder_of(rest[0]) : std::string("lang");
            if (!install_become_owner_of(folder.c_str()))
                return failed(a, stringf("cannot write as the owner of %s", folder.c_str()));
            return is("-lang_upgrade") ? lang_upgrade_mode(left, rest) : lang_upgrade2_mode(left, rest);
        }
        if (is("-restart")) {
            // The old server has to be gone before this process can take its place. The loop then
            // goes on, so "-restart -debug" starts the new server with -debug; an unknown word
            // after -restart ends the process when the old server has already stopped.
            if (!install_restart_mivra()) return failed(a, "the running server could not be stopped");
            imsg_set_install(0); // this process becomes the new server
            continue;
        }
        if (is("-addstartup")) return install_startup_add_mode();
        if (is("-delstartup")) return install_startup_remove_mode();
        if (is("-nodetach")) {
            mivra_set_detach(0);
            continue;
        }
        if (is("-start")) continue;
        if (is("-quiet")) {
            // Everything after this, the server included, runs detached.
            lib_detach();
            // The process is already detached at this point, so start-up is told not to do it a
            // second time.
            mivra_set_detach(0);
            continue;
        }
        if (is("-sini")) {
            ini_setini("sample.ini");
            continue;
        }
        if (is("-utest")) {
            ini_setini("sample.ini");
            mivra_set_detach(0);
            continue;
        }
        if (is("-hcount")) {
            lib_handle_count();
            return 0;
        }
        if (is("-inidocs")) return ini_make_docs() ? 0 : failed(a, "inidocs.htm could not be written (see above)");
        if (is("-changes")) return check_changes_mode(left, rest);
        if (is("-clientprefs"))
            return user_prefs_build_client_file() ? 0 : failed(a, "cl/pref_nums.c could not be written");
        if (is("-tpldocs")) {
            // Only the presence of a further argument counts, not its text: the call gets 1 for a
            // bare "-tpldocs" and 0 when anything follows. The exit status depends on the second
            // step alone.
            tpl_make_docs(left == 0 ? 1 : 0);
            return tpl_make_var_docs() ? 0 : failed(a, "docs/tplvars.htm could not be made from vars.txt (see above)");
        }
        if (is("-inichanges")) {
            // Asking without a version counts as a request for help and ends with status 0, as it
            // does for -encrypt below.
            if (left < 1) {
                printf("inichanges usage:\n -inichanges previous_version\n");
                return 0;
            }
            return ini_make_changes(rest[0]) ? 0 : failed(a, "inichanges.htm could not be written (see above)");
        }
        if (is("-usemem_test")) return usemem_test(left, rest);
        if (is("-encrypt")) {
            lib_msleep(1000);
            if (left < 2) {
                printf("Encrypt Usage:\n -encrypt username password\n");
                return 0;
            }
            // The scrambling works in place, so it gets a copy; the message below still needs
            // rest[1] as typed. The copy has room for exactly the length of the password, so the
            // scrambled form must not be longer.
            std::string scrambled = rest[1];
            xlate_encrypt_password(rest[0], scrambled.data(), 1);
            printf("Password \"%s\" for \"%s\" encrypts to \"%s\"\n", rest[1], rest[0], scrambled.c_str());
            return 0;
        }
        if (is("-unpile")) {
            // The destination is itself a folder, so its owner is taken directly and not through
            // folder_of.
            if (left >= 2 && !install_become_owner_of(rest[1]))
                return failed(a, stringf("cannot write as the owner of %s", rest[1]));
            return unpile_mode(left, rest);
        }
        if (is("-ver_changes")) return changes_do() ? 0 : failed(a, "changes.htm could not be written");
        if (is("-langbuildtest")) return lang_build_test();
        // The first two numbers tell the three builds apart: 1 and 0 here, 0 and 1 for one
        // language, 0 and 0 for every language.
        if (is("-langbuild")) return lang_build_mode(1, 0, left, rest);
        if (is("-langbuild_one")) return lang_build_mode(0, 1, left, rest);
        if (is("-langbuildall")) return lang_build_mode(0, 0, left, rest);
        // A settings file name must follow; as the last argument -ini is unknown.
        if (is("-ini") && left >= 1) {
            // Kept as a full path: files are opened by full paths, and the
            // watchdog restarts the server from another folder.
            const char* given = argv[++i];
            char here[4096];
            // Started in /srv, "-ini test/a.ini" becomes /srv/test/a.ini. A name that starts with
            // a slash, an empty name, and any name when getcwd fails, for instance because the
            // folder's path does not fit into the buffer, are passed on as given.
            if (given[0] && given[0] != '/' && getcwd(here, sizeof here))
                ini_setini((std::string(here) + "/" + given).c_str());
            else
                ini_setini(given);
            continue;
        }
        if (is("-test")) continue;
        if (is("-autoini")) {
            ini_set_generate(1);
            continue;
        }
        if (is("-debug")) {
            ini_set_debug(1);
            continue;
        }
        if (is("-set") && left >= 2) {
            ini_set_override(rest[0], rest[1]);
            // Steps over the name and the value so that they are not read as options. In "-set
            // port 8080 -debug" i goes from 1 to 3, and the loop's own step brings it to 4, the
            // -debug.
            i += 2;
            continue;
        }
        if (is("-set_ini") && left >= 2) return install_set_ini_mode(left, rest);
        if (is("-test_value") && left >= 1) {
            // The increment uses up the value; a word that is not a number counts as 0.
            ini_set_test_value(atoi(argv[++i]));
            continue;
        }
        if (is("-help")) {
            printf("%s\n", mivra_build_info());
            usage();
            return 0;
        }
        return unknown_option(a);
    }
    // Reached with no arguments at all or with start-up modifiers only. The full argument list is
    // passed on because server_run logs it.
    return server_run(argc, argv);
}
