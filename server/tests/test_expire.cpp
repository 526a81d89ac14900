// Storage accounting and expiry: carrying between bytes and megabytes, the
// fit checks, the space settings, the cut-off times, the passes of the
// storage check, diskuse.dat, and the list of deleted articles handed to the
// full-text index writer; then a real kestrumsvr keeping its totals across a
// restart.
#include "expire.h"

#include "emsg.h"
#include "ftslib.h"
#include "ini.h"
#include "timer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testsupport.h"

using namespace std::chrono_literals;

namespace {

int64_t clock_now = 0;
int64_t test_clock() { return clock_now; }

// What the storage check asked the group walks to do: (files, percent).
std::vector<std::pair<int, int>> walks;
// Article bytes a walk frees at each pass (as if old buckets went).
int64_t freed_per_walk = 0;
void record_walk(int files, int pct) {
    walks.emplace_back(files, pct);
    if (files) expire_faddbytes(-freed_per_walk);
    else expire_addbytes(-freed_per_walk);
}

class Expire : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        mkdir(dir.file("fts").c_str(), 0700);
        set("path", dir.path());
        imsg_set_enabled(0);
        // Each test a day later, so that no check of an earlier test is recent.
        static int64_t day = 1700000000;
        clock_now = day += 86400;
        time_set_system_clock_hook(test_clock);
        walks.clear();
        freed_per_walk = 0;
        expire_set_walk_hook(record_walk);
        expire_read_bytes();
        set_totals(0, 0, 0, 0);
        // A hand-over asked for by an earlier test is done and its list thrown
        // away. A list an earlier test of another kind left open is closed
        // first: written there, the line missed this folder, the hand-over
        // found nothing to hand and stayed asked for.
        expire_log_close();
        set("fts_enabled", "true");
        expire_log_and_close(1, 1);
        expire_log_do();
        remove(dir.file("fts/expire.del").c_str());
        remove(dir.file("fts/expire.new").c_str());
    }
    void TearDown() override {
        expire_log_close();
        expire_set_walk_hook(nullptr);
        set_totals(0, 0, 0, 0);
        time_set_system_clock_hook(nullptr);
        if (logging) {
            imsg_set_enabled(0);
            imsg_close();
        }
        ini_reset_defaults();
        ini_apply();
        imsg_ini_reload();
        expire_ini_reloaded();
    }
    void set(const char* name, const std::string& value) {
        ini_set_by_name(name, value.c_str());
        ini_apply();
        expire_ini_reloaded();
    }
    static void set_totals(int64_t mb, int64_t bytes, int64_t fmb, int64_t fbytes) {
        expire_clearbytes();
        expire_addbytes(mb * 1000000 + bytes);
        expire_faddbytes(fmb * 1000000 + fbytes);
    }
    static std::string totals() {
        expire_totals t = expire_get_totals();
        return std::to_string(t.mb) + " " + std::to_string(t.bytes) + " " + std::to_string(t.fmb) + " " +
               std::to_string(t.fbytes);
    }
    bool logging = false;
    void log_on() {
        set("log_info", "on 1MB 2 flush");
        imsg_ini_reload();
        imsg_set_enabled(1);
        logging = true;
    }
    std::string info() {
        imsg_flush();
        return ktest::read_file(dir.file("log/info.log"));
    }
    std::string file(const char* name) { return ktest::read_file(dir.file(name)); }
};

TEST_F(Expire, CountsCarryBetweenBytesAndMegabytes) {
    struct {
        int64_t mb, bytes, add, want_mb, want_bytes;
    } rows[] = {
        {0, 600000, 1500000, 2, 100000},
        {0, 500000, -700000, -1, 800000},
        {5, 999999, 1, 6, 0},
        {6, 0, -1, 5, 999999},
        {0, 0, 3000000000LL, 3000, 0}, // beyond 32 bits in one step
        {2, 0, -4500000, -3, 500000},
    };
    for (const auto& r : rows) {
        set_totals(r.mb, 0, 0, 0);
        expire_addbytes(r.bytes);
        expire_addbytes(r.add);
        expire_faddbytes(r.bytes);
        expire_faddbytes(r.add);
        EXPECT_EQ(totals(), std::to_string(r.want_mb) + " " + std::to_string(r.want_bytes) + " " +
                                std::to_string(r.want_mb - r.mb) + " " + std::to_string(r.want_bytes))
            << r.mb << " MB " << r.bytes << " + " << r.add;
    }
}

TEST_F(Expire, FitChecksCompareOnlyTheMegabytesWithTheLimit) {
    set("itemspace", "100 MB");
    set("filespace", "10 MB");
    set_totals(100, 700000, 10, 700000);
    EXPECT_EQ(expire_can_add(400000), 0); // 101 MB
    EXPECT_EQ(expire_can_add(200000), 1); // 100 MB 900000 bytes
    EXPECT_EQ(expire_fcan_add(400000), 0);
    EXPECT_EQ(expire_fcan_add(299999), 1);
    EXPECT_EQ(totals(), "100 700000 10 700000"); // asking changes nothing
    set_totals(0, 0, 0, 0);
    EXPECT_EQ(expire_can_add(101000000), 0);
    EXPECT_EQ(expire_can_add(100999999), 1);
}

TEST_F(Expire, SpaceSettingsGiveMegabytes) {
    struct {
        const char* text;
        int mb;
    } rows[] = {
        {"2 GB", 2048}, {"2g", 2048}, {"3 G", 3072}, {"500 KB", 500}, {"150MB", 150}, {"150", 150},
        {"0", 100},     {"", 100},    {"lots", 100}, {"-5 MB", 100},  {"2.5 GB", 2},  {"100 MB", 100},
    };
    for (const auto& r : rows) EXPECT_EQ(expire_parse_space(r.text), r.mb) << '"' << r.text << '"';
    set("itemspace", "2 GB");
    set("filespace", "");
    EXPECT_EQ(expire_get_totals().itemspace, 2048);
    EXPECT_EQ(expire_get_totals().filespace, 100);
}

TEST_F(Expire, CutOffShortensTheKeepTimeButKeepsAtLeastMinExpire) {
    struct {
        int days, pct;
        int64_t keep;
    } rows[] = {
        {10, 0, 864000},
        {10, 33, 578880}, // 10 x 864 x 67
        {10, 99, 86400}, // 8640 s is below min_expire
        {10, 100, 86400},
        {10, 150, 86400},
        {0, 0, 86400},
        {20000, 0, 9999LL * 86400},
        {20000, 66, 9999LL * 864 * 34},
    };
    for (const auto& r : rows)
        EXPECT_EQ(expire_get_expire_time(r.days, r.pct), clock_now - r.keep) << r.days << " days at " << r.pct;
    set("min_expire", "2 days");
    EXPECT_EQ(expire_get_expire_time(1, 0), clock_now - 2 * 86400);
    clock_now = 1000; // the keep time reaches back before 1970
    time_set_system_clock_hook(test_clock);
    EXPECT_EQ(expire_get_expire_time(10, 0), 1);
}

TEST_F(Expire, CheckStartsOnlyAboveSeventyPercent) {
    set("itemspace", "100 MB");
    set("filespace", "100 MB");
    set_totals(70, 999999, 70, 999999);
    expire_check();
    EXPECT_TRUE(walks.empty());
    EXPECT_FALSE(ktest::file_exists(dir.file("diskuse.dat")));
    set_totals(71, 0, 0, 0);
    expire_check();
    EXPECT_EQ(walks, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(file("diskuse.dat"), "71\n0\n0\n0\n");
}

TEST_F(Expire, CheckRunsRisingPassesOnlyWhenAskedAndRestsAfterAllFailed) {
    log_on();
    set("itemspace", "100 MB");
    set("filespace", "10 MB");
    set_totals(80, 0, 0, 0);
    // Off: only the group's own keep times, again every minute.
    expire_check();
    expire_check();
    EXPECT_EQ(walks, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));

    set("expire_more_than_group_settings", "true");
    walks.clear();
    expire_icheck();
    EXPECT_EQ(walks, (std::vector<std::pair<int, int>>{{0, 0}, {0, 33}, {0, 66}, {0, 99}, {0, 100}}));
    walks.clear();
    clock_now += 1799;
    expire_check();
    EXPECT_TRUE(walks.empty());
    const std::string log = info();
    EXPECT_NE(log.find("Expire started, usage now 80 MB of 100 MB. Will expire down to 70 MB"), std::string::npos) << log;
    EXPECT_NE(log.find("Expire finished, usage now 80 MB of 100 MB"), std::string::npos) << log;
    EXPECT_NE(log.find("Not checking since we checked not long ago"), std::string::npos) << log;

    clock_now += 1; // half an hour after the fruitless check
    expire_check();
    EXPECT_EQ(walks.size(), 5u);

    // Files rest on their own clock; a pass that gets below the mark ends the check.
    walks.clear();
    set_totals(50, 0, 9, 0);
    freed_per_walk = 1000000;
    expire_check();
    EXPECT_EQ(walks, (std::vector<std::pair<int, int>>{{1, 0}, {1, 33}}));
    EXPECT_EQ(totals(), "50 0 7 0");
    EXPECT_NE(info().find("FExpire started, usage now 9 MB of 10 MB. Will expire down to 7 MB"), std::string::npos);
}

TEST_F(Expire, DailyRunExpiresArticlesThenFilesAndWritesTheTotals) {
    set_totals(1, 2, 3, 4);
    expire_daily();
    EXPECT_EQ(walks, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(file("diskuse.dat"), "1\n2\n3\n4\n");
}

TEST_F(Expire, TotalsFileIsReadInOrderAndShortFilesCountZero) {
    struct {
        const char* text;
        const char* want;
    } rows[] = {
        {"12\n345\n6\n78\n", "12 345 6 78"},
        {"12\n345\n", "12 345 0 0"},
        {"", "0 0 0 0"},
        {"1\n2500000\n0\n-1\n", "3 500000 -1 999999"}, // kept within 0..999999 bytes
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(ktest::write_file(dir.file("diskuse.dat"), r.text));
        expire_read_bytes();
        EXPECT_EQ(totals(), r.want) << r.text;
    }
    set("itemspace", "3 GB");
    ktest::write_file(dir.file("diskuse.dat"), "5\n6\n7\n8\n");
    expire_read_bytes();
    ktest::printed.clear();
    expire_showuse(ktest::print_into);
    EXPECT_EQ(ktest::printed,
              "Total group item storage 5 mb 6 bytes of 3072 mb (itemspace setting) maximum\n"
              "Total group file storage 7 mb 8 bytes of 100 mb (filespace setting) maximum\n");
    EXPECT_EQ(expire_flush_bytes(), 1);
    EXPECT_EQ(file("diskuse.dat"), "5\n6\n7\n8\n");
}

TEST_F(Expire, FailedWriteKeepsTheOldTotalsFile) {
    set_totals(1, 1, 1, 1);
    ASSERT_EQ(expire_flush_bytes(), 1);
    set_totals(123456, 654321, 98765, 432109);
    {
        ktest::FileSizeLimit full(8);
        EXPECT_EQ(expire_flush_bytes(), 0);
    }
    EXPECT_EQ(file("diskuse.dat"), "1\n1\n1\n1\n");
    EXPECT_EQ(totals(), "123456 654321 98765 432109"); // still held in memory
    EXPECT_EQ(expire_flush_bytes(), 1);
    EXPECT_EQ(file("diskuse.dat"), "123456\n654321\n98765\n432109\n");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
}

TEST_F(Expire, RecountIsComparedWithTheOldTotals) {
    log_on();
    set_totals(3, 100, 2, 50);
    expire_clearbytes();
    EXPECT_EQ(totals(), "0 0 0 0");
    expire_addbytes(3000100);
    expire_faddbytes(1000000);
    expire_compare_old_values();
    const std::string log = info();
    EXPECT_NE(log.find("Total group usage was 3 MB 100 bytes, and is still 3 MB, 100 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("Total group file usage was 2 MB 50 bytes, but now 1 MB, 0 bytes"), std::string::npos) << log;
    const std::string errors = ktest::read_file(dir.file("log/error.log"));
    EXPECT_NE(errors.find("Total group file usage was 2 MB 50 bytes, but now 1 MB, 0 bytes"), std::string::npos)
        << errors;
}

TEST_F(Expire, DeletedArticlesAreHandedOverOnceADayWithoutReplacingAnUnreadList) {
    expire_log(5, 17);
    expire_log_and_close(6, 250);
    EXPECT_EQ(file("fts/expire.new"), "5 17\n6 250\n");
    expire_log_check(); // no daily run yet: the list stays
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/expire.del")));

    expire_daily();
    EXPECT_EQ(file("fts/expire.del"), "5 17\n6 250\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/expire.new")));

    // The writer has not taken the list: the next one waits and grows.
    expire_log(7, 1);
    expire_daily();
    expire_log(7, 2);
    expire_log_check();
    EXPECT_EQ(file("fts/expire.del"), "5 17\n6 250\n");
    EXPECT_EQ(file("fts/expire.new"), "7 1\n7 2\n");

    ASSERT_EQ(remove(dir.file("fts/expire.del").c_str()), 0); // the writer took it
    expire_log_check();
    EXPECT_EQ(file("fts/expire.del"), "7 1\n7 2\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/expire.new")));
    expire_log_and_close(8, 1);
    expire_log_check(); // handed over already today
    EXPECT_EQ(file("fts/expire.new"), "8 1\n");
}

TEST_F(Expire, WithoutFullTextIndexNothingIsListed) {
    set("fts_enabled", "false");
    expire_log_and_close(5, 17);
    expire_daily();
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/expire.new")));
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/expire.del")));
    set("fts_enabled", "true");
    ktest::remove_tree(dir.file("fts"));
    expire_log_and_close(5, 17); // no folder: the line is lost, nothing else happens
    EXPECT_FALSE(ktest::file_exists(dir.file("fts/expire.new")));
}

TEST_F(Expire, SafeRenameNeverReplaces) {
    ktest::write_file(dir.file("a"), "new");
    ktest::write_file(dir.file("b"), "old");
    EXPECT_EQ(safe_rename(dir.file("a").c_str(), dir.file("b").c_str()), -1);
    EXPECT_EQ(file("a"), "new");
    EXPECT_EQ(file("b"), "old");
    EXPECT_EQ(safe_rename(dir.file("a").c_str(), dir.file("c").c_str()), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("a")));
    EXPECT_EQ(file("c"), "new");
    EXPECT_EQ(safe_rename(dir.file("missing").c_str(), dir.file("d").c_str()), -1);
}

// The taker (the index writer) may take the new name and remove it before
// the move is done: that file was handed over all the same, and its old name
// must go, or it is handed over, and indexed, a second time.
TEST_F(Expire, SafeRenameToAQuickTakerHandsOverOnce) {
    const std::string from = dir.file("queue.tmp"), to = dir.file("queue.fts");
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread taker([&] {
        while (!stop)
            if (unlink(to.c_str()) == 0) taken++;
    });
    int handed = 0, kept = 0;
    for (int i = 0; i < 2000; i++) {
        ASSERT_TRUE(ktest::write_file(from, "x"));
        if (safe_rename(from.c_str(), to.c_str()) == 0) handed++;
        if (ktest::file_exists(from)) kept++;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (taken < i + 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_EQ(taken, i + 1);
        unlink(from.c_str());
    }
    stop = true;
    taker.join();
    EXPECT_EQ(handed, 2000);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(taken, 2000);
}

// The totals live across a clean stop and a restart of the real server,
// where the start-up recount of the store (empty here) is compared with them.
TEST(ExpireServer, CleanStopWritesTheTotalsAndARestartReadsThemBack) {
    ktest::ServerRun s;
    ASSERT_TRUE(ktest::write_file(s.dir.file("diskuse.dat"), "7\n123456\n"));
    ASSERT_TRUE(s.start("itemspace 2 GB\n")) << s.proc.out();
    s.stop();
    EXPECT_EQ(ktest::read_file(s.dir.file("diskuse.dat")), "0\n0\n0\n0\n");
    std::string log = ktest::read_file(s.dir.file("log/info.log"));
    EXPECT_NE(log.find("Total group usage was 7 MB 123456 bytes, but now 0 MB, 0 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("Total group item storage 0 mb 0 bytes of 2048 mb (itemspace setting) maximum"),
              std::string::npos)
        << log;

    ASSERT_TRUE(ktest::write_file(s.dir.file("log/info.log"), ""));
    ASSERT_TRUE(s.start("filespace 5\n")) << s.proc.out();
    s.stop();
    EXPECT_EQ(ktest::read_file(s.dir.file("diskuse.dat")), "0\n0\n0\n0\n");
    log = ktest::read_file(s.dir.file("log/info.log"));
    EXPECT_NE(log.find("Total group usage was 0 MB 0 bytes, and is still 0 MB, 0 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("Total group item storage 0 mb 0 bytes of 100 mb (itemspace setting) maximum"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Total group file storage 0 mb 0 bytes of 5 mb (filespace setting) maximum"),
              std::string::npos)
        << log;
    EXPECT_EQ(s.proc.out().find("Sanitizer"), std::string::npos) << s.proc.out();
}

} // namespace
