// The Messages tab's selectors: the folder views and their order, the line a
// refill chooses, the header's sorting clicks, the everything-listed test and
// the title's tail.
#include "core/lang.h"
#include "core/message_captions.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

class MessageCaptions : public testing::Test {
protected:
    void TearDown() override { lang_set_data(""); }
};

TEST_F(MessageCaptions, FolderViewsAreTheTwelveFixedOnesThenTheFolders) {
    const std::vector<std::string> fixed = {"Unread & Marked", "Unread", "Marked",    "Received & Marked",
                                            "Received",        "Inbox",  "Sent",      "Drafts",
                                            "Reminders",       "All",    "Trash",     "All & Trash"};
    EXPECT_EQ(FolderViewLines({}), fixed) << "no folders: no separator";
    std::vector<std::string> with = fixed;
    with.insert(with.end(), {"-", "Home", "Work"});
    EXPECT_EQ(FolderViewLines({{"Home", 2}, {"Work", 1}}), with);
    EXPECT_EQ(with[kViewAll], "All");
    EXPECT_EQ(with[kViewTrash], "Trash");
    EXPECT_EQ(with[kFirstFolderView], "Home");

    // The fixed names are translated; "-" and the folder names are not.
    lang_set_data("xlt All:Alle\r\nxlt Trash:Papierkorb\r\nxlt Home:Heim\r\nxlt -:=\r\n");
    const std::vector<std::string> german = FolderViewLines({{"Home", 1}});
    ASSERT_EQ(german.size(), 14u);
    EXPECT_EQ(german[kViewAll], "Alle");
    EXPECT_EQ(german[kViewTrash], "Papierkorb");
    EXPECT_EQ(german[12], "-");
    EXPECT_EQ(german[13], "Home");
}

TEST_F(MessageCaptions, TheSavedIndexIsClampedIntoTheLinesOnlyWhenApplied) {
    struct Case {
        const char* name;
        int remembered, saved, lines;
        bool apply;
        int chosen;
    } const cases[] = {
        {"20 with fourteen lines gives 13", 2, 20, 14, true, 13},
        {"below 0 gives 0", 2, -4, 14, true, 0},
        {"within the lines as it is", 2, 7, 12, true, 7},
        {"the last line exactly", 2, 13, 14, true, 13},
        {"not applied: the remembered line", 5, 20, 14, false, 5},
        {"a language refill keeps the view", 13, 3, 14, false, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderViewIndex(c.remembered, c.saved, c.lines, c.apply), c.chosen) << c.name;
}

TEST_F(MessageCaptions, HeaderClicksFollowTheSortingTable) {
    struct Case {
        int section, before, after;
        bool flip;
    } const cases[] = {
        {0, 1, 0, false}, {0, 2, 0, false}, {0, 3, 0, false}, {0, 4, 0, false}, {0, 0, 0, true},
        {1, 1, 2, false}, {1, 0, 1, false}, {1, 2, 1, false}, {1, 4, 1, false},
        {2, 3, 4, false}, {2, 0, 3, false}, {2, 4, 3, false}, {2, 1, 3, false},
        {3, 0, -1, false}, {-1, 2, -1, false},
    };
    for (const Case& c : cases) {
        bool flip = !c.flip;
        EXPECT_EQ(HeaderClickSort(c.section, c.before, &flip), c.after) << c.section << " from " << c.before;
        EXPECT_EQ(flip, c.flip) << c.section << " from " << c.before;
    }
    // Three clicks on From/To: up, down, up; Date returns to date order
    // without a flip, and a second Date click flips.
    int state = 0;
    bool flip = false;
    std::vector<int> seen;
    for (int i = 0; i < 3; i++) seen.push_back(state = HeaderClickSort(1, state, &flip));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
    state = HeaderClickSort(0, state, &flip);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(flip);
    EXPECT_EQ(HeaderClickSort(0, state, &flip), 0);
    EXPECT_TRUE(flip);
}

TEST_F(MessageCaptions, ShowingAllNeedsNoSearchTheAllViewAndAllUsers) {
    EXPECT_TRUE(ShowingAllFor(false, "", kViewAll, 0));
    EXPECT_FALSE(ShowingAllFor(true, "", kViewAll, 0)) << "the last refill searched";
    EXPECT_FALSE(ShowingAllFor(false, "m17", kViewAll, 0)) << "a word typed, not searched yet";
    EXPECT_FALSE(ShowingAllFor(false, "", 3, 0));
    EXPECT_FALSE(ShowingAllFor(false, "", kViewAll, 1));
    EXPECT_FALSE(ShowingAllFor(false, "", 11, 0)) << "All & Trash is not All";
}

TEST_F(MessageCaptions, TheTitleTailNamesTheUserAndALostConnection) {
    EXPECT_EQ(MainCaptionSuffix("Bob", true), " - Bob");
    EXPECT_EQ(MainCaptionSuffix("Bob", false), " - Bob (Not Connected)");
    // No name yet: the title is the program's name alone, no bare " - " after it.
    EXPECT_EQ(MainCaptionSuffix("", true), "");
    lang_set_data("xlt  (Not Connected):  (getrennt)\r\n");
    EXPECT_EQ(MainCaptionSuffix("Bob", false), " - Bob  (getrennt)");
}

}  // namespace
