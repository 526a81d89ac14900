// The subscription list on a real server: the desktop client's group_data
// lines by client version, the order of the list, the main frame's group
// list, and that subscribing takes only groups the user may read.
#include "group.h"
#include "post_fixture.h"
#include "sub.h"
#include "user_prefs.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using posttest::has;

class SubListTest : public posttest::PostServer {
protected:
    // The group_data lines of the user's subscription data for that client version.
    std::vector<std::string> group_lines(const std::string& user, const std::string& version) {
        const std::string out = post("v1=" + version + "&tok=" + token(user) + "&cmd=cmd_sub_data");
        std::vector<std::string> lines;
        std::regex line("group_data ([^\\r\\n]*)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            lines.push_back(std::regex_replace((*it)[1].str(), std::regex("\\\\c"), ":")); // line-encoded colons
        EXPECT_TRUE(has(out, "result success")) << out;
        return lines;
    }
    std::string sub_set(const std::string& user, const std::string& form) {
        return client(user, "cmd=cmd_sub_set&" + form);
    }
};

// A group record of this server as another server's report brings it (no
// title check), with alice subscribed; inside while_stopped.
void add_subscribed_record(int gid, bool discussion, const char* title) {
    gdat g{};
    g.hid = 1;
    g.gid = gid;
    gdat_set_flag(&g, GF_GROUP, discussion);
    nsprintf(g.title, sizeof g.title - 1, "%s", title);
    ASSERT_EQ(group_addrec(&g), 1);
    gindex_free_all();
    ASSERT_EQ(sub_local(2, 1, gid, 0, 0, 0, 0, 0), 1);
}

size_t fields_before_title(const std::string& line, const std::string& title) {
    const size_t at = line.rfind(":" + title);
    if (at == std::string::npos) return 0;
    size_t n = 0;
    for (size_t i = 0; i <= at; i++) n += line[i] == ':';
    return n;
}

TEST_F(SubListTest, TheClientsVersionChoosesTheFieldsOfEachLine) {
    make_group("Garden");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Hi&message=one"), "Successfully"));
    ASSERT_TRUE(has(sub_set("alice", "hid=1&gid=1&email=1&im=0&auto_open=1&del=0"), "Change OK"));
    const struct {
        const char* version;
        size_t fields;
        const char* begins; // the fields up to the articles
    } cases[] = {
        {"2.6b", 13, "0:1:1:1:0:0:1:"},
        {"2.1m", 10, "0:1:1:1:0:0:0:"}, // im, then the two rights fields
        {"1.1r", 7, "0:1:1:1:1:"},      // the article count follows the e-mail switch
    };
    for (const auto& c : cases) {
        const auto lines = group_lines("alice", c.version);
        ASSERT_EQ(lines.size(), 1u) << c.version;
        EXPECT_EQ(fields_before_title(lines[0], "Garden"), c.fields) << c.version << ": " << lines[0];
        EXPECT_EQ(lines[0].rfind(c.begins, 0), 0u) << c.version << ": " << lines[0];
    }
    // Past 2.1n the last-post age (at least 1) stands before the rights fields.
    const std::string full = group_lines("alice", "2.6b")[0];
    EXPECT_TRUE(std::regex_match(full, std::regex("0:1:1:1:0:0:1:[1-9][0-9]*:0:0:1:1:0:Garden"))) << full;
    // The administrator may change every group of this server.
    ASSERT_TRUE(has(sub_set("admin", "hid=1&gid=1&email=0&im=0&auto_open=0&del=0"), "Change OK"));
    EXPECT_TRUE(std::regex_match(group_lines("admin", "2.6b")[0], std::regex("0:1:1:0:0:0:0:[0-9]+:1:1:1:1:0:Garden")))
        << group_lines("admin", "2.6b")[0];
    // Ending the subscription takes the group off the list.
    ASSERT_TRUE(has(sub_set("alice", "hid=1&gid=1&del=1"), "Change OK"));
    EXPECT_TRUE(group_lines("alice", "2.6b").empty());
}

TEST_F(SubListTest, DiscussionsComeInTitleOrder) {
    // Titles compare without letter case; of equal ones the later in the list comes first.
    for (const char* t : {"Pear", "apple", "Mango", "pear"}) make_group(t);
    for (const char* gid : {"1", "2", "3", "4"})
        ASSERT_TRUE(has(sub_set("bob", std::string("hid=1&gid=") + gid + "&email=0&im=0&auto_open=0&del=0"),
                        "Change OK"));
    std::vector<std::string> titles;
    for (const auto& l : group_lines("bob", "2.6b")) titles.push_back(l.substr(l.rfind(':') + 1));
    EXPECT_EQ(titles, (std::vector<std::string>{"apple", "Mango", "pear", "Pear"}));
}

TEST_F(SubListTest, OnlyGroupsTheUserMayReadAreSubscribed) {
    make_group("Open");
    make_group("Hidden", "&isprivate=on");
    // One at a time: the private group is refused and no membership is made.
    EXPECT_TRUE(has(sub_set("bob", "hid=1&gid=2&email=1&im=0&auto_open=0&del=0"), "You aren't allowed to do that"));
    EXPECT_TRUE(has(sub_set("bob", "hid=1&gid=77&email=1&im=0&auto_open=0&del=0"), "You aren't allowed to do that"));
    EXPECT_TRUE(group_lines("bob", "2.6b").empty());
    // The list page: only the readable row is taken.
    const std::string out =
        client("bob", "cmd=cmd_sub_save&c_i_0=1&c_hid_0=1&c_gid_0=2&c_email_0=on&c_i_1=1&c_hid_1=1&c_gid_1=1&c_im_1=on");
    EXPECT_TRUE(has(out, "OK")) << out;
    const auto lines = group_lines("bob", "2.6b");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("0:1:1:0:0:1:0:", 0), 0u) << lines[0]; // instant messages on, no e-mail
    while_stopped([] {
        EXPECT_EQ(member_find(2, 1, 3), nullptr);
        EXPECT_NE(member_find(1, 1, 3), nullptr);
    });
}

TEST_F(SubListTest, TheBrowsersMainFrameListsTheGroups) {
    make_group("Garden");
    ASSERT_TRUE(has(sub_set("alice", "hid=1&gid=1&email=0&im=0&auto_open=0&del=0"), "Change OK"));
    const std::string page = browser("alice", "cmd=cmd_main2&show_groups=1");
    EXPECT_TRUE(has(page, "id=\"discussions\"")) << page;
    EXPECT_TRUE(has(page, ">Garden</a>")) << page;
    EXPECT_TRUE(has(page, "cmd=group_list&amp;gid=1&amp;hid=1")) << page;
    EXPECT_FALSE(has(page, "id=\"chatrooms\"")) << page;
    EXPECT_FALSE(has(browser("alice", "cmd=cmd_main2"), "id=\"discussions\""));
    // A title is text on the page, never markup, even one the title check never saw.
    while_stopped([] { add_subscribed_record(6, true, "<img src=x onerror=alert(1)>"); });
    const std::string list = browser("alice", "cmd=cmd_main2&show_groups=1");
    EXPECT_TRUE(has(list, "&lt;img src=x onerror=alert(1)&gt;</a>")) << list;
    EXPECT_FALSE(has(list, "<img")) << list;
}

TEST_F(SubListTest, ChatRoomsFollowTheBrowsersPreferenceOnly) {
    make_group("Garden");
    ASSERT_TRUE(has(sub_set("alice", "hid=1&gid=1&email=0&im=0&auto_open=0&del=0"), "Change OK"));
    while_stopped([] { add_subscribed_record(5, false, "Tea Room"); });
    EXPECT_TRUE(has(browser("alice", "cmd=cmd_main2&show_groups=1"), "id=\"chatrooms\""));
    while_stopped([] { ASSERT_EQ(user_value_set(2, "use_chat_rooms", "false"), 1); });
    const std::string page = browser("alice", "cmd=cmd_main2&show_groups=1");
    EXPECT_FALSE(has(page, "Tea Room")) << page;
    EXPECT_TRUE(has(page, ">Garden</a>")) << page;
    const auto lines = group_lines("alice", "2.6b");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("1:1:5:", 0), 0u) << lines[1]; // chat rooms after the discussions
}

TEST_F(SubListTest, WithoutAGroupSearchEveryReadableGroupIsListed) {
    make_group("Open");
    make_group("Hidden", "&isprivate=on");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Hi&message=one"), "Successfully"));
    restart_with("show_find_groups false\nmax_daily_posts_per_user 1000\n");
    const auto lines = group_lines("bob", "2.6b");
    ASSERT_EQ(lines.size(), 1u);
    // Every switch clear, and the new count from article 0.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("0:1:1:0:0:0:0:[0-9]+:0:0:1:1:0:Open"))) << lines[0];
    EXPECT_EQ(group_lines("admin", "2.6b").size(), 2u); // the administrator reads the private one
}

TEST_F(SubListTest, UserGroupLinesEndWithTheName) {
    // hid:ugid:receive:can change receive:can send:public:name, as the desktop client reads them.
    const std::string saved =
        client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=Sales%3A+East&mv_1=1:3:011110000:bob");
    ASSERT_TRUE(has(saved, "success")) << saved;
    const std::string out = post("v1=2.6b&tok=" + token("admin") + "&cmd=cmd_sub_data");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\r\nugroup ([^\r\n]*)"))) << out;
    const std::string line = std::regex_replace(m[1].str(), std::regex("\\\\c"), ":");
    EXPECT_TRUE(std::regex_match(line, std::regex("1:[1-9][0-9]*:[01]:[01]:1:[01]:Sales: East"))) << line;
}

} // namespace
