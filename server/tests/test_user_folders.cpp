/*
 * Checks the numbered folder names of a user, which exist as a list in memory while the user is
 * logged in and as folder_names.txt on disk. The first line of that file holds the slot count and
 * a time, and each further line holds one slot. Most tests log in, change a slot by name or
 * number, then compare the return value, the list as text and the file, on a clock they move
 * themselves. The tests of hand-written files skip the login and call the reader directly, so they
 * also free the list it returns.
 */
#include "user_folders.h"

#include "dfile.h"
#include "lib_file.h"
#include "mfile.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"

#include <dirent.h>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

// The clock hook is a plain function without a context argument, so the time it returns has to
// live outside the fixture. SetUp puts it back to 1700000000 before each test.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// "count:name,name,"
std::string shown(const user_folder_names* l) {
    // No list at all and a list without slots are different results: "(none)" against "0:". An
    // empty slot leaves nothing between two commas, so A, a deleted slot and C show as "3:A,,C,".
    if (!l) return "(none)";
    std::string s = std::to_string(l->count) + ":";
    for (int i = 0; i < l->count; i++) s += std::string(l->names[i]) + ",";
    return s;
}

// Host 1 with alice (2), logged in, on a clock the test sets.
class UserFolders : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        fake_now = 1700000000;
        time_set_system_clock_hook(fake_clock);
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        // mkdir makes one level at a time, so the parents have to come first in this list.
        for (const char* d : {"users", "users/u0", "users/u0/2"}) mkdir(dir.file(d).c_str(), 0700);
    }
    void TearDown() override {
        // Runs while the test clock and the data root are still in place; both go away in the two
        // lines below.
        user_exit();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    // A fatal assertion in a helper ends the helper, not the test that called it, so after a
    // failed login the test goes on and fails again further down.
    void login() { ASSERT_NE(user_login_complete(uinfo_find(1, 2, 0), "", 0, ""), nullptr); }
    std::string path() { return file_user_file(2, "folder_names.txt"); }
    std::string text() { return ktest::read_file(path()); }
    std::string names() { return shown(user_folder_names_get(2)); }
};

TEST_F(UserFolders, FirstFolderMakesTheFile) {
    login();
    // A logged in user without a file has an empty list, not a null one.
    ASSERT_NE(user_folder_names_get(2), nullptr);
    EXPECT_EQ(names(), "0:");
    EXPECT_EQ(user_folder_names_add(2, "Work"), 0);
    EXPECT_EQ(text(), "1 1700000000\nWork\n");
}

TEST_F(UserFolders, ExistingNameKeepsFileAndTime) {
    login();
    ASSERT_EQ(user_folder_names_add(2, "Work"), 0);
    ASSERT_EQ(user_folder_names_add(2, "Home"), 1);
    lib_file_version before{}, after{};
    ASSERT_EQ(lib_file_version_of(path().c_str(), &before), 1);
    // With the clock moved on, a rewrite or a new time would show. Adding a name that is already
    // there gives back its slot and leaves the file version and the list's time alone.
    fake_now += 100;
    EXPECT_EQ(user_folder_names_add(2, "Home"), 1);
    ASSERT_EQ(lib_file_version_of(path().c_str(), &after), 1);
    EXPECT_EQ(before, after);
    EXPECT_EQ(user_folder_names_get(2)->time, 1700000000);
}

TEST_F(UserFolders, DeletedSlotStaysAndIsReused) {
    login();
    for (const char* n : {"A", "B", "C"}) user_folder_names_add(2, n);
    fake_now = 1700000050;
    // The count stays 3 after the deletion, so C keeps number 2. The next new name, D, takes slot
    // 1 instead of becoming slot 3, and adding it does move the time.
    EXPECT_EQ(user_folder_name_delete(2, 1), 1);
    EXPECT_EQ(names(), "3:A,,C,");
    EXPECT_EQ(text(), "3 1700000000\nA\n\nC\n"); // deleting leaves the time
    EXPECT_EQ(user_folder_names_add(2, "D"), 1);
    EXPECT_EQ(text(), "3 1700000050\nA\nD\nC\n");
}

// A change whose file cannot be put in place is not made in the list either:
// the next change writes what the file had, not the failed one beside it.
TEST_F(UserFolders, AFailedWriteLeavesTheListAsTheFileHasIt) {
    login();
    for (const char* n : {"A", "B"}) ASSERT_GE(user_folder_names_add(2, n), 0);
    ASSERT_EQ(user_folder_name_delete(2, 1), 1); // "A", and slot 1 empty
    // Each row has its own failure value, because add reports -1 and delete reports 0.
    const struct {
        const char* what;
        std::function<int()> change;
        int failed;
    } cases[] = {
        {"a new slot", [] { return user_folder_names_add(2, "New"); }, -1},
        {"an empty slot reused", [] { return user_folder_names_add(2, "Reused"); }, -1},
        {"a deletion", [] { return user_folder_name_delete(2, 0); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new slot is made only when no empty one is left.
        if (std::string(c.what) == "a new slot") {
            // "Fill" takes the empty slot 1, so that "New" has to go to the end as slot 2.
            ASSERT_EQ(user_folder_names_add(2, "Fill"), 1);
        }
        const std::string before_names = names(), before_text = text();
        const int before_time = user_folder_names_get(2)->time;
        // The clock moves before the change, so a time taken over by a failed change would differ
        // from before_time.
        fake_now += 10;
        // The fault is set after all preparing writes and cleared before the checks, so it meets
        // the rename of the change under test.
        file_fault_add(file_op::rename, "folder_names.txt", 1, ENOSPC);
        EXPECT_EQ(c.change(), c.failed);
        file_fault_clear();
        EXPECT_EQ(names(), before_names);
        EXPECT_EQ(text(), before_text);
        EXPECT_EQ(user_folder_names_get(2)->time, before_time);
        if (std::string(c.what) == "a new slot") {
            // Slot 1 is emptied again because the next row needs a free slot to reuse.
            ASSERT_EQ(user_folder_name_delete(2, 1), 1);
        }
    }
}

TEST_F(UserFolders, DeleteOutOfRangeStillRewrites) {
    login();
    user_folder_names_add(2, "A");
    lib_file_version before{}, after{};
    ASSERT_EQ(lib_file_version_of(path().c_str(), &before), 1);
    // With one slot in the list, 1 is the first number past the end. All four calls report success
    // and leave the names alone, yet the file gets a new version with the same text.
    for (int slot : {-1, 1, 98, 5000}) EXPECT_EQ(user_folder_name_delete(2, slot), 1) << slot;
    ASSERT_EQ(lib_file_version_of(path().c_str(), &after), 1);
    EXPECT_NE(before, after);
    EXPECT_EQ(text(), "1 1700000000\nA\n");
}

TEST_F(UserFolders, NinetyNineSlots) {
    login();
    // Slots run from 0 to 98, and each name lands in the slot of its own number. A full list
    // refuses a new name until a deletion frees a slot, here 40, and the count stays 99
    // throughout.
    for (int i = 0; i < 99; i++) ASSERT_EQ(user_folder_names_add(2, ("f" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(user_folder_names_add(2, "one more"), -1);
    EXPECT_EQ(user_folder_names_add(2, "f98"), 98); // an existing one is still found
    ASSERT_EQ(user_folder_name_delete(2, 40), 1);
    EXPECT_EQ(user_folder_names_add(2, "one more"), 40);
    EXPECT_EQ(user_folder_names_get(2)->count, 99);
}

TEST_F(UserFolders, NamesAreCut) {
    login();
    // A name ends at the first line feed or carriage return and after 99 characters at the latest.
    // The last row has 98 y and a z, exactly 99, before its line break, so nothing more is cut.
    struct {
        std::string given, kept;
    } rows[] = {
        {"Top\nhidden", "Top"},
        {"Left\rright", "Left"},
        {"a\r\nb", "a"},
        {std::string(150, 'x'), std::string(99, 'x')},
        {std::string(98, 'y') + "z\nw", std::string(98, 'y') + "z"},
    };
    int slot = 0;
    for (auto& r : rows) {
        EXPECT_EQ(user_folder_names_add(2, r.given.c_str()), slot) << r.kept;
        EXPECT_EQ(user_folder_names_get(2)->names[slot++], r.kept);
    }
    // A name that is cut to nothing would only mark a deleted slot.
    for (const char* empty : {"", "\nx", "\r"}) EXPECT_EQ(user_folder_names_add(2, empty), -1);
    // The refused names took no slot: the count is still the five rows above.
    EXPECT_EQ(user_folder_names_get(2)->count, slot);
}

TEST_F(UserFolders, NotLoggedIn) {
    // The account exists, but its list is loaded by the login. Without one, each call gives its
    // failure value and no file is made.
    EXPECT_EQ(user_folder_names_get(2), nullptr);
    EXPECT_EQ(user_folder_names_add(2, "Work"), -1);
    EXPECT_EQ(user_folder_name_delete(2, 0), 0);
    EXPECT_FALSE(lib_is_file(path().c_str()));
}

TEST_F(UserFolders, HandWrittenFiles) {
    struct {
        const char* file;
        std::string list; // count:names, then the time
        int time;
    } rows[] = {
        {"2 55\nA\nB\n", "2:A,B,", 55},
        {"2 55\r\nA\r\nB\r\n", "2:A,B,", 55},
        {"3 9\nA\n", "3:A,,,", 9},         // missing lines are empty slots
        {"2 9\nA\nB\nC\n", "2:A,B,", 9},  // lines past the count are ignored
        {"2\nA\nB\n", "0:", 0},            // no blank in the first line
        {"", "0:", 0},
        {"-4 9\nA\n", "0:", 9},
        {"1 7 extra\nx y\n", "1:x y,", 7},
    };
    for (auto& r : rows) {
        // The reader takes the file as it is, without a login, and hands over a list that the
        // caller frees. A negative count becomes 0 while the time beside it is still read.
        ASSERT_TRUE(ktest::write_file(path(), r.file));
        user_folder_names* l = user_folder_names_read(2);
        EXPECT_EQ(shown(l), r.list) << r.file;
        EXPECT_EQ(l->time, r.time) << r.file;
        user_folder_names_free(l);
    }
}

TEST_F(UserFolders, LongFilesAreBounded) {
    std::string f = "150 1\n";
    for (int i = 0; i < 150; i++) f += "n" + std::to_string(i) + "\n";
    // The search includes the line feed, so the three replaced characters are the whole line of
    // slot 1.
    f.replace(f.find("n1\n"), 3, std::string(6000, 'q') + "\n"); // an overlong line keeps its slot
    ASSERT_TRUE(ktest::write_file(path(), f));
    user_folder_names* l = user_folder_names_read(2);
    EXPECT_EQ(l->count, 99);
    EXPECT_EQ(std::string(l->names[0]), "n0");
    // Reading keeps up to 4999 characters of a line, far more than the 99 that adding a name
    // keeps. The rest of the line is dropped and does not spill into slot 2.
    EXPECT_EQ(std::string(l->names[1]), std::string(4999, 'q'));
    EXPECT_EQ(std::string(l->names[2]), "n2");
    EXPECT_EQ(std::string(l->names[98]), "n98");
    user_folder_names_free(l);
}

TEST_F(UserFolders, MissingFileIsEmpty) {
    user_folder_names* l = user_folder_names_read(2);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->time, 0);
    user_folder_names_free(l);
}

TEST_F(UserFolders, LoginReadsTheFile) {
    // The file has to be there before the login, which is when the list is read. The logout drops
    // the list again.
    ASSERT_TRUE(ktest::write_file(path(), "2 5\nA\nB\n"));
    login();
    EXPECT_EQ(names(), "2:A,B,");
    EXPECT_EQ(user_folder_names_add(2, "B"), 1);
    user_logout2(1, 2);
    EXPECT_EQ(user_folder_names_get(2), nullptr);
}

TEST_F(UserFolders, FileIsReplacedWhole) {
    login();
    ASSERT_EQ(user_folder_names_add(2, "A"), 0);
    std::string folder = path().substr(0, path().rfind('/'));
    // Nothing but the real file is left beside the user's other files.
    DIR* d = opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    for (dirent* e; (e = readdir(d));) EXPECT_EQ(std::string(e->d_name).find(".tmp"), std::string::npos) << e->d_name;
    closedir(d);
    // A write that cannot finish keeps the old file and reports the failure.
    {
        // Eight bytes are less than the first line alone, "1 1700000000" with its line feed being
        // 13, so neither the addition nor the deletion can write its file.
        ktest::FileSizeLimit limit(8);
        testing::internal::CaptureStdout();
        EXPECT_EQ(user_folder_names_add(2, "B"), -1);
        EXPECT_EQ(user_folder_name_delete(2, 0), 0);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(text(), "1 1700000000\nA\n");
}

} // namespace
