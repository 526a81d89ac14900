// Deletion of aged accounts, counted first, then deleted in small slices.
#include "user_aged.h"

#include "dfile.h"
#include "emsg.h"
#include "ini.h"
#include "lib_file.h"
#include "lib_time.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_rights.h"

#include <cinttypes>
#include <strings.h>

namespace {

// Seconds: 14 days. A shorter positive not-used setting is raised to this, so 86400 (one day)
// becomes 1209600, while 0 stays 0 and leaves that test off.
constexpr int64_t MIN_NOT_USED = 14 * 86400;
constexpr int64_t MIN_NEVER_USED = 3600;
constexpr int64_t MARKER_STALE = 7 * 86400;
// Both slices limit accounts looked at per step, not accounts counted or deleted, because the
// callback returns 1 for each account it is given.
constexpr int COUNT_SLICE = 100;
constexpr int DELETE_SLICE = 2;
constexpr const char* MARKER = "delete_acounts_not_used.did";

// State of the single run, kept between steps. The cutoffs are fixed when the run begins, so
// counting and deleting judge by the same times; uid is where the next slice resumes.
struct {
    bool done = true;
    bool counting = false;
    int uid = 0;
    int64_t online_before = 0;
    int64_t never_used_before = 0;
    int count_aged = 0;
    int count_all = 0;
} A;

// The "real" time wins when it is set; the other field is only a fallback. 0 means neither is
// known.
int64_t last_online_of(const uinfo* u) {
    const int real = uinfo_geti_num(u, field_last_online_real);
    return real ? real : uinfo_geti_num(u, field_last_online);
}

} // namespace

void users_delete_aged_begin() {
    if (!A.done) return;
    int64_t not_used = ini_get_time(INI_delete_accounts_not_used);
    int64_t never_used = ini_get_time(INI_delete_accounts_never_used);
    if (not_used > 0 && not_used < MIN_NOT_USED) {
        not_used = MIN_NOT_USED;
        wmsg("Raising expire old accounts time to minimum of %s\n", lib_time_approx2(not_used));
    }
    if (never_used > 0 && never_used < MIN_NEVER_USED) {
        never_used = MIN_NEVER_USED;
        wmsg("Raising expire never used accouts time to minimum of %s\n", lib_time_approx2(never_used));
    }
    const char* marker = file_work(MARKER);
    const int64_t now = time_now();
    const int64_t marked = lib_file_time(marker);
    // A marker time of 0 skips this check, so only a known time more than 7 days old stops the
    // run.
    if (marked && marked < now - MARKER_STALE) {
        tmsg("delete accounts td=%d\n", static_cast<int>(now - marked));
        if (!ini_true(INI_delete_accounts_force)) {
            // The marker keeps its old time, so the warning comes back daily until forced.
            wmsg("Not auto-deleting old accounts since either server has been down for 7 days, or you set the "
                 "clock forward by more than 7 days. Use the delete_accounts_force setting to force deletion\n");
            return;
        }
    }
    // Renewed even when both settings are off, so the marker does not go stale while deletion is
    // disabled.
    if (!lib_file_write(marker, "x", 1)) wmsg("Could not write %s\n", marker);
    if (not_used <= 0 && never_used <= 0) return;
    // A cutoff of 0 switches its test off in users_delete_aged_one.
    A.online_before = not_used > 0 ? now - not_used : 0;
    A.never_used_before = never_used > 0 ? now - never_used : 0;
    tmsg("Deleting not recently used accounts before %d (%s)\n", static_cast<int>(A.online_before),
         lib_datetime_string(A.online_before));
    tmsg("Deleting never used accounts before %d (%s)\n", static_cast<int>(A.never_used_before),
         lib_datetime_string(A.never_used_before));
    A.done = false;
    A.counting = true;
    A.uid = 1;
    A.count_aged = 0;
    A.count_all = 0;
}

// Serves both passes: A.counting decides whether a matching account is tallied or deleted. The
// deleting pass tests each account afresh, so one used since the count is kept.
int users_delete_aged_one(uinfo* u) {
    if (uinfo_isroot(u) || !strcasecmp(uinfo_user(u), "guest")) return 1;
    A.count_all++;
    const int64_t last = last_online_of(u);
    // Without a known time the account is kept, though it already counts towards the total.
    if (!last) return 1;
    // The absent test goes first; an account that fits both tests is logged as absent.
    const bool absent = A.online_before > 0 && last < A.online_before;
    const bool never = !absent && A.never_used_before > 0 && uinfo_getf2_num(u, f_is_never_logged_in) &&
                       last < A.never_used_before;
    if (!absent && !never) return 1;
    if (user_online(uinfo_hid(u), uinfo_uid(u))) return 1;
    const int uid = uinfo_uid(u);
    if (A.counting) {
        if (absent) dmsg("user %d[%s] is old\n", uid, uinfo_user(u));
        else dmsg("user %d[%s] is never logged in and old\n", uid, uinfo_user(u));
        A.count_aged++;
        return 1;
    }
    const char* ago = lib_time_approx2(time_now() - last);
    if (absent) {
        tmsg("delete account %d [%s]\n", uid, uinfo_user(u));
        gmsg(LOG_USERS, "Auto-deleting user %d:%s (%s) who hasn't logged in since %s ago\n", uid, uinfo_display(u),
             uinfo_user(u), ago);
    } else {
        tmsg("delete never used account %d [%s]\n", uid, uinfo_user(u));
        gmsg(LOG_USERS, "Auto-deleting user %d:%s (%s) who has never logged in since account creation %s ago\n",
             uid, uinfo_display(u), uinfo_user(u), ago);
    }
    // Comes after the log lines, which still read the names from the record.
    user_del(uinfo_hid(u), uid);
    return 1;
}

int users_delete_aged_continue() {
    if (A.done) return 0;
    if (A.counting) {
        // Returns the id to go on from, or 0 once the walk is through.
        A.uid = user_for_each_local(users_delete_aged_one, 0, A.uid, COUNT_SLICE);
        if (A.uid) return 1;
        A.counting = false;
        A.uid = 1;
        tmsg("after counting - aged=%d all=%d\n", A.count_aged, A.count_all);
        // Integer division: with 5 accounts the limit is 2, so 2 aged ones pass and 3 cancel the
        // run. Root and guest are in neither number.
        if (A.count_aged > A.count_all / 2 && !ini_true(INI_delete_accounts_force)) {
            wmsg("Not auto-deleting old accounts since %d out of %d accounts (more than 50%%) would be deleted. Use "
                 "the delete_accounts_force setting to force deletion\n",
                 A.count_aged, A.count_all);
            A.done = true;
        } else if (!A.count_aged) {
            A.done = true;
        }
        // Deleting starts with the next call, from id 1 again.
        return 1;
    }
    A.uid = user_for_each_local(users_delete_aged_one, 0, A.uid, DELETE_SLICE);
    if (!A.uid) A.done = true;
    return 1;
}

// done is tested first, since a finished run also has counting false and would otherwise read as
// 2.
int users_delete_aged_running() { return A.done ? 0 : A.counting ? 1 : 2; }
