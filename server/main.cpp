// kestrumsvr: program entry. Reads the command line from the second argument
// on; management options and tool modes act and end, start-up modifiers
// set what the run uses, and a run starts the server.
#include "check.h"
#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "install.h"
#include "encrypt_lib.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "timer.h"
#include "unpile.h"
#include "xlate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Options of the full command line whose work is not in this build yet.
const char* const later_options[] = {
    "-install", "-uninstall", "-install_test",
    "-set_user", "-addusers", "-setusers", "-admin", "-set_admin",
    "-uid", "-repair_msg", "-usertest", "-fc", "-docs_create_misc",
    "-addstartup", "-delstartup",
    "-start", "-quiet", "-sini", "-utest", "-clientprefs", "-tpldocs",
    "-ver_changes", "-usemem_test", "-langbuild", "-langbuild_one",
    "-langbuildall", "-langbuildtest", "-test", "-set_ini",
};

bool is_later_option(const char* a) {
    for (const char* o : later_options)
        if (strcmp(a, o) == 0) return true;
    return false;
}

void usage() {
    printf("\n***** Valid command line options:\n\n");
    printf("%-19s %s\n", "-checksum [file]", "Prints the checksum of the file (default: this program)");
    printf("%-19s %s\n", "-hcount", "Counts how many sockets can be opened at once (at most 1000)");
    printf("%-19s %s\n", "-version", "Prints the version");
    printf("%-19s %s\n", "-nodetach", "Doesn't detach from console after starting");
    printf("%-19s %s\n", "-debug", "Turns every log on");
    printf("%-19s %s\n", "-set name value", "Overrides a setting of the settings file");
    printf("%-19s %s\n", "-test_value number", "Sets the test switch");
}

int unknown_option(const char* a) {
    printf("%s\n", mivra_build_info());
    printf("ERROR: Unknown command line option [%s]\n", a);
    usage();
    return 1;
}

// The run: start-up, the loop, and the shutdown it ends with.
int server_run() {
    if (!mivra_init()) return 1;
    mivra_run();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    set_arg0(argv[0]);
    lib_set_main_thread();
    ini_set_ini_default("kestrumsvr.ini");
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        int left = argc - i - 1;
        if (strcmp(a, "-version") == 0) {
            printf("%s\n", mivra_build_info());
            return 0;
        }
        if (strcmp(a, "-checksum") == 0) {
            const char* f = left >= 1 ? argv[i + 1] : argv[0];
            printf("checksum for [%s]=%d\n", f, lib_checksum(f));
            return 0;
        }
        if (strcmp(a, "-hcount") == 0) {
            lib_handle_count();
            return 0;
        }
        if (strcmp(a, "-encrypt") == 0) {
            lib_msleep(1000);
            if (left < 2) {
                printf("Encrypt Usage:\n -encrypt username password\n");
                return 0;
            }
            std::string scrambled = argv[i + 2];
            xlate_encrypt_password(argv[i + 1], scrambled.data(), 1);
            printf("Password \"%s\" for \"%s\" encrypts to \"%s\"\n", argv[i + 2], argv[i + 1], scrambled.c_str());
            return 0;
        }
        if (strcmp(a, "-nodetach") == 0) {
            mivra_set_detach(0);
            continue;
        }
        if (strcmp(a, "-inidocs") == 0) {
            ini_make_docs();
            return 0;
        }
        if (strcmp(a, "-inichanges") == 0) {
            if (left < 1)
                printf("inichanges usage:\n -inichanges previous_version\n");
            else
                ini_make_changes(argv[i + 1]);
            return 0;
        }
        if (strcmp(a, "-ini") == 0 && left >= 1) {
            ini_setini(argv[++i]);
            continue;
        }
        if (strcmp(a, "-autoini") == 0) {
            ini_set_generate(1);
            continue;
        }
        if (strcmp(a, "-debug") == 0) {
            ini_set_debug(1);
            continue;
        }
        if (strcmp(a, "-set") == 0 && left >= 2) {
            ini_set_override(argv[i + 1], argv[i + 2]);
            i += 2;
            continue;
        }
        if (strcmp(a, "-test_value") == 0 && left >= 1) {
            ini_set_test_value(atoi(argv[++i]));
            continue;
        }
        if (strcmp(a, "-restart") == 0) {
            if (!install_restart_mivra()) {
                fprintf(stderr, "kestrumsvr: -restart: the running server could not be stopped\n");
                return 1;
            }
            continue;
        }
        if (strcmp(a, "-stop") == 0) return install_stop_mode();
        if (strcmp(a, "-die") == 0) return install_die_mode();
        if (strcmp(a, "-hang") == 0) return install_send_mode("hang");
        if (strcmp(a, "-crash") == 0) return install_send_mode("crash");
        if (strcmp(a, "-crash2") == 0) return install_send_mode("crash2");
        if (strcmp(a, "-reload") == 0) return install_reload_mode(0);
        if (strcmp(a, "-fast_reload") == 0) return install_reload_mode(1);
        if (strcmp(a, "-cmd") == 0) return install_cmd_mode(left, argv + i + 1);
        if (strcmp(a, "-create_key") == 0) return encrypt_lib_create_key_mode(left, argv + i + 1);
        if (strcmp(a, "-changes") == 0) return check_changes_mode(left, argv + i + 1);
        if (strcmp(a, "-unpile") == 0) return unpile_mode(left, argv + i + 1);
        if (strcmp(a, "-langtest") == 0) return lang_test_mode(left, argv + i + 1);
        if (strcmp(a, "-lang_upgrade") == 0) return lang_upgrade_mode(left, argv + i + 1);
        if (strcmp(a, "-lang_upgrade2") == 0) return lang_upgrade2_mode(left, argv + i + 1);
        if (is_later_option(a)) {
            fprintf(stderr, "kestrumsvr: option %s is not available in this build yet\n", a);
            return 2;
        }
        return unknown_option(a);
    }
    return server_run();
}
