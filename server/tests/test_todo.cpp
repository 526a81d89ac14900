#include "todo.h"

#include "dmalloc.h"
#include "friends.h"
#include "ini.h"
#include "user_prefs.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <utility>

#include "testsupport.h"
#include "ugroup_make.h"

namespace {

// alice (2) owns the list; bob (3) is her friend and in user group 5, carol (4) is neither.
class TodoTest : public UgroupUsersTest {
protected:
    void SetUp() override {
        UgroupUsersTest::SetUp();
        ASSERT_EQ(user_friends_add(2, 1, 3, "Bob", nullptr), 1);
        ASSERT_TRUE(ugtest::make_group(5, "Team", 0, 2, {{1, 3, ugtest::SEE, "bob"}}));
    }
    void visibility(const char* v) { ASSERT_EQ(user_value_set(2, "todo_visibility", v), 1); }
    // "1" or "0" per viewer: alice, bob, carol, admin, bob of host 2, the administrator of host 2
    std::string who_sees() {
        std::string s;
        // Host first, then user id. Ids 3 and 1 come back on host 2, so a check that ignored the
        // host would show up in the last two digits.
        for (auto [hid, uid] : {std::pair{1, 2}, {1, 3}, {1, 4}, {1, 1}, {2, 3}, {2, 1}})
            s += user_can_view_todo(2, hid, uid) ? '1' : '0';
        return s;
    }
};

TEST_F(TodoTest, VisibilityDecidesWhoSeesTheList) {
    EXPECT_EQ(user_todo_get_file_visibility(2), 0);
    EXPECT_EQ(who_sees(), "100100") << "never chosen: the owner and administrators only";
    const struct {
        const char* vis;
        const char* seen;
    } cases[] = {
        {"0", "100100"}, {"1", "111100"}, {"2", "111111"}, {"3", "110100"}, {"1005", "110100"},
        {"1009", "100100"}, // a user group that does not exist
    };
    for (const auto& c : cases) {
        visibility(c.vis);
        // The setting reads back as stored even for 1009, where group 9 is missing; only the view
        // check falls back to "100100". With 1005, group 5 lets bob in.
        EXPECT_EQ(user_todo_get_file_visibility(2), atoi(c.vis));
        EXPECT_EQ(who_sees(), c.seen) << "visibility " << c.vis;
    }
}

TEST_F(TodoTest, ChoiceTexts) {
    ini_set_by_name("local_name", "Acme");
    ini_apply();
    EXPECT_STREQ(user_todo_vis_text(0), "Only Me");
    EXPECT_STREQ(user_todo_vis_text(1), "Acme Users");
    EXPECT_STREQ(user_todo_vis_text(2), "Everyone");
    EXPECT_STREQ(user_todo_vis_text(3), "Friends");
    EXPECT_STREQ(user_todo_vis_text(1005), "Team");
    EXPECT_STREQ(user_todo_vis_text(1009), "Only Me");
    // Without a name of its own the server is the "Local" one.
    ini_set_by_name("local_name", "");
    ini_apply();
    EXPECT_STREQ(user_todo_vis_text(1), "Local Users");
}

TEST_F(TodoTest, ListIsStoredWhole) {
    char* t = user_todo_read(3);
    EXPECT_STREQ(t, "") << "never saved";
    // The caller owns the returned text, even an empty one.
    d_free(t);
    EXPECT_EQ(user_todo_file_time(3), 0);
    ASSERT_EQ(user_todo_save(3, "milk\r\nbread\n"), 1);
    EXPECT_EQ(ktest::read_file(user_todo_file(3)), "milk\r\nbread\n");
    t = user_todo_read(3);
    EXPECT_STREQ(t, "milk\r\nbread\n");
    d_free(t);
    EXPECT_GT(user_todo_file_time(3), 0);
    // Saving an empty text leaves an empty file instead of removing it.
    ASSERT_EQ(user_todo_save(3, ""), 1);
    EXPECT_TRUE(ktest::file_exists(user_todo_file(3)));
    EXPECT_EQ(ktest::read_file(user_todo_file(3)), "");
}

} // namespace
