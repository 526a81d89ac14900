// The image cache: index lines, versions, expiry, the hundred-file limit,
// failed writes and the lock between processes.
#include "core/files.h"
#include "core/image_cache.h"
#include "core/times.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

using namespace cl;

namespace {

// The result ends in a separator, so file names are appended to it directly.
std::string folder() { return TMain::ImageCacheFolder(); }

std::string read_text(const std::string& path) { return ktest::read_file(path); }

// A test may write before any add has made the folder, so lib_mkdir has to come ahead of the
// write.
void write_text(const std::string& path, const std::string& text) {
    lib_mkdir(path.c_str());
    ktest::write_file(path, text);
}

// The clock and the lock belong to the whole process. They are put back here and not at the end of
// a test, because a failed ASSERT leaves the test early.
struct ImageCache : testing::Test {
    void TearDown() override {
        SetClientClock(nullptr);
        TMain::UnlockImageCache();
    }
};

}  // namespace

TEST_F(ImageCache, AddThenLookupByKeyAndVersion) {
    const std::string key = "example.test:8132/ads/banner.gif";
    // The explicit length of 8 keeps the zero byte, so the data is shown to be stored as bytes and
    // not as text.
    ASSERT_TRUE(TMain::ImageCacheAdd(key, 7, "image/gif; charset=binary x", std::string("GIF89a\0\1", 8)));
    // One line holds key, file name, version and type. The type stands last so that it may contain
    // blanks.
    EXPECT_EQ(read_text(folder() + "list.txt"), key + " file0 7 image/gif; charset=binary x\n");
    EXPECT_EQ(read_text(folder() + "file0"), std::string("GIF89a\0\1", 8));
    std::string type, data;
    ASSERT_TRUE(TMain::ImageCacheLookup(key, 7, type, data));
    EXPECT_EQ(type, "image/gif; charset=binary x");  // blanks kept through save and load
    EXPECT_EQ(data, std::string("GIF89a\0\1", 8));
    // Versions must be equal; a stored 7 does not serve a request for 8. Keys are compared with
    // case.
    EXPECT_FALSE(TMain::ImageCacheLookup(key, 8, type, data));
    EXPECT_FALSE(TMain::ImageCacheLookup("Example.test:8132/ads/banner.gif", 7, type, data));
    // A new version keeps the file name and replaces bytes, version and type.
    ASSERT_TRUE(TMain::ImageCacheAdd(key, 8, "image/png", "PNG"));
    EXPECT_EQ(read_text(folder() + "list.txt"), key + " file0 8 image/png\n");
    ASSERT_TRUE(TMain::ImageCacheLookup(key, 8, type, data));
    EXPECT_EQ(data, "PNG");
    // The lock is released after each use: no lock file is left.
    EXPECT_FALSE(lib_exists((folder() + "cache_lock").c_str()));
}

// A blank would split a key into two fields of its index line, and a line break would end the
// line. The percent sign is encoded too, so that two different keys cannot share a stored form.
TEST_F(ImageCache, KeysWithBlanksOrControlCharactersArePercentEncoded) {
    struct Row {
        const char* key;
        const char* stored;
    } rows[] = {
        {"h:1/a b.gif", "h:1/a%20b.gif"},
        {"h:1/a\tb\r\n.gif", "h:1/a%09b%0D%0A.gif"},
        {"h:1/100%.gif", "h:1/100%25.gif"},
        {"h:1/plain.gif", "h:1/plain.gif"},
    };
    for (const Row& r : rows) EXPECT_EQ(TMain::ImageCacheKeyText(r.key), r.stored) << r.key;
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/a b.gif", 1, "image/gif", "one"));
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/a\nb.gif", 1, "image/gif", "two"));
    EXPECT_EQ(read_text(folder() + "list.txt"), "h:1/a%20b.gif file0 1 image/gif\nh:1/a%0Ab.gif file1 1 image/gif\n");
    std::string type, data;
    ASSERT_TRUE(TMain::ImageCacheLookup("h:1/a\nb.gif", 1, type, data));
    EXPECT_EQ(data, "two");
    // This key is stored as h:1/a%2520b.gif, so it misses the entry made for the key with a real
    // blank.
    EXPECT_FALSE(TMain::ImageCacheLookup("h:1/a%20b.gif", 1, type, data));  // encoded forms never meet
}

TEST_F(ImageCache, A31DayOldFileIsRemovedAndMissed) {
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/old.gif", 1, "image/gif", "old"));
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/new.gif", 1, "image/gif", "new"));
    // The first file was written 31 days before now, the second 29.
    std::int64_t now = std::time(nullptr);
    // The two entries are the access and the modification time.
    struct timespec times[2] = {{now - 31 * 86400, 0}, {now - 31 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder() + "file0").c_str(), times, 0), 0);
    times[0].tv_sec = times[1].tv_sec = now - 29 * 86400;
    ASSERT_EQ(utimensat(AT_FDCWD, (folder() + "file1").c_str(), times, 0), 0);
    // The clock is pinned to the same second the file times were counted from, so the ages are
    // exactly 31 and 29 days.
    SetClientClock([now] { return now; });
    std::string type, data;
    // The lookup itself does the removal: a miss on an expired entry also deletes its file.
    EXPECT_FALSE(TMain::ImageCacheLookup("h:1/old.gif", 1, type, data));
    EXPECT_FALSE(lib_exists((folder() + "file0").c_str()));
    EXPECT_TRUE(TMain::ImageCacheLookup("h:1/new.gif", 1, type, data));
    // Fetched again, it takes the free name back.
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/old.gif", 1, "image/gif", "again"));
    // The expired line is gone, so the key comes back at the end of the index, but under file0,
    // the lowest free name.
    EXPECT_EQ(read_text(folder() + "list.txt"), "h:1/new.gif file1 1 image/gif\nh:1/old.gif file0 1 image/gif\n");
}

TEST_F(ImageCache, AHundredFilesStoreNoNewKey) {
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/kept.gif", 1, "image/gif", "kept"));
    // Starts at 1 because the add above took file0. These 99 files have no index line, yet they
    // count: free names are judged by what is on disk.
    for (int i = 1; i < 100; i++) write_text(folder() + "file" + std::to_string(i), "x");
    const std::string index = read_text(folder() + "list.txt");
    EXPECT_EQ(TMain::NewCacheName(), "");
    EXPECT_FALSE(TMain::ImageCacheAdd("h:1/new.gif", 1, "image/gif", "new"));
    EXPECT_EQ(read_text(folder() + "list.txt"), index);
    // The entry that has a file is still replaced in place.
    EXPECT_TRUE(TMain::ImageCacheAdd("h:1/kept.gif", 2, "image/gif", "kept2"));
    EXPECT_EQ(read_text(folder() + "file0"), "kept2");
}

TEST_F(ImageCache, AFailedDataWriteLeavesTheIndexAsItWas) {
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/a.gif", 1, "image/gif", "a"));
    const std::string index = read_text(folder() + "list.txt");
    // file1 is a folder: the data file cannot be renamed over it.
    ASSERT_EQ(mkdir((folder() + "file1").c_str(), 0700), 0);
    // The data file is put in place before the index is rewritten, so this failure leaves no line
    // that points to missing data.
    EXPECT_FALSE(TMain::ImageCacheAdd("h:1/b.gif", 1, "image/gif", "b"));
    EXPECT_EQ(read_text(folder() + "list.txt"), index);
    std::string type, data;
    EXPECT_FALSE(TMain::ImageCacheLookup("h:1/b.gif", 1, type, data));
    EXPECT_TRUE(TMain::ImageCacheLookup("h:1/a.gif", 1, type, data));
    EXPECT_EQ(data, "a");
}

TEST_F(ImageCache, IndexLinesWithoutFourFieldsOrFilesAreDropped) {
    write_text(folder() + "file0", "zero");
    write_text(folder() + "file1", "one");
    write_text(folder() + "list.txt",
               "h:1/three.gif file0 1\r\n"        // no content type
               "h:1/gone.gif file7 1 image/gif\n"  // no data file
               "h:1/ok.gif file1 x image/png\r\n");  // version not a number: 0
    std::string type, data;
    ASSERT_TRUE(TMain::ImageCacheLookup("h:1/ok.gif", 0, type, data));
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(data, "one");
    EXPECT_FALSE(TMain::ImageCacheLookup("h:1/three.gif", 1, type, data));
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/n.gif", 1, "image/gif", "n"));
    // The new entry gets file2: file0 lost its line but is still on disk, so its name is taken.
    // Rewriting also turns the unreadable version into 0 and drops the carriage returns.
    EXPECT_EQ(read_text(folder() + "list.txt"), "h:1/ok.gif file1 0 image/png\nh:1/n.gif file2 1 image/gif\n");
}

// A lock held elsewhere makes lookup and add fail at once, leaving the caller without the cache
// for that time. The lock must be held by a real second process, hence the fork.
TEST_F(ImageCache, AnotherProcessHoldingTheLockStoresAndFindsNothing) {
    ASSERT_TRUE(TMain::ImageCacheAdd("h:1/a.gif", 1, "image/gif", "a"));
    // One pipe tells the parent that the child has tried the lock, the other tells the child to
    // end. Without them the order of the two processes would be left to chance.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        // The result travels as a byte, since a failed check in the child would not be seen by the
        // parent's test run.
        char c = TMain::LockImageCache() ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // Ends the child at once, without running the exit handlers and buffered output it
        // inherited from the parent.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has written, so the calls below run while it holds the lock.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::string type, data;
    EXPECT_FALSE(TMain::ImageCacheLookup("h:1/a.gif", 1, type, data));
    EXPECT_FALSE(TMain::ImageCacheAdd("h:1/b.gif", 1, "image/gif", "b"));
    (void)!write(done[1], "x", 1);
    int status = 0;
    // The child never unlocks; its end frees the lock. Waiting for that end is what allows the
    // next lookup to succeed.
    waitpid(child, &status, 0);
    EXPECT_TRUE(TMain::ImageCacheLookup("h:1/a.gif", 1, type, data));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}
