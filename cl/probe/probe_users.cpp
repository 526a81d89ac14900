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

}  // namespace

PROBE_COMMAND("users", "users FILE", probe_users);
