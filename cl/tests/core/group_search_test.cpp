// The group search window's column and sort tables, request and reply,
// without a window.
#include "core/group_search.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// Once the host column is removed, sections from 1 on shift by one: section 1 shows column 2 and
// section 3 shows column 4. The sort key follows the column and not the section, so section 1
// changes from -1 (not sortable) to 3 for chat rooms or 2 for discussions.
TEST(GroupSearchColumns, WithAndWithoutHost) {
    struct Case {
        bool host_removed;
        int section, column, chat_key, discussion_key;
    } cases[] = {
        {false, 0, 0, 1, 1}, {false, 1, 1, -1, -1}, {false, 2, 2, 3, 2}, {false, 3, 3, 0, 0},
        {true, 0, 0, 1, 1},  {true, 1, 2, 3, 2},    {true, 2, 3, 0, 0},  {true, 3, 4, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupColumnOf(c.section, c.host_removed), c.column) << c.section << " " << c.host_removed;
        EXPECT_EQ(GroupSortKeyOf(true, c.section, c.host_removed), c.chat_key) << c.section << " " << c.host_removed;
        EXPECT_EQ(GroupSortKeyOf(false, c.section, c.host_removed), c.discussion_key)
            << c.section << " " << c.host_removed;
    }
    found_group r;
    r.g.title = "Garden Club";
    r.host_info = "Main";
    r.g.users_present = "3";
    r.g.total_items = "12";
    r.last_post = "today";
    const char* discussion[] = {"Garden Club", "Main", "12", "today", ""};
    // Column 2 depends on the kind of group: total_items ("12") for a discussion, users_present
    // ("3") once is_chat is set. Column 4 is empty for this record.
    for (int col = 0; col < 5; col++) EXPECT_EQ(GroupColumnText(r, col), discussion[col]);
    r.g.is_chat = true;
    EXPECT_EQ(GroupColumnText(r, 2), "3");
}

// In the values checked here a sort value is twice the sort key, plus one after a second click on
// the same header: key 1 gives 2 and then 3, key 3 gives 6. Even values show arrow 2, the odd one
// arrow 1, and 0 means no arrow.
TEST(GroupSearchSort, ClicksAndArrows) {
    int v = 0;
    v = GroupSortAfterClick(v, GroupSortKeyOf(true, 0, false));  // Name
    EXPECT_EQ(v, 2);
    EXPECT_EQ(GroupArrowOf(v, true, 0, false), 2);
    EXPECT_EQ(GroupArrowOf(v, false, 0, false), 2) << "both headers show the name arrow";
    v = GroupSortAfterClick(v, GroupSortKeyOf(true, 0, false));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(GroupArrowOf(v, true, 0, false), 1);
    v = GroupSortAfterClick(v, GroupSortKeyOf(true, 1, false));  // Host: not sortable
    EXPECT_EQ(v, 0);
    // Value 0 is also what key 0 stands for, so a click on the unsortable host header moves the
    // arrow to the last activity column.
    EXPECT_EQ(GroupArrowOf(v, true, 3, false), 2) << "last activity";
    EXPECT_EQ(GroupArrowOf(v, true, 1, false), 0);
    // Standalone: section 1 sorts by users or items.
    EXPECT_EQ(GroupSortAfterClick(0, GroupSortKeyOf(true, 1, true)), 6);
    EXPECT_EQ(GroupSortAfterClick(0, GroupSortKeyOf(false, 1, true)), 4);
    EXPECT_EQ(GroupArrowOf(4, false, 1, true), 2);
    // Value 4 belongs to key 2, which only the discussion header has in this section; the chat
    // header there has key 3 and shows no arrow.
    EXPECT_EQ(GroupArrowOf(4, true, 1, true), 0);
}

TEST(GroupSearchReply, TypesCloseRecordsAndHostData) {
    struct {
        const char* type;
        bool chat;
    } types[] = {{"D", false}, {"discussion", false}, {"", true}, {"chat", true}, {"x", true}};
    // An empty or unknown type reads as a chat room; of these five, "D" and "discussion" are the
    // ones that do not.
    for (const auto& t : types) EXPECT_EQ(GroupTypeIsChat(t.type), t.chat) << "[" << t.type << "]";

    const std::string body =
        "result success\r\n"
        "group_hid 1\r\ngroup_gid 1\r\ngroup_title Garden Club\r\ngroup_last_post today\r\ngroup_total 2\r\n"
        "group_users N/A\r\ngroup_host_info Main\\c server\r\nhost_data \r\ngroup_type discussion\r\n"
        "group_hid 2\r\ngroup_gid x\r\ngroup_title Tea Room\r\ngroup_users 3\r\n"
        "host_data 2:other.example:8132:/kestrum\r\ngroup_type chat\r\n"
        "ismore true\r\n";
    const group_search_reply r = ReadGroupSearchReply(body);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_FALSE(r.groups[0].g.is_chat);
    EXPECT_EQ(r.groups[0].g.title, "Garden Club");
    EXPECT_EQ(r.groups[0].g.total_items, "2");
    EXPECT_EQ(r.groups[0].host_info, "Main: server");
    EXPECT_EQ(r.groups[0].last_post, "today");
    EXPECT_TRUE(r.groups[1].g.is_chat);
    EXPECT_EQ(r.groups[1].g.hid, 2);
    EXPECT_EQ(r.groups[1].g.gid, -1) << "not a number";
    EXPECT_EQ(r.groups[1].g.users_present, "3");
    // The empty host_data of the first record keeps its place, so entry n of this list still
    // belongs to group n.
    EXPECT_EQ(r.host_data, (std::vector<std::string>{"", "2:other.example:8132:/kestrum"}));
    EXPECT_TRUE(r.more);
}

TEST(GroupSearchArgs, OnlyWhatTheWindowShows) {
    group_search_form f;
    EXPECT_EQ(GroupSearchArgs(f, 0), "&from=0&r_search_group=Submit&words=&sort_by=0&ismatchall=ON");
    f.words = "garden club";
    f.islocal = true;
    // Indexes 1 and 5 are sent as ismusic and issocial, but not before categories_shown is set
    // below.
    f.categories[1] = f.categories[5] = true;
    f.sort_value = 3;
    EXPECT_EQ(GroupSearchArgs(f, 20),
              "&from=20&r_search_group=Submit&words=garden+club&sort_by=3&islocal=ON&ismatchall=ON")
        << "categories only while their box shows";
    f.categories_shown = true;
    EXPECT_EQ(GroupSearchArgs(f, 20), "&from=20&r_search_group=Submit&words=garden+club&sort_by=3&ismusic=ON"
                                      "&issocial=ON&islocal=ON&ismatchall=ON");
    // Hiding the search part drops words and islocal although both are still set in the form; the
    // sort, the categories and ismatchall are still sent.
    f.search_shown = false;
    EXPECT_EQ(GroupSearchArgs(f, 0), "&from=0&r_search_group=Submit&sort_by=3&ismusic=ON&issocial=ON&ismatchall=ON");
    EXPECT_EQ(GroupSearchCaption(true, true), "Search for Discussion/Chat Room");
    EXPECT_EQ(GroupSearchCaption(false, true), "Search for Discussion");
    EXPECT_EQ(GroupSearchCaption(true, false), "Search for Chat Room");
    // With neither kind asked for, the caption falls back to the chat room one.
    EXPECT_EQ(GroupSearchCaption(false, false), "Search for Chat Room");
}

}  // namespace
