// Group introductions, categories, news links, mail addresses, the ratings
// switch and the chat history of a room.
#include "dfile.h"
#include "dmalloc.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "member.h"
#include "timer.h"
#include "user_fixture.h"

#include <cstring>
#include <string>

namespace {

int64_t fixed_now() { return 1700000000; }

// Each test gets a known domain and a clock that stands still. Settings, caches and the clock hook
// are global to the process, so whatever a test fills must be undone before the next one.
class GroupTexts : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "example.org");
        ini_apply();
        time_set_system_clock_hook(fixed_now);
    }
    // Undoes the set-up in reverse: the group, index and category data go first, then the fixed
    // clock, and the base fixture last.
    void TearDown() override {
        group_categories_free();
        idx_close();
        idx_cache_free_all();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    // Without ini_apply, which would put the host id back.
    static void set(const char* name, const char* value) { ini_set_by_name(name, value); }
    // A local group; a title "name rest" with news naming gives the news name.
    static void make_group(int gid, const char* title, std::initializer_list<int> bits, int min = 0, int max = 0) {
        // The host id is read at this moment, so a test that wants another one must call
        // set_host_id before making its groups.
        gdat g{};
        g.hid = host_id();
        g.gid = gid;
        g.min = min;
        g.max = max;
        for (int b : bits) gdat_set_flag(&g, b, 1);
        ncpy(g.title, title, sizeof g.title - 1);
        ASSERT_EQ(group_addrec(&g), 1);
    }
};

TEST_F(GroupTexts, IntroductionIsStoredWholeAndReadBackCut) {
    EXPECT_STREQ(group_get_intro(4), "");
    // 12000 characters with a different last one: the z shows that the file was stored to its end,
    // although reading back stops at GROUP_INTRO_MAX.
    const std::string text = std::string(11999, 'a') + "z";
    ASSERT_NE(group_set_intro(4, text.c_str()), 0);
    EXPECT_EQ(ktest::read_file(file_group(4, "intro.dat")), text);
    EXPECT_EQ(std::string(group_get_intro(4)), text.substr(0, GROUP_INTRO_MAX));
}

TEST_F(GroupTexts, CategoryNamesFromTheFileOrDefaults) {
    group_categories_read();
    const char* const defaults[] = {"Sports", "Music", "Computers", "Science", "Film/TV", "Social"};
    const char* const* list = group_category_list();
    for (int i = 0; i < 6; i++) EXPECT_STREQ(list[i], defaults[i]);
    // The list ends with a null pointer after the six names.
    EXPECT_EQ(list[6], nullptr);
    EXPECT_STREQ(group_category_text(GF_COMPUTERS), "Computers");
    // A number that is no category gives an empty string, not null.
    EXPECT_STREQ(group_category_text(5), "");
    EXPECT_STREQ(group_category_text(12), "");

    ktest::write_file(file_root("group_categories.dat"),
                      "# names\n3 Coding\n0 Zero\n7 Seven\n1\tBall games\n6\n2 Jazz\r\n");
    group_categories_read();
    list = group_category_list();
    EXPECT_STREQ(group_category_text(GF_COMPUTERS), "Coding");
    EXPECT_STREQ(list[0], "Ball"); // one word only
    EXPECT_STREQ(list[1], "Jazz");
    EXPECT_STREQ(list[5], "Social");
    // Names stay when a later file leaves their positions out.
    ktest::write_file(file_root("group_categories.dat"), "4 Physics\n");
    group_categories_read();
    EXPECT_STREQ(group_category_text(GF_COMPUTERS), "Coding");
    EXPECT_STREQ(group_category_text(GF_SCIENCE), "Physics");
}

TEST_F(GroupTexts, NewsLinksAndMailAddresses) {
    // Comes before the groups are made, so that they belong to host 3.
    set_host_id(3);
    set("smtp_user_base", "g.");
    make_group(8, "plain title", {GF_GROUP});
    make_group(9, "comp.test The test group", {GF_GROUP, GF_NNTP, GF_NNTPNAME});
    // Without a news name the address is the base, host id and group id, "g." + "3_8"; with one,
    // the name takes the place of the numbers.
    EXPECT_STREQ(group_email_address(8), "g.3_8@example.org");
    EXPECT_STREQ(group_email_address(9), "g.comp.test@example.org");

    char bf[8];
    EXPECT_STREQ(group_nntp_name_or_num(8, bf, sizeof bf), "8");
    EXPECT_STREQ(group_nntp_name_or_num(9, bf, sizeof bf), "comp.te"); // size - 1 characters
    // An unknown group gives null, so callers can tell it from a number.
    EXPECT_EQ(group_nntp_name_or_num(10, bf, sizeof bf), nullptr);

    EXPECT_STREQ(nntp_base_ref(), "news://example.org");
    EXPECT_EQ(group_nntp_ref(group_getrec(3, 9)), nullptr); // the news server is off
    set("nntp_listen", "true");
    EXPECT_STREQ(group_nntp_ref(group_getrec(3, 9)), "news://example.org/comp.test");
    EXPECT_EQ(group_nntp_ref(group_getrec(3, 8)), nullptr); // no news name
    EXPECT_EQ(group_nntp_ref(nullptr), nullptr);
    set("nntp_port", "1119");
    // The new port shows at once, since these functions follow the setting without ini_apply.
    EXPECT_STREQ(nntp_base_ref(), "news://example.org:1119");
    EXPECT_STREQ(group_nntp_ref(group_getrec(3, 9)), "news://example.org:1119/comp.test");
}

TEST_F(GroupTexts, RatingsFollowTheSettingAndTheGroup) {
    make_group(8, "rated", {GF_GROUP, GF_RATINGS});
    make_group(9, "unrated", {GF_GROUP});
    make_group(10, "room", {GF_RATINGS});
    // Setting 2 shows ratings only in groups with GF_RATINGS, 1 in both groups, and 0 nowhere. The
    // room has GF_RATINGS but not GF_GROUP, so it stays at 0 throughout, as does group 11, which
    // does not exist.
    const struct {
        const char* use;
        int rated, unrated, room, unknown;
    } cases[] = {{"2", 1, 0, 0, 0}, {"1", 1, 1, 0, 0}, {"0", 0, 0, 0, 0}};
    for (const auto& c : cases) {
        set("use_group_ratings", c.use);
        EXPECT_EQ(group_show_ratings(8), c.rated) << c.use;
        EXPECT_EQ(group_show_ratings(9), c.unrated) << c.use;
        EXPECT_EQ(group_show_ratings(10), c.room) << c.use;
        EXPECT_EQ(group_show_ratings(11), c.unknown) << c.use;
    }
}

TEST_F(GroupTexts, ChatHistoryShowsWhatTheReaderMaySee) {
    // The range 1 to 6 matches the six lines written below, which are numbered from 1.
    make_group(12, "room", {}, 1, 6);
    struct line {
        int from_uid, to_uid, waiting;
        const char* text;
    } lines[] = {
        {2, 0, 0, "hello all"}, {3, 2, 0, "to alice"}, {2, 3, 0, "to bob"},
        {2, 0, 1, "alice waits"}, {3, 0, 1, "bob waits"}, {2, 0, 0, "bye"},
    };
    int n = 0;
    for (const line& l : lines) {
        idx r{};
        r.version = IDX_REC_VERSION;
        r.item = ++n;
        r.size = 60;
        r.from_hid = 1;
        r.from_uid = l.from_uid;
        // A line for everybody has 0 in both receiver fields.
        r.to_hid = l.to_uid ? 1 : 0;
        r.to_uid = l.to_uid;
        item_set_flag(&r, 0, l.waiting);
        // Sender name and text share one field, each ended by a tab; the history turns them into
        // "u2: hello all".
        nsprintf(r.fromsubj, sizeof r.fromsubj - 1, "u%d\t%s\t", l.from_uid, l.text);
        ASSERT_EQ(idx_write_item(12, &r), 1) << item_err();
    }
    int len = -1;
    // Bob (3) sees lines for all, his own and those to him, and his own waiting line.
    char* text = chat_history(12, 1, 3, -5, 99, &len);
    ASSERT_NE(text, nullptr);
    // The range asked for, -5 to 99, is cut to items 1 to 6. Only item 4 is left out, as it is
    // Alice's waiting line.
    EXPECT_EQ(std::string(text), "u2: hello all\nu3: to alice\nu2: to bob\nu3: bob waits\nu2: bye\n");
    EXPECT_EQ(len, static_cast<int>(strlen(text)));
    // The caller owns the returned text and must free it with d_free.
    d_free(text);
    // Carol (4) sees neither private line nor anybody's waiting line; the range is cut.
    text = chat_history(12, 1, 4, 2, 5, &len);
    // Items 2 to 5 are two private lines and two waiting ones. With nothing left to show the
    // result is null rather than an empty string, and the length is set to 0.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(len, 0);
    text = chat_history(12, 1, 4, 5, 6, &len);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "u2: bye\n");
    d_free(text);
    EXPECT_EQ(chat_history(13, 1, 4, 1, 6, &len), nullptr);
    // A moderator (5) sees every waiting line, but still no line meant for others.
    ASSERT_EQ(member_local(12, 1, 5, "mod", "", 0, 0, 0, 0, 1, 0, 0, 0, 1), 1);
    text = chat_history(12, 1, 5, 1, 6, &len);
    ASSERT_NE(text, nullptr);
    // Items 2 and 3 are missing because moderating does not open private lines.
    EXPECT_STREQ(text, "u2: hello all\nu2: alice waits\nu3: bob waits\nu2: bye\n");
    d_free(text);
    member_cache_free();
}

} // namespace
