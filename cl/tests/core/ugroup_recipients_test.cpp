// User-group recipients of an encrypted message: the expansion by fetched
// member lists, and the member cache with its two warnings.
#include "core/ugroup_recipients.h"

#include "core/address.h"
#include "core/files.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/folders.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The "-localhost" name is what the cache file stores and what the question prints in brackets:
// member(10, "A") gives the cache line "A-localhost" and the question line "A (A-localhost)". The
// uid shows in neither.
user member(int uid, const std::string& name) {
    user u = MakeUser(1, uid, name);
    u.global_user_name = name + "-localhost";
    return u;
}

// A group is an ordinary user record whose uid field holds the group id. Only is_user_group tells
// it from a person with the same two ids.
user group(int ugid, const std::string& title) {
    user g = MakeUser(1, ugid, title);
    g.is_user_group = true;
    return g;
}

std::vector<std::string> names(const std::vector<user>& list) {
    std::vector<std::string> out;
    for (const user& u : list) out.push_back(u.display);
    return out;
}

TEST(UGroupRecipients, GroupsBecomeTheirMembersInOrderWithoutRemovingDuplicates) {
    const user a = member(10, "A"), c = member(12, "C");
    const user g = group(7, "G"), h = group(8, "H");
    // G has two lists on purpose. For {g, c} the first list gives A and C, then c itself follows,
    // so C comes twice; "stale" would show up if a later list won or the lists were joined.
    std::vector<UMembers> fetched = {{g, {a, c}}, {g, {member(13, "stale")}}};
    EXPECT_EQ(names(ExpandUGroupRecipients({g, c}, fetched)), (std::vector<std::string>{"A", "C", "C"}));
    EXPECT_EQ(names(ExpandUGroupRecipients({h, g}, fetched)), (std::vector<std::string>{"H", "A", "C"}))
        << "a group not fetched yet stays itself; the first list of a group serves";
    user same_ids_no_group = MakeUser(1, 7, "G as user");
    EXPECT_EQ(names(ExpandUGroupRecipients({same_ids_no_group}, fetched)), (std::vector<std::string>{"G as user"}));
}

class UGroupCache : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        // The user is set before the path is asked for, because the cache path contains that
        // user's folder.
        MessageCacheSetUser("127.0.0.1:8132-ann");
        path = UGroupCacheFile(1, 7);
        ASSERT_FALSE(path.empty());
        // A cache file left on disk would make group 7 count as one already sent to, and the
        // first-message question would not be asked.
        RemoveFile(path);
    }
    void TearDown() override {
        RemoveFile(path);
        MessageCacheClear();
    }
    // Runs the cache step, recording the question; answer 2 is Yes.
    bool run(const std::vector<user>& members, bool warn, int answer) {
        // Both texts are emptied before each call, so an empty string afterwards means that this
        // run asked nothing, not that an older question was lost.
        asked.clear();
        check.clear();
        return CacheUGroupMembers(
            1, 7, "Staff", members, warn,
            [this, answer](const std::string& text, const std::string& check_text) {
                asked = text;
                check = check_text;
                return answer;
            },
            nullptr);
    }
    // The result of LoadFile is not looked at here, so a missing file is not reported as such.
    // Tests that need the difference use lib_exists or ReadUGroupCache.
    std::string cached() {
        std::string data;
        LoadFile(path, data);
        return data;
    }
    std::string path, asked, check;
};

TEST_F(UGroupCache, TheFileLivesInTheUsersOwnFolder) {
    EXPECT_EQ(path.substr(path.size() - std::string("user_groups/1-7-members.txt").size()),
              "user_groups/1-7-members.txt");
    EXPECT_NE(path.find("127.0.0.1"), std::string::npos);
}

TEST_F(UGroupCache, ANewGroupIsAskedAboutAndCachedOnYes) {
    const user a = member(10, "A"), b = member(11, "B");
    EXPECT_FALSE(run({a, b}, true, 1)) << "Cancel";
    EXPECT_EQ(asked,
              "You have not sent an encrypted message to the user group called 'Staff' before. The user group "
              "contains these members. Do you want to encrypt this message so that any of these members can "
              "decrypt it?\n \nA (A-localhost)\nB (B-localhost)\n");
    EXPECT_EQ(check, "Show this message when sending messages to new user groups");
    EXPECT_FALSE(lib_exists(path.c_str())) << "nothing cached after Cancel";
    EXPECT_TRUE(run({a, b}, true, 2));
    EXPECT_EQ(cached(), "A-localhost\nB-localhost\n");
}

TEST_F(UGroupCache, NewMembersAreListedApartFromTheOthers) {
    const user a = member(10, "A"), b = member(11, "B");
    // The stored line ends in CR LF. The carriage return must not count as part of the name, or A
    // would be listed as a new member too. The rewritten file ends its lines in LF alone.
    ASSERT_TRUE(SaveFile(path, "A-localhost\r\n"));
    EXPECT_TRUE(run({a, b}, true, 2));
    EXPECT_EQ(asked,
              "The user group called 'Staff' contains members who were not present last time you sent an encrypted "
              "message to it. The user group contains these members. Do you want to encrypt this message so that "
              "any of these members can decrypt it?\n \nNew Members\nB (B-localhost)\n \nOther Members\nA "
              "(A-localhost)\n");
    EXPECT_EQ(check, "Show this message when user group members change");
    EXPECT_EQ(cached(), "A-localhost\nB-localhost\n");
}

TEST_F(UGroupCache, LeftMembersAndTheWarningOffAskNothingButRewriteTheCache) {
    const user a = member(10, "A"), b = member(11, "B");
    ASSERT_TRUE(SaveFile(path, "A-localhost\nB-localhost\n"));
    // Answer 1 is Cancel, which would make the call return false if it were asked. The true result
    // therefore also shows that no question came up.
    EXPECT_TRUE(run({a}, true, 1));
    EXPECT_EQ(asked, "") << "members who left cause no warning";
    EXPECT_EQ(cached(), "A-localhost\n");
    EXPECT_TRUE(run({a, b}, false, 1));
    EXPECT_EQ(asked, "");
    EXPECT_EQ(cached(), "A-localhost\nB-localhost\n");
    RemoveFile(path);
    EXPECT_TRUE(run({b}, false, 1));
    EXPECT_EQ(asked, "") << "a new group without the warning";
    EXPECT_EQ(cached(), "B-localhost\n");
}

TEST_F(UGroupCache, LongLinesAreReadInPiecesAndAnEmptyFileIsAGroupSentToBefore) {
    std::vector<std::string> read;
    EXPECT_FALSE(ReadUGroupCache(path, read));
    // The line has 9997 + 2 = 9999 characters and the reader takes at most 9997 at a time, so "yz"
    // becomes an entry of its own. No character is dropped.
    ASSERT_TRUE(SaveFile(path, std::string(9997, 'x') + "yz\nshort\n"));
    ASSERT_TRUE(ReadUGroupCache(path, read));
    EXPECT_EQ(read, (std::vector<std::string>{std::string(9997, 'x'), "yz", "short"}));
    // An empty file reads successfully, while a missing one returned false above. The vector still
    // holds three entries from the last read, so this also shows that reading replaces its
    // content.
    ASSERT_TRUE(SaveFile(path, ""));
    ASSERT_TRUE(ReadUGroupCache(path, read));
    EXPECT_TRUE(read.empty());
    const user a = member(10, "A");
    EXPECT_TRUE(run({a}, true, 2));
    // The "New Members" heading belongs to the changed-members question. With an empty cache,
    // every present member counts as new.
    EXPECT_NE(asked.find("New Members\nA (A-localhost)\n"), std::string::npos);
}

}  // namespace
