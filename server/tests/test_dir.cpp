/*
 * Checks the process lock, folder making, time stamps, time zones and string helpers, each case
 * mostly by a table of inputs and expected results. The lock cases fork, because a second request
 * from the process that holds the lock succeeds and only another process can be refused. The stamp
 * cases replace the clock with one that reads two variables of this file, and take the hook out
 * again at their end. Settings such as the data path, the log switch and the clock hook last for
 * the whole process, so a case that changes them puts them back for the next.
 */
#include "dir.h"

#include "emsg.h"
#include "ini.h"
#include "timer.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

bool is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs fn in a forked child and returns its exit status.
template <typename F>
int in_child(F fn) {
    pid_t pid = fork();
    // _exit skips the exit handlers and the stdio flush, so the child does not write out a second
    // copy of the test output it inherited.
    if (pid == 0) _exit(fn());
    // If waitpid fails, the -1 stays and does not count as a normal exit, so the caller gets -1
    // and no false status.
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The descriptor this process holds on path, or -1.
int fd_of(const std::string& path) {
    // Compares path with what the kernel reports for each open descriptor, so path has to be
    // absolute and free of symbolic links to be found.
    for (int fd = 0; fd < 1024; fd++) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink writes no terminator; one byte is kept back for the zero set below.
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = 0;
        if (path == target) return fd;
    }
    return -1;
}

// Read by fixed_clock at each call, so a test moves time by plain assignment, even while the hook
// is in place. The values outlast a test, so each one sets them before installing the hook.
int64_t fixed_secs = 0;
int fixed_nans = 0;
void fixed_clock(int64_t* s, int* n) {
    *s = fixed_secs;
    *n = fixed_nans;
}

// The seconds of a UTC moment.
int64_t utc_at(int year, int mon, int mday, int hour, int min, int sec) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    // timegm takes the fields as UTC whatever TZ says, so the result does not depend on a
    // ZoneGuard in force.
    return timegm(&tm);
}

} // namespace

TEST(ProcessLock, HeldByOneProcessAtATime) {
    ktest::TempDir d;
    ini_set_by_name("path", d.path().c_str());
    ini_apply();
    // The refusal further down is looked up in info.log, which needs logging switched on and the
    // path set to this folder.
    imsg_set_enabled(1);
    const std::string lock = d.path() + "/work/Kestrum.now";

    ASSERT_EQ(lib_get_process_lock(lock.c_str()), 1);
    EXPECT_TRUE(ktest::file_exists(lock));
    int fd = fd_of(lock);
    ASSERT_GE(fd, 0);
    // A flock lasts while any copy of its descriptor is open. Without close-on-exec, a program
    // started by the server could keep the lock after the server ended.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // The forked child inherits the descriptor and the memory of the holder and must still get 0:
    // being a copy of the holder is not holding the lock.
    EXPECT_EQ(in_child([&] { return lib_get_process_lock(lock.c_str()); }), 0);

    // A second call in the holder answers at once without opening the file again.
    EXPECT_EQ(lib_get_process_lock(lock.c_str()), 1);
    EXPECT_EQ(fd_of(lock), fd);

    lib_free_process_lock();
    EXPECT_EQ(fd_of(lock), -1);
    EXPECT_TRUE(ktest::file_exists(lock)); // the file stays
    // The child gets the lock now that it is free, and its exit releases it again.
    EXPECT_EQ(in_child([&] { return lib_get_process_lock(lock.c_str()); }), 1);

    // Another process holds it: refused and logged; free again once it ends.
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        // The child has to drop its own copy of the write end; otherwise its read below would
        // never see end of file and the parent would wait for it forever.
        close(down[1]);
        char c = lib_get_process_lock(lock.c_str()) ? 'y' : 'n';
        if (write(up[1], &c, 1) != 1) _exit(2);
        // The parent sends nothing. Closing its end makes this read return 0, which is the
        // expected way out; only a negative result is an error.
        if (read(down[0], &c, 1) < 0) _exit(2); // wait for the parent's word
        _exit(0);
    }
    // With this end closed, a child that dies early gives the read below an end of file instead of
    // blocking it.
    close(up[1]);
    close(down[0]);
    char c = 0;
    // The byte arrives only after the child has tried for the lock, so the parent's own attempt
    // cannot run first.
    ASSERT_EQ(read(up[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(lib_get_process_lock(lock.c_str()), 0);
    EXPECT_EQ(lib_process_lock_fault(), 0); // held, not broken
    close(down[1]);
    waitpid(pid, nullptr, 0);
    close(up[0]);
    EXPECT_EQ(lib_get_process_lock(lock.c_str()), 1);
    lib_free_process_lock();

    imsg_close();
    std::string info = ktest::read_file(d.path() + "/log/info.log");
    EXPECT_NE(info.find("failed to flock (" + lock + ")"), std::string::npos) << info;
    imsg_set_enabled(0);
    ini_reset_defaults();
    ini_apply();
}

TEST(ProcessLock, UnopenableFileRefused) {
    ktest::TempDir d;
    ktest::write_file(d.file("plain"), "");
    EXPECT_EQ(lib_get_process_lock((d.path() + "/plain/Kestrum.now").c_str()), 0);
    // Told apart from a lock another process holds.
    EXPECT_EQ(lib_process_lock_fault(), ENOTDIR);
}

TEST(Folders, MkdirMakesFoldersOfAFilePath) {
    ktest::TempDir d;
    EXPECT_EQ(lib_mkdir((d.path() + "/a/b/c.txt").c_str()), 1);
    EXPECT_TRUE(is_dir(d.path() + "/a"));
    EXPECT_TRUE(is_dir(d.path() + "/a/b"));
    EXPECT_FALSE(ktest::file_exists(d.path() + "/a/b/c.txt"));
    struct stat st;
    ASSERT_EQ(stat((d.path() + "/a").c_str(), &st), 0);
    // Masks out owner and group bits, leaving those for others: 0700 and 0770 pass, 0755 would
    // leave 5.
    EXPECT_EQ(st.st_mode & 0777 & ~0770, 0u);

    lib_mkdir((d.path() + "\\x\\y\\z").c_str()); // backslashes count as separators
    EXPECT_TRUE(is_dir(d.path() + "/x/y"));
    EXPECT_FALSE(ktest::file_exists(d.path() + "/x/y/z"));
    // With no folder to make, the call counts as a success.
    EXPECT_EQ(lib_mkdir("/"), 1);
    EXPECT_EQ(lib_mkdir(""), 1);
}

// The first separator is at index 1 here, so a scan for separators that starts later would never
// make "a", and "a/b" would then fail.
TEST(Folders, MkdirOneLetterRelativeFirstFolder) {
    ktest::TempDir d;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    lib_mkdir("a/b/f");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(is_dir(d.path() + "/a/b"));
}

TEST(Folders, FileCreateAndExists) {
    ktest::TempDir d;
    ktest::write_file(d.file("m"), "old text");
    EXPECT_EQ(file_create(d.file("m").c_str()), 1);
    // The old content is gone: the file is cut and holds a single "x". A missing parent folder is
    // not made, as the next line shows.
    EXPECT_EQ(ktest::read_file(d.file("m")), "x");
    EXPECT_EQ(file_create(d.file("none/m").c_str()), 0);
    EXPECT_EQ(lib_exists(d.file("m").c_str()), 1);
    EXPECT_EQ(lib_exists(d.path().c_str()), 1);
    EXPECT_EQ(lib_exists(d.file("nothing").c_str()), 0);
}

TEST(TimeStamps, FormsAtAFixedMoment) {
    ktest::ZoneGuard tz("UTC");
    fixed_secs = utc_at(2005, 3, 7, 9, 5, 3);
    // 7999000 ns is 7.999 ms and must show as .007: milliseconds are cut, not rounded.
    fixed_nans = 7999000; // 7 ms and change
    time_set_nano_clock_hook(fixed_clock);
    EXPECT_STREQ(lib_time_with_millis(), "09:05:03.007");
    EXPECT_STREQ(lib_datetime_with_millis(), "Mar 07 09:05:03.007");
    EXPECT_STREQ(lib_dateyeartime_with_millis(), "Mar 07 2005 09:05:03.007");
    EXPECT_STREQ(lib_time_with_millis2(3), "Mon Mar 07 09:05:03 2005\n");
    time_set_nano_clock_hook(nullptr);
}

// A loop turn's lines carry the moment its wait ended, however long the
// turn runs; the text of a second is made once and its milliseconds follow
// each reading; outside a turn each stamp reads the clock.
TEST(TimeStamps, LinesOfALoopTurnCarryItsOneReading) {
    ktest::ZoneGuard tz("UTC");
    fixed_secs = utc_at(2005, 12, 31, 23, 59, 59);
    fixed_nans = 998000000;
    time_set_nano_clock_hook(fixed_clock);
    lib_sleep_start();
    lib_sleep_end(); // the wait ends at 23:59:59.998
    time_turn_hold(1);
    fixed_secs += 1; // the turn runs into the next second, and the next year
    fixed_nans = 5000000;
    EXPECT_STREQ(lib_time_with_millis(), "23:59:59.998");
    EXPECT_STREQ(lib_datetime_with_millis(), "Dec 31 23:59:59.998");
    EXPECT_STREQ(lib_dateyeartime_with_millis(), "Dec 31 2005 23:59:59.998");
    time_turn_hold(0);
    EXPECT_STREQ(lib_time_with_millis(), "00:00:00.005");
    EXPECT_STREQ(lib_dateyeartime_with_millis(), "Jan 01 2006 00:00:00.005");
    // Still the same second as the stamp before, so only the milliseconds change; 999999999 ns
    // gives .999 with no carry into the next second.
    fixed_nans = 999999999;
    EXPECT_STREQ(lib_dateyeartime_with_millis(), "Jan 01 2006 00:00:00.999");
    // A turn without a wait before it reads the clock once for itself.
    time_turn_hold(1);
    // The clock changes after the hold began, so .999 below proves that the reading belongs to the
    // start of the turn and not to its first stamp.
    fixed_nans = 0;
    EXPECT_STREQ(lib_datetime_with_millis(), "Jan 01 00:00:00.999");
    time_turn_hold(0);
    EXPECT_STREQ(lib_datetime_with_millis(), "Jan 01 00:00:00.000");
    time_set_nano_clock_hook(nullptr);
}

TEST(TimeStamps, ZeroPad) {
    struct {
        int64_t v;
        int width;
        const char* out;
    } cases[] = {{7, 3, "007"}, {12345, 3, "345"}, {0, 1, "0"}, {5, 0, ""}, {1, 9, "000000001"}};
    for (const auto& c : cases) EXPECT_STREQ(zero_pad(c.v, c.width), c.out) << c.v;
}

TEST(TimeZones, OffsetAcrossMonthEndAndMethods) {
    struct tm tm {};
    tm.tm_year = 105;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 30;
    const int64_t jan31 = timegm(&tm); // local is already 1 February east of UTC
    tm.tm_mon = 1;
    tm.tm_mday = 1;
    // The minutes are still 30, so this is 00:30 UTC on 1 February; five hours west it is 19:30 on
    // 31 January. A difference taken from the day of the month alone would be 30 days out.
    tm.tm_hour = 0;
    const int64_t feb1 = timegm(&tm); // local is still 31 January west of UTC
    struct {
        const char* tz;
        int64_t t;
        int minutes;
    } cases[] = {
        {"UTC", jan31, 0},
        {"XXX-2", jan31, 120},
        {"XXX-5:30", jan31, 330},
        {"XXX+5", feb1, -300},
        {"XXX+5", jan31, -300},
    };
    for (const auto& c : cases) {
        ktest::ZoneGuard tz(c.tz);
        EXPECT_EQ(lib_cur_timezone_offset_mins_at(c.t, 0), c.minutes) << c.tz;
        EXPECT_EQ(lib_cur_timezone_offset_mins_at(c.t, 1), c.minutes) << c.tz;
    }
}

TEST(TimeZones, MakeTimeIsLocalMidnight) {
    ktest::ZoneGuard tz("XXX-2");
    struct tm tm {};
    tm.tm_year = 105;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    const int64_t utc_midnight = timegm(&tm);
    // Local midnight two hours east comes 7200 seconds before midnight UTC. Year 0 is answered
    // with 0, as the last check shows.
    EXPECT_EQ(lib_make_time(2005, 3, 7), utc_midnight - 7200);
    EXPECT_EQ(lib_make_time2(2005, 3, 7, 9, 5, 3), utc_midnight - 7200 + 9 * 3600 + 5 * 60 + 3);
    EXPECT_EQ(lib_make_time(0, 3, 7), 0);
}

TEST(Strings, CaseBlindCompares) {
    struct {
        const char *a, *b;
        int n, cmp, ncmp;
    } cases[] = {
        {"Abc", "abC", 3, 0, 0},
        {"ab", "abc", 3, -1, -1},
        {"abc", "ab", 3, 1, 1},
        {"abcd", "ABxx", 2, -1, 0},
        {"b", "A", 1, 1, 1},
        {"", "", 5, 0, 0},
        {"x", "y", 0, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stricmp(c.a, c.b), c.cmp) << c.a << "/" << c.b;
        EXPECT_EQ(strnicmp(c.a, c.b, c.n), c.ncmp) << c.a << "/" << c.b;
    }
    char s[] = "MiXeD 1!";
    EXPECT_STREQ(strlwr(s), "mixed 1!");
}

TEST(Strings, WordSplitWithPhrases) {
    struct {
        const char* text;
        int max, keep;
        std::vector<std::string> words;
    } cases[] = {
        {"ab \"p q\" e", 10, 0, {"ab", "p q", "e"}},
        {"x\"y z\"", 10, 0, {"y z"}},
        {"a \"\" b", 10, 0, {"a", "b"}},
        {"a \"\" b", 10, 1, {"a", "", "b"}},
        {"a 'b c\" d", 10, 0, {"a", "b c", "d"}}, // either quote closes
        {"a \"b c", 10, 0, {"a", "b c"}},
        {"  a\tb\r\nc  ", 10, 0, {"a", "b", "c"}},
        {"a b c d", 2, 0, {"a", "b"}},
        {"", 10, 0, {}},
    };
    for (const auto& c : cases) {
        // Room for ten words, so no max in the table may exceed 10.
        char* words[10] = {};
        int n = lib_word_split_with_phrases(c.text, words, c.max, c.keep);
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, c.words) << c.text;
    }
}

namespace {
struct node {
    int v;
    node* next;
};
// Hands out the address of the link itself, so the sort can both follow and rewrite it without
// knowing the struct.
void** next_of(void* n) { return reinterpret_cast<void**>(&static_cast<node*>(n)->next); }
// As with qsort, the arguments point to the node pointers, hence the extra dereference. The
// subtraction is fine for small values like these.
int by_value(const void* a, const void* b) {
    const node* x = *static_cast<node* const*>(a);
    const node* y = *static_cast<node* const*>(b);
    return x->v - y->v;
}
} // namespace

TEST(Strings, LinkedListSort) {
    node n[5] = {{4, &n[1]}, {1, &n[2]}, {5, &n[3]}, {2, &n[4]}, {3, nullptr}};
    // The list must be followed from the returned head: n[0] holds 4 and ends up fourth. The walk
    // also shows that the last link is null.
    auto* head = static_cast<node*>(linked_list_sort(&n[0], next_of, by_value));
    std::vector<int> got;
    for (node* p = head; p; p = p->next) got.push_back(p->v);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5}));
    node one{9, nullptr};
    EXPECT_EQ(linked_list_sort(&one, next_of, by_value), &one);
    EXPECT_EQ(linked_list_sort(nullptr, next_of, by_value), nullptr);
}

TEST(Strings, LineAndNumberTools) {
    char line[] = "ab\r\ncd";
    EXPECT_STREQ(lib_chop_eol(line), "ab");
    struct {
        // One ">" and at most one space after it are skipped, so ">  hi" keeps its second space.
        const char *in, *out;
    } quotes[] = {{"> hi", "hi"}, {">hi", "hi"}, {">  hi", " hi"}, {"hi", "hi"}, {"", ""}};
    for (const auto& q : quotes) EXPECT_STREQ(lib_quote_skip(q.in), q.out) << q.in;
    struct {
        const char* text;
        int n, value;
    } nums[] = {{"20050317", 4, 2005}, {"20050317", 0, 0}, {"20050317", 100, 20050317}, {"-12x", 3, -12}, {"7", 4, 7}};
    for (const auto& c : nums) EXPECT_EQ(lib_atoi_trunc(c.text, c.n), c.value) << c.text << " " << c.n;
}
