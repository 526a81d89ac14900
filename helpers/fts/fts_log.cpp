#include "fts_log.h"

#include "emsg.h"
#include "safe.h"

#include <sys/utsname.h>

namespace {

constexpr int PATH_CHARS = 998;
constexpr const char* VERSION = "1.0f";

struct log_state {
    char name[PATH_CHARS + 1] = "";
    int level = 1;
};
log_state S;

// Every line reaches the file once: each log type takes the lines of its
// own level and those above it, so only the type of the level gets the file.
int type_of_level(int level) {
    if (level <= 0) return LOG_WARNING;
    if (level == 1) return LOG_INFO;
    return LOG_DEBUG;
}

void apply() {
    imsg_set_enabled(1);
    int chosen = type_of_level(S.level);
    for (int t : {LOG_WARNING, LOG_INFO, LOG_DEBUG})
        gen_log_own_file(t, t == chosen ? S.name : "", FTS_LOG_LIMIT, FTS_LOG_COPIES);
}

} // namespace

void set_log_name(const char* path) {
    ncpy(S.name, path ? path : "", PATH_CHARS);
    apply();
}

void fts_set_log_level(int level) {
    S.level = level;
    apply();
    wmsg("log_level=%d\n", level);
}

void do_log_flush() { imsg_flush(); }

void log_close() { imsg_close(); }

const char* fts_version() {
    static char text[400];
    struct utsname u;
    char platform[200] = "unknown";
    if (uname(&u) == 0) nsprintf(platform, sizeof platform - 1, "%s (%s)", u.sysname, u.machine);
    nsprintf(text, sizeof text - 1, "FTS Writer %s %s (%s %s)", platform, VERSION, __DATE__, __TIME__);
    return text;
}
