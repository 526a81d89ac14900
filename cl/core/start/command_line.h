// The client's command line: the one-shot mode of the first argument, the
// options read at any position, and the unit state the rest of the client
// reads (start time, login-as user, no-login switch, crash-test mode).
#pragma once

#include <ctime>
#include <string>

namespace cl {

enum class StartMode {
    normal,
    test,             // -test: make the forms, end
    dolang,           // -dolang: the windows' text statements
    sendfile,         // -sendfile PATH: hand the file to the running instance
    deldir,           // -deldir PID FOLDER
    uninstall_menus,  // -uninstall_menus
    install_menus,    // -install_menus
    uninstall,        // -uninstall
    setup,            // -setup [FOLDER]
};

struct CommandLine {
    StartMode mode = StartMode::normal;
    std::string send_file;          // -sendfile's path
    std::string deldir_pid, deldir_folder;
    std::string setup_folder;       // -setup's folder, "x" the default one, empty none
    bool no_login = false;          // -nologin, -crash, -hang
    bool stop = false;              // -stop
    bool vdebug = false;            // -vdebug
    int do_crash = 0;               // 1 -crash, 2 -hang
    std::string login_as;           // the word after -user
    long fsize = 250, tsize = 100;  // -fsize, -tsize: the trace and log rings
};

// The first argument picks the mode; every argument from it on is tested
// for the options, a later one winning (the word after -user too).
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The unit state, set once from the command line at start.
void TakeCommandLine(const CommandLine& c);
void RecordStartTime();
std::time_t start_time();
// The login-as user name, handed out once (a second call gives "").
void SetLoginAsUser(const std::string& name);
std::string GetLoginAsUser();
bool is_abort_login();
void set_do_crash(int mode);
int get_do_crash();

}  // namespace cl
