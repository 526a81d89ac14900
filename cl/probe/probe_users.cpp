// Probe command of the saved accounts.
#include "core/files.h"
#include "core/saved_users.h"
#include "probe/probe.h"

#include <cstdio>

namespace {

// users FILE: one line per saved account of a Users.dat: name, save-password
// flag, password length and host key; status 1 when the file cannot be read.
int probe_users(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: users FILE\n");
        return 1;
    }
    std::string data;
    if (!cl::LoadFile(argv[1], data)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (const cl::saved_user& u : cl::ReadSavedUsers(data, cl::UserDefaults().prefs))
        std::printf("%s %d %zu %s\n", u.name.c_str(), u.save_password ? 1 : 0, u.password.size(),
                    u.prefs.host_key.c_str());
    return 0;
}

// sendhidden FILE NAME on|off: sets the account's local choice that lets
// other programs send without showing the message window, as the user
// would; status 1 when the file cannot be read or written or has no such
// account.
int probe_sendhidden(int argc, char** argv) {
    const std::string value = argc == 4 ? argv[3] : "";
    if (value != "on" && value != "off") {
        std::fprintf(stderr, "usage: sendhidden FILE NAME on|off\n");
        return 1;
    }
    std::string data;
    if (!cl::LoadFile(argv[1], data)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<cl::saved_user> list = cl::ReadSavedUsers(data, cl::UserDefaults().prefs);
    bool found = false;
    for (cl::saved_user& u : list)
        if (u.name == argv[2]) {
            u.prefs.command_line_send_hidden = value == "on" ? 1 : 0;
            found = true;
        }
    if (!found) {
        std::fprintf(stderr, "no account %s in %s\n", argv[2], argv[1]);
        return 1;
    }
    if (!cl::SaveFile(argv[1], cl::WriteSavedUsers(list), true)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace

PROBE_COMMAND("users", "users FILE", probe_users);
PROBE_COMMAND("sendhidden", "sendhidden FILE NAME on|off", probe_sendhidden);
