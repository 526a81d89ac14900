// The automatic subscriptions of new users: autosub.dat read and written in
// this process, and on a real server the administrator's settings page
// putting a group on the list and -set_user subscribing the new user to it.
#include "autosub.h"
#include "group_store.h"
#include "server_cli.h"
#include "sub.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace groupstore;

class AutosubFile : public UserDataTest {
protected:
    void TearDown() override {
        autosub_free();
        UserDataTest::TearDown();
    }
    std::string file() { return ktest::read_file(dir.file("autosub.dat")); }
    void load(const std::string& text) {
        ktest::write_file(dir.file("autosub.dat"), text);
        autosub_load();
    }
    std::vector<std::vector<int>> entries() {
        std::vector<std::vector<int>> v;
        for (const autosub_node* n = autosub_list(); n; n = n->next) v.push_back({n->hid, n->gid, n->auto_open});
        return v;
    }
};

TEST_F(AutosubFile, LoadingKeepsWellFormedLinesNewestFirst) {
    autosub_load(); // no file: an empty list
    EXPECT_TRUE(entries().empty());
    load("1 42\n0 5 1\n2 0 1\n7\n\n3\t9\t1\r\n-1 4 0\n");
    EXPECT_EQ(entries(), (std::vector<std::vector<int>>{{3, 9, 1}, {1, 42, 0}}));
    EXPECT_TRUE(autosub_check(1, 42));
    EXPECT_FALSE(autosub_check_open(1, 42));
    EXPECT_TRUE(autosub_check_open(3, 9));
    EXPECT_FALSE(autosub_check(0, 5));
    ASSERT_EQ(autosub_save(), 1);
    EXPECT_EQ(file(), "3 9 1\n1 42 0\n");
}

TEST_F(AutosubFile, SettingChangesTheFileOnlyWhenTheListChanges) {
    load("1\t42\n");
    autosub_set(1, 42, 1, 0); // already there with that switch: the file stays as it was
    EXPECT_EQ(file(), "1\t42\n");
    autosub_set(1, 7, 1, 1);
    EXPECT_EQ(file(), "1 7 1\n1 42 0\n");
    autosub_set(2, 7, 0, 0); // not on the list
    EXPECT_EQ(file(), "1 7 1\n1 42 0\n");

    // Twice on the list: switching changes the first entry only, off removes both.
    load("1 5 0\n1 5 1\n");
    autosub_set(1, 5, 1, 0);
    EXPECT_EQ(file(), "1 5 0\n1 5 0\n");
    EXPECT_EQ(autosub_check_open(1, 5), 0);
    autosub_set(1, 5, 0, 0);
    EXPECT_EQ(file(), "");
    EXPECT_FALSE(autosub_check(1, 5));
}

// autosub.dat that cannot be replaced (a folder holding a file): the save
// fails, leaves no temporary file, and the list stays changed in memory.
TEST_F(AutosubFile, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
    ASSERT_EQ(mkdir(dir.file("autosub.dat").c_str(), 0700), 0);
    ktest::write_file(dir.file("autosub.dat/keep"), "x");
    autosub_set(1, 43, 1, 0);
    EXPECT_TRUE(autosub_check(1, 43));
    EXPECT_EQ(autosub_save(), 0);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 0);
}

class AutosubServer : public GroupStoreTest {};

TEST_F(AutosubServer, ANewUserIsSubscribedToTheGroupsTheAdministratorMarked) {
    make_group("Garden+Club", "&isautosub=on");
    make_group("Tea+Room", "&isautosub=on&is_auto_open=on");
    EXPECT_EQ(ktest::read_file(s.dir.file("autosub.dat")), "1 2 1\n1 1 0\n");
    // Not the administrator: the list stays.
    EXPECT_TRUE(has(client("alice", "cmd=r_newgroup&gid=&title=Alices+Club&days=30&isautosub=on"),
                    "Create new group succeeded"));
    // The settings page shows the entry; unticking it takes the group off.
    const std::string page = browser("admin", "cmd=cmd_group_mod&gid=2");
    EXPECT_TRUE(std::regex_search(page, std::regex("name=\"isautosub\"[^>]*checked"))) << page;
    EXPECT_TRUE(has(client("admin", "cmd=r_newgroup&gid=2&title=Tea+Room&days=30"), "succeeded"));
    EXPECT_EQ(ktest::read_file(s.dir.file("autosub.dat")), "1 1 0\n");

    ktest::RunResult made = servercli::kestrum(s, {"-set_user", "carol", "carolpw"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    offline([](Offline&) {
        const int carol = BOB + 1;
        sub_node* l = sub_get(carol);
        const sub_node* n = sub_find(l, 1, 1);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->rec.auto_open, 0);
        EXPECT_EQ(n->rec.last_item, 0);
        EXPECT_FALSE(n->rec.delete_it);
        EXPECT_EQ(sub_find(l, 1, 2), nullptr);
        EXPECT_EQ(sub_find(l, 1, 3), nullptr);
        sub_free_maybe(carol, l);
        // Made before the marks: none.
        l = sub_get(BOB);
        EXPECT_EQ(sub_find(l, 1, 1), nullptr);
        sub_free_maybe(BOB, l);
    }, false);
}

} // namespace
