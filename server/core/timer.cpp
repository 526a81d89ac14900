/*
 * Keeps the server's time and the figures drawn from it in one clock_state, which has no lock.
 * Fine readings go through nano_time; those behind time_now go through seconds_seen, which does
 * not let the answer fall. The order around the network wait is lib_sleep_start, lib_sleep_end,
 * then time_turn_hold, so that one reading both closes the sleep time and stamps the turn.
 * lib_active_log turns the busy and sleep totals into a sample in the ring, prints averages and
 * starts new totals. The checksum, option list and account routines need no clock.
 */
#include "timer.h"

#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "mivra.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int RING = 1440;
constexpr int NANOS = 1000000000;

// One statistics period: busy and cpu are percentages, secs is the period's length and their
// weight in the totals, and t_secs with t_nans tells when the sample was added.
struct usage_sample {
    double busy;
    double cpu;
    double secs;
    int64_t t_secs;
    int t_nans;
};

// busy and cpu sum percent times seconds, so dividing by secs gives an average weighted by time:
// 50% over 10 s and 20% over 30 s make 1100 / 40 = 27.5%.
struct span_total {
    int count;
    double busy;
    double cpu;
    double secs;
};

struct clock_state {
    int64_t (*seconds_hook)() = nullptr;
    void (*nano_hook)(int64_t*, int*) = nullptr;
    // Set from the warning about a backward step until the clock catches up, so that one step is
    // reported once.
    bool held = false;
    bool turn = false; // a loop turn's callbacks run on the turn's one reading
    bool woke = false; // the wait's end was read and no turn has taken it yet
    int64_t turn_secs = 0; // the fine reading a held turn's log lines are stamped with
    int turn_nans = 0;
    bool base_set = false;
    int64_t base_time = 0;
    int64_t last_milli = 0; // the millisecond clock at the last reading
    int64_t active_tot_secs = 0;
    int active_tot_nans = 0;
    int64_t sleep_tot_secs = 0;
    int sleep_tot_nans = 0;
    // The mark: where the last counted stretch of busy or sleep time ended and the next one
    // begins.
    int64_t last_secs = 0;
    int last_nans = 0;
    // The seconds of the latest fine reading, and whether the loop has woken
    // from a wait since it started: readers of "now" in a loop turn take it.
    int64_t fine_secs = 0;
    bool in_loop = false;
    usage_sample recent_usage[RING] = {};
    int recent_usage_index = 0;
    bool recent_usage_wrapped = false;
    double last_c = 0;
    int64_t last_t = 0;
    // The highest peak lib_memory_log has met; it outlives the clearing of the allocator's own
    // peak after each log.
    int64_t max_peak = 0;
};
clock_state st;

int64_t system_seconds() { return st.seconds_hook ? st.seconds_hook() : static_cast<int64_t>(time(nullptr)); }

// The ctime text of t without its newline.
const char* ctime24(int64_t t, char* bf) {
    time_t tt = static_cast<time_t>(t);
    // ctime_r writes 24 characters, a newline and a 0, so bf needs 26 bytes and the cut at 24
    // drops the newline. A time it cannot convert gives an empty text.
    if (!ctime_r(&tt, bf)) bf[0] = 0;
    bf[24] = 0;
    return bf;
}

// The millisecond clock at (s, n), kept as the last reading.
int64_t milli_at(int64_t s, int n) {
    // The base is a whole second, so the first value is the reading's millisecond part, not 0: a
    // first reading of 100 s and 250000000 ns gives 250, and 102 s and 5000000 ns then gives 2005.
    if (!st.base_set) {
        st.base_set = true;
        st.base_time = s;
    }
    st.last_milli = (s - st.base_time) * 1000 + n / 1000000;
    return st.last_milli;
}

// Time since the mark into (secs, nans) totals; optionally moves the mark.
void add_since_mark(int64_t* secs, int* nans, bool move) {
    int64_t s;
    int n;
    nano_time(&s, &n);
    milli_at(s, n); // the wait's readings serve the turn's millisecond stamps
    // The nanosecond difference may be negative, which lib_active_add borrows for: from 10.9 s to
    // 12.1 s it is given 2 s and -800000000 ns, and adds 1.2 s.
    lib_active_add(secs, nans, s - st.last_secs, n - st.last_nans);
    if (move) {
        st.last_secs = s;
        st.last_nans = n;
    }
}

int64_t elapsed_micros(const stopwatch* start, stopwatch* out) {
    int64_t s;
    int n;
    nano_time(&s, &n);
    // The duration is built in a local, as lib_timer_end passes the same stopwatch as start and
    // out.
    stopwatch d {0, 0};
    lib_active_add(&d.secs, &d.nans, s - start->secs, n - start->nans);
    if (out) *out = d;
    return d.secs * 1000000 + d.nans / 1000;
}

uint32_t checksum_add(uint32_t sum, const unsigned char* p, size_t n) {
    // Bytes count as signed, so 0xFF is -1 and adds 1243 - 37 = 1206. The unsigned sum wraps, and
    // as it does not depend on position a caller can carry it from one block to the next.
    for (size_t i = 0; i < n; i++)
        sum += 1243u + 37u * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[i])));
    return sum;
}

} // namespace

int64_t time_now_seen = 0;

// Clock.

int64_t time_now() { return time_now2(1); }

namespace {

// time_now's answer for the clock's reading now.
int64_t seconds_seen(int64_t now, int warn) {
    char bf[64];
    // 0 stands for no reading yet, so the first one is taken as it is.
    if (time_now_seen == 0) {
        time_now_seen = now;
        return now;
    }
    if (now >= time_now_seen) {
        // The message shows the time that was held, so it must come before time_now_seen moves on.
        if (st.held)
            wmsg("Finished pretending it's %s - using normal time again", ctime24(time_now_seen, bf));
        st.held = false;
        time_now_seen = now;
        return now;
    }
    // A step back of one or two seconds is held without a word; from three on it is logged. With
    // 100 seen, a reading of 98 is quiet and 97 warns. A quiet call leaves held unset, so a later
    // call with warn can still report the step.
    if (warn && now - time_now_seen < -2 && !st.held) {
        wmsg("Arghh - Time has gone backwards by about %d seconds - things might not work properly, so "
             "we will pretend it is still %s until time catches up again",
             static_cast<int>(time_now_seen - now), ctime24(time_now_seen, bf));
        st.held = true;
    }
    return time_now_seen;
}

} // namespace

int64_t time_now2(int warn) {
    if (st.turn && time_now_seen) return time_now_seen;
    return seconds_seen(system_seconds(), warn);
}

int64_t time_now_turn() {
    if (st.turn && time_now_seen) return time_now_seen;
    // With a hook on either clock the seconds and the fine reading may disagree, so fine_secs is
    // not used then.
    if (!st.in_loop || st.seconds_hook || st.nano_hook) return time_now();
    // The fine reading may have stepped back; going through seconds_seen keeps the answer from
    // falling.
    return seconds_seen(st.fine_secs, 1);
}

int64_t time_now_system() { return system_seconds(); }

int64_t time_fine_secs_last() {
    if (st.in_loop) return st.fine_secs;
    int64_t secs;
    int nans;
    nano_time(&secs, &nans);
    return secs;
}

void time_turn_hold(int on) {
    if (on) {
        // The reading at the wait's end serves the turn: no clock read of its own.
        if (st.woke && !st.seconds_hook && !st.nano_hook) seconds_seen(st.last_secs, 1);
        else time_now();
        // woke tells that the mark is the wait's end, read by lib_sleep_end. Without a wait before
        // this turn the mark is old, and the clock is read instead.
        if (st.woke) {
            st.turn_secs = st.last_secs;
            st.turn_nans = st.last_nans;
        } else {
            nano_time(&st.turn_secs, &st.turn_nans);
        }
    }
    // Cleared on switching off too, so a later turn cannot take the same wait's end again.
    st.woke = false;
    // Set last: were it already on, time_now above would answer with the old value and not read
    // the clock.
    st.turn = on != 0;
}

void time_turn_fine(int64_t* secs, int* nans) {
    if (!st.turn) return nano_time(secs, nans);
    *secs = st.turn_secs;
    *nans = st.turn_nans;
}

void nano_time(int64_t* secs, int* nans) {
    if (st.nano_hook) {
        st.nano_hook(secs, nans);
    } else {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        *secs = static_cast<int64_t>(tv.tv_sec);
        *nans = static_cast<int>(tv.tv_usec) * 1000;
    }
    // Readings from the hook are kept as well, so time_now_turn and time_fine_secs_last find the
    // latest one whoever asked for it.
    st.fine_secs = *secs;
}

int64_t lib_milli_time() {
    int64_t s;
    int n;
    nano_time(&s, &n);
    return milli_at(s, n);
}

int64_t lib_milli_last() { return st.base_set ? st.last_milli : lib_milli_time(); }

char* lib_hour_mins_sec_millis(char* bf, int64_t secs, int nans) {
    time_t t = static_cast<time_t>(secs);
    struct tm tm {};
    localtime_r(&t, &tm);
    nsprintf(bf, 99, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, nans / 1000000);
    return bf;
}

void time_set_system_clock_hook(int64_t (*fn)()) {
    st.seconds_hook = fn;
    // Forgetting the last value lets the new clock start below the old one; otherwise time_now
    // would hold the old time until the new clock reached it.
    time_now_seen = 0;
    st.turn = false;
    st.held = false;
    st.in_loop = false; // a reading of the other clock is no turn's
}

void time_set_nano_clock_hook(void (*fn)(int64_t*, int*)) {
    st.nano_hook = fn;
    // Milliseconds counted from the other clock's base would mean nothing, so the next reading
    // sets a new base.
    st.base_set = false;
    st.in_loop = false;
}

// Stopwatches.

void lib_timer_start(stopwatch* w) { nano_time(&w->secs, &w->nans); }

int64_t lib_timer_end(stopwatch* w) { return elapsed_micros(w, w); }

int64_t lib_timer_add(stopwatch* total, const stopwatch* w) {
    lib_active_add(&total->secs, &total->nans, w->secs, w->nans);
    return total->secs * 1000000 + total->nans / 1000;
}

void lib_timer_clear(stopwatch* w) {
    w->secs = 0;
    w->nans = 0;
}

int64_t lib_timer_tmsg(const stopwatch* w, const char* label) {
    // No out stopwatch is passed, so w keeps its start and can be logged again later. The log cuts
    // to whole milliseconds: 2999 microseconds show as 2.
    int64_t us = elapsed_micros(w, nullptr);
    tmsg("%s took %s milli-seconds", label, lib_comma(us / 1000));
    return us;
}

void lib_active_add(int64_t* secs, int* nans, int64_t add_secs, int add_nans) {
    *secs += add_secs;
    // Summed in 64 bits, so the addition cannot overflow an int. With both parts below a second
    // one carry is enough: 700000000 + 600000000 becomes one second and 300000000.
    int64_t n = static_cast<int64_t>(*nans) + add_nans;
    while (n < 0) {
        n += NANOS;
        (*secs)--;
    }
    // A full second is carried too, so the field stays below one second.
    if (n >= NANOS) {
        n -= NANOS;
        (*secs)++;
    }
    *nans = static_cast<int>(n);
}

// Busy and sleep accounting.

void lib_active_start() {
    st.active_tot_secs = st.sleep_tot_secs = 0;
    st.active_tot_nans = st.sleep_tot_nans = 0;
    nano_time(&st.last_secs, &st.last_nans);
}

// Moving the mark to the start of the wait leaves lib_sleep_end only the wait itself to count.
void lib_sleep_start() { add_since_mark(&st.active_tot_secs, &st.active_tot_nans, true); }

void lib_sleep_end() {
    add_since_mark(&st.sleep_tot_secs, &st.sleep_tot_nans, true);
    // The mark now holds the wait's end, which time_turn_hold takes while woke is set.
    st.woke = true;
    st.in_loop = true;
}

// Statistics.

double lib_clock_usage() {
    // clock() counts the processor time of all the process's threads, so several busy ones can
    // pass 100%, which is cut below. Half a second used over 10 s gives 5%.
    double cpu = static_cast<double>(clock()) / CLOCKS_PER_SEC;
    double d = cpu - st.last_c;
    st.last_c = cpu;
    int64_t now = system_seconds();
    if (st.last_t == 0) st.last_t = now;
    int64_t elapsed = now - st.last_t;
    // Two calls within one second, the first call, or a clock set back count as one second, which
    // also avoids dividing by zero.
    if (elapsed < 1) elapsed = 1;
    st.last_t = now;
    double r = d / static_cast<double>(elapsed) * 100.0;
    if (r < 0) r = 0;
    if (r > 100) r = 100;
    return r;
}

void recent_usage_add(double busy_share, double cpu, double secs) {
    usage_sample& s = st.recent_usage[st.recent_usage_index];
    s.busy = busy_share;
    s.cpu = cpu;
    s.secs = secs;
    nano_time(&s.t_secs, &s.t_nans);
    // The index names the slot to write next, so the newest sample lies just before it. Once the
    // ring is full the oldest is overwritten.
    if (++st.recent_usage_index >= RING) {
        st.recent_usage_index = 0;
        st.recent_usage_wrapped = true;
    }
}

void recent_usage_reset() {
    // The samples stay in the array, but with wrapped unset recent_usage_log passes over the slots
    // not written since.
    st.recent_usage_index = 0;
    st.recent_usage_wrapped = false;
}

void recent_usage_log(printf_fn pr, int lines, int span1, int span2, int span3, int times) {
    auto cap = [](int v) { return v > RING ? RING : (v < 0 ? 0 : v); };
    lines = cap(lines);
    const int spans[3] = {cap(span1), cap(span2), cap(span3)};
    int oldest = lines;
    for (int s : spans)
        if (s > oldest) oldest = s;
    span_total tot[3] = {};
    // i is a sample's age, 0 being the newest, so lines come out oldest first.
    for (int i = oldest - 1; i >= 0; i--) {
        // With the index at 2, age 3 gives slot -2, which is 1438 in a ring that has wrapped; in
        // one that has not, no such sample exists.
        int slot = st.recent_usage_index - 1 - i;
        if (slot < 0) {
            if (!st.recent_usage_wrapped) continue;
            slot += RING;
        }
        const usage_sample& s = st.recent_usage[slot];
        if (i < lines) {
            char when[100], prefix[120];
            prefix[0] = 0;
            if (times) nsprintf(prefix, 119, "At %s: ", lib_hour_mins_sec_millis(when, s.t_secs, s.t_nans));
            pr("%sBeen active for %1.2f%% of the time for previous %1.2f seconds. CPU Usage=%1.2f%%", prefix,
               s.busy, s.secs, s.cpu);
        }
        for (int k = 0; k < 3; k++) {
            if (i >= spans[k]) continue;
            tot[k].count++;
            tot[k].busy += s.busy * s.secs;
            tot[k].cpu += s.cpu * s.secs;
            tot[k].secs += s.secs;
        }
    }
    // Without more than a second in the first span no totals are printed, which also keeps its
    // division from a zero.
    if (tot[0].secs <= 1.0) return;
    // Unless times is set, a total is printed only when the index is a multiple of its span: every
    // tenth sample for a span of 10.
    auto due = [&](int span) { return times || (span > 0 && st.recent_usage_index % span == 0); };
    if (tot[0].count > 1 && due(spans[0]))
        pr("Total.1: Active for %1.2f%% of the time for previous %1.2f minutes. CPU Usage=%1.2f%%",
           tot[0].busy / tot[0].secs, tot[0].secs / 60, tot[0].cpu / tot[0].secs);
    // A longer span that found no more samples than the shorter one would repeat its figures, so
    // it is left out.
    if (tot[1].count > tot[0].count && due(spans[1]))
        pr("Total.2: Active for %1.2f%% of the time for previous %1.2f minutes. CPU Usage=%1.2f%%",
           tot[1].busy / tot[1].secs, tot[1].secs / 60, tot[1].cpu / tot[1].secs);
    if (tot[2].count > tot[1].count && due(spans[2]))
        pr("Total.3: Active for %1.2f%% of the time for previous %1.2f hours. CPU Usage=%1.2f%%",
           tot[2].busy / tot[2].secs, tot[2].secs / 3600, tot[2].cpu / tot[2].secs);
}

void lib_active_log(printf_fn pr) {
    // Counts the stretch still running since the mark. The mark need not move, as lib_active_start
    // below sets it anew.
    add_since_mark(&st.active_tot_secs, &st.active_tot_nans, false);
    imsg("Since last log, have used %d.%s seconds", static_cast<int>(st.active_tot_secs),
         zero_pad(st.active_tot_nans, 9));
    imsg("Since last log, have slept %d.%s seconds", static_cast<int>(st.sleep_tot_secs),
         zero_pad(st.sleep_tot_nans, 9));
    float busy = static_cast<float>(st.active_tot_secs) * 1000000.0f + static_cast<float>(st.active_tot_nans / 1000);
    float sleep = static_cast<float>(st.sleep_tot_secs) * 1000000.0f + static_cast<float>(st.sleep_tot_nans / 1000);
    float secs = (busy + sleep) / 1000000.0f;
    // An empty period counts as idle rather than dividing by zero.
    float active = (busy + sleep) > 0 ? busy / (busy + sleep) * 100.0f : 0.0f;
    recent_usage_add(active, lib_clock_usage(), secs);
    // The span 99999 is capped to the ring's 1440 samples, so its total comes due only when the
    // index returns to 0.
    recent_usage_log(pr, 1, 10, 60, 99999, 0);
    // Zeroes the totals, so it must follow the lines and the sample made from them.
    lib_active_start();
    lib_memory_log(pr);
    show_open_files_do_brief(pr);
}

void lib_memory_log(printf_fn pr) {
    int64_t bytes = dmalloc_tot_allocated();
    int blocks = dmalloc_num_blocks();
    // A negative byte total means there are no sizes to report, only the number of blocks.
    if (bytes < 0) {
        pr("Currently have allocated %s blocks of memory", lib_comma(blocks));
        return;
    }
    int64_t peak = dmalloc_peak_allocated();
    if (peak > st.max_peak) st.max_peak = peak;
    pr("Memory: Currently allocated %s KB over %s blocks. Peak: %s KB. Peak since previous log: %s KB",
       lib_comma(bytes / 1024), lib_comma(blocks), lib_comma(st.max_peak / 1024), lib_comma(peak / 1024));
    // Starts the next period's peak; max_peak has already taken this one.
    dmalloc_peak_clear();
}

int lib_handle_count() {
    int fds[1000];
    int n = 0;
    while (n < 1000) {
        // Each socket stays open until the count ends, as closing it at once would free its
        // descriptor for the next. Meanwhile the rest of the process may find none left.
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        fds[n++] = fd;
    }
    for (int i = 0; i < n; i++) close(fds[i]);
    pmsg("Handle Count=%d", n);
    return n;
}

// Other routines.

int32_t lib_checksum2(const void* data, int64_t length) {
    if (!data || length <= 0) return 0;
    return static_cast<int32_t>(checksum_add(0, static_cast<const unsigned char*>(data), static_cast<size_t>(length)));
}

int32_t lib_checksum(const char* path) {
    // The sum is additive, so the file is summed block by block.
    MFILE* f = mem_fopen(path, "rb");
    // 0 is also the sum of an empty file, so the result alone does not tell the two apart.
    if (!f) return 0;
    unsigned char bf[4096];
    uint32_t sum = 0;
    size_t n;
    while ((n = mem_fread(bf, 1, sizeof bf, f)) > 0) sum = checksum_add(sum, bf, n);
    mem_fclose(&f);
    return static_cast<int32_t>(sum);
}

int32_t lib_checksum_part(MFILE* h, int64_t from, int64_t length, int* ok) {
    // All calls share this buffer, so two must not run at the same time.
    static unsigned char bf[64 * 1024];
    uint32_t sum = 0;
    *ok = 1;
    for (int64_t done = 0; done < length;) {
        int64_t want = length - done < static_cast<int64_t>(sizeof bf) ? length - done : static_cast<int64_t>(sizeof bf);
        int64_t got = mem_pread(h, bf, want, from + done);
        // A short read gives up the whole sum, so a part of it is never taken for the result. A
        // length of 0 or less reads nothing and gives 0 with *ok set.
        if (got != want) {
            *ok = 0;
            return 0;
        }
        sum = checksum_add(sum, bf, static_cast<size_t>(got));
        done += got;
    }
    return static_cast<int32_t>(sum);
}

const char* lib_make_options_list(const char* const* items, int selected, int comma, int value_is_pos) {
    static char bf[5000];
    const int limit = 4998;
    int used = 0;
    bf[0] = 0;
    for (int i = 0; items && items[i] && items[i][0]; i++) {
        char* at = bf + used;
        int room = limit - used; // characters still free
        int len;
        if (comma) {
            // snprintf returns the length the piece needs even when it is cut, which the test
            // against room below relies on. The comma depends on used, so none leads the list when
            // earlier items were dropped.
            len = snprintf(at, static_cast<size_t>(room) + 1, "%s%s", used ? "," : "", items[i]);
        } else {
            char pos[16];
            snprintf(pos, sizeof pos, "%d", i);
            len = snprintf(at, static_cast<size_t>(room) + 1, "<option %s value=\"%s\">%s</option>\n",
                           i == selected ? "selected" : "", value_is_pos ? pos : items[i], items[i]);
        }
        if (len >= 0 && len <= room) used += len;
        bf[used] = 0; // a piece that did not fit is dropped whole
    }
    return bf;
}

const char* lib_make_options_list2(const char* const* items, const char* current, const char* fallback) {
    int cur = -1, fb = -1;
    for (int i = 0; items && items[i] && items[i][0]; i++) {
        // With duplicate items the last match wins, as the loop does not stop at the first.
        if (current && !strcmp(items[i], current)) cur = i;
        if (fallback && !strcmp(items[i], fallback)) fb = i;
    }
    int sel = cur >= 0 ? cur : (fb >= 0 ? fb : 0);
    return lib_make_options_list(items, sel, 0, 0);
}

int lib_unix_uid(const char* name) {
    if (!name || !*name) return -1;
    struct passwd pw, *res = nullptr;
    char stack_bf[16384];
    char* bf = stack_bf;
    size_t size = sizeof stack_bf;
    int uid = -1;
    for (;;) {
        int rc = getpwnam_r(name, &pw, bf, size, &res);
        // ERANGE means the buffer was too small for the entry. It grows from 16384 by fours to
        // 1048576 bytes, and after that the lookup ends with -1.
        if (rc == ERANGE && size < (1u << 20)) {
            if (bf != stack_bf) d_free(bf);
            size *= 4;
            bf = static_cast<char*>(d_malloc(static_cast<int64_t>(size)));
            if (!bf) return -1;
            continue;
        }
        // A return of 0 with a null res means that no such account exists, so both are tested.
        if (rc == 0 && res) uid = static_cast<int>(pw.pw_uid);
        break;
    }
    if (bf != stack_bf) d_free(bf);
    return uid;
}

const char* lib_program_name() { return mivra_program_name(); }
