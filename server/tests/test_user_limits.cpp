// Daily post and deletion counters, the right to delete articles, making an
// administrator and forgetting a record on open connections, over a small
// users.dat on its own data root.
#include "user.h"

#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "uinfo.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

// The flags are bit numbers, while the f: field of a users.dat line holds the mask as a decimal
// number: flag 3 would be written as 8.
constexpr int bit(int flag) { return 1 << flag; }

// Host 1: ann the administrator, del who may delete articles, pat who may
// not, gone (deleted, with the right), carol (banned, in permission group 3).
std::string fixture() {
    // The first line is a header, and each account follows on a line of its own. Pat has no f:
    // field and so no flags, and gone has two flags joined in one mask.
    return "100\n"
           "v:4|h:1|u:1|0:ann|4:Ann|1=1|f:" + std::to_string(bit(f_root)) + "|s:1|\n"
           "v:4|h:1|u:2|0:del|4:Del|1=1|f:" + std::to_string(bit(f_delete_articles)) + "|s:1|\n"
           "v:4|h:1|u:3|0:pat|4:Pat|1=1|s:1|\n"
           "v:4|h:1|u:4|0:gone|4:Gone|1=1|f:" + std::to_string(bit(f_delete_articles) | bit(f_deleted)) + "|s:1|\n"
           "v:4|h:1|u:5|0:carol|4:Carol|1=1|6=3|f:" + std::to_string(bit(f_banned)) + "|s:1|\n";
}

// The record is not entered in the user table; the caller frees it. All posters share uid 9, so
// tests that tell them apart do so by host and name.
uinfo* poster(int hid, const char* name) {
    uinfo* u = uinfo_new();
    u->hid = hid;
    u->uid = 9;
    uinfo_sets(u, field_user, name);
    return u;
}

// The value goes in as text, as a setting would. A failed assertion here ends this helper but not
// the calling test.
void set(const char* name, int value) { ASSERT_TRUE(ini_set_by_name(name, std::to_string(value).c_str())) << name; }

class UserLimits : public UserDataTest {
protected:
    // Set while the fixture is being constructed, which works because dir belongs to the base
    // class and is ready by then.
    std::string dat = dir.file("users.dat");
    void TearDown() override {
        // Both counter lists outlive the fixture object, so counts left here would use up the
        // limits of the next test.
        user_post_list_free();
        user_del_list_free();
        UserDataTest::TearDown();
    }
    void load() {
        ASSERT_TRUE(ktest::write_file(dat, fixture()));
        ASSERT_EQ(uinfo_hash_load(), 1);
    }
    // Counts the lines that start with v and hold this exact login name. The bars on both sides of
    // the key keep "ann" from matching a longer name.
    int valid_lines_of(const std::string& name) {
        int n = 0;
        size_t at = 0;
        std::string text = ktest::read_file(dat), key = "|0:" + name + "|";
        // The position stays on a line feed and the line begins one past it, so the header before
        // the first line feed is not looked at. The increment at the end moves on to the next line
        // feed; after the last one the line is empty and is not counted.
        while ((at = text.find('\n', at)) != std::string::npos) {
            size_t e = text.find('\n', at + 1);
            std::string line = text.substr(at + 1, e == std::string::npos ? std::string::npos : e - at - 1);
            if (!line.empty() && line[0] == 'v' && line.find(key) != std::string::npos) n++;
            at++;
        }
        return n;
    }
};

TEST_F(UserLimits, UserPostsUpToTheLimitUntilTheDailyRun) {
    set("max_daily_posts_per_user", 2);
    uinfo* u = poster(1, "ann");
    char msg[5000];
    EXPECT_EQ(user_can_post_article(u, "10.0.0.1", 0, msg), 1);
    // The text is filled in even when the post is allowed, so the return value decides and not the
    // message.
    EXPECT_STREQ(msg, "You can only post 2 articles per day");
    EXPECT_EQ(user_can_post_article(u, "10.0.0.1", 0, msg), 1);
    EXPECT_EQ(user_can_post_article(u, "10.0.0.1", 0, msg), 0);
    EXPECT_STREQ(msg, "You can only post 2 articles per day");
    EXPECT_EQ(user_can_post_article(u, "10.0.0.2", 0, nullptr), 0); // a new address changes nothing
    // Three tries from the first address and one from the second make 4, although the limit is 2.
    EXPECT_EQ(user_post_list_find_add("ann", 1, 0)->count, 4);    // refused posts count too
    // Dropping the counters is what starts a new day: the same poster is let through again.
    user_post_list_free();
    EXPECT_EQ(user_can_post_article(u, "10.0.0.1", 0, msg), 1);
    uinfo_free(u);
}

TEST_F(UserLimits, NegativeLimitCountsNothingAndZeroRefusesAll) {
    struct {
        int limit;
        int allowed;
    } cases[] = {{-1, 1}, {-50, 1}, {0, 0}};
    // Below zero there is no limit, and at zero each post is refused. In neither case does a
    // counter move, unlike a refusal under a positive limit.
    for (auto& c : cases) {
        set("max_daily_posts_per_user", c.limit);
        set("max_daily_smtp_posts_per_ip", c.limit);
        uinfo* u = poster(1, "ann");
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(user_can_post_article(u, "10.0.0.1", 0, nullptr), c.allowed) << c.limit;
            // Without a user the address is counted instead, here against the mail limit because
            // the flag is 0.
            EXPECT_EQ(user_can_post_article(nullptr, "10.0.0.1", 0, nullptr), c.allowed) << c.limit;
        }
        // The lookup makes a counter when there is none, so 0 means that nothing was counted under
        // this key. Users are kept by name and host; a mail address has host 0 and kind 1.
        EXPECT_EQ(user_post_list_find_add("ann", 1, 0)->count, 0) << c.limit;
        EXPECT_EQ(user_post_list_find_add("10.0.0.1", 0, 1)->count, 0) << c.limit;
        uinfo_free(u);
        user_post_list_free();
    }
}

// Each row is a poster of its own: with a limit of 1 every first post goes
// through and every second one is refused.
TEST_F(UserLimits, PostersAreCountedApart) {
    set("max_daily_posts_per_user", 1);
    set("max_daily_smtp_posts_per_ip", 1);
    set("max_daily_anonymous_nntp_posts_per_ip", 1);
    uinfo* here = poster(1, "ann");
    uinfo* there = poster(2, "ann");
    uinfo* same_as_ip = poster(1, "10.0.0.1");
    uinfo* upper = poster(1, "Ann");
    struct {
        const char* what;
        const uinfo* u;
        const char* ip;
        // For an address the flag picks the limit, 0 for mail and 1 for anonymous news. For a user
        // it picks a second counter, so ann on host 1 gets one post with each value.
        int flag;
    } rows[] = {
        {"user on host 1", here, "10.0.0.1", 0},
        {"same name on host 2", there, "10.0.0.1", 0},
        {"same user, authenticated news or mail", here, "10.0.0.1", 1},
        {"a user named like the address", same_as_ip, "10.0.0.9", 0},
        {"names compare exactly", upper, "10.0.0.1", 0},
        {"the address by mail", nullptr, "10.0.0.1", 0},
        {"the address by anonymous news", nullptr, "10.0.0.1", 1},
    };
    // All rows post once before any posts twice. If two rows shared a counter, the later one would
    // already be refused in this first pass.
    for (auto& r : rows) EXPECT_EQ(user_can_post_article(r.u, r.ip, r.flag, nullptr), 1) << r.what;
    for (auto& r : rows) EXPECT_EQ(user_can_post_article(r.u, r.ip, r.flag, nullptr), 0) << r.what;
    for (uinfo* u : {here, there, same_as_ip, upper}) uinfo_free(u);
}

TEST_F(UserLimits, AddressesTakeTheirOwnLimitAndText) {
    set("max_daily_smtp_posts_per_ip", 3);
    set("max_daily_anonymous_nntp_posts_per_ip", 1);
    char msg[5000];
    EXPECT_EQ(user_can_post_article(nullptr, "10.1.2.3", 1, msg), 1);
    EXPECT_STREQ(msg, "Only 1 articles can be posted from your ip address (10.1.2.3) per day");
    EXPECT_EQ(user_can_post_article(nullptr, "10.1.2.3", 1, msg), 0);
    // The two news posts above have not touched the mail counter of the same address, so all three
    // mail posts still pass.
    for (int i = 0; i < 3; i++) EXPECT_EQ(user_can_post_article(nullptr, "10.1.2.3", 0, msg), 1) << i;
    EXPECT_EQ(user_can_post_article(nullptr, "10.1.2.3", 0, msg), 0);
    EXPECT_STREQ(msg, "Only 3 articles can be posted from your ip address (10.1.2.3) per day");
}

TEST_F(UserLimits, CountersAreFoundAgainAndNewestFirst) {
    // The hash ignores case but the key comparison does not. That puts "ann" and "ANN" in one
    // bucket as two counters, which the order check below relies on.
    EXPECT_EQ(user_post_hash("Ann"), user_post_hash("aNN"));
    for (const char* name : {"", "ann", "10.0.0.1", "a much longer name than most"}) {
        EXPECT_GE(user_post_hash(name), 0);
        EXPECT_LT(user_post_hash(name), USER_POST_BUCKETS);
    }
    user_post_count* a = user_post_list_find_add("ann", 1, 0);
    EXPECT_EQ(a->count, 0);
    // The count is changed through the returned pointer, and the next lookup gives the same
    // counter back.
    a->count = 5;
    EXPECT_EQ(user_post_list_find_add("ann", 1, 0), a);
    // Same bucket, another key: a new counter in front of the older one.
    user_post_count* b = user_post_list_find_add("ANN", 1, 0);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->next, a);
    EXPECT_NE(user_post_list_find_add("ann", 1, 2), a);
    EXPECT_NE(user_post_list_find_add("ann", 3, 0), a);

    user_del_count* d = user_del_list_find_add(7);
    d->count = 2;
    EXPECT_EQ(user_del_list_find_add(7), d);
    user_del_count* e = user_del_list_find_add(8);
    // Deletion counters are put in front as well: 8 links straight to 7.
    EXPECT_EQ(e->next, d);
    EXPECT_EQ(e->count, 0);
}

TEST_F(UserLimits, WhoMayDeleteArticles) {
    load();
    set("max_daily_article_delete", 100);
    struct {
        const char* what;
        // The result is a number of deletions, not a yes or no: the full daily limit for those who
        // may delete, 0 for the others. The right belongs to host and id together, so uid 2 on
        // host 7 has none.
        int hid, uid, allowed;
    } rows[] = {
        {"administrator without the flag", 1, 1, 100},
        {"user with the right", 1, 2, 100},
        {"user without the right", 1, 3, 0},
        {"deleted user with the right", 1, 4, 0},
        {"unknown user", 1, 99, 0},
        {"user of another host", 7, 2, 0},
    };
    for (auto& r : rows) EXPECT_EQ(user_can_del_articles(r.hid, r.uid, 0), r.allowed) << r.what;
    // Refused callers get 0 for a deletion too.
    for (auto& r : rows) {
        if (!r.allowed) {
            EXPECT_EQ(user_can_del_articles(r.hid, r.uid, 5), 0) << r.what;
        }
    }
}

TEST_F(UserLimits, DeletionsCountDownUntilTheDailyRun) {
    load();
    set("max_daily_article_delete", 100);
    EXPECT_EQ(user_can_del_articles(1, 2, 0), 100);
    // A deletion returns what was left before it, so this gives 100 and the question after it 70.
    EXPECT_EQ(user_can_del_articles(1, 2, 30), 100);
    EXPECT_EQ(user_can_del_articles(1, 2, 0), 70);
    EXPECT_EQ(user_can_del_articles(1, 2, -20), 70); // a negative number asks only
    // Asking for 80 with 70 left returns 70 and uses up the day: the next question gives 0. A
    // caller has to compare the result with the number it wanted.
    EXPECT_EQ(user_can_del_articles(1, 2, 80), 70);
    EXPECT_EQ(user_can_del_articles(1, 2, 0), 0);
    EXPECT_EQ(user_can_del_articles(1, 2, 1), 0);
    EXPECT_EQ(user_can_del_articles(1, 1, 0), 100); // counted per user
    user_del_list_free();
    EXPECT_EQ(user_can_del_articles(1, 2, 0), 100);
    set("max_daily_article_delete", 0);
    EXPECT_EQ(user_can_del_articles(1, 2, 0), 0);
}

TEST_F(UserLimits, MakeAdminSavesTheAccountOnce) {
    load();
    // The account is found although its login name is written "carol". Besides setting the
    // administrator flag, the call lifts the ban and takes carol out of permission group 3.
    ASSERT_EQ(user_make_admin("Carol"), 1);
    const uinfo* c = uinfo_find_name(1, "carol", 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(uinfo_getf(c, f_root), 1);
    EXPECT_EQ(uinfo_getf(c, f_banned), 0);
    EXPECT_EQ(uinfo_geti(c, field_permissions), 0);
    EXPECT_EQ(uinfo_isroot(c), 1);
    EXPECT_EQ(valid_lines_of("carol"), 1);
    // The change survives a reload.
    users_file_close();
    ASSERT_EQ(uinfo_hash_load(), 1);
    // The record is looked up again after the reload instead of using the pointer from before it.
    c = uinfo_find_name(1, "carol", 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(uinfo_getf(c, f_root), 1);
    EXPECT_EQ(uinfo_geti(c, field_permissions), 0);
    EXPECT_EQ(uinfo_getf(c, f_banned), 0);
}

TEST_F(UserLimits, MakeAdminOfNoLocalAccountChangesNothing) {
    load();
    std::string before = ktest::read_file(dat);
    for (const char* name : {"nobody", "gone", ""}) EXPECT_EQ(user_make_admin(name), 0) << name;
    // A null name is refused like an unknown one, and the file stays byte for byte the same.
    EXPECT_EQ(user_make_admin(nullptr), 0);
    EXPECT_EQ(ktest::read_file(dat), before);
    EXPECT_EQ(uinfo_getf(uinfo_find(1, 4, 1), f_root), 0);
}

TEST_F(UserLimits, MakeAdminReportsAFailedSave) {
    load();
    users_file_close();
    // The limit is the size the file has now, so no byte can be added at its end. The failed save
    // must leave pat without the flag in memory too.
    ktest::FileSizeLimit limit(static_cast<unsigned long>(ktest::read_file(dat).size()));
    EXPECT_EQ(user_make_admin("pat"), 0);
    EXPECT_EQ(uinfo_getf(uinfo_find(1, 3, 0), f_root), 0);
}

TEST_F(UserLimits, ConnectionsForgetAReplacedRecord) {
    // Both records have host 2 and uid 9, so the pointers alone tell them apart. Clearing by host
    // and id would also wipe the references to b.
    uinfo* a = poster(2, "ann");
    uinfo* b = poster(2, "bob");
    std::vector<chan*> cs;
    for (int i = 0; i < 3; i++) {
        chan* c = chan_new(2);
        ASSERT_NE(c, nullptr);
        chan_add(c);
        cs.push_back(c);
    }
    // The three connections cover a in both fields, in user alone and in uinfo alone. Each field
    // is checked on its own, and b stays wherever it was.
    cs[0]->uinfo = a;
    cs[0]->user = a;
    cs[1]->uinfo = b;
    cs[1]->user = a;
    cs[2]->uinfo = a;
    cs[2]->user = b;
    user_clear_chan_inf(a);
    EXPECT_EQ(cs[0]->uinfo, nullptr);
    EXPECT_EQ(cs[0]->user, nullptr);
    EXPECT_EQ(cs[1]->uinfo, b);
    EXPECT_EQ(cs[1]->user, nullptr);
    EXPECT_EQ(cs[2]->uinfo, nullptr);
    EXPECT_EQ(cs[2]->user, b);
    user_clear_chan_inf(nullptr);
    EXPECT_EQ(cs[1]->uinfo, b);
    // The connections still point to b, so they go before the records are freed.
    chan_exit();
    uinfo_free(a);
    uinfo_free(b);
}

} // namespace
