// The rules of the article lists inside the server process: the word filter
// of list searches, the hide-old and acceptance rules, and the article
// counts of group lists with and without accurate_article_counts.
#include "cmd.h"
#include "cmd_group_list.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "member.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_fixture.h"

#include <ctime>
#include <string>

namespace {

constexpr int GID = 7;
constexpr int ADMIN = 1, ALICE = 2, BOB = 3, CAROL = 4, DAVE = 5, ERIN = 6;
int64_t month_ago() { return static_cast<int64_t>(::time(nullptr)) - 30 * 86400; }

TEST(GroupListWords, FilterTable) {
    const std::string long_word(120, 'x');
    const struct {
        std::string words;
        int all;
        std::string text;
        int match;
    } cases[] = {
        {"", 0, "anything", 1},
        {" \t\r\n  ", 1, "anything", 1},
        {"ROSE", 0, "A red rose", 1},
        {"rose tulip", 0, "tulips only", 1},
        {"rose tulip", 1, "tulips only", 0},
        {"rose tulip", 1, "tulip and rose", 1},
        {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w0 eleventh", 0, "the eleventh", 0},
        {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w0 eleventh", 1, "w1 w2 w3 w4 w5 w6 w7 w8 w9 w0", 1},
        {long_word, 1, std::string(99, 'x'), 1},
    };
    for (const auto& c : cases) {
        cmd_search_start(c.words.c_str(), c.all);
        EXPECT_EQ(cmd_search_match(c.text.c_str()), c.match) << "[" << c.words << "] " << c.all << " " << c.text;
    }
    cmd_search_start("", 0);
}

class GroupListRules : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("hide_old_articles", "14 days");
        ini_apply();
        expire_clearbytes();
        expire_ini_reloaded();
        const char* names[] = {"admin", "alice", "bob", "carol", "dave", "erin"};
        for (int uid = ADMIN; uid <= ERIN; uid++) save_test_user(uid, names[uid - 1], names[uid - 1]);
        uinfo_hash_free();
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid = ALICE; uid <= ERIN; uid++) uinfo_setf(uinfo_find(1, uid, 0), f_root, 0);
        uinfo_setf(uinfo_find(1, ERIN, 0), f_modify_every_group, 1);
        vars[VAR_FIRST_ADMIN_UID] = ADMIN;
        item_ini_loaded();
        gdat g{};
        g.hid = 1;
        g.gid = GID;
        gdat_set_flag(&g, GF_GROUP, 1);
        nsprintf(g.title, sizeof g.title - 1, " group %d", GID);
        ASSERT_EQ(group_addrec(&g), 1);
        // carol moderates, dave may change the group.
        ASSERT_EQ(member_local(GID, 1, CAROL, "carol", "", 0, 0, 0, 0, 1, 0, 0, 0, 1), 1);
        ASSERT_EQ(member_local(GID, 1, DAVE, "dave", "", 0, 0, 0, 0, 1, 0, 1, 0, 0), 1);
        // 1: bob's, a month old; 2: bob's; 3: alice's, waiting for acceptance.
        post(BOB, true);
        post(BOB, false);
        post(ALICE, false);
        idx r = *idx_read_item(GID, 3);
        item_set_flag(&r, 0, 1);
        ASSERT_EQ(idx_write_item(GID, &r), 1);
    }
    void TearDown() override {
        cur_hid = cur_uid = 0;
        cur_inf = nullptr;
        time_set_system_clock_hook(nullptr);
        item_close();
        idx_close();
        idx_cache_free_all();
        member_cache_free();
        gindex_free_all();
        UserDataTest::TearDown();
    }
    static void post(int uid, bool old) {
        time_set_system_clock_hook(old ? month_ago : nullptr);
        item_parameters p;
        item_parameters_clear(&p);
        p.from_hid = 1;
        p.from_uid = uid;
        p.is_discussion = 1;
        const std::string text = "From: u\nSubject: s\n\nbody\n";
        int num = group_additem(GID), retry = 0;
        ASSERT_EQ(item_put_tof(GID, num, text.c_str(), static_cast<int>(text.size()), &p, &retry), 1) << item_err();
        time_set_system_clock_hook(nullptr);
    }
    static void as(int uid) {
        cur_hid = 1;
        cur_uid = uid;
        cur_inf = uid >= 1 ? uinfo_find(1, uid, 0) : nullptr;
    }
    static std::string seen() {
        std::string out;
        for (int n = 1; n <= 3; n++) out += cmd_can_see_article(GID, idx_read_item(GID, n)) ? "1" : "0";
        return out;
    }
};

TEST_F(GroupListRules, VisibilityAndCounts) {
    const gdat g = *group_getrec(1, GID);
    const struct {
        int uid;
        const char* seen;   // articles 1..3 by cmd_can_see_article
        int exact, exact_new; // accurate counts since 0 and since 2
    } cases[] = {
        {ADMIN, "110", 3, 1},  // no hide-old; counts as moderator
        {ALICE, "011", 2, 1},  // her own waiting article, not the old one
        {BOB, "010", 1, 0},    // poster of the old one: hidden all the same
        {CAROL, "010", 3, 1},  // a moderator lists old ones in counts only
        {DAVE, "110", 3, 1},   // may change the group: old ones stay, counts as moderator
        {ERIN, "110", 2, 0},   // may change every group
        {0, "010", 1, 0},      // a guest is never a poster
    };
    for (const auto& c : cases) {
        as(c.uid);
        EXPECT_EQ(seen(), c.seen) << c.uid;
        ini_set_by_name("accurate_article_counts", "true");
        ini_apply();
        EXPECT_EQ(cmd_group_get_num_items_int(&g, 0), c.exact) << c.uid;
        EXPECT_EQ(cmd_group_get_num_items_int(&g, 2), c.exact_new) << c.uid;
        ini_set_by_name("accurate_article_counts", "false");
        ini_apply();
        EXPECT_EQ(cmd_group_get_num_items_int(&g, 0), 3) << c.uid;
        EXPECT_STREQ(cmd_group_get_num_items(&g), "3?") << c.uid;
    }
    EXPECT_EQ(cmd_get_old_time(1, BOB), 14 * 86400);
    EXPECT_EQ(cmd_get_old_time(1, ADMIN), 0);
    EXPECT_EQ(cmd_item_hide_old(GID, idx_read_item(GID, 1), 1, DAVE), 0);
    EXPECT_EQ(cmd_item_hide_old(GID, idx_read_item(GID, 1), 1, CAROL), 1);
}

} // namespace
