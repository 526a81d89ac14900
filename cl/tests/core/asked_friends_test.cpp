/*
 * Checks the list of users already asked to become friends, which is held in memory and in a text
 * file in the logged-in user's folder. Clearing the list plays a new login: the next
 * HasAskedAddFriend reads the file again, so a test looks a user up before it reads
 * AskedAddFriends. SetAskedAddFriend adds to both places. MessageCacheSetUser decides whose folder
 * is used, so a change of user goes together with a clear.
 */
#include "core/asked_friends.h"

#include "core/controller.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/folders.h"
#include "core/message_cache.h"
#include "testsupport.h"
#include "../reset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cl;

namespace {

user asked(int hid, int uid, const std::string& global, const std::string& display) {
    user u;
    u.hid = hid;
    u.uid = uid;
    u.global_user_name = global;
    u.display = display;
    return u;
}

class AskedFriends : public testing::Test {
protected:
    void SetUp() override {
        // If this fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        cltest::ResetClient();
        Controller().host = "127.0.0.1";
        Controller().port = 8132;
        OwnUser().user_name = "ann";
        MessageCacheSetUser("127.0.0.1:8132-ann");
        // The list outlives a single test, so entries of an earlier one are dropped here.
        ClearAskedAddFriend();
    }
    void TearDown() override {
        ClearAskedAddFriend();
        MessageCacheClear();
        OwnUser() = user{};
        cltest::ResetClient();
    }
    // The colon of the host and port becomes an underscore in the folder name.
    std::string file() { return GetPath() + "users/127.0.0.1_8132-ann/asked_add_friends.txt"; }
};

TEST_F(AskedFriends, EscapedNamesComeBackWholeAndMatchAfterTheNextLogin) {
    EXPECT_EQ(MessageCacheFile("x.dat"), GetPath() + "users/127.0.0.1_8132-ann/x.dat");
    EXPECT_TRUE(lib_is_dir((GetPath() + "users/127.0.0.1_8132-ann").c_str())) << "the folder is made";
    user bob = asked(1, 7, "bob\\north|x", "Bob: the\nbuilder");
    bob.state = 2;  // a full copy is kept in memory
    EXPECT_FALSE(HasAskedAddFriend(bob));
    SetAskedAddFriend(bob);
    SetAskedAddFriend(asked(2, 9, "", "Cy"));
    // A backslash is doubled, a bar becomes \b, a colon \c and a newline \n. Each field ends with
    // a colon, the last one too, and an empty name leaves two colons together.
    EXPECT_EQ(ktest::read_file(file()), "1:7:bob\\\\north\\bx:Bob\\c the\\nbuilder:\n2:9::Cy:\n");

    // The next login reads the file back.
    ClearAskedAddFriend();
    user again;
    again.hid = 1;
    again.uid = 7;
    EXPECT_TRUE(HasAskedAddFriend(again)) << "matched by host and user id";
    ASSERT_EQ(AskedAddFriends().size(), 2u);
    EXPECT_EQ(AskedAddFriends()[0].display, "Bob: the\nbuilder");
    EXPECT_EQ(AskedAddFriends()[0].global_user_name, "bob\\north|x");
    EXPECT_EQ(AskedAddFriends()[0].state, 0) << "only the four fields are stored";
    user group = again;
    group.is_user_group = true;
    EXPECT_FALSE(HasAskedAddFriend(group)) << "the kind flags count";

    // Another user's login reads that user's own folder.
    ClearAskedAddFriend();
    MessageCacheSetUser("127.0.0.1:8132-bob");
    EXPECT_FALSE(HasAskedAddFriend(again));
    // A login name cannot lead out of the users folder: no file at all.
    MessageCacheSetUser("127.0.0.1:8132-../x/y");
    EXPECT_EQ(MessageCacheFile("f"), "");
    ClearAskedAddFriend();
    EXPECT_FALSE(HasAskedAddFriend(again));
    SetAskedAddFriend(again);
    // This is the folder that the first part of the refused name would give; storing an entry must
    // not create it.
    EXPECT_FALSE(lib_is_dir((GetPath() + "users/127.0.0.1_8132-..").c_str()));
}

TEST_F(AskedFriends, LinesStayWithin990AndLongOrWindowsLinesAreRead) {
    const std::string colons(2000, ':');  // each escaped to two characters
    // The result does not matter; the lookup makes the list load before entries are added.
    HasAskedAddFriend(user{});
    SetAskedAddFriend(asked(1, 3, std::string(600, 'g'), colons));
    SetAskedAddFriend(asked(1, 4, "", std::string(1200, 'd')));
    std::string text = ktest::read_file(file());
    size_t first = text.find('\n');
    ASSERT_NE(first, std::string::npos);
    // The first line, its newline included; one less where an escape would be cut in two.
    EXPECT_GE(first + 1, 989u);
    EXPECT_LE(first + 1, 990u);
    // The second line has nothing to escape, so it fills the limit exactly.
    EXPECT_EQ(text.size() - first - 1, 990u);
    ClearAskedAddFriend();
    EXPECT_TRUE(HasAskedAddFriend(asked(1, 4, "", "")));
    ASSERT_EQ(AskedAddFriends().size(), 2u);
    EXPECT_EQ(AskedAddFriends()[0].global_user_name, std::string(600, 'g'));
    const std::string& cut = AskedAddFriends()[0].display;
    EXPECT_EQ(cut, colons.substr(0, cut.size())) << "shortened between escapes";
    EXPECT_GT(cut.size(), 180u);

    // Windows line ends, and a line past 998 characters is read up to there.
    ktest::write_file(file(), "5:6:g:Dee:\r\n5:7::" + std::string(1100, 'e') + "\r\n");
    ClearAskedAddFriend();
    EXPECT_TRUE(HasAskedAddFriend(asked(5, 7, "", "")));
    ASSERT_EQ(AskedAddFriends().size(), 2u);
    EXPECT_EQ(AskedAddFriends()[0].display, "Dee");
    // "5:7::" takes 5 of the 998 characters. The rest of the long line is dropped and does not
    // turn into a third entry.
    EXPECT_EQ(AskedAddFriends()[1].display.size(), 998u - 5u);
}

TEST_F(AskedFriends, AFileThatCannotBeWrittenKeepsTheEntryInMemory) {
    // mkdir creates only the last part of a path, so the user's folder must already exist here and
    // the file must not.
    ASSERT_EQ(mkdir(file().c_str(), 0700), 0);  // a folder in the file's place
    EXPECT_FALSE(HasAskedAddFriend(asked(1, 2, "", "Al")));
    SetAskedAddFriend(asked(1, 2, "", "Al"));
    // Nothing was cleared in between, so the answer comes from memory.
    EXPECT_TRUE(HasAskedAddFriend(asked(1, 2, "", "")));
}

}  // namespace
