// The group creation and settings commands and the group entry check, on a
// real server: the desktop client with a login token, browsers by their
// user name and password.
#include "decode.h"
#include "form_back.h"
#include "group.h"
#include "group_fixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

// Drives the group commands of a running server by sending form strings and checks two things: the
// text of the reply and what ends up in the data files. Requests go in as the desktop client, as a
// browser or with no login, and the stored records are then read back by group id. Most tests
// first create a group and rely on it getting gid 1, so the order of requests within a test
// matters. File sizes serve as the proof that a refused request wrote nothing or that an edit
// added no record.
class GroupCmdTest : public GroupServerTest {
protected:
    // googletest calls this before each test, so a test can send requests at once; the server runs
    // without extra settings.
    void SetUp() override { start(); }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The empty gid asks for a new group; the same command with a number in gid edits that group
// instead.
const char* const GARDEN = "cmd=r_newgroup&gid=&title=Garden+Club&usenet=garden.club&days=30";

TEST_F(GroupCmdTest, CreatingStoresTheGroupItsCreatorsMembershipAndSubscription) {
    std::string out = client("admin", GARDEN);
    EXPECT_TRUE(has(out, "Create new group succeeded")) << out;
    // A 4-byte head and one record of 312 bytes make 316.
    EXPECT_EQ(size("groups.dat"), 316u);
    EXPECT_EQ(size("items/1/members.dat"), 732u);
    EXPECT_EQ(size("users/u0/1/sub.dat"), 40u);
    const gdat g = stored(1);
    // News name and title share one field, joined by a blank.
    EXPECT_STREQ(g.title, "garden.club Garden Club");
    EXPECT_EQ(g.days, 30);
    EXPECT_TRUE(gdat_flag(&g, GF_GROUP));

    // The very same form again must be refused as a duplicate, and the unchanged 316 bytes show
    // that no second record was appended.
    out = client("admin", GARDEN);
    EXPECT_TRUE(has(out, "Group changes failed - Sorry, that group name already exists")) << out;
    EXPECT_EQ(size("groups.dat"), 316u);
}

TEST_F(GroupCmdTest, TheSettingsSaveChangesTheStoredGroup) {
    ASSERT_TRUE(has(client("admin", GARDEN), "Create new group succeeded"));
    std::string out = client("admin", "cmd=r_newgroup&gid=1&title=Rose+Garden&usenet=garden.club&days=12"
                                      "&ismoderated=on&intro=Roses+only");
    EXPECT_TRUE(has(out, "Modify group succeeded")) << out;
    // The reply gives title and news name apart again, although the record holds them as one
    // string.
    EXPECT_TRUE(has(out, "title Rose Garden")) << out;
    EXPECT_TRUE(has(out, "usenet garden.club")) << out;
    EXPECT_TRUE(has(out, "intro Roses only")) << out;
    // Still one record: the edit overwrites it in place.
    EXPECT_EQ(size("groups.dat"), 316u);
    const gdat g = stored(1);
    EXPECT_STREQ(g.title, "garden.club Rose Garden");
    EXPECT_EQ(g.days, 12);
    EXPECT_TRUE(gdat_flag(&g, GF_MODERATED));

    // Someone who may not modify the group changes nothing, and sees no settings.
    out = client("bob", "cmd=r_newgroup&gid=1&title=Bobs+Garden&days=1");
    EXPECT_TRUE(has(out, "You don't have permission to modify this group")) << out;
    // The refusal text alone would not prove that the title survived, so the record is read again.
    EXPECT_STREQ(stored(1).title, "garden.club Rose Garden");
    EXPECT_TRUE(has(client("bob", "cmd=cmd_group_mod&gid=1"), "You aren't allowed to modify that group"));
    EXPECT_TRUE(has(client("bob", "cmd=r_delete_group&gid=1"), "You aren't allowed to delete that group"));
}

TEST_F(GroupCmdTest, DeletingAGroupMarksItsRecordAndRemovesItsMembers) {
    ASSERT_TRUE(has(client("admin", GARDEN), "Create new group succeeded"));
    // Without this check the later size of 0 could also mean that there never were members.
    ASSERT_EQ(size("items/1/members.dat"), 732u);
    std::string out = client("admin", "cmd=r_delete_group&gid=1");
    EXPECT_TRUE(has(out, "Group deleted")) << out;
    // The record stays, marked, until the daily compaction; the members go at once.
    EXPECT_EQ(size("groups.dat"), 316u);
    const gdat g = stored(1);
    EXPECT_TRUE(gdat_flag(&g, GF_DELETED));
    EXPECT_EQ(size("items/1/members.dat"), 0u);
    // The marked record is still in the file, yet a second deletion must not find a group to
    // delete.
    out = client("admin", "cmd=r_delete_group&gid=1");
    EXPECT_TRUE(has(out, "Group deletion failed")) << out;
}

TEST_F(GroupCmdTest, ASaveOfAGroupNotHeldWritesNothing) {
    // A gid that no record has must not turn into a creation, nor leave an intro or member file
    // behind under that number.
    std::string out = client("admin", "cmd=r_newgroup&gid=7&title=Nowhere&days=5&intro=lost");
    EXPECT_TRUE(has(out, "Group changes failed")) << out;
    EXPECT_EQ(size("groups.dat"), 0u);
    EXPECT_EQ(size("items/7/intro.dat"), 0u);
    EXPECT_EQ(size("items/7/members.dat"), 0u);
}

// The decoded title has 8 characters, within the allowed length, so it is its content that gets
// refused.
TEST_F(GroupCmdTest, BrowserPagesEncodeTheTitle) {
    // The title is refused and shown again in the form, encoded.
    std::string out = browser("admin", "cmd=r_newgroup&gid=&title=%3Cb%3Ex%3C%2Fb%3E&days=30");
    EXPECT_TRUE(has(out, "&lt;b&gt;x&lt;/b&gt;")) << out;
    EXPECT_FALSE(has(out, "<b>x</b>")) << out;
    EXPECT_TRUE(has(out, "Invalid group title")) << out;
    EXPECT_EQ(size("groups.dat"), 0u);
}

TEST_F(GroupCmdTest, NewsChecksAndRights) {
    const struct {
        const char* user;
        const char* form;
        const char* answer;
    } cases[] = {
        {"admin", "cmd=r_newgroup&gid=&title=Pulled&ispull=on", "Must specify a news group name"},
        {"admin", "cmd=r_newgroup&gid=&title=Spaced&usenet=a+b", "It must contain no spaces"},
        {"admin", "cmd=r_newgroup&gid=&title=Short&usenet=a", "It must contain no spaces"},
        {"bob", "cmd=r_pull_old", "You must be an administrator to do that"},
        {"admin", "cmd=r_pull_old", "Pull Old items not implemented"},
    };
    for (const auto& c : cases) {
        std::string out = client(c.user, c.form);
        EXPECT_TRUE(has(out, c.answer)) << c.form << "\n" << out;
    }
    // The rows share one server, so this single check covers them all.
    EXPECT_EQ(size("groups.dat"), 0u);
}

TEST_F(GroupCmdTest, TheCreatePageAndLoginGate) {
    std::string out = browser("alice", "cmd=cmd_newgroup");
    EXPECT_TRUE(has(out, "name=\"r_newgroup\"")) << out;
    EXPECT_TRUE(has(out, "value=\"999999\"")) << out;
    // Without a login the group commands are not reached.
    out = post("cmd=cmd_group_mod&gid=1");
    // This is part of the refusal a logged-in user without the right gets; seeing it here would
    // mean the command had run.
    EXPECT_FALSE(has(out, "modify that group")) << out;
    out = post("cmd=r_newgroup&gid=&title=Anon+Club&days=3");
    EXPECT_FALSE(has(out, "succeeded")) << out;
    EXPECT_EQ(size("groups.dat"), 0u);
}

// Repeats text n times, which gives n characters only when text is a single character; 0 or less
// gives an empty string.
std::string times(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += text;
    return out;
}

// A title has 2 to 80 characters of any script; the record keeps 98 bytes of
// news name, blank and title, cut before a character that would not fit.
TEST_F(GroupCmdTest, TitlesAreMeasuredInCharactersAndCutWhole) {
    // Characters of two, three and four bytes tell a count of characters from a count of bytes:
    // one smile is 4 bytes but too short, 80 of them are 320 bytes and still accepted.
    const std::string e = "\xc3\xa9", zh = "\xe4\xb8\xad", smile = "\xf0\x9f\x99\x82";
    const std::string wen = "\xe6\x96\x87", yu = "\xe8\xaf\xad", flower = "\xf0\x9f\x8c\xb8";
    const char* const too_long_or_short = "a title has 2 to 80 characters";
    const struct {
        std::string title, usenet;
        const char* refusal; // null: created
        // The exact bytes expected in the record, with the leading blank that stays when there is
        // no news name. For 80 two-byte characters that is 1 + 48 * 2 = 97 bytes, as a 49th would
        // reach 99. Refused rows leave it empty and it is not read.
        std::string stored;
    } rows[] = {
        {"A", "", too_long_or_short, ""},
        {e, "", too_long_or_short, ""},
        {zh, "", too_long_or_short, ""},
        {smile, "", too_long_or_short, ""},
        {"Ab", "", nullptr, " Ab"},
        {e + "t", "", nullptr, " " + e + "t"},
        {zh + zh, "", nullptr, " " + zh + zh},
        {smile + smile, "", nullptr, " " + smile + smile},
        {times("a", 80), "", nullptr, " " + times("a", 80)},
        {times("b", 81), "", too_long_or_short, ""},
        {times(e, 80), "", nullptr, " " + times(e, 48)},
        {times(e, 81), "", too_long_or_short, ""},
        {times(zh, 30), "", nullptr, " " + times(zh, 30)},
        {times(zh, 80), "", nullptr, " " + times(zh, 32)},
        {times(zh, 81), "", too_long_or_short, ""},
        {times(smile, 80), "", nullptr, " " + times(smile, 24)},
        {times(smile, 81), "", too_long_or_short, ""},
        // 7 + 1 + 90 bytes fill the record; one more byte of news name cuts a character off.
        {times(wen, 30), "zh.news", nullptr, "zh.news " + times(wen, 30)},
        {times(yu, 30), "zh.newss", nullptr, "zh.newss " + times(yu, 29)},
        // A news name longer than the record is cut whole too, and the title falls away.
        {"Long news", times(zh, 34), nullptr, times(zh, 32)},
    };
    // Counts the groups created so far, since ids are given out in sequence and a refused title
    // uses none up.
    int gid = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title + " / " + r.usenet);
        const std::string out =
            browser("admin", "cmd=r_newgroup&gid=&title=" + formback::url_encoded(r.title) +
                                 "&usenet=" + formback::url_encoded(r.usenet) + "&days=30");
        if (r.refusal) {
            EXPECT_TRUE(has(out, r.refusal)) << out;
            EXPECT_FALSE(has(out, "succeeded")) << out;
            continue;
        }
        // Has to stop the test: after a failed creation gid would no longer match the rows that
        // follow.
        ASSERT_TRUE(has(out, "Create new group succeeded")) << out;
        const gdat g = stored(++gid);
        EXPECT_EQ(std::string(g.title), r.stored);
        EXPECT_TRUE(utf8_valid(g.title, strlen(g.title)));
    }
    // The total also shows that the refused rows added no record.
    EXPECT_EQ(size("groups.dat"), 4 + static_cast<size_t>(gid) * GDAT_SIZE);

    // A new title of a group is cut the same way.
    std::string out = browser("admin", "cmd=r_newgroup&gid=1&title=" + formback::url_encoded(times(flower, 40)) +
                                           "&usenet=&days=30");
    EXPECT_TRUE(has(out, "Modify group succeeded")) << out;
    // The blank and 24 flowers of 4 bytes take 97 bytes; a 25th would need 101.
    EXPECT_EQ(std::string(stored(1).title), " " + times(flower, 24));
}

} // namespace
