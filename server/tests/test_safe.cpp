#include "flock.h"
#include "safe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport.h"

TEST(Safe, NcpyBounds) {
    char bf[16];
    memset(bf, 'z', sizeof bf);
    ncpy(bf, "abcdefghij", 4);
    EXPECT_STREQ(bf, "abcd");
    EXPECT_EQ(bf[4], 0);
    EXPECT_EQ(bf[5], 'z'); // nothing written past the bound

    memset(bf, 'z', sizeof bf);
    ncpy(bf, "abc", 0);
    EXPECT_EQ(bf[0], 0);
    EXPECT_EQ(bf[1], 'z');

    memset(bf, 'z', sizeof bf);
    ncpy(bf, "abc", -5); // negative counts as 0
    EXPECT_EQ(bf[0], 0);
    EXPECT_EQ(bf[1], 'z');

    strcpy(bf, "old");
    ncpy(bf, nullptr, 10);
    EXPECT_STREQ(bf, "");
    EXPECT_EQ(ncpy(nullptr, "x", 3), nullptr);

    memset(bf, 'z', sizeof bf);
    ncpy(bf, "ab", 6); // short source: terminated after it and at the bound
    EXPECT_STREQ(bf, "ab");
    EXPECT_EQ(bf[6], 0);
}

TEST(Safe, NsprintfBounds) {
    char bf[16];
    memset(bf, 'z', sizeof bf);
    int r = nsprintf(bf, 5, "%s", "0123456789");
    EXPECT_EQ(r, 10); // the length the whole text would have had
    EXPECT_STREQ(bf, "0123");
    EXPECT_EQ(bf[4], 0);
    EXPECT_EQ(bf[5], 0);
    EXPECT_EQ(bf[6], 'z');
    EXPECT_EQ(nsprintf(nullptr, 5, "x"), 0);
}

TEST(Safe, NstrcatStopsAtBound) {
    char bf[16] = "abcd";
    char* at = nstrcat(bf, "efgh", 6);
    EXPECT_EQ(at, bf + 4);
    EXPECT_STREQ(bf, "abcdef");
    at = nstrcat(bf, "xyz", 6); // already full
    EXPECT_STREQ(bf, "abcdef");
    EXPECT_EQ(at, bf + 6);
    char longer[16] = "abcdefgh"; // longer than the bound: left alone
    nstrcat(longer, "x", 4);
    EXPECT_STREQ(longer, "abcdefgh");
}

TEST(Safe, FlockRefusesSecondProcessAtOnce) {
    ktest::TempDir d;
    std::string path = d.file("lock");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lib_flock(fd, LIB_LOCK_EX | LIB_LOCK_NB), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int f2 = open(path.c_str(), O_RDWR);
        int r = lib_flock(f2, LIB_LOCK_EX | LIB_LOCK_NB);
        _exit(r == -1 && errno == EAGAIN ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(lib_flock(fd, LIB_LOCK_UN), 0);
    close(fd);
}
