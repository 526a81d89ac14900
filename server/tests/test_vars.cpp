/*
 * Saves and loads the block of persistent slots in a temporary data root, then compares vars.dat,
 * its backup vars.dat2, the info log and the block in memory. Files are built byte by byte, a
 * 4-byte version followed by 2000 bytes of slots, so a test can damage exactly one property. The
 * value in VAR_LAST_UID serves as a marker that tells which save or file the data came from. The
 * block, the settings, the clock hook and the log are shared by the whole process, so the fixture
 * sets them up before a test and puts them back after it.
 */
#include "vars.h"

#include "emsg.h"
#include "ini.h"
#include "timer.h"
#include "wild.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "testsupport.h"

namespace {

// Unix seconds handed out by fake_clock; a test moves time by assigning here while the hook is
// installed.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// Reads 2000 bytes from block, so the caller's array must hold at least that many. A smaller cut
// gives a truncated file: 2003 loses the last byte of the last slot.
std::string file_bytes(int32_t version, const int32_t* block, size_t cut = 2004) {
    std::string s(2004, 0);
    memcpy(s.data(), &version, 4);
    memcpy(s.data() + 4, block, 2000);
    return s.substr(0, cut);
}

// Slot n starts at byte 4 + 4n and ends at 8 + 4n, so slot -1 is the version field at byte 0. A
// file too short for the slot gives 0, which looks the same as a stored 0.
int32_t slot_in(const std::string& file, int slot) {
    int32_t v = 0;
    if (file.size() >= static_cast<size_t>(8 + 4 * slot)) memcpy(&v, file.data() + 4 + 4 * slot, 4);
    return v;
}

// Every test has its own data root with a work folder and an info log there.
class Vars : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string work, dat, dat2;
    void SetUp() override {
        work = dir.file("work");
        mkdir(work.c_str(), 0700);
        dat = work + "/vars.dat";
        dat2 = work + "/vars.dat2";
        ini_set_by_name("path", dir.path().c_str());
        // The info log is off while the new root is applied and goes on only afterwards, when the
        // path already points into this test's folder.
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
        vars_defaults();
    }
    void TearDown() override {
        // Without this a later test in the same process would still read fake_now as the time.
        time_set_system_clock_hook(nullptr);
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
    // Flushes first, because lines still in a buffer would be missing from the text read. The log
    // grows through a test, so a search also sees lines of earlier loads.
    std::string info() {
        imsg_flush();
        return ktest::read_file(dir.file("log/info.log"));
    }
    bool said(const std::string& part) { return info().find(part) != std::string::npos; }
    int count_said(const std::string& part) {
        std::string text = info();
        int n = 0;
        // Moves on by one character after a match, so overlapping matches would count too.
        for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
        return n;
    }
    // Sets access and modification time alike, in whole seconds; saves judge a backup's age by
    // such file times.
    static void set_mtime(const std::string& path, int64_t t) {
        utimbuf u{static_cast<time_t>(t), static_cast<time_t>(t)};
        utime(path.c_str(), &u);
    }
    // A block that is valid but for what the test changes.
    static void good_block(int32_t* block, int32_t marker) {
        memset(block, 0, 2000);
        block[VAR_LAST_UID] = marker;
        block[VAR_CHECK] = VARS_CHECK_VALUE;
    }
};

} // namespace

TEST_F(Vars, NoFilesThenFirstSavesMakeTheBackup) {
    // A leftover value, to show that a load that finds nothing resets the block instead of leaving
    // it as it was.
    vars[VAR_LAST_UID] = 99;
    EXPECT_EQ(vars_load(0), 0);
    EXPECT_EQ(vars[VAR_LAST_UID], 0); // defaults in use
    // One load reports two missing files, the main one and the backup.
    EXPECT_EQ(count_said("Failed to load persistent variables - could not find {"), 2);
    EXPECT_TRUE(said("Using the following default persistent variable values:"));
    EXPECT_TRUE(said("local_hid=0 is_running=0 check_value=0"));

    // Only this slot is set and the check value is still 0 in memory, so the check value found in
    // the file below was put there by the save.
    vars[VAR_LAST_UID] = 7;
    EXPECT_EQ(vars_save(), 1);
    std::string f = ktest::read_file(dat);
    ASSERT_EQ(f.size(), 2004u);
    EXPECT_EQ(slot_in(f, -1), VARS_VERSION); // the version field
    EXPECT_EQ(slot_in(f, VAR_CHECK), VARS_CHECK_VALUE);
    EXPECT_EQ(slot_in(f, VAR_LAST_UID), 7);
    // The first save had no earlier vars.dat to keep; the second one has, and that file becomes
    // the backup.
    EXPECT_FALSE(ktest::file_exists(dat2));
    EXPECT_EQ(vars_save(), 1);
    EXPECT_TRUE(ktest::file_exists(dat2));
}

TEST_F(Vars, SaveAndLoadKeepEverySlot) {
    // Gives -7, 993, 1993 and so on: no two slots are equal and none is 0, so a lost or shifted
    // slot shows in the comparison. The texts and the named slots are written over this
    // afterwards.
    for (int i = 0; i < VARS_SLOTS; i++) vars[i] = i * 1000 - 7;
    strcpy(vars_text(VAR_VERSION_TEXT), "2.6k");
    strcpy(vars_text(VAR_MASTER_NAME), "master.example.org");
    vars[VAR_RUNNING] = 1;
    vars[VAR_HOST_ID] = 42;
    ASSERT_EQ(vars_save(), 1);
    int32_t saved[VARS_SLOTS];
    // Copied after the save, since the save also sets the check slot in memory; a copy taken
    // before would differ from what is loaded.
    memcpy(saved, vars, sizeof saved);
    vars_defaults();
    EXPECT_EQ(vars_load(1), 1);
    EXPECT_EQ(memcmp(saved, vars, sizeof saved), 0);
    EXPECT_EQ(info().find("vars_load()"), std::string::npos); // quiet
    vars_defaults();
    EXPECT_EQ(vars_load(0), 1);
    EXPECT_EQ(memcmp(saved, vars, sizeof saved), 0);
    EXPECT_STREQ(vars_text(VAR_VERSION_TEXT), "2.6k");
    EXPECT_STREQ(vars_text(VAR_MASTER_NAME), "master.example.org");
    EXPECT_TRUE(said("vars_load() file-size=2004"));
    EXPECT_TRUE(said("Read the following persistent variable values:"));
    EXPECT_TRUE(said("local_hid=42 is_running=1 check_value=25532"));
}

// The markers tell the files apart: 111 can only come from vars.dat, 222 only from vars.dat2. The
// cases are one byte short, a wrong check value, an unaccepted version and an empty file.
TEST_F(Vars, DamagedMainFileFallsBackToAValidBackup) {
    int32_t good[VARS_SLOTS], backup[VARS_SLOTS], bad_check[VARS_SLOTS];
    good_block(good, 111);
    good_block(backup, 222);
    good_block(bad_check, 111);
    bad_check[VAR_CHECK] = 1;
    const struct {
        std::string main;
        const char* line;
    } cases[] = {
        {file_bytes(101, good, 2003), "Could not read full block size (2000 bytes) from {"},
        {file_bytes(101, bad_check), "Invalid check value in vars file (1!=25532)"},
        {file_bytes(99, good), "Invalid version value in vars file (99)"},
        {"", "Could not read full block size (2000 bytes) from {"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ktest::write_file(dat, c.main));
        ASSERT_TRUE(ktest::write_file(dat2, file_bytes(101, backup)));
        vars_defaults();
        // The same pair of files gives two results: a quiet load stops at the bad main file and
        // leaves the defaults, a normal one goes on to the backup.
        EXPECT_EQ(vars_load(1), 0) << c.line; // quiet: no backup
        EXPECT_EQ(vars[VAR_LAST_UID], 0) << c.line;
        EXPECT_EQ(vars_load(0), 1) << c.line;
        EXPECT_EQ(vars[VAR_LAST_UID], 222) << c.line;
        EXPECT_TRUE(said(c.line)) << c.line;
        EXPECT_TRUE(said("Trying backup vars file (" + dat2 + ") (2004)"));
        EXPECT_TRUE(said("Read the following backup persistent variable values:"));
    }
}

TEST_F(Vars, DamagedBackupIsNotUsed) {
    int32_t main_block[VARS_SLOTS], good[VARS_SLOTS], bad_check[VARS_SLOTS];
    good_block(main_block, 111);
    // Check value 0 makes the main file invalid, so the load has to turn to the backup.
    main_block[VAR_CHECK] = 0;
    good_block(good, 333);
    good_block(bad_check, 333);
    bad_check[VAR_CHECK] = 77;
    const std::string backups[] = {
        file_bytes(101, bad_check), // wrong check value
        file_bytes(0, good),        // no valid header
        file_bytes(101, good, 1000), // cut short
    };
    for (const auto& b : backups) {
        ASSERT_TRUE(ktest::write_file(dat, file_bytes(101, main_block)));
        ASSERT_TRUE(ktest::write_file(dat2, b));
        // Neither 0 nor 333, so the 0 expected below proves that the block was reset and that
        // nothing of the backup stayed in it.
        vars[VAR_LAST_UID] = 5;
        EXPECT_EQ(vars_load(0), 0);
        EXPECT_EQ(vars[VAR_LAST_UID], 0); // zeros, not the damaged copy
        EXPECT_TRUE(said("Using the following default persistent variable values:"));
    }
    EXPECT_TRUE(said("Invalid check value in vars file (77!=25532)"));
    EXPECT_TRUE(said("Invalid version value in vars file (0)"));
}

TEST_F(Vars, VersionHundredNeedsNoCheckValue) {
    int32_t block[VARS_SLOTS] = {};
    block[VAR_LAST_GID] = 17;
    ASSERT_TRUE(ktest::write_file(dat, file_bytes(100, block)));
    EXPECT_EQ(vars_load(0), 1);
    EXPECT_EQ(vars[VAR_LAST_GID], 17);
    // The load leaves the check slot as stored; it is the save that fills it in.
    EXPECT_EQ(vars[VAR_CHECK], 0);
    // The next save writes the current format.
    ASSERT_EQ(vars_save(), 1);
    EXPECT_EQ(slot_in(ktest::read_file(dat), -1), VARS_VERSION);
    // The backup is the old file as it was, version 100 included, not a copy rewritten in the new
    // format.
    EXPECT_EQ(slot_in(ktest::read_file(dat2), -1), 100);
}

// A backup takes over the file time of the save it holds. At 1 s the backup holds marker 1, dated
// 100 s before the start, so it is replaced by 10, dated 0 s. At 2 s and 3 s that one is 2 and 3
// seconds old and stays. At 20 s it is old enough, and 13, the file then in place, replaces it.
TEST_F(Vars, BackupKeepsAnOlderSaveThroughABurst) {
    fake_now = time(nullptr);
    time_set_system_clock_hook(fake_clock);
    int32_t block[VARS_SLOTS];
    good_block(block, 1);
    ASSERT_TRUE(ktest::write_file(dat, file_bytes(101, block)));
    set_mtime(dat, fake_now - 100);
    good_block(block, 0);
    ASSERT_TRUE(ktest::write_file(dat2, file_bytes(101, block)));
    set_mtime(dat2, fake_now - 200);

    const struct {
        int64_t at;
        int32_t marker, backup_marker;
    } saves[] = {
        {0, 10, 1},   // the old file becomes the backup
        {1, 11, 10},  // the file of the save at 0 s becomes the backup
        {2, 12, 10},  // that backup is under 5 s old: kept
        {3, 13, 10},
        {20, 14, 13}, // long after: replaced again
    };
    int64_t start = fake_now;
    for (const auto& s : saves) {
        fake_now = start + s.at;
        vars[VAR_LAST_UID] = s.marker;
        ASSERT_EQ(vars_save(), 1) << s.at;
        EXPECT_EQ(slot_in(ktest::read_file(dat), VAR_LAST_UID), s.marker) << s.at;
        EXPECT_EQ(slot_in(ktest::read_file(dat2), VAR_LAST_UID), s.backup_marker) << s.at;
        // Disk times follow the fake clock so the ages stay as in the table.
        set_mtime(dat, fake_now);
    }
}

TEST_F(Vars, FailedSaveIsReportedAndChangesNothing) {
    // The new path counts for the save at once, without ini_apply. Its folder does not exist, so
    // there is nowhere to write.
    ini_set_by_name("path", dir.file("missing").c_str());
    vars[VAR_LAST_UID] = 3;
    EXPECT_EQ(vars_save(), 0);
    EXPECT_EQ(vars[VAR_LAST_UID], 3); // the block in memory stays valid
    ini_set_by_name("path", dir.path().c_str());
    EXPECT_TRUE(said("Failed to save persistent variables - could not write to {"));
    EXPECT_FALSE(ktest::file_exists(dat));
}

TEST_F(Vars, TextSlotsOfAFileWithoutZeroBytesStayTerminated) {
    // Version 100 asks for no check value, so every byte of the block may be set.
    int32_t block[VARS_SLOTS];
    memset(block, 'x', sizeof block);
    // The first round loads the main file; in the second that file is empty, so the same bytes
    // come in through the backup path, which must terminate the texts as well.
    for (const char* file : {"vars.dat", "vars.dat2"}) {
        ASSERT_TRUE(ktest::write_file(dat, std::string(file) == "vars.dat" ? file_bytes(100, block) : ""));
        ASSERT_TRUE(ktest::write_file(dat2, file_bytes(100, block)));
        vars_defaults();
        ASSERT_EQ(vars_load(0), 1) << file;
        // The last byte of the text's room is turned into the terminator, so one character fewer
        // than the room is left.
        EXPECT_EQ(std::string(vars_text(VAR_VERSION_TEXT)), std::string(VARS_VERSION_TEXT_SIZE - 1, 'x')) << file;
        EXPECT_EQ(std::string(vars_text(VAR_MASTER_NAME)), std::string(VARS_MASTER_NAME_SIZE - 1, 'x')) << file;
        EXPECT_EQ(vars[VAR_LAST_UID], 0x78787878) << file; // the other slots as stored
    }
}

namespace {

// Matches no step until a child process sets it.
int kill_after_step = -1;
// SIGKILL cannot be caught, so no handler, destructor or buffer flush runs, as in a sudden end of
// the process.
void kill_at_step(int step) {
    if (step == kill_after_step) raise(SIGKILL);
}

// The slot-0 marker of a copy that a load would accept, else -1.
int32_t valid_marker(const std::string& file) {
    // -1 differs from the markers 0, 1 and 2 used below, so a damaged copy cannot pass for a save.
    if (file.size() != 2004 || slot_in(file, -1) != VARS_VERSION || slot_in(file, VAR_CHECK) != VARS_CHECK_VALUE)
        return -1;
    return slot_in(file, VAR_LAST_UID);
}

} // namespace

// The process is killed after each step of a save in turn, with a backup
// due for replacement and with one too young to replace: vars.dat is always
// there and whole, holding the previous save or the new one; a backup that
// is there is whole; the temporary files go at the next start.
TEST_F(Vars, SaveKilledAfterAnyStepLeavesTheNewestOrThePreviousValues) {
    // At 100 s the backup is due for replacement, at 0 s it is too young.
    for (int64_t backup_age : {100, 0}) {
        for (int step = 0; step <= 4; step++) {
            SCOPED_TRACE("backup age " + std::to_string(backup_age) + ", killed after step " + std::to_string(step));
            int32_t block[VARS_SLOTS];
            good_block(block, 1); // the previous save
            ASSERT_TRUE(ktest::write_file(dat, file_bytes(101, block)));
            set_mtime(dat, time(nullptr) - 100);
            good_block(block, 0); // the one before it
            ASSERT_TRUE(ktest::write_file(dat2, file_bytes(101, block)));
            set_mtime(dat2, time(nullptr) - backup_age);

            // The child inherits unwritten stdio buffers; emptying them first leaves it nothing to
            // print a second time.
            fflush(nullptr);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child works on its own copy of memory, so the parent's block and save hook
                // stay untouched and need no reset.
                vars[VAR_LAST_UID] = 2; // the new save
                kill_after_step = step;
                vars_set_save_hook(kill_at_step);
                vars_save();
                // Reached only if the step was not reported. _exit skips the cleanup that would
                // remove the parent's temporary folder, and the normal exit then fails the signal
                // check below.
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            int32_t now = valid_marker(ktest::read_file(dat));
            EXPECT_TRUE(now == 1 || now == 2) << now;
            // After the last step the new save must be in place; at earlier steps either one is
            // accepted.
            if (step == 4) {
                EXPECT_EQ(now, 2);
            }
            int32_t backup = valid_marker(ktest::read_file(dat2));
            if (ktest::file_exists(dat2)) {
                // 0 is the old backup, 1 the previous save moved into its place. The new save, 2,
                // must not be there yet, and -1 would mean a broken copy.
                EXPECT_TRUE(backup == 0 || backup == 1) << backup;
            }
            vars_defaults();
            EXPECT_EQ(vars_load(0), 1);
            // The load must agree with the file read directly, even with temporary files still
            // lying beside it.
            EXPECT_EQ(vars[VAR_LAST_UID], now);

            vars_remove_temp();
            char* left[8];
            int n = wild_find((work + "/vars*tmp*").c_str(), left, 8, nullptr);
            EXPECT_EQ(n, 0) << (n ? left[0] : "");
            wild_free(left, n);
        }
    }
}

// The files hold the same single byte, so only their names can decide: temporary names of vars go,
// while the temporary file of users.dat belongs to something else and stays.
TEST_F(Vars, StaleTemporaryFilesGoAndTheFilesStay) {
    for (const char* name : {"vars.tmp", "vars.tmp.Ab12Cd.tmp", "vars.dat.x1y2z3.tmp", "vars.dat", "vars.dat2",
                             "users.dat.q1w2e3.tmp"})
        ASSERT_TRUE(ktest::write_file(work + "/" + name, "x"));
    vars_remove_temp();
    for (const char* name : {"vars.tmp", "vars.tmp.Ab12Cd.tmp", "vars.dat.x1y2z3.tmp"})
        EXPECT_FALSE(ktest::file_exists(work + "/" + name)) << name;
    for (const char* name : {"vars.dat", "vars.dat2", "users.dat.q1w2e3.tmp"})
        EXPECT_TRUE(ktest::file_exists(work + "/" + name)) << name;
}
