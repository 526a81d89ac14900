// The private talk window's line state: the grey typing block at a list's
// end, repeated lines of a second fetch, the server's absence notice, the
// saved transcript and the proposed file name.
#include "core/talk_lines.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

using Strings = std::vector<std::string>;

TEST(TalkLines, TheTypingBlockGrowsShrinksAndGivesWayToAFinishedLine) {
    talk_list_items list;
    list.items = {"old 1", "old 2"};
    int typing = 0;
    struct Step {
        Strings wrapped;
        bool finished;
        Strings items;
        int typing, top;
    };
    const Step steps[] = {
        // An empty typing text still takes one blank item.
        {{}, false, {"old 1", "old 2", " "}, 1, 1},
        {{"ty", "ping"}, false, {"old 1", "old 2", "ty", "ping"}, 2, 2},
        {{"a", "b", "c"}, false, {"old 1", "old 2", "a", "b", "c"}, 3, 3},
        {{"a"}, false, {"old 1", "old 2", "a"}, 1, 1},
        {{"one"}, false, {"old 1", "old 2", "one"}, 1, 1},
        // A finished line takes the block's place and leaves none.
        {{"said", "it"}, true, {"old 1", "old 2", "said", "it"}, 0, 2},
        {{"next"}, true, {"old 1", "old 2", "said", "it", "next"}, 0, 3},
        {{"x"}, false, {"old 1", "old 2", "said", "it", "next", "x"}, 1, 4},
        {{}, true, {"old 1", "old 2", "said", "it", "next", " "}, 0, 4},
    };
    for (const Step& s : steps) {
        SetFinalLines(list, s.wrapped, typing, s.finished);
        EXPECT_EQ(list.items, s.items) << s.items.size();
        EXPECT_EQ(typing, s.typing) << s.items.size();
        EXPECT_EQ(list.top, s.top) << s.items.size();
    }
    // The top never goes below the first row.
    talk_list_items short_list;
    short_list.items = {"a", "b", "c"};
    int count = 3;
    SetFinalLines(short_list, {"z"}, count, false);
    EXPECT_EQ(short_list.items, (Strings{"z"}));
    EXPECT_EQ(short_list.top, 0);
}

TEST(TalkLines, ALineNotAboveTheLastNumberIsARepeatUntilTheClear) {
    talk_side me, him;
    std::vector<std::string> transcript{"Bo: hi"};
    him.typing = "typing";
    EXPECT_TRUE(TakeTalkLine(him, 0, "hi"));
    EXPECT_EQ(him.typing, "") << "the finished line ends the typing";
    EXPECT_TRUE(TakeTalkLine(him, 2, "there"));
    EXPECT_FALSE(TakeTalkLine(him, 2, "there"));
    EXPECT_FALSE(TakeTalkLine(him, 1, "late"));
    EXPECT_TRUE(TakeTalkLine(me, 0, "mine")) << "each side counts its own";
    EXPECT_EQ(him.lines, (Strings{"hi", "there"}));
    ClearTalkSides(me, him, transcript);
    EXPECT_TRUE(transcript.empty());
    EXPECT_TRUE(TakeTalkLine(him, 0, "again")) << "after the clear from any number above -1";
    EXPECT_EQ(him.lines, (Strings{"again"}));
}

TEST(TalkLines, TheAbsenceNoticeIsKnownByItsBracketAndText) {
    const struct {
        const char* text;
        bool notice;
    } rows[] = {
        {"[Bo is probably no longer here (they haven't requested an update for 61 seconds)]", true},
        {"[is probably no longer here (they haven't requested an update for", true},
        {"Bo is probably no longer here (they haven't requested an update for 61 seconds)", false},
        {"[Bo is probably gone]", false},
        {"[", false},
        {"", false},
    };
    for (const auto& r : rows) EXPECT_EQ(IsAbsenceNotice(r.text), r.notice) << r.text;
}

TEST(TalkLines, TheTranscriptEndsWithWhatIsStillBeingTyped) {
    const Strings lines{"Bo: hi", "Ann: hello"};
    EXPECT_EQ(TranscriptBody(lines, "Bo", "", "Ann", ""), "Bo: hi\r\nAnn: hello\r\n");
    EXPECT_EQ(TranscriptBody(lines, "Bo", "wai", "Ann", "ok"), "Bo: hi\r\nAnn: hello\r\nBo: wai\r\nAnn: ok\r\n");
    EXPECT_EQ(TranscriptBody({}, "Bo", "", "Ann", "ok"), "Ann: ok\r\n") << "my typing alone is kept too";
}

TEST(TalkLines, AProposedFileNameHasNoSeparatorsControlsOrLeadingDots) {
    const struct {
        const char* name;
        const char* safe;
    } rows[] = {
        {"Bo Day", "Bo Day"},       {"../../etc/x", "___.._etc_x"}, {"a\\b", "a_b"},
        {"..hidden.name", "__hidden.name"}, {"tab\there\n", "tab_here_"}, {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(SafeFileNamePart(r.name), r.safe) << r.name;
}

}  // namespace
