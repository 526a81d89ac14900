// Rebuilds of the client, sound, language and help files: when the sources
// are newer than the last build, and what is stored afterwards.
#include "mivra.h"
#include "mivra_build.h"

#include "emsg.h"
#include "ini.h"
#include "timer.h"
#include "vars.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cwd_guard.h"
#include "testsupport.h"

namespace {

int built_clients = 0, built_sounds = 0, built_help = 0;
// Lets a test fail the client build while the sound and help builds still report success.
int client_result = 1;
int count_clients() {
    built_clients++;
    return client_result;
}
int count_sounds() {
    built_sounds++;
    return 1;
}
int count_help() {
    built_help++;
    return 1;
}

// Sets whole seconds with no nanoseconds, so a file's time can equal the value stored in vars
// exactly.
void age(const std::string& path, int64_t t) {
    struct timespec ts[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

// A data root whose sources, folders and build time all lie at BASE.
class Build : public testing::Test {
protected:
    ktest::TempDir dir;
    int64_t BASE = 0;
    void SetUp() override {
        // About 28 hours back, which leaves room to make sources newer without reaching the
        // present.
        BASE = time_now() - 100000;
        for (const char* d : {"work", "help", "help/cache", "help/sub", "help/.hidden", "lang", "client", "sounds"})
            ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0) << d;
        for (const char* f : {"help/a.htm", "help/sub/b.htm", "help/cache/c.htm", "lang/English.txt",
                              "client/Kestrum.ini", "sounds/ding.wav", "changes.txt"})
            ktest::write_file(dir.file(f), "x");
        // Times are set after all files are written, since creating an entry stamps its folder
        // with the current time.
        for (const char* p : {"help/a.htm", "help/sub/b.htm", "help/cache/c.htm", "lang/English.txt",
                              "client/Kestrum.ini", "sounds/ding.wav", "changes.txt", "help/cache", "help/sub",
                              "help/.hidden", "help", "lang", "client", "sounds"})
            age(dir.file(p), BASE);
        ASSERT_EQ(ini_set_by_name("path", dir.path().c_str()), 1);
        static const mivra_builders counting = {count_clients, count_sounds, count_help};
        mivra_set_builders(&counting);
        built_clients = built_sounds = built_help = 0;
        client_result = 1;
        vars_defaults();
        // Must follow vars_defaults, which resets it. Being equal to the newest source time, it
        // means that nothing is due.
        vars[VAR_CLIENT_SOURCES_TIME] = static_cast<int32_t>(BASE);
    }
    void TearDown() override {
        mivra_set_builders(nullptr);
        vars_defaults();
        ini_reset_defaults();
    }
    // One check, run in the data root so that no settings file elsewhere counts.
    int check(int force) {
        ktest::Cwd here(dir.path());
        return mivra_build_files(force);
    }
    int builds() const { return built_clients + built_sounds + built_help; }
};

} // namespace

// Equal times mean no build; force runs each of the three builders once and leaves the same source
// time stored.
TEST_F(Build, NothingChangedBuildsOnlyWhenForced) {
    EXPECT_EQ(mivra_build_sources_time(), BASE);
    EXPECT_EQ(check(0), 0);
    EXPECT_EQ(builds(), 0);
    EXPECT_EQ(check(1), 1);
    EXPECT_EQ(built_clients, 1);
    EXPECT_EQ(built_sounds, 1);
    EXPECT_EQ(built_help, 1);
    EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], BASE);
}

TEST_F(Build, EachKindOfSourceTriggersABuild) {
    const struct {
        const char* touched;
        int builds;
    } cases[] = {
        {"help/sub/b.htm", 1},         // below a help subfolder
        {"help/a.htm", 1},
        {"lang/English.txt", 1},
        {"client/Kestrum.ini", 1},
        {"sounds/ding.wav", 1},
        {"changes.txt", 1},
        {"help/cache/c.htm", 0},       // the build's own output
        {"help/.hidden", 0},
    };
    // A touched file must be newer than the last build, so t climbs by 10 per row. After an
    // ignored one it steps back: changes.txt stores BASE + 60, the cache file at BASE + 70 leaves
    // that value alone, and t returns to BASE + 60.
    int64_t t = BASE;
    for (const auto& c : cases) {
        t += 10;
        age(dir.file(c.touched), t);
        EXPECT_EQ(check(0), c.builds) << c.touched;
        EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], c.builds ? t : t - 10) << c.touched;
        if (!c.builds) t -= 10;
    }
}

// A missing cache is enough for a build, but only BASE + 2 is stored, so the language file at BASE
// + 50 still counts as newer and the next check builds again.
TEST_F(Build, MissingHelpCacheBuildsWithTheOldTimePlusTwo) {
    ktest::remove_tree(dir.file("help/cache"));
    age(dir.file("help"), BASE);
    age(dir.file("lang/English.txt"), BASE + 50); // changed as well
    EXPECT_EQ(check(0), 1);
    EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], BASE + 2);
    // Creating the folder moves the time of help itself to now, yet BASE + 50 is stored next: that
    // folder's own time is not counted.
    ASSERT_EQ(mkdir(dir.file("help/cache").c_str(), 0700), 0);
    EXPECT_EQ(check(0), 1); // the changed source is still newer
    EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], BASE + 50);
    EXPECT_EQ(check(0), 0);
}

TEST_F(Build, TimesInTheFutureArePulledBackToNow) {
    age(dir.file("lang/English.txt"), time_now() + 100000);
    EXPECT_EQ(check(0), 1);
    EXPECT_LE(vars[VAR_CLIENT_SOURCES_TIME], time_now());
    // Five seconds of slack allow for the clock moving on after the check.
    EXPECT_GE(vars[VAR_CLIENT_SOURCES_TIME], time_now() - 5);

    age(dir.file("lang/English.txt"), BASE);
    // A stored time ahead of the clock would hide later changes, so the check lowers it even
    // though nothing is built.
    vars[VAR_CLIENT_SOURCES_TIME] = static_cast<int32_t>(time_now() + 100000); // clock set back
    EXPECT_EQ(check(0), 0);
    EXPECT_LE(vars[VAR_CLIENT_SOURCES_TIME], time_now());
}

// One failed builder makes the whole check return 0 and keeps BASE stored, so the source at BASE +
// 20 is still newer next time.
TEST_F(Build, FailedBuildKeepsTheOldTimeAndTriesAgain) {
    age(dir.file("sounds/ding.wav"), BASE + 20);
    client_result = 0;
    EXPECT_EQ(check(0), 0);
    EXPECT_EQ(built_sounds, 1); // the other builders still ran
    EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], BASE);
    client_result = 1;
    EXPECT_EQ(check(0), 1);
    EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], BASE + 20);
    EXPECT_EQ(check(0), 0);
}

TEST_F(Build, BuildTimeIsSaved) {
    age(dir.file("help/a.htm"), BASE + 7);
    EXPECT_EQ(check(0), 1);
    // Resetting the values in memory shows that the time read next comes from disk, saved by the
    // build check itself.
    vars_defaults();
    EXPECT_EQ(vars_load(1), 1);
    EXPECT_EQ(vars[VAR_CLIENT_SOURCES_TIME], BASE + 7);
}
