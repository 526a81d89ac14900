/*
 * Compares the newest modification time among the source files with the time kept in
 * vars[VAR_CLIENT_SOURCES_TIME], and runs the registered builders when a source is newer or the
 * caller forces it. The builders come in through mivra_set_builders and must be set before
 * mivra_build_files, since an unset one counts as a success and the new time is saved all the
 * same. Every time is in whole seconds, with 0 for nothing found.
 */
#include "mivra.h"
#include "mivra_build.h"

#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib_file.h"
#include "safe.h"
#include "timer.h"
#include "vars.h"
#include "wild.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int MAX_NAMES = 998;

mivra_builders B = {};

// A relative name (a bare settings file name, or names below a relative
// data root) lies below the working folder.
int64_t time_of(const char* path) {
    if (!path || !path[0]) return 0;
    if (path[0] == '/' || path[0] == '.') return lib_file_time(path);
    return lib_file_time((std::string("./") + path).c_str());
}

// Newest time among the names a path pattern expands to; a missing folder
// counts as no names (the scan would complain about it).
int64_t newest_of(const std::string& pattern) {
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0                ? std::string("/")
                                                     : pattern.substr(0, slash);
    if (!lib_is_dir(folder.c_str())) return 0;
    char* names[MAX_NAMES];
    int n = wild_find(pattern.c_str(), names, MAX_NAMES, nullptr);
    int64_t newest = 0;
    for (int i = 0; i < n; i++) newest = std::max(newest, time_of(names[i]));
    wild_free(names, n);
    return newest;
}

int64_t newest_root(const char* pattern) { return newest_of(file_root(pattern)); }

int run(int (*builder)()) { return builder ? builder() : 1; }

} // namespace

// Copies the struct, so the caller's need not outlive the call.
void mivra_set_builders(const mivra_builders* builders) { B = builders ? *builders : mivra_builders{}; }

int64_t mivra_check_files_recursive(const char* folder, const char* pattern) {
    dmsg("check_recursive(%s,%s)\n", folder, pattern);
    if (!lib_is_dir(folder)) return 0;
    std::string files = std::string(folder) + "/" + pattern;
    // Each level of the recursion holds its own array, about 8 KB of stack with 8-byte pointers,
    // because the loop below still reads it while deeper calls run.
    char* names[MAX_NAMES];
    int n = wild_find(files.c_str(), names, MAX_NAMES, nullptr);
    dmsg("found=%d\n", n);
    // Folders count through the walk below, which passes over the help
    // cache: the build's own output must not trigger the next build.
    int64_t newest = 0;
    for (int i = 0; i < n; i++)
        if (!lib_is_dir(names[i])) newest = std::max(newest, time_of(names[i]));
    wild_free(names, n);

    std::string subs = std::string(folder) + "/*";
    n = wild_find_dir(subs.c_str(), names, MAX_NAMES);
    for (int i = 0; i < n; i++) {
        const char* base = lib_file_name(names[i]);
        if (base[0] == '.' || strcmp(base, "cache") == 0) continue;
        // A folder's time moves when an entry is added, removed or renamed in it, so a deletion
        // below a subfolder is noticed too. The time of the top folder itself is not looked at.
        newest = std::max(newest, time_of(names[i]));
        newest = std::max(newest, mivra_check_files_recursive(names[i], pattern));
    }
    wild_free(names, n);
    return newest;
}

int64_t mivra_build_sources_time() {
    static const char* const patterns[] = {
        "client/client_header.dat", "client/Kestrum.ini",
        "client/*.zip", "client/*.gif", "client/*.jpg", "client/*.bmp", "client/*.ico",
        "client/ColorSchemes.default", "client/*.ini", "client/*.ini0", "client/*.ini1", "client/*.add",
        "certificate_*.pem",
        "help/*.htm", "changes.txt", "smileys.txt",
        "lang/*.txt", "lang/*.dat", "lang/*.license",
        "sounds/*.wav",
    };
    int64_t newest = time_of(ini_file());
    newest = std::max(newest, time_of(file_define("std_define.txt")));
    newest = std::max(newest, time_of(file_define("define.txt")));
    for (const char* p : patterns) newest = std::max(newest, newest_root(p));
    newest = std::max(newest, mivra_check_files_recursive(file_root("help"), "*"));
    return newest;
}

// Returns 1 only after a successful build whose time was saved; 0 means either nothing to do or a
// failure.
int mivra_build_files(int force) {
    lang_set_num(0);
    int64_t newest = mivra_build_sources_time();
    const int64_t now = time_now();
    int64_t built = vars[VAR_CLIENT_SOURCES_TIME];
    // After the clock was set back, a stored time ahead of it would hide new changes until the
    // clock caught up.
    if (built > now) built = vars[VAR_CLIENT_SOURCES_TIME] = static_cast<int32_t>(now);
    if (newest > now) newest = now;
    if (!lib_is_dir(file_root("help/cache"))) {
        imsg("Help cache files don't exist - rebuilding\n");
        // Lands just past the test below: built 1000 gives 1002, so the build runs even without
        // force.
        newest = built + 2;
    }
    if (newest <= built) {
        if (!force) {
            tmsg("Don't need to rebuild client files\n");
            lang_set_tpl_vars();
            return 0;
        }
        pmsg("Don't need to build files, but doing it anyway\n");
    }
    imsg("Building Windows Client, Sound, and Language Files...\n");
    tmsg("Building Windows Client Files...\n");
    int ok = run(B.winclient_create);
    tmsg("Building Sound Files...\n");
    // &= does not short-circuit, so the later builders still run after one has failed.
    ok &= run(B.sounds_build);
    tmsg("Building Language Files...\n");
    lang_set_tpl_vars();
    ok &= run(B.generate_help);
    // A failed build keeps the old time, so the next check tries again.
    if (!ok) {
        emsg("Building Windows Client, Sound, and Language Files failed - will try again at the next check\n");
        return 0;
    }
    imsg("Done building Windows Client, Sound, and Language Files\n");
    tmsg("Done building Windows Client, Sound, and Language Files\n");
    // Keeps the time of the sources, not of the build's end: if the scan saw 1000 and a source is
    // saved at 1003 during the build, the next check finds 1003 > 1000 and builds again.
    vars[VAR_CLIENT_SOURCES_TIME] = static_cast<int32_t>(newest);
    vars_save();
    return 1;
}
