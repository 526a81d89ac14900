// The article list pages on a real server: paging over a group of 120
// articles, the acceptance and hide-old rules, the word filter, thread
// pages, the order switch and the options a page posts back. Articles are
// stored from the test process between two runs of the server.
#include "cmd_group_list.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "member.h"
#include "timer.h"
#include "user.h"
#include "group_fixture.h"
#include "user_fixture.h"

#include <ctime>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int ALICE = 2, BOB = 3;
int64_t month_ago() { return static_cast<int64_t>(::time(nullptr)) - 30 * 86400; }

class GroupListTest : public GroupServerTest {
protected:
    std::string settings;

    void start(const std::string& extra = "") {
        settings = extra;
        GroupServerTest::start(extra);
    }
    void make_group(const std::string& title, const std::string& more = "") {
        std::string out = client("admin", "cmd=r_newgroup&gid=&title=" + title + "&days=999" + more);
        ASSERT_NE(out.find("Create new group succeeded"), std::string::npos) << out;
    }
    // Stops the server, stores the articles through the article store, starts it again.
    struct art {
        int uid;
        std::string subject;
        int reply = 0;
        bool old = false;
    };
    // One list page as the desktop client gets it: rows in client order
    // (lowest first for a downward scan) and whether older ones remain.
    struct page_case {
        const char* form;
        int first, last;
        bool more;
    };
    template <size_t N> void check_pages(const std::string& user, const page_case (&cases)[N]);
    // reads: articles marked read for alice.
    void store(int gid, const std::vector<art>& arts, const std::vector<int>& reads = {}) {
        s.stop();
        ini_set_by_name("path", s.dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        set_host_id(1);
        uinfo_hash_load();
        group_init();
        item_ini_loaded();
        expire_ini_reloaded();
        for (const auto& a : arts) {
            time_set_system_clock_hook(a.old ? month_ago : nullptr);
            item_parameters p;
            item_parameters_clear(&p);
            p.from_hid = 1;
            p.from_uid = a.uid;
            p.reply = a.reply;
            p.is_discussion = 1;
            p.moderate = 1;
            const std::string text = "From: u" + std::to_string(a.uid) + "\nSubject: " + a.subject + "\n\nbody\n";
            int num = group_additem(gid), retry = 0;
            ASSERT_EQ(item_put_tof(gid, num, text.c_str(), static_cast<int>(text.size()), &p, &retry), 1)
                << item_err();
        }
        time_set_system_clock_hook(nullptr);
        for (int n : reads) ASSERT_EQ(member_set_read(gid, 1, ALICE, n, 1), 1) << n;
        item_close();
        idx_close();
        idx_cache_free_all();
        member_cache_free();
        gindex_free_all();
        uinfo_hash_free();
        users_file_close();
        ini_reset_defaults();
        ini_apply();
        // Loading the groups raised the last group id handed out: a later
        // test's new group took the next one.
        vars_defaults();
        ASSERT_TRUE(s.start(settings)) << s.proc.out();
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The desktop client's list: whether it says older entries remain, and the
// article numbers of its rows in order.
struct client_list {
    bool more = false;
    std::vector<int> items;
};
client_list parse(const std::string& out) {
    client_list l;
    l.more = out.find("\nismore true\n") != std::string::npos;
    static const std::regex row("\nitem_data (\\d+)\\\\c"); // its colons line-encoded
    for (std::sregex_iterator it(out.begin(), out.end(), row), end; it != end; ++it)
        l.items.push_back(std::stoi((*it)[1].str()));
    return l;
}

template <size_t N> void GroupListTest::check_pages(const std::string& user, const page_case (&cases)[N]) {
    for (const auto& c : cases) {
        const client_list l = parse(client(user, c.form));
        EXPECT_EQ(l.more, c.more) << c.form;
        ASSERT_FALSE(l.items.empty()) << c.form;
        EXPECT_EQ(l.items.front(), c.first) << c.form;
        EXPECT_EQ(l.items.back(), c.last) << c.form;
        EXPECT_EQ(static_cast<int>(l.items.size()), std::abs(c.last - c.first) + 1) << c.form;
    }
}

// "item:thread key" of every row of a browser page, in page order.
std::vector<std::string> row_keys(const std::string& page) {
    static const std::regex row("data-key=\"(a[0-9a]*)\" data-item=\"(\\d+)\"");
    std::vector<std::string> keys;
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it)
        keys.push_back((*it)[2].str() + ":" + (*it)[1].str());
    return keys;
}

TEST_F(GroupListTest, PagingOverAHundredAndTwentyArticles) {
    start();
    make_group("Garden+Club");
    std::vector<art> arts;
    for (int i = 1; i <= 120; i++) arts.push_back({ALICE, "Article " + std::to_string(i)});
    store(1, arts);
    const page_case cases[] = {
        {"cmd=group_items&gid=1", 71, 120, true},
        {"cmd=group_items&gid=1&page_top=0", 71, 120, true},
        {"cmd=group_items&gid=1&page_top=900", 71, 120, true},
        {"cmd=r_group_page_up&new_style=1&gid=1&page_top=0&page_bottom=71", 21, 70, true},
        {"cmd=r_group_page_up&gid=1&page_top=120", 21, 70, true},
        {"cmd=r_group_page_down&new_style=1&gid=1&page_top=70&page_bottom=21", 120, 71, true},
        {"cmd=r_group_page_up&new_style=1&gid=1&page_top=70&page_bottom=21", 1, 20, false},
        {"cmd=r_group_page_top&gid=1&page_top=30", 71, 120, true},
        {"cmd=group_items&gid=1&page_top=30", 1, 30, false},
    };
    check_pages("bob", cases);
    // Older clients get no packed row values.
    EXPECT_FALSE(has(client("bob", "cmd=group_items&gid=1", "1.4m"), "\nitem_data 1"));
    // The administrator's scan reads every record; others are refused.
    EXPECT_TRUE(has(client("admin", "cmd=cmd_group_test_scan&gid=1&n=2"), "Group scan complete"));
    EXPECT_TRUE(has(client("bob", "cmd=cmd_group_test_scan&gid=1&n=1"), "You must be an administrator"));
}

// What the desktop client reads of a list: the group's rights and settings
// (empty when not granted), then per row its numbers, author, date and title last.
TEST_F(GroupListTest, ClientListCarriesRightsAndRowsInTheClientsOrder) {
    start();
    make_group("Garden+Club", "&intro=Roses+only&defaultpost=on");
    store(1, {{BOB, "Hello garden"}, {BOB, "Zucchini harvest"}});
    const std::string out = client("alice", "cmd=group_items&gid=1");
    for (const char* line : {"result success\n", "\ncan_post true\n", "\ncan_mod \n", "\ncan_moderate \n",
                             "\ncan_add \n", "\nintro Roses only\n"})
        EXPECT_TRUE(has(out, line)) << line << "\n" << out;
    EXPECT_FALSE(has(out, "\nismore")) << out;  // the whole group is on the page
    const std::regex row("item_data (\\d+)\\\\c[^\n]*\ngroup_from 1\\\\c3\\\\cu3\n"
                         "group_date [^\n]+\ngroup_title ([^\n]*)\n");
    std::vector<std::string> rows;
    for (std::sregex_iterator it(out.begin(), out.end(), row), end; it != end; ++it)
        rows.push_back((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(rows, (std::vector<std::string>{"1 Hello garden", "2 Zucchini harvest"})) << out;
    // The administrator has every right.
    const std::string admin = client("admin", "cmd=group_items&gid=1");
    for (const char* line : {"\ncan_mod true\n", "\ncan_moderate true\n", "\ncan_add true\n"})
        EXPECT_TRUE(has(admin, line)) << line << "\n" << admin;
}

TEST_F(GroupListTest, WaitingAndOldArticlesAreHiddenFromOthers) {
    start("hide_old_articles 14 days\n");
    make_group("Garden+Club", "&ismoderated=on");
    store(1, {{1, "Old news", 0, true}, {ALICE, "Waiting post"}, {1, "Fresh post"}});
    // Only the administrator's own posts went in without approval; alice's waits.
    const struct {
        const char* user;
        std::vector<int> items;
    } cases[] = {
        {"admin", {1, 2, 3}}, // moderator and administrator: everything
        {"alice", {2, 3}},    // her own waiting post, not the old one
        {"bob", {3}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(client(c.user, "cmd=group_items&gid=1")).items, c.items) << c.user;
    // The thread page keeps the acceptance rule but not the hide-old rule.
    EXPECT_EQ(parse(client("bob", "cmd=cmd_thread_items&gid=1&thread_item=2")).items, std::vector<int>{});
    EXPECT_EQ(parse(client("bob", "cmd=cmd_thread_items&gid=1&thread_item=1")).items, std::vector<int>{1});
    EXPECT_TRUE(has(client("bob", "cmd=cmd_thread_items&gid=1&thread_item=77"), "That item no longer exists"));
}

TEST_F(GroupListTest, BrowserPagesThreadsFiltersAndOrder) {
    start();
    make_group("Garden+Club");
    store(1, {{ALICE, "Roses <b>red</b>"}, {BOB, "Tulips"}, {BOB, "Re: Roses", 1}, {ALICE, "Daisies"}});
    // Threads for browsers: the reply right below its parent, subjects encoded.
    std::string page = browser("bob", "cmd=group_items&gid=1&showing_options=1&view_as_tree=on&recent_first=on");
    EXPECT_TRUE(has(page, "Roses &lt;b&gt;red&lt;/b&gt;")) << page;
    EXPECT_FALSE(has(page, "<b>red</b>")) << page;
    std::vector<std::string> keys = row_keys(page);
    EXPECT_EQ(keys, (std::vector<std::string>{"4:a1", "2:a2", "1:a3", "3:a3a1"})) << page;
    // The order switch turns newest-first off: the client only hears OK.
    EXPECT_TRUE(has(client("bob", "cmd=cmd_group_change_order&gid=1"), "OK"));
    page = browser("bob", "cmd=group_items&gid=1");
    keys = row_keys(page);
    EXPECT_EQ(keys, (std::vector<std::string>{"1:a1", "3:a1a1", "2:a2", "4:a3"})) << page;
    // The word filter: any word, or all of them.
    const struct {
        const char* search;
        std::vector<int> items;
    } cases[] = {
        {"&search_string=roses", {1, 3}},
        {"&search_string=tulips+daisies", {2, 4}},
        {"&search_string=tulips+daisies&ismatchall=on", {}},
        {"&search_string=+++", {1, 2, 3, 4}},
        {"&search_string=u3", {2, 3}}, // the sender counts too
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(client("bob", std::string("cmd=group_items&gid=1") + c.search)).items, c.items) << c.search;
    EXPECT_EQ(client("bob", "cmd=cmd_thread_contents&gid=1"), "");
    EXPECT_TRUE(has(browser("bob", "cmd=group_list&gid=1"), "cmd=group_menu&amp;gid=1"));
    // The visits subscribed bob to the group.
    EXPECT_EQ(ktest::read_file(s.dir.file("users/u0/3/sub.dat")).size(), 40u);
}

TEST_F(GroupListTest, ReadFiltersAndPostedOptions) {
    start();
    make_group("Garden+Club");
    std::vector<art> arts;
    std::vector<int> reads;
    for (int i = 1; i <= 120; i++) arts.push_back({BOB, "Article " + std::to_string(i)});
    for (int i = 100; i <= 120; i++) reads.push_back(i);
    store(1, arts, reads);
    const page_case cases[] = {
        // Read threads are dropped as the page fills, and it fills on below them.
        {"cmd=group_items&gid=1&unread_threads_only_yes=1&show_read_items_yes=1", 50, 99, true},
        {"cmd=group_items&gid=1&show_read_items_no=1", 50, 99, true},
        {"cmd=group_items&gid=1&show_read_items_yes=1", 71, 120, true},
    };
    check_pages("alice", cases);
    // The option box, saved as a preference, then filters without being asked.
    client("alice", "cmd=group_items&gid=1&showing_options=1&is_show_unread_items=1&show_unread_items=on");
    EXPECT_EQ(parse(client("alice", "cmd=group_items&gid=1")).items.back(), 99);
    client("alice", "cmd=group_items&gid=1&showing_options=1&is_show_unread_items=1");
    EXPECT_EQ(parse(client("alice", "cmd=group_items&gid=1")).items.back(), 120);
    // Notice switches posted by the page become the subscription's.
    client("alice", "cmd=group_items&gid=1&is_send_prefs=1&send_email=on");
    const std::string sub = ktest::read_file(s.dir.file("users/u0/2/sub.dat"));
    ASSERT_EQ(sub.size(), 40u);
    EXPECT_EQ(sub[4 + 28], 1); // sendmail
    EXPECT_EQ(sub[4 + 31], 0); // send_im
}

} // namespace
