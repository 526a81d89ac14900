// The user-group search window's request and reply lines, without a window.
#include "core/ugroup_search.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The first field is the personal mark and is turned round into is_public: "0" gives 1, while "1"
// and "true" both give 0. Then come the host id, the group id and the name, which takes the rest
// of the value with its colons.
TEST(UGroupSearchValues, PersonalMarkIdsAndANameWithColons) {
    struct Case {
        const char* value;
        bool kept;
        int hid, ugid, is_public;
        const char* name;
    } cases[] = {
        {"0:2:15:tea: club: west", true, 2, 15, 1, "tea: club: west"},
        {"1:2:15:tea: club: west", true, 2, 15, 0, "tea: club: west"},
        {"true:3:4:x", true, 3, 4, 0, "x"},
        {"0:2:15:", true, 2, 15, 1, ""},
        {"0:0:15:no host", false, 0, 0, 0, ""},
        {"0:2:0:no id", false, 0, 0, 0, ""},
        {"0:-2:15:negative", false, 0, 0, 0, ""},
        {"0:x:15:not a number", false, 0, 0, 0, ""},
        {"0:2", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ugroup g;
        ASSERT_EQ(ReadUGroupValue(c.value, g), c.kept) << c.value;
        // For a refused value only the return value counts; the group's fields are not checked.
        // Both ids must be positive numbers, but an empty name is accepted.
        if (!c.kept) continue;
        EXPECT_EQ(g.hid, c.hid) << c.value;
        EXPECT_EQ(g.ugid, c.ugid) << c.value;
        EXPECT_EQ(g.is_public, c.is_public) << c.value;
        EXPECT_EQ(g.name, c.name) << c.value;
    }
    ugroup g;
    ASSERT_TRUE(ReadUGroupValue("0:2:15:tea", g));
    EXPECT_EQ(UGroupResultLine(g), "tea (Public)");
    ASSERT_TRUE(ReadUGroupValue("1:2:15:tea", g));
    EXPECT_EQ(UGroupResultLine(g), "tea (Personal)");
}

// The last argument is the start of the wanted page. Since 0 is a real start and adds
// "&from=0&page_down=true", the first request needs -1 to leave both out.
TEST(UGroupSearchRequest, FirstPageMembersOnlyAndTheNextPage) {
    EXPECT_EQ(UGroupSearchArgs("", false, -1), "&cmd=cmd_ugroup_search&words=&match_all=true");
    EXPECT_EQ(UGroupSearchArgs("a b", true, -1), "&cmd=cmd_ugroup_search&words=a+b&members_only=true&match_all=true");
    EXPECT_EQ(UGroupSearchArgs("", false, 0), "&cmd=cmd_ugroup_search&words=&match_all=true&from=0&page_down=true");
}

TEST(UGroupSearchReply, LinesPagesAndCaptions) {
    // The server escapes a colon in a value; the line reader takes it back.
    const ugroup_search_reply r = ReadUGroupSearchReply(
        "result success\r\nfrom 0\r\nis_more true\r\npage_num 1\r\nugroup 0:1:4:Sales\r\n"
        "ugroup 0:0:5:lost\r\nugroup 1:2:15:tea\\c club\r\nhost_data 2:other:4000:/kestrum\r\n");
    // Three ugroup lines arrive but two are kept: "0:0:5:lost" has host id 0 and is skipped
    // without ending the read. Index 1 is therefore the third line.
    ASSERT_EQ(r.groups.size(), 2U);
    EXPECT_EQ(r.groups[0].name, "Sales");
    EXPECT_EQ(r.groups[1].name, "tea: club");
    EXPECT_EQ(r.groups[1].is_public, 0);
    EXPECT_EQ(r.host_data, (std::vector<std::string>{"2:other:4000:/kestrum"}));
    EXPECT_TRUE(r.more);
    EXPECT_TRUE(r.has_from);
    EXPECT_EQ(r.from, 0);
    EXPECT_EQ(r.log.front(), "Got [result]=[success]");

    // The from line counts as present even though "x" is no number; its value then reads as 0.
    // Without an is_more line, more stays false.
    const ugroup_search_reply last = ReadUGroupSearchReply("result success\r\nfrom x\r\n");
    EXPECT_FALSE(last.more);
    EXPECT_TRUE(last.has_from);
    EXPECT_EQ(last.from, 0);

    EXPECT_EQ(UGroupResultsCaption(0), "Results - No matches");
    EXPECT_EQ(UGroupResultsCaption(1), "Results - 1 match");
    EXPECT_EQ(UGroupResultsCaption(2), "Results - 2 matches");
}

}  // namespace
