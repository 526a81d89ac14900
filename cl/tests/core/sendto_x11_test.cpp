// The send-to entries on Linux: the linked instance's lock, its kept list
// and the file manager's entry; another process holding the lock keeps
// this one unlinked and its list is what the chooser reads.
#include "core/folders.h"
#include "core/sendto.h"
#include "core/shell.h"
#include "platform/x11/x11.h"
#include "testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cl;
using namespace cl::platform;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST(SendToX11, TheLinkedInstanceKeepsItsListAndEntryUntilItUnlinks) {
    SendTo& s = x11_sendto();
    SendToList list;
    EXPECT_FALSE(s.read_list(list)) << "nobody linked";
    ASSERT_TRUE(s.link());
    SendToList given{{"Send using Kestrum", "Send using Kestrum to", "Send %s using Kestrum",
                      "Send %s using Kestrum to %s"},
                     {"Bob", "--", "Line\nbreak", "-", "team"}};
    s.set_list(given);
    ASSERT_TRUE(s.read_list(list));
    EXPECT_EQ(list.captions, given.captions);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"Bob", "--", "Line break", "-", "team"}));
    struct stat st {};
    ASSERT_EQ(stat((folders().runtime() + "sendto.list").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string entry = ktest::read_file(SendUsingFile());
    EXPECT_NE(entry.find("Name=Send using Kestrum to\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find(" -sendfile %f\n"), std::string::npos) << entry;
    // Without names only the plain entry is offered.
    s.set_list(SendToList{given.captions, {}});
    EXPECT_NE(ktest::read_file(SendUsingFile()).find("Name=Send using Kestrum\n"), std::string::npos);

    s.unlink();
    EXPECT_FALSE(Exists(SendUsingFile()));
    EXPECT_FALSE(Exists(folders().runtime() + "sendto.list"));
    EXPECT_FALSE(s.read_list(list));
}

TEST(SendToX11, AnotherProcessHoldingTheLinkKeepsThisOneUnlinked) {
    SendTo& s = x11_sendto();
    // The lock file as a linked instance leaves it, then another process takes it.
    ASSERT_TRUE(s.link());
    s.unlink();
    const std::string lock = folders().runtime() + "KestrumSendTo";
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here.
        int fd = open(lock.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        char c = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_FALSE(s.link()) << "another instance is linked";
    // Its list is what a -sendfile start's chooser reads.
    ktest::write_file(folders().runtime() + "sendto.list",
                      "KestrumSendToList 1\nA\nB\nC %s\nD %s %s\nBob\n-\nteam\n");
    SendToList list;
    ASSERT_TRUE(s.read_list(list));
    EXPECT_EQ(list.captions[3], "D %s %s");
    EXPECT_EQ(list.entries, (std::vector<std::string>{"Bob", "-", "team"}));
    (void)!write(go[1], "x", 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    EXPECT_FALSE(s.read_list(list)) << "the other instance is gone";
    EXPECT_TRUE(s.link());
    s.unlink();
}

}  // namespace
