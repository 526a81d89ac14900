// Deleting and accepting articles on a real server: who may delete one
// article, a thread or a sender's articles, the ticked rows of article lists
// and search pages, and the refresh script of the browser's result page.
#include "post_fixture.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using posttest::has;

class ItemDelCmd : public posttest::PostServer {
protected:
    ItemDelCmd() { settings = "max_daily_posts_per_user 1000\n"; }
    // Posts an article (reply to item, 0 for a new thread) as user; ok when stored.
    void article(const std::string& user, int gid, int item) {
        const std::string out = client(user, "cmd=r_post&gid=" + std::to_string(gid) + "&item=" +
                                                 std::to_string(item) + "&subject=Topic&message=text");
        ASSERT_TRUE(has(out, "Successfully")) << out;
    }
    // bob moderates group gid.
    void bob_moderates(int gid) {
        while_stopped([gid] { ASSERT_EQ(member_local(gid, 1, 3, "bob", "", 0, 0, 0, 0, 1, 0, 0, 0, 1), 1); });
    }
    std::string del(const std::string& user, const std::string& form) { return client(user, form); }
    // The numbers of a reply's deleted_list line.
    static std::vector<int> listed(const std::string& out) {
        std::smatch m;
        std::vector<int> numbers;
        if (!std::regex_search(out, m, std::regex("\ndeleted_list ([^\r\n]*)"))) return numbers;
        std::istringstream words(m[1].str());
        for (int n; words >> n;) numbers.push_back(n);
        return numbers;
    }
};

TEST_F(ItemDelCmd, OneArticleGoesWithThePostersOrAModeratorsRight) {
    make_group("Garden");
    article("alice", 1, 0); // 1
    article("bob", 1, 0);   // 2
    const struct {
        const char* user;
        int item;
        const char* answer;
    } cases[] = {
        {"bob", 1, "You aren't allowed to delete that item"},
        {"alice", 1, "result success\ndeleted true\nmessage Article deleted"},
        {"alice", 1, "You aren't allowed to delete that item"}, // no longer hers: it has no sender
        {"admin", 1, "result failure\nmessage Article was already deleted"},
        {"alice", 2, "You aren't allowed to delete that item"},
        {"admin", 2, "result success\ndeleted true\n"},
    };
    for (const auto& c : cases) {
        const std::string out = del(c.user, "cmd=cmd_delete&gid=1&item=" + std::to_string(c.item));
        EXPECT_TRUE(has(out, c.answer)) << c.user << " " << c.item << "\n" << out;
    }
    EXPECT_TRUE(has(del("alice", "cmd=cmd_delete&gid=5&item=1"), "deleted")) << "no such group";
}

TEST_F(ItemDelCmd, AThreadGoesWholeUpToTheModeratorsLimit) {
    make_group("Garden");
    article("alice", 1, 0); // 1 heads the thread
    for (int n = 2; n <= 102; n++) article(n % 2 ? "alice" : "bob", 1, n - 1);
    article("alice", 1, 0); // 103 stands alone
    EXPECT_TRUE(has(del("bob", "cmd=cmd_delete_thread&gid=1&item=1"), "You aren't allowed to delete that thread"));
    EXPECT_TRUE(has(del("bob", "cmd=cmd_delete_from_sender&gid=1&item=1"),
                    "You aren't allowed to delete all articles from that sender"));
    bob_moderates(1);
    // One command takes at most 100 articles; the next one the rest.
    std::string out = del("bob", "cmd=cmd_delete_thread&gid=1&item=1");
    EXPECT_TRUE(has(out, "result success\ndeleted true\nmessage Deleted 100 article(s)\nnum_deleted 100\n")) << out;
    const std::vector<int> first = listed(out);
    EXPECT_EQ(first.size(), 100u) << out;
    EXPECT_EQ(std::find(first.begin(), first.end(), 1), first.end()) << "the start stayed: " << out;
    // The client's form: the command word as a field of its own name.
    out = del("bob", "cmd_delete_thread=cmd_delete_thread&gid=1&item=102");
    EXPECT_TRUE(has(out, "message Deleted 2 article(s)\nnum_deleted 2\n")) << out;
    const std::vector<int> rest = listed(out);
    EXPECT_EQ(rest.size(), 2u) << out;
    EXPECT_NE(std::find(rest.begin(), rest.end(), 102), rest.end()) << out;
    EXPECT_TRUE(has(del("bob", "cmd=cmd_delete&gid=1&item=103"), "result success"));
}

TEST_F(ItemDelCmd, ASendersArticlesGoTogether) {
    make_group("Garden");
    article("alice", 1, 0);
    article("bob", 1, 0);
    article("alice", 1, 2);
    std::string out = del("admin", "cmd_delete_from_sender=cmd_delete_from_sender&gid=1&item=3");
    EXPECT_TRUE(has(out, "result success\ndeleted true\nmessage Deleted 2 article(s)\nnum_deleted 2\n")) << out;
    EXPECT_EQ(listed(out), (std::vector<int>{1, 3})) << out;
    EXPECT_TRUE(has(del("bob", "cmd=cmd_delete&gid=1&item=2"), "result success"));
    // An article without a record: the store's message, no count.
    out = del("admin", "cmd=cmd_delete_from_sender&gid=1&item=999");
    EXPECT_TRUE(has(out, "result failure\nmessage No such article")) << out;
    EXPECT_FALSE(has(out, "deleted true") || has(out, "num_deleted")) << out;
}

TEST_F(ItemDelCmd, TickedRowsAreDeletedOrAcceptedOneByOne) {
    make_group("Garden");
    make_group("Checked", "&ismoderated=on");
    for (int i = 0; i < 3; i++) article("alice", 1, 0);
    article("alice", 2, 0);
    article("alice", 2, 0);
    for (const char* word : {"cmd_delete_multi", "cmd_accept_multi"})
        EXPECT_TRUE(has(del("bob", std::string("cmd=") + word + "&gid=1&c_i_0=on&c_del_0=1"),
                        "You aren't allowed to do that"))
            << word;
    // Rows with 0, a word or nothing are passed over; 99 is no article; row 5 is not ticked.
    const std::string rows = "&c_i_0=on&c_del_0=1&c_i_1=on&c_del_1=0&c_i_2=on&c_del_2=abc&c_i_3=on&c_del_3="
                             "&c_i_4=on&c_del_4=99&c_del_5=3&c_i_6=on&c_del_6=2";
    std::string out = del("admin", "cmd=cmd_delete_multi&gid=1" + rows);
    EXPECT_TRUE(has(out, "message Successfully deleted 2 articles. (failed to delete 1 articles)")) << out;
    EXPECT_TRUE(has(del("admin", "cmd=cmd_delete&gid=1&item=3"), "result success")) << "row 5 stayed";
    EXPECT_TRUE(has(del("admin", "cmd=cmd_delete&gid=1&item=2"), "Article was already deleted"));
    out = del("admin", "cmd=cmd_accept_multi&gid=2&c_i_0=on&c_del_0=2");
    EXPECT_TRUE(has(out, "message Successfully accepted 1 articles. \n")) << out;
    // One article accepted by the client's command.
    out = del("admin", "cmd=cmd_set_accepted&gid=2&item=1");
    EXPECT_TRUE(has(out, "result success\ndeleted true\n")) << out;
}

TEST_F(ItemDelCmd, SearchPageRowsNameGroupAndArticle) {
    make_group("Garden");
    make_group("Orchard");
    article("alice", 1, 0);
    article("alice", 2, 0);
    article("alice", 2, 0);
    EXPECT_FALSE(has(del("bob", "cmd=cmd_delete_multi2&c_i_0=on&c_del_0=1_1"), "Successfully")) << "no right";
    const std::string out = del("admin", "cmd=cmd_delete_multi2&c_i_0=on&c_del_0=1_1&c_i_1=on&c_del_1=2_2"
                                         "&c_i_2=on&c_del_2=2&c_i_3=on&c_del_3=0_1&c_i_4=on&c_del_4=2_9");
    EXPECT_TRUE(has(out, "Successfully deleted 2 articles (failed to delete 1 articles)")) << out;
    EXPECT_TRUE(has(del("admin", "cmd=cmd_delete&gid=2&item=1"), "result success"));
}

TEST_F(ItemDelCmd, TheBrowsersResultPageRefreshesTheArticleList) {
    make_group("Garden");
    article("alice", 1, 0);
    const std::string page = browser("alice", "cmd=cmd_delete&gid=1&item=1");
    EXPECT_TRUE(has(page, "<p id=\"msg\">Article deleted</p>")) << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("AltOpenWindow\\('[^']*\\?tok=[^&']+&cmd=cmd_article_refresh','update'\\);")))
        << page;
    const std::string update = browser("alice", "cmd=cmd_article_refresh");
    EXPECT_TRUE(has(update, "xwin=FindFrame('menu');if (xwin) xwin.RefreshArticles()")) << update;
}

} // namespace

namespace {

// The delete controls of the browser's pages follow the rights: the poster
// deletes his article, a moderator also its thread and its sender's articles;
// the list ticks articles for a moderator. The controls post what the commands read.
TEST_F(ItemDelCmd, PagesOfferTheDeletionsTheUserMayMake) {
    make_group("Garden");
    article("alice", 1, 0); // 1
    article("bob", 1, 1);   // 2, a reply
    const std::regex form("<form id=\"delete_form\" method=\"post\" action=\"/kestrum\">[\\s\\S]*?</form>");
    std::smatch m;
    const std::string own = browser("alice", "cmd=group_item&gid=1&item=1");
    ASSERT_TRUE(std::regex_search(own, m, form)) << own;
    const std::string controls = m.str();
    EXPECT_TRUE(has(controls, "name=\"gid\" value=\"1\"") && has(controls, "name=\"item\" value=\"1\"")) << controls;
    EXPECT_TRUE(has(controls, "name=\"cmd\" value=\"cmd_delete\"")) << controls;
    EXPECT_FALSE(has(controls, "cmd_delete_thread") || has(controls, "cmd_delete_from_sender")) << controls;
    EXPECT_FALSE(has(browser("alice", "cmd=group_item&gid=1&item=2"), "delete_form")) << "bob's article";
    EXPECT_FALSE(has(browser("alice", "cmd=group_items&gid=1"), "multi_form"));

    bob_moderates(1);
    const std::string mod = browser("bob", "cmd=group_item&gid=1&item=1");
    EXPECT_TRUE(has(mod, "value=\"cmd_delete_thread\"") && has(mod, "value=\"cmd_delete_from_sender\"")) << mod;
    const std::string list = browser("bob", "cmd=group_items&gid=1");
    for (const char* part : {"<form id=\"multi_form\"", "name=\"c_i_1\"", "name=\"c_del_2\" value=\"2\"",
                             "value=\"cmd_delete_multi\"", "value=\"cmd_accept_multi\""})
        EXPECT_TRUE(has(list, part)) << part << "\n" << list;

    // What the article's form posts, pressed by alice.
    const std::string done = browser("alice", "gid=1&item=1&cmd=cmd_delete");
    EXPECT_TRUE(has(done, "Article deleted")) << done;
    EXPECT_TRUE(has(browser("alice", "cmd=group_item&gid=1&item=1"), "no longer exists"));
}

} // namespace
