// The disk-space guard, administrator notices, the crash report made from the
// markers of the previous run, and the server's side of the watchdog link.
#include "mivra.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "lib_spawn.h"
#include "mfile.h"
#include "safe.h"
#include "svclib.h"
#include "timer.h"
#include "vars.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// What the last disk check found, kept so that the two space queries can usually answer without
// asking the system again. Queries set used_disk_recently, a check clears it and refreshes the
// rest.
struct guard_state {
    // Starts at 1 so that the first unforced check runs before any message was stored.
    int used_disk_recently = 1;
    int64_t min_disk_space = 0; // bytes; 0: guard off
    int disk_space_ok = 1;
    // Free space minus the minimum at the last check; negative while space is short.
    int64_t last_space_diff = 0; // MB
    int gave_warning = 0;
    int64_t last_warn_time = 0;
    int64_t last_err_time = 0;
    // Set only while a notice is being stored; both space queries then answer yes.
    int must_accept_next_message = 0;
};
guard_state G;

// A pid of 0 means no watchdog child. Hooks left empty make the notice functions skip that way of
// delivery.
struct watch_state {
    pid_t pid = 0;
    mivra_notice_hooks hooks = {};
};
watch_state W;

// Callers pass the path builder's rotating buffer, so the path is copied before other calls run.
void remove_if_there(const char* path) {
    std::string p = path;
    if (lib_exists(p.c_str())) mem_remove(p.c_str());
}

} // namespace

// ---- disk-space guard ----

void mivra_check_disk_space(int force) {
    // An unforced check costs nothing on an idle server: unless a space query came since the last
    // check, the old result stands.
    if (!force && !G.used_disk_recently) return;
    G.used_disk_recently = 0;
    // Zeroed before the early returns, so an unreadable free space or a minimum of zero or less
    // leaves the guard off and sending allowed.
    G.min_disk_space = 0;
    int64_t free_mb = lib_disk_free_mb();
    if (free_mb < 0) return;
    int64_t min = ini_get_bytes(INI_min_free_disk_space);
    if (min <= 0) return;
    G.min_disk_space = min;
    // Whole megabytes, rounded down, to compare with free_mb.
    int64_t min_mb = min / 1024 / 1024;
    imsg("Free Disk Space=%lld MB  Minimum for sending messages=%lld MB\n", static_cast<long long>(free_mb),
         static_cast<long long>(min_mb));
    G.last_space_diff = free_mb - min_mb;
    int64_t now = time_now();
    if (free_mb < min_mb) {
        // Only the change from enough to too little is reported, and not within 60 seconds of the
        // last such report, so space swinging around the minimum doesn't flood the administrator.
        if (G.disk_space_ok && G.last_warn_time + 60 < now) {
            G.last_warn_time = now;
            const char* text = stringf(
                "Free disk space has dropped below minimum of %lld MB to %lld MB.\n\nMessage sending has been "
                "disabled until minimum free disk space is restored.\n\nYou can change the minimum value with the "
                "min_free_disk_space setting.\n",
                static_cast<long long>(min_mb), static_cast<long long>(free_mb));
            std::string t = text;
            emsg("%s", t.c_str());
            mivra_manager_error_message(t.c_str(), nullptr);
        }
        G.disk_space_ok = 0;
        return;
    }
    G.disk_space_ok = 1;
    // The early warning is given once and armed again only at twice the minimum. With a minimum of
    // 100 MB, falling to 150 warns, moving between 100 and 199 stays quiet, and reaching 200
    // allows a new warning.
    if (free_mb >= 2 * min_mb) {
        G.gave_warning = 0;
    } else if (!G.gave_warning) {
        std::string t = stringf(
            "Free disk space is currently %lld MB.\n\nIf free space drops below %lld MB, message sending will be "
            "disabled until minimum free disk space is restored.\n\nYou can change the minimum value with the "
            "min_free_disk_space setting.\n",
            static_cast<long long>(free_mb), static_cast<long long>(min_mb));
        if (G.last_err_time + 60 < now) {
            G.last_err_time = now;
            wmsg("%s", t.c_str());
            mivra_manager_warning_message(t.c_str());
        }
        G.gave_warning = 1;
    }
}

// While space is fine the stored answer is used. Once it is short, each query forces a fresh
// check, so sending resumes as soon as space is back.
int mivra_disk_space_ok() {
    G.used_disk_recently = 1;
    if (G.must_accept_next_message || G.min_disk_space == 0) return 1;
    if (!G.disk_space_ok) mivra_check_disk_space(1);
    return G.disk_space_ok;
}

// Like mivra_disk_space_ok, but for a known size, which must fit above the minimum with 5 MB to
// spare.
int mivra_disk_space_ok_to_add(int64_t bytes) {
    G.used_disk_recently = 1;
    if (G.must_accept_next_message || G.min_disk_space == 0) return 1;
    int64_t mb = bytes / 1024 / 1024;
    // Up to 10000 bytes the size doesn't matter and the last check's verdict is enough.
    if (bytes <= 10000) return G.disk_space_ok;
    if (mb > G.last_space_diff - 5 && !G.disk_space_ok) mivra_check_disk_space(1);
    // With 150 MB free and a minimum of 100, last_space_diff is 50: an addition of 45 MB passes,
    // one of 46 MB is refused.
    return mb <= G.last_space_diff - 5 ? G.disk_space_ok : 0;
}

// ---- administrator notices ----

void mivra_set_notice_hooks(const mivra_notice_hooks* hooks) { W.hooks = hooks ? *hooks : mivra_notice_hooks{}; }

// Returns 1 only when the hook stored the message. The setting "no" turns these notices off; a
// missing hook or a failed store also gives 0.
int mivra_im_manager(const char* text, int error, const char* attachment) {
    const char* to = ini_get(INI_manager_instant_message_to);
    pmsg("mivra_im_manager(%s,%s)\n", to, text);
    if (strcasecmp(to, "no") == 0) return 0;
    if (!W.hooks.im) return 0;
    // An empty setting addresses the first administrator by uid; otherwise the uid is 0 and the
    // name in the setting decides.
    int to_uid = to[0] ? 0 : vars[VAR_FIRST_ADMIN_UID];
    std::string from = lang_stringf("%s System", mivra_program_name());
    char* data = nullptr;
    int64_t len = 0;
    std::string name, type;
    if (attachment && attachment[0]) {
        lib_file_read(attachment, &data, &len);
        name = lib_file_name(attachment);
        type = lib_content_type(name.c_str());
    }
    // A notice about a full disk is itself a message to store. Without this flag the guard would
    // refuse the very message that reports the shortage.
    G.must_accept_next_message = 1;
    // Without an attachment, or when its file gave no data, the hook gets an empty string and
    // length 0 rather than a null pointer.
    int stored = W.hooks.im(to, to_uid, from.c_str(), text, error ? 1 : 0, name.c_str(), type.c_str(),
                            data ? data : "", data ? len : 0);
    G.must_accept_next_message = 0;
    if (data) d_free(data);
    return stored ? 1 : 0;
}

namespace {

// Sends the same body by instant message and by mail. The result of the first is ignored, so mail
// still goes out when instant notices are off.
void notice(const char* kind, const char* text, int error, const char* attachment) {
    char subject[5000], body[5000];
    nsprintf(subject, 4999, "%s your %s server", kind, mivra_program_name());
    nsprintf(body, 4999, "%s your %s server at %s\n\n%s", kind, mivra_program_name(), mivra_ref(), text);
    mivra_im_manager(body, error, attachment);
    // The mail module logs why a mail could not be queued.
    if (W.hooks.email) W.hooks.email(subject, body, attachment);
}

} // namespace

void mivra_manager_error_message(const char* text, const char* attachment) { notice("Error on", text, 1, attachment); }

void mivra_manager_warning_message(const char* text) { notice("Warning for", text, 0, nullptr); }

// ---- crash markers and the crash report ----

void mivra_did_crash() { file_create(file_work("did.crash")); }

// True while the marker exists; mivra_check_crash_message removes it, so ask before that runs.
int mivra_is_hanging() { return lib_exists(file_work("did.hang")); }

const char* mivra_stop_msg() {
    const char* p = mivra_program_name();
    return stringf("This could be either due to a bug in %s, or could be caused by another process running on the "
                   "same machine that used all the CPU or memory, preventing %s from getting a chance to run.",
                   p, p);
}

const char* mivra_stop_msg2() {
    const char* p = mivra_program_name();
    return stringf("This could be either due to a bug in %s, or could be caused by another process running on the "
                   "same machine that used all the memory, preventing %s from using some.",
                   p, p);
}

void mivra_check_crash_message() {
    // The order is the priority, and the index picks the report below: with both did.hang and
    // did.crash present, the hang is reported.
    const char* const markers[] = {"did.mallocfail", "did.terminate", "did.hang", "did.crash"};
    int found = -1;
    for (int i = 0; i < 4 && found < 0; i++)
        if (lib_exists(file_work(markers[i]))) found = i;
    // All markers go, not just the one reported, so that a leftover can't cause a second report at
    // the next start.
    for (const char* m : markers) remove_if_there(file_work(m));
    if (found < 0) return;
    const char* p = mivra_program_name();
    std::string report;
    switch (found) {
    case 0:
        report = stringf("Your %s server failed to allocate memory when some was required. %s", p, mivra_stop_msg2());
        break;
    case 1:
        report = stringf("Your %s server stopped responding so it was stopped and has now been restarted. %s", p,
                         mivra_stop_msg());
        break;
    case 2:
        report = stringf("Your %s server stopped responding and has now been restarted. %s", p, mivra_stop_msg());
        break;
    default:
        report = stringf("Your %s server stopped due to an error and has now been restarted.", p);
        break;
    }
    std::string attach = file_root("log/crash.log");
    std::string valid = file_root("log/crash.log.valid");
    // The marker beside crash.log tells that this log may be attached; otherwise info.log is. The
    // marker is then removed, so it vouches for one report only.
    if (!lib_exists(valid.c_str())) attach = file_root("log/crash/info.log");
    remove_if_there(valid.c_str());
    std::string text;
    // The first three cases may come from another process using up the machine, so their text
    // allows for that; did.crash gets the plainer request.
    if (found < 3)
        text = big_stringf(
            "%s\n\nIf you don't think this problem was caused by another process on your server machine, then please "
            "forward this message with the attachment (%s on the server) to %s so that we can fix the problem. If "
            "the log file contains sufficient information for us to fix the problem, we will usually supply you "
            "with a fixed version within 2 working days.\n\nThis log file may contain parts of messages you want "
            "kept confidential. If you are concerned, check the contents of the file before forwarding it to us.\n",
            report.c_str(), attach.c_str(), mivra_support_email());
    else
        text = big_stringf(
            "%s\n\nTo prevent this happening again, please forward this message with the attachment (%s on the "
            "server) to %s so that we can fix the problem. If the log file contains sufficient information for us to "
            "fix the problem, we will usually supply you with a fixed version within 2 working days.\n\nEven if this "
            "is the first time this has happened for you, please still send us the log file.\n\nThis log file is not "
            "automatically forwarded to us since it is possible it may contain parts of messages you want kept "
            "confidential. If you are concerned, check the contents of the file before forwarding it to us.\n",
            report.c_str(), attach.c_str(), mivra_support_email());
    emsg("%s", text.c_str());
    mivra_manager_error_message(text.c_str(), attach.c_str());
}

// ---- watchdog link ----

void mivra_watch_reload(int starting) {
    // The first nine lines of the file carry no names, so their order is the format: restart flag,
    // pid file, restart command, hang timeout, then five paths. Keep it in step with the reader.
    std::string work_ini = file_work("kestrumwatch.ini");
    std::string text = stringf("%d\n", ini_true(INI_error_auto_restart) ? 1 : 0);
    text += file_work("kestrum.pid");
    text += "\n";
    text += stringf("\"%s\" -ini \"%s\" -restart\n", file_root("kestrumsvr"), ini_file());
    text += stringf("%lld\n", static_cast<long long>(ini_get_time(INI_error_hang_timeout)));
    // One at a time: the path builders hand out rotating buffers.
    for (const std::string& line : {std::string(file_work("kestrum.active")), std::string(file_root("kestrum.die")),
                                    std::string(file_work("did.hang")), std::string(file_root("log/watch.log")),
                                    std::string(file_work("did.terminate"))}) {
        text += line;
        text += "\n";
    }
    if (const char* timing = ini_get(INI_test_watch_timing); timing[0])
        text += stringf("watch_test_timing %s\n", timing);
    // Written aside and renamed, so the watchdog never reads half a file.
    if (!lib_file_write(work_ini.c_str(), text.data(), static_cast<int64_t>(text.size()))) {
        emsg("Can't write %s\n", work_ini.c_str());
        return;
    }
    // Created only after the new settings are in place, so the marker never announces a file that
    // failed to be written. At start-up the child gets the path as an argument instead.
    if (!starting) file_create(file_work("kestrumwatch.ini.reload"));
}

int mivra_heartbeat_seconds() {
    const int64_t t = ini_get_time(INI_test_heartbeat);
    // Unset, zero or negative values fall back to 5 seconds.
    return t > 0 ? static_cast<int>(t) : 5;
}

// The settings are written first, since the child is handed their path.
void mivra_watch_start() {
    mivra_watch_reload(1);
    std::string prog = file_root("kestrumwatch");
    std::string params = file_work("kestrumwatch.ini");
    std::string reload = file_work("kestrumwatch.ini.reload");
    // The array points into the three strings above, which must stay alive and unchanged until the
    // spawn call returns.
    char* argv[] = {prog.data(), params.data(), reload.data(), nullptr};
    imsg("Starting [%s]\n", prog.c_str());
    // No child for a program that is not there: the outcome is the same, without the fork.
    if (access(prog.c_str(), X_OK) != 0) {
        imsg("Failed to execute command [%s] (%s)\n", prog.c_str(), strerror(errno));
        W.pid = 0;
        return;
    }
    pid_t pid = lib_spawn_exec(prog.c_str(), argv);
    // A failed spawn is stored as 0, so mivra_watch_kill has nothing to signal.
    W.pid = pid > 0 ? pid : 0;
}

void mivra_watch_kill() {
    if (W.pid > 0) spawn_kill(W.pid);
    // Clearing the pid makes a second call harmless; the number could by then belong to another
    // process.
    W.pid = 0;
}
