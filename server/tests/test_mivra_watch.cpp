// The disk-space guard, administrator notices, the crash report from the
// markers of the previous run, and the watchdog's parameter file, in process.
#include "mivra.h"

#include "emsg.h"
#include "ini.h"
#include "svclib.h"
#include "timer.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }
int64_t fake_free = 0;
int64_t fake_free_mb() { return fake_free; }

struct sent_im {
    std::string to, from, text, att_name;
    int priority;
    int guard_ok; // what the guard answered while the notice was stored
};
std::vector<sent_im> ims;
struct sent_mail {
    std::string to, subject, body, attachment;
};
std::vector<sent_mail> mails;

int im_hook(const char* to, int, const char* from, const char* text, int priority, const char* att_name, const char*,
            const char*, int64_t) {
    ims.push_back({to, from, text, att_name, priority, mivra_disk_space_ok()});
    return 1;
}
// As the mail module's hook: nothing without a manager address.
int mail_hook(const char* subject, const char* body, const char* attachment) {
    const char* to = ini_get(INI_manager);
    if (!to[0]) return 0;
    mails.push_back({to, subject, body, attachment ? attachment : ""});
    return 1;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Watch : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.file("log").c_str(), 0700), 0);
        set("path", dir.path().c_str());
        set("manager", "boss@example.org");
        set("manager_instant_message_to", "boss");
        ini_apply();
        static const mivra_notice_hooks hooks = {im_hook, mail_hook};
        mivra_set_notice_hooks(&hooks);
        lib_set_disk_free_hook(fake_free_mb);
        // Each test far from the last, so the once-a-minute limits never carry over.
        static int64_t base = 1800000000;
        base += 100000;
        fake_now = base;
        time_set_system_clock_hook(fake_clock);
        ims.clear();
        mails.clear();
    }
    void TearDown() override {
        mivra_set_notice_hooks(nullptr);
        lib_set_disk_free_hook(nullptr);
        time_set_system_clock_hook(nullptr);
        ini_reset_defaults();
        ini_apply();
    }
    static void set(const char* name, const char* value) { ASSERT_EQ(ini_set_by_name(name, value), 1) << name; }
    void check_at(int64_t free_mb, int64_t advance = 1) {
        fake_now += advance;
        fake_free = free_mb;
        mivra_check_disk_space(1);
    }
};

TEST_F(Watch, GuardWarnsOncePerDescentAndErrsOnceOnTheDrop) {
    set("min_free_disk_space", "25 MB");
    struct step {
        int64_t free_mb;
        size_t ims_after;
        int ok;
    } steps[] = {
        {100, 0, 1}, // plenty
        {40, 1, 1},  // below twice the minimum: one warning
        {45, 1, 1},  // still below: no second warning
        {60, 1, 1},  // climbed back to twice the minimum
        {40, 2, 1},  // fell again: warned again
        {20, 3, 0},  // dropped below: one error
        {19, 3, 0},  // still below: nothing more
    };
    for (const auto& s : steps) {
        check_at(s.free_mb, 100);
        EXPECT_EQ(ims.size(), s.ims_after) << s.free_mb;
        EXPECT_EQ(mivra_disk_space_ok(), s.ok) << s.free_mb;
    }
    ASSERT_EQ(ims.size(), 3u);
    EXPECT_EQ(ims[0].priority, 0);
    EXPECT_TRUE(contains(ims[0].text, "Warning for your Kestrum server at http://"));
    EXPECT_TRUE(contains(ims[0].text, "Free disk space is currently 40 MB."));
    EXPECT_EQ(ims[2].priority, 1);
    EXPECT_TRUE(contains(ims[2].text, "Free disk space has dropped below minimum of 25 MB to 20 MB."));
    EXPECT_EQ(ims[2].to, "boss");
    EXPECT_EQ(ims[2].from, "Kestrum System");
    // The administrator's notice is stored although the guard refuses other stores.
    EXPECT_EQ(ims[2].guard_ok, 1);
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[2].to, "boss@example.org");
    EXPECT_EQ(mails[2].subject, "Error on your Kestrum server");
    EXPECT_TRUE(contains(mails[2].body, "Error on your Kestrum server at http://"));

    // Space back: stores are accepted again.
    fake_free = 1000;
    EXPECT_EQ(mivra_disk_space_ok(), 1);
}

TEST_F(Watch, StoreSizeKeepsFiveMegabytesAboveTheMinimum) {
    set("min_free_disk_space", "25 MB");
    check_at(33); // 8 MB above the minimum
    const int64_t MB = 1024 * 1024;
    struct {
        int64_t bytes;
        int ok;
    } cases[] = {{3 * MB, 1}, {3 * MB + 9 * MB / 10, 1}, {4 * MB, 0}, {10000, 1}, {10001, 1}, {100 * MB, 0}};
    for (const auto& c : cases) EXPECT_EQ(mivra_disk_space_ok_to_add(c.bytes), c.ok) << c.bytes;
    check_at(10); // below the minimum: even small stores wait
    EXPECT_EQ(mivra_disk_space_ok_to_add(100), 0);
}

TEST_F(Watch, GuardIsOffWithoutMinimumOrMeasurement) {
    for (const char* min : {"0", "25 MB"}) {
        set("min_free_disk_space", min);
        check_at(min[0] == '0' ? 1 : -1); // no minimum, or free space unknown
        EXPECT_EQ(mivra_disk_space_ok(), 1) << min;
        EXPECT_EQ(mivra_disk_space_ok_to_add(int64_t(1) << 40), 1) << min;
    }
    EXPECT_TRUE(ims.empty());
}

TEST_F(Watch, FreeSpaceIsSixtyFourBitMegabytes) {
    struct {
        uint64_t frag, block, blocks;
        int64_t mb;
    } cases[] = {
        {1024, 4096, 1000000, 976},
        {0, 4096, 10000, 39},                                 // no fragment size: the block size
        {4096, 4096, uint64_t(1) << 32, int64_t(1) << 24},   // 16 TB, far past 32 bits
        {4096, 4096, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lib_disk_free_mb_of(c.frag, c.block, c.blocks), c.mb) << c.blocks;
    lib_set_disk_free_hook(nullptr);
    EXPECT_GE(lib_disk_free_mb(), 0); // the real temp folder can be measured
}

TEST_F(Watch, CrashReportTakesTheFirstMarkerAndRemovesThemAll) {
    struct {
        std::vector<const char*> markers;
        bool valid; // log/crash.log.valid present
        const char* report;
        const char* attachment;
    } cases[] = {
        {{"did.hang", "did.crash"}, true, "Kestrum server stopped responding and has now been restarted. This could",
         "log/crash.log"},
        {{"did.crash"}, false, "Kestrum server stopped due to an error and has now been restarted.\n\nTo prevent",
         "log/crash/info.log"},
        {{"did.hang", "did.mallocfail"}, true, "failed to allocate memory when some was required", "log/crash.log"},
        {{"did.terminate", "did.crash"}, true, "stopped responding so it was stopped", "log/crash.log"},
        {{}, true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ims.clear();
        mails.clear();
        for (const char* m : c.markers) ktest::write_file(dir.file(std::string("work/") + m), "x");
        if (c.valid) ktest::write_file(dir.file("log/crash.log.valid"), "x");
        mivra_check_crash_message();
        for (const char* m : {"did.hang", "did.crash", "did.mallocfail", "did.terminate"})
            EXPECT_FALSE(ktest::file_exists(dir.file(std::string("work/") + m))) << m;
        if (!c.report) {
            EXPECT_TRUE(ims.empty());
            continue;
        }
        EXPECT_FALSE(ktest::file_exists(dir.file("log/crash.log.valid")));
        ASSERT_EQ(ims.size(), 1u) << c.report;
        EXPECT_TRUE(contains(ims[0].text, c.report)) << ims[0].text;
        EXPECT_EQ(ims[0].priority, 1);
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].attachment, dir.file(c.attachment));
        EXPECT_TRUE(contains(mails[0].body, "(" + dir.file(c.attachment) + " on the server)"));
    }
}

TEST_F(Watch, NoticeHalvesFollowTheirSettings) {
    set("manager_instant_message_to", "NO");
    set("manager", "");
    mivra_manager_warning_message("low");
    EXPECT_TRUE(ims.empty());
    EXPECT_TRUE(mails.empty());
    set("manager_instant_message_to", "");
    vars[VAR_FIRST_ADMIN_UID] = 7;
    ktest::write_file(dir.file("work/note.txt"), "attached");
    mivra_manager_error_message("bad", dir.file("work/note.txt").c_str());
    vars[VAR_FIRST_ADMIN_UID] = 0;
    ASSERT_EQ(ims.size(), 1u);
    EXPECT_EQ(ims[0].to, "");
    EXPECT_EQ(ims[0].att_name, "note.txt");
    EXPECT_TRUE(mails.empty()); // no manager address
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    if (at < text.size()) out.push_back(text.substr(at) + "<unterminated>");
    return out;
}

TEST_F(Watch, ParameterFileHasNineLinesAndAReloadMarkerOnlyAfterReload) {
    const std::string params = dir.file("work/kestrumwatch.ini");
    const std::string marker = dir.file("work/kestrumwatch.ini.reload");
    mivra_watch_reload(1);
    std::vector<std::string> l = lines_of(ktest::read_file(params));
    ASSERT_EQ(l.size(), 9u);
    std::vector<std::string> want = {"1",
                                     dir.file("work/kestrum.pid"),
                                     "\"" + dir.file("kestrumsvr") + "\" -ini \"" + ini_file() + "\" -restart",
                                     "300",
                                     dir.file("work/kestrum.active"),
                                     dir.file("kestrum.die"),
                                     dir.file("work/did.hang"),
                                     dir.file("log/watch.log"),
                                     dir.file("work/did.terminate")};
    EXPECT_EQ(l, want);
    EXPECT_FALSE(ktest::file_exists(marker));

    set("error_auto_restart", "false");
    set("error_hang_timeout", "90 seconds");
    mivra_watch_reload(0);
    l = lines_of(ktest::read_file(params));
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0], "0");
    EXPECT_EQ(l[3], "90");
    EXPECT_EQ(l[1], want[1]);
    EXPECT_TRUE(ktest::file_exists(marker));
    // A test's own watchdog timing goes in a tenth line; the heartbeat's own
    // setting is the server's alone.
    set("test_watch_timing", "1 1 20");
    set("test_heartbeat", "1");
    mivra_watch_reload(0);
    want = lines_of(ktest::read_file(params));
    l.push_back("watch_test_timing 1 1 20");
    EXPECT_EQ(want, l);
    // Nothing to stop when the watchdog could not be started.
    mivra_watch_kill();
}

TEST_F(Watch, HeartbeatIsEveryFiveSecondsUnlessATestSetsItsOwn) {
    const struct {
        const char* setting; // test_heartbeat; null: the default
        int seconds;
    } cases[] = {{nullptr, 5}, {"0", 5}, {"1", 1}, {"2 seconds", 2}};
    for (const auto& c : cases) {
        ini_reset_defaults();
        if (c.setting) set("test_heartbeat", c.setting);
        EXPECT_EQ(mivra_heartbeat_seconds(), c.seconds) << (c.setting ? c.setting : "default");
    }
}

int64_t fake_secs = 0;
void fake_nano(int64_t* secs, int* nans) {
    *secs = fake_secs;
    *nans = 0;
}

TEST_F(Watch, HeartbeatAtMostEveryIntervalAndOffRemovesIt) {
    const std::string active = dir.file("work/kestrum.active");
    time_set_nano_clock_hook(fake_nano);
    lib_crash_on_hang_enabled(0);
    struct {
        int64_t at;
        bool writes;
    } passes[] = {{1000, true}, {1003, false}, {1005, false}, {1006, true}, {1012, true}, {900, true}};
    for (const auto& p : passes) {
        remove(active.c_str());
        fake_secs = p.at;
        lib_crash_on_hang_enabled(5);
        EXPECT_EQ(ktest::file_exists(active), p.writes) << p.at;
    }
    EXPECT_EQ(ktest::read_file(active), "x");
    lib_crash_on_hang_enabled(0);
    EXPECT_FALSE(ktest::file_exists(active));
    fake_secs = 901; // off forgets the last write: the next pass writes at once
    lib_crash_on_hang_enabled(5);
    EXPECT_TRUE(ktest::file_exists(active));
    lib_crash_on_hang_enabled(0);
    time_set_nano_clock_hook(nullptr);
}

int64_t fake_ms = 0;
void fake_ms_nano(int64_t* secs, int* nans) {
    *secs = 1000000 + fake_ms / 1000;
    *nans = static_cast<int>(fake_ms % 1000) * 1000000;
}

TEST_F(Watch, SlowBatchIsReportedFromTheThresholdOn) {
    set("log_info", "on 1MB 2 no-flush");
    imsg_set_enabled(0);
    ini_apply();
    imsg_set_enabled(1);
    time_set_nano_clock_hook(fake_ms_nano);
    const std::string text = "Either we took a long time to process the last batch of ";
    struct {
        int background;
        int64_t ms;
        const char* kind; // null: nothing logged
    } cases[] = {{0, 5999, nullptr}, {0, 6000, "requests"}, {1, 7000, "background operations"}};
    for (const auto& c : cases) {
        const std::string before = ktest::read_file(dir.file("log/info.log"));
        fake_ms += 1000;
        lib_milli_time(); // the batch starts on the loop's latest reading
        mivra_timing_start(c.background);
        // A batch of requests is its callbacks, each timed to its end.
        if (!c.background) mivra_time_cmd_start(1, 7);
        fake_ms += c.ms;
        if (!c.background) mivra_time_cmd_end();
        mivra_timing_end();
        imsg_flush();
        std::string added = ktest::read_file(dir.file("log/info.log")).substr(before.size());
        if (!c.kind) EXPECT_FALSE(contains(added, text)) << c.ms;
        else EXPECT_TRUE(contains(added, text + c.kind + ", didn't")) << added;
    }
    time_set_nano_clock_hook(nullptr);
    imsg_close();
    imsg_set_enabled(0);
}

TEST_F(Watch, TestValuesOutsideTheCrashRangeDoNothing) {
    for (int v : {0, 9, 20, -1}) {
        ini_set_test_value(v);
        lib_crash_test();
    }
    ini_set_test_value(-1);
}

} // namespace
