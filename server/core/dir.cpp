#include "dir.h"

#include "dmalloc.h"
#include "emsg.h"
#include "flock.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int lock_fd = -1;    // descriptor of the held process lock
pid_t lock_pid = 0;  // the process holding it: a forked child inherits the
                     // descriptor but not the lock
int lock_fault = 0;  // errno of the last attempt that could not open or lock the file

const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

} // namespace

int lib_get_process_lock(const char* path) {
    if (lock_fd >= 0) {
        if (lock_pid == getpid()) return 1;
        // A copy inherited through fork; closed before this process locks, as
        // closing any descriptor of the file drops this process's fcntl locks.
        close(lock_fd);
        lock_fd = -1;
    }
    lib_mkdir(path);
    imsg("lib_get_process_lock(%s)\n", path);
    lock_fault = 0;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0700);
    if (fd < 0) {
        lock_fault = errno;
        imsg("failed to open (%s)\n", path);
        return 0;
    }
    if (lib_flock(fd, LIB_LOCK_EX | LIB_LOCK_NB) != 0) {
        // Held elsewhere shows as EAGAIN; anything else is this file system's fault.
        if (errno != EAGAIN) lock_fault = errno;
        close(fd);
        imsg("failed to flock (%s)\n", path);
        return 0;
    }
    lock_fd = fd;
    lock_pid = getpid();
    return 1;
}

int lib_process_lock_fault() { return lock_fault; }

pid_t lib_process_lock_holder(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    pid_t holder = 0;
    if (fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) holder = fl.l_pid > 0 ? fl.l_pid : -1;
    close(fd);
    return holder;
}

void lib_free_process_lock() {
    if (lock_fd < 0) return;
    // Unlocking in a forked child would be a no-op; closing its copy is enough.
    if (lock_pid == getpid()) lib_flock(lock_fd, LIB_LOCK_UN);
    close(lock_fd);
    lock_fd = -1;
}

int lib_mkdir(const char* path) {
    if (!path || strlen(path) < 2) return 1;
    char bf[5000];
    ncpy(bf, path, sizeof bf - 1);
    for (char* p = bf; *p; p++)
        if (*p == '\\') *p = '/';
    // A leading separator names the root, which needs no making.
    for (char* p = bf + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        lib_mkdir_real(bf);
        *p = '/';
    }
    return 1;
}

int lib_mkdir_real(const char* path) {
    // A folder made is found after a power cut only once the one holding it is synced.
    if (path && path[0] && mkdir(path, 0770) == 0 && lib_sync_folder_of(path) != 0)
        emsg("Could not sync the folder holding %s (%s)\n", path, strerror(errno));
    return 1;
}

int lib_mkdir_one(const char* path) {
    if (!path || !path[0]) return EINVAL;
    return mkdir(path, 0770) == 0 ? 0 : errno;
}

int file_create(const char* path) {
    FILE* f = real_fopen(path, "w");
    if (!f) return 0;
    fputc('x', f);
    return real_fclose(f) == 0 ? 1 : 0;
}

int lib_exists(const char* path) {
    struct stat st;
    return (path && stat(path, &st) == 0) ? 1 : 0;
}

const char* lib_time_with_millis() { return lib_time_with_millis2(0); }
const char* lib_datetime_with_millis() { return lib_time_with_millis2(1); }
const char* lib_dateyeartime_with_millis() { return lib_time_with_millis2(2); }

namespace {

// The broken-down local time of t, worked out once a second: log lines come many to a second.
const struct tm& local_tm_of(int64_t secs) {
    static time_t last_t = -1;
    static struct tm last_tm {};
    time_t t = static_cast<time_t>(secs);
    if (t != last_t) {
        if (!localtime_r(&t, &last_tm)) {
            last_tm = {};
            last_tm.tm_year = 70;
            last_tm.tm_mday = 0;
        }
        last_t = t;
    }
    return last_tm;
}

const char* month_of(const struct tm& tm) { return month_names[(tm.tm_mon >= 0 && tm.tm_mon < 12) ? tm.tm_mon : 0]; }

// A stamp head form, "Mon DD [YYYY ]HH:MM:SS.mmm" (the date part only in
// forms 1 and 2): its text up to the milliseconds is put together by hand
// once a second, and a line's stamp only writes its three digits after it.
// The lines of one loop turn share one reading, so the last stamp of a
// form is given again as it is while the reading stays.
const char* head_stamp(int form, int64_t secs, int nans, size_t* len) {
    struct second_text {
        int64_t secs = -1;
        int nans = -1;  // of the stamp last written
        size_t len = 0; // up to and with the '.'
        char text[40] = "";
    };
    static second_text made[3];
    second_text& m = made[form];
    *len = m.len + 3;
    if (m.secs == secs && m.nans == nans) return m.text;
    const int millis = nans / 1000000;
    m.nans = nans;
    if (m.secs != secs) {
        const struct tm& tm = local_tm_of(secs);
        char* p = m.text;
        auto two = [&p](int v) {
            if (v < 0 || v > 99) v = 0;
            *p++ = static_cast<char>('0' + v / 10);
            *p++ = static_cast<char>('0' + v % 10);
        };
        if (form == 1 || form == 2) {
            memcpy(p, month_of(tm), 3);
            p += 3;
            *p++ = ' ';
            two(tm.tm_mday);
            *p++ = ' ';
            if (form == 2) {
                p = std::to_chars(p, p + 12, tm.tm_year + 1900).ptr;
                *p++ = ' ';
            }
        }
        two(tm.tm_hour);
        *p++ = ':';
        two(tm.tm_min);
        *p++ = ':';
        two(tm.tm_sec);
        *p++ = '.';
        m.len = static_cast<size_t>(p - m.text);
        m.secs = secs;
    }
    *len = m.len + 3;
    char* p = m.text + m.len;
    p[0] = static_cast<char>('0' + millis / 100 % 10);
    p[1] = static_cast<char>('0' + millis / 10 % 10);
    p[2] = static_cast<char>('0' + millis % 10);
    p[3] = 0;
    return m.text;
}

} // namespace

const char* lib_stamp_with_millis(int form, size_t* len) {
    int64_t secs = 0;
    int nans = 0;
    // Every line of a loop turn is stamped with the turn's one reading.
    time_turn_fine(&secs, &nans);
    return head_stamp(form >= 0 && form <= 2 ? form : 0, secs, nans, len);
}

const char* lib_time_with_millis2(int form) {
    int64_t secs = 0;
    int nans = 0;
    if (form >= 0 && form <= 2) {
        size_t len;
        return lib_stamp_with_millis(form, &len);
    }
    nano_time(&secs, &nans);
    static char bf[100];
    const struct tm& tm = local_tm_of(secs);
    const char* day = day_names[(tm.tm_wday >= 0 && tm.tm_wday < 7) ? tm.tm_wday : 0];
    nsprintf(bf, 99, "%s %s %02d %02d:%02d:%02d %04d\n", day, month_of(tm), tm.tm_mday, tm.tm_hour, tm.tm_min,
             tm.tm_sec, tm.tm_year + 1900);
    return bf;
}

const char* zero_pad(int64_t value, int width) {
    static char bf[32];
    if (width < 0) width = 0;
    if (width > 30) width = 30;
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    bf[width] = 0;
    for (int i = width - 1; i >= 0; i--) {
        bf[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return bf;
}

void lib_zone_read_once() {
    if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
    tzset();
}

int lib_cur_timezone_offset_mins_at(int64_t t, int method) {
    time_t tt = static_cast<time_t>(t);
    struct tm loc {}, utc {};
    localtime_r(&tt, &loc);
    gmtime_r(&tt, &utc);
    if (method == 1) {
        time_t a = mktime(&loc);
        time_t b = mktime(&utc);
        return static_cast<int>((a - b) / 60);
    }
    int dd = loc.tm_mday - utc.tm_mday;
    if (dd > 1) dd = -1; // month end: local is on the 1st, UTC still on the 31st, or back
    else if (dd < -1) dd = 1;
    return dd * 1440 + (loc.tm_hour - utc.tm_hour) * 60 + (loc.tm_min - utc.tm_min);
}

int64_t lib_make_time(int year, int month, int day) { return lib_make_time2(year, month, day, 0, 0, 0); }

int64_t lib_make_time2(int year, int month, int day, int hour, int minute, int second) {
    if (year == 0) return 0;
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = 0;
    return static_cast<int64_t>(mktime(&tm));
}

void lib_usleep(int64_t micros) {
    if (micros <= 0) return;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(micros / 1000000);
    ts.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void lib_msleep(int64_t millis) { lib_usleep(millis * 1000); }

char* strlwr(char* text) {
    if (!text) return text;
    // The server runs in the C locale: only A to Z change.
    for (char* p = text; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
    return text;
}

int stricmp(const char* a, const char* b) { return strnicmp(a, b, -1); }

int strnicmp(const char* a, const char* b, int n) {
    // n < 0: no bound (stricmp).
    for (int i = 0; n < 0 || i < n; i++) {
        int ca = lower(static_cast<unsigned char>(a[i]));
        int cb = lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int lib_word_split_with_phrases(const char* text, char** words, int max, int keep_empty) {
    static char bf[5000];
    ncpy(bf, text, sizeof bf - 1);
    int n = 0;
    if (max <= 0) return 0;
    char* start = nullptr; // current word or phrase
    bool phrase = false;
    for (char* p = bf; *p && n < max; p++) {
        if (phrase) {
            if (is_quote(*p)) {
                *p = 0;
                if (*start || keep_empty) words[n++] = start;
                start = nullptr;
                phrase = false;
            }
        } else if (is_sep(*p)) {
            *p = 0;
            if (start && *start) words[n++] = start;
            start = nullptr;
        } else if (is_quote(*p)) {
            // Letters just before the quote are dropped.
            phrase = true;
            start = p + 1;
        } else if (!start) {
            start = p;
        }
    }
    if (n < max && start && *start) words[n++] = start;
    return n;
}

void* linked_list_sort(void* head, void** (*next_of)(void* node),
                       int (*compare)(const void* a, const void* b)) {
    int count = 0;
    for (void* p = head; p; p = *next_of(p)) count++;
    if (count < 2) return head;
    auto** arr = static_cast<void**>(d_malloc(static_cast<int64_t>(count) * sizeof(void*)));
    if (!arr) return head;
    int i = 0;
    for (void* p = head; p; p = *next_of(p)) arr[i++] = p;
    qsort(arr, static_cast<size_t>(count), sizeof(void*), compare);
    for (i = 0; i < count - 1; i++) *next_of(arr[i]) = arr[i + 1];
    *next_of(arr[count - 1]) = nullptr;
    void* first = arr[0];
    d_free(arr);
    return first;
}

char* lib_chop_eol(char* text) {
    if (text) text[strcspn(text, "\r\n")] = 0;
    return text;
}

const char* lib_quote_skip(const char* text) {
    if (!text || text[0] != '>') return text;
    text++;
    if (*text == ' ') text++;
    return text;
}

int lib_atoi_trunc(const char* text, int n) {
    if (n < 0) n = 0;
    if (n > 47) n = 47;
    char bf[48];
    ncpy(bf, text, n);
    return atoi(bf);
}
