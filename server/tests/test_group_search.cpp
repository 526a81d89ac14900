// The group search page, its sort orders and paging, subscribing to ticked
// rows and the category names, on a real server.
#include "group.h"
#include "groups_dat.h"
#include "group_fixture.h"
#include "lib.h"
#include "sub.h"

#include <regex>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

gdat rec(int gid, const char* title, int last_post, int tot, std::initializer_list<int> bits = {GF_GROUP}) {
    gdat g{};
    g.hid = 1;
    g.gid = gid;
    g.days = g.fdays = 10;
    g.min = 1;
    g.last_post = last_post;
    g.tot = tot;
    for (int b : bits) bmp_set(g.flags, b);
    ncpy(g.title, title, 99);
    return g;
}

using groupsdat::groups_file;

// The gids of the client's result lines, in order.
std::vector<int> gids(const std::string& reply) {
    std::vector<int> v;
    const std::regex re("\ngroup_hid 1\r?\ngroup_gid (\\d+)\r?\n");
    for (std::sregex_iterator it(reply.begin(), reply.end(), re), e; it != e; ++it) v.push_back(std::stoi((*it)[1]));
    return v;
}

class GroupSearchTest : public GroupServerTest {
protected:
    void start_with(const std::vector<gdat>& recs, const std::string& extra = "") {
        ASSERT_TRUE(ktest::write_file(s.dir.file("groups.dat"), groups_file(recs)));
        start(extra);
    }
};

TEST_F(GroupSearchTest, SortOrdersAndPrivateGroups) {
    start_with({rec(1, "alpha", 300, 5), rec(2, "Beta", 0, 9), rec(3, "gamma", 500, 1),
                rec(4, "Delta secret", 400, 3, {GF_GROUP, GF_PRIVATE}), rec(5, "Gone", 600, 7, {GF_GROUP, GF_DELETED}),
                rec(6, "Lounge", 100, 4, {})});
    const struct {
        int sort_by;
        std::vector<int> want;
    } cases[] = {
        {0, {3, 1, 6, 2}}, {1, {2, 6, 1, 3}}, {2, {1, 2, 3, 6}}, {3, {6, 3, 2, 1}},
        {4, {2, 1, 6, 3}}, {5, {3, 6, 1, 2}}, {99, {2, 1, 6, 3}},
    };
    for (const auto& c : cases) {
        const std::string out = client("alice", "cmd=r_search_group&sort_by=" + std::to_string(c.sort_by));
        EXPECT_EQ(gids(out), c.want) << c.sort_by << "\n" << out;
    }
    // The private group only for the administrator; kinds and ticked flags filter.
    EXPECT_EQ(gids(client("admin", "cmd=r_search_group&sort_by=2")), (std::vector<int>{1, 2, 4, 3, 6}));
    EXPECT_EQ(gids(client("alice", "cmd=r_search_group&sort_by=2&chats_only=on")), (std::vector<int>{6}));
    EXPECT_EQ(gids(client("alice", "cmd=r_search_group&sort_by=2&discussions_only=on")),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gids(client("admin", "cmd=r_search_group&sort_by=2&isprivate=on")), (std::vector<int>{4}));
    EXPECT_EQ(gids(client("alice", "cmd=r_search_group&sort_by=2&words=ETA+amm")), (std::vector<int>{2, 3}));
    EXPECT_EQ(gids(client("alice", "cmd=r_search_group&sort_by=2&words=ETA+amm&ismatchall=on")),
              (std::vector<int>{}));
    // A user who turned chat rooms off gets none, even asking for them only.
    client("alice", "cmd=cmd_save_prefs&show_features=6");
    const std::string off = client("alice", "cmd=r_search_group&sort_by=2&chats_only=on");
    EXPECT_EQ(gids(off), (std::vector<int>{})) << off;
}

TEST_F(GroupSearchTest, PagesOfFifty) {
    std::vector<gdat> recs;
    char title[100];
    for (int i = 1; i <= 120; i++) {
        snprintf(title, sizeof title, "Group %03d", i);
        recs.push_back(rec(i, title, 1000 + i, i));
    }
    start_with(recs);
    const struct {
        std::string form;
        int from, rows, first;
        bool more;
    } cases[] = {
        {"cmd=r_search_group&from=100", 100, 20, 20, false},
        {"cmd=r_search_group&from=50", 50, 50, 70, true},
        {"cmd=r_search_down&from=50", 100, 20, 20, false},
        {"cmd=r_search_up&from=50", 0, 50, 120, true},
        {"cmd=r_search_up&from=0", 0, 50, 120, true},
        {"cmd=r_search_group&from=500", 500, 0, 0, false},
    };
    for (const auto& c : cases) {
        const std::string out = client("alice", c.form);
        const std::vector<int> got = gids(out);
        EXPECT_TRUE(std::regex_search(out, std::regex("\nfrom " + std::to_string(c.from) + "(\\s|$)")))
            << c.form << "\n" << out;
        EXPECT_EQ(static_cast<int>(got.size()), c.rows) << c.form;
        if (!got.empty()) {
            EXPECT_EQ(got[0], c.first) << c.form;
        }
        EXPECT_EQ(has(out, "\nismore true"), c.more) << c.form;
    }
    // The browser's page: no way back from the first page, words put back encoded.
    const std::string first = browser("alice", "r_search_up=1&from=0&words=%3Cb%3Ex");
    EXPECT_TRUE(has(first, "Find groups")) << first;
    EXPECT_FALSE(has(first, "name=\"r_search_up\"")) << first;
    EXPECT_FALSE(has(first, "<b>x")) << first;
    EXPECT_TRUE(has(first, "&lt;b&gt;x")) << first;
    const std::string second = browser("alice", "r_search_down=1&from=0");
    EXPECT_TRUE(has(second, "name=\"r_search_up\"")) << second;
    EXPECT_TRUE(has(second, "name=\"r_search_down\"")) << second;
}

// Whether the browser's search page marks the group as subscribed.
bool subscribed(const std::string& page, int gid) {
    return std::regex_search(page, std::regex("\\*\\s*<input type=\"hidden\" name=\"c_hid_\\d+\" value=\"1\">"
                                              "<input type=\"hidden\" name=\"c_gid_\\d+\" value=\"" +
                                              std::to_string(gid) + "\">"));
}

TEST_F(GroupSearchTest, SubscribingToTickedRowsOnlyWhereReadable) {
    start_with({rec(1, "Open", 300, 5), rec(2, "Closed", 300, 5, {GF_GROUP, GF_PRIVATE}), rec(3, "Room", 0, 0, {})});
    EXPECT_TRUE(has(client("alice", "cmd=cmd_subscribe_groups"), "OK"));
    const std::string none = browser("alice", "cmd=r_search_group");  // nothing ticked, nothing subscribed
    for (int gid : {1, 3}) EXPECT_FALSE(subscribed(none, gid)) << gid << "\n" << none;
    const std::string out = client("alice", "cmd=cmd_subscribe_groups&c_i_0=on&c_hid_0=1&c_gid_0=1"
                                            "&c_i_4=on&c_hid_4=1&c_gid_4=2&c_i_7=on&c_hid_7=1&c_gid_7=3"
                                            "&c_i_9=on&c_hid_9=1&c_gid_9=77&c_hid_5=1&c_gid_5=3");
    EXPECT_TRUE(has(out, "OK")) << out;
    const std::string list = browser("alice", "cmd=r_search_group&sort_by=2");
    EXPECT_TRUE(subscribed(list, 1)) << list;
    EXPECT_TRUE(subscribed(list, 3)) << list;
    EXPECT_EQ(gids(client("alice", "cmd=r_search_group&sort_by=2")), (std::vector<int>{1, 3})) << "the closed one unseen";
    const std::string admin = browser("admin", "cmd=r_search_group&sort_by=2");
    EXPECT_TRUE(has(admin, "name=\"c_gid_") && !subscribed(admin, 2)) << admin;
    // A browser gets the subscribed-groups page.
    const std::string page = browser("bob", "cmd=cmd_subscribe_groups&c_i_1=on&c_hid_1=1&c_gid_1=1");
    EXPECT_TRUE(has(page, "<title>Discussion groups</title>")) << page;
    EXPECT_TRUE(subscribed(browser("bob", "cmd=r_search_group"), 1));
}

// The client's lines of one result, each closed by its type, on a server
// that links no other: no host line.
TEST_F(GroupSearchTest, ClientLinesOfAResult) {
    start_with({rec(1, "Garden Club", 300, 5), rec(3, "Tea: Room", 0, 0, {})});
    const std::string out = client("alice", "cmd=r_search_group&sort_by=2");
    const std::regex discussion("\ngroup_hid 1\r?\ngroup_gid 1\r?\ngroup_title Garden Club\r?\n"
                                "group_last_post [^\r\n]+\r?\ngroup_total 5\r?\ngroup_users N/A\r?\n"
                                "group_host_info [^\r\n]*\r?\ngroup_type discussion\r?\n");
    EXPECT_TRUE(std::regex_search(out, discussion)) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\ngroup_title Tea\\\\c Room\r?\n(.*\r?\n){4}group_type chat\r?\n")))
        << "a colon in the title is escaped\n" << out;
    EXPECT_FALSE(has(out, "host_data")) << out;
}

TEST_F(GroupSearchTest, CategoryNamesForClientAndPages) {
    start_with({});
    const std::string login = post("r_login=1&user=alice&pass=alicepw&v1=2.6b");
    EXPECT_TRUE(has(login, "\r\ncategories Sports:Music:Computers:Science:Film/TV:Social:\r\n")) << login;
    const std::string page = browser("alice", "cmd=r_search_group");
    for (const char* name : {"Sports", "Music", "Computers", "Science", "Film/TV", "Social"})
        EXPECT_TRUE(has(page, std::string("> ") + name + "</label>")) << name << "\n" << page;
    s.stop();
    ASSERT_TRUE(s.start("show_group_categories false\n"));
    const std::string off = post("r_login=1&user=alice&pass=alicepw&v1=2.6b");
    EXPECT_TRUE(has(off, "ser_data ")) << off;
    EXPECT_FALSE(has(off, "categories ")) << off;
}

} // namespace
