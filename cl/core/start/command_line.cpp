#include "core/command_line.h"

#include <cstdlib>
#include <cstring>

namespace cl {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine c;
    auto is = [&](int i, const char* word) { return i < argc && std::strcmp(argv[i], word) == 0; };
    // -fsize and -tsize take the next word; a last one has none.
    for (int i = 1; i + 1 < argc; i++) {
        if (is(i, "-fsize")) c.fsize = std::atol(argv[++i]);
        else if (is(i, "-tsize")) c.tsize = std::atol(argv[++i]);
    }
    if (is(1, "-test")) c.mode = StartMode::test;
    else if (is(1, "-dolang")) c.mode = StartMode::dolang;
    else if (is(1, "-sendfile") && argc >= 3) {
        c.mode = StartMode::sendfile;
        c.send_file = argv[2];
    } else if (is(1, "-deldir") && argc >= 4) {
        c.mode = StartMode::deldir;
        c.deldir_pid = argv[2];
        c.deldir_folder = argv[3];
    } else if (is(1, "-uninstall_menus")) c.mode = StartMode::uninstall_menus;
    else if (is(1, "-install_menus")) c.mode = StartMode::install_menus;
    else if (is(1, "-uninstall")) c.mode = StartMode::uninstall;
    else if (is(1, "-setup")) {
        c.mode = StartMode::setup;
        // "-setup -stop" names no folder: an option is not one.
        if (argc >= 3 && argv[2][0] != '-') c.setup_folder = argv[2];
    }
    for (int i = 1; i < argc; i++) {
        if (is(i, "-nologin")) c.no_login = true;
        else if (is(i, "-user") && i + 1 < argc) c.login_as = argv[i + 1];
        else if (is(i, "-crash")) {
            c.do_crash = 1;
            c.no_login = true;
        } else if (is(i, "-hang")) {
            c.do_crash = 2;
            c.no_login = true;
        } else if (is(i, "-vdebug")) c.vdebug = true;
        else if (is(i, "-stop")) c.stop = true;
    }
    return c;
}

namespace {
std::time_t started = 0;
std::string login_as_user;
bool abort_login = false;
int do_crash = 0;
}  // namespace

void TakeCommandLine(const CommandLine& c) {
    login_as_user = c.login_as;
    abort_login = c.no_login;
    do_crash = c.do_crash;
}

void RecordStartTime() { started = std::time(nullptr); }
std::time_t start_time() { return started; }

void SetLoginAsUser(const std::string& name) { login_as_user = name; }

std::string GetLoginAsUser() {
    std::string name = std::move(login_as_user);
    login_as_user.clear();
    return name;
}

bool is_abort_login() { return abort_login; }
void set_do_crash(int mode) { do_crash = mode; }
int get_do_crash() { return do_crash; }

}  // namespace cl
