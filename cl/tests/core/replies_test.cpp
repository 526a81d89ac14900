/*
 * Checks how a reply, a draft or a moderation answer is planned from a message. A message names
 * its recipients in four parallel lists, real_to_hid, real_to_uid, to_group and to_display, where
 * entries at the same position belong together. GetRecipients turns them into users, and the plan
 * functions pick an addressee, the remaining recipients and a filter, or leave the plan closed.
 * The results depend on the shared OwnUser() and on the reply_book, both set up by the fixture.
 * The last test builds the message to answer from an article instead.
 */
#include "core/replies.h"

#include "core/controller.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

user U(int hid, int uid, const std::string& display) {
    user u;
    u.hid = hid;
    u.uid = uid;
    u.display = display;
    return u;
}

// From Al (1:2) to the four lists given.
message To(const std::string& hids, const std::string& uids, const std::string& kinds, const std::string& names) {
    message m;
    m.from = U(1, 2, "Al");
    m.real_to_hid = hids;
    m.real_to_uid = uids;
    m.to_group = kinds;
    m.to_display = names;
    return m;
}

// Writes each user as hid:uid=name, with "g" after the ids for a user group and "d" for a group,
// so that a whole list compares as one string.
std::string Ids(const std::vector<user>& list) {
    std::string out;
    for (const user& u : list)
        out += (out.empty() ? "" : " ") + std::to_string(u.hid) + ":" + std::to_string(u.uid) + (u.is_user_group ? "g" : "") +
               (u.is_group ? "d" : "") + "=" + u.display;
    return out;
}

// Makes 1:1 the user himself and lists one user group, Team (1:4). OwnUser() is shared by the
// whole program, so TearDown clears it for later tests.
class Replies : public ::testing::Test {
protected:
    std::vector<ugroup> ugroups;
    reply_book book;
    void SetUp() override {
        OwnUser() = U(1, 1, "me");
        ugroup g;
        g.hid = 1;
        g.ugid = 4;
        g.name = "Team";
        ugroups.push_back(g);
        // The book holds a pointer to the fixture's vector, so a change to ugroups in a test shows
        // in the plans made from it.
        book.ugroups = &ugroups;
        book.default_filter = 7;
        book.delete_after_reply = true;
    }
    void TearDown() override { OwnUser() = user{}; }
};

TEST_F(Replies, RecipientListsStopAtTheShortestAndDropUnusableEntries) {
    const struct {
        message m;
        bool include_me;
        std::string want;
    } cases[] = {
        {To("1,1,1", "5:6", "0 0 0", "B,C,D"), false, "1:5=B 1:6=C"},
        {To(",1,,1,1,0", "1,0,-3,5", "0,0,0,0", "me,x,mail,Z,"), false, "1:-3=mail"},
        {To("1,1", "1,5", "0,0", "me,B"), true, "1:1=me 1:5=B"},
        {To("1,1,1", "4,5,9", "3,0,-2", "T,B,G"), false, "1:4g=T 1:5=B 1:9d=G"},
    };
    // Numbers may be separated by commas, colons or blanks, and empty entries are skipped:
    // ",1,,1,1,0" reads as 1, 1, 1, 0. Paired with 1, 0, -3, 5 that drops the user himself, the
    // uid 0 and the hid 0, which leaves 1:-3. Kind 3 makes a user group, a negative kind a group,
    // and 0 a plain user.
    for (const auto& c : cases) EXPECT_EQ(Ids(TMain::GetRecipients(c.m, c.include_me, false)), c.want);
    // The sender is added once, and never when he is the user.
    message m = To("1", "5", "0", "B");
    EXPECT_EQ(Ids(TMain::GetRecipients(m, false, true)), "1:5=B 1:2=Al");
    // Now the sender is the same user as the recipient B, so adding him would list 1:5 twice.
    m.from = U(1, 5, "B");
    EXPECT_EQ(Ids(TMain::GetRecipients(m, false, true)), "1:5=B");
}

// A negative first kind marks an article in a group: -25 means item 25, with the group's gid taken
// from the first uid and its hid from the first hid. In the list "0:3" the first kind is 0, so the
// later 3 has no effect, and an empty hid list rules the message out.
TEST_F(Replies, GroupRulesReadTheFirstEntriesOnly) {
    const struct {
        std::string hids, uids, kinds;
        bool group;
        std::string args;
        int hid;
    } cases[] = {
        {"4,1", "9,2", "-25,0", true, "&cmd=cmd_set_accepted&gid=9&item=25", 4},
        {"4,1", "9,2", "0:3", false, "", 0},
        {"1", "4", "3", false, "", 0},
        {"", "9", "-25", false, "", 0},
    };
    for (const auto& c : cases) {
        message m = To(c.hids, c.uids, c.kinds, "G");
        m.request_moderate = 1;
        EXPECT_EQ(CanReplyMessageGroup(m), c.group) << c.kinds;
        EXPECT_EQ(CanReplyMessageGroupModerate(m), c.group);
        EXPECT_FALSE(CanReplyMessageUGroup(m));
        // The server to ask comes back through this pointer, and is 0 in the cases where no
        // arguments are made.
        int hid = 0;
        EXPECT_EQ(ReplyMessageGroupModerateArgs(m, true, &hid), c.args);
        EXPECT_EQ(hid, c.hid);
        // Moderation needs the request flag as well as a group message, so clearing the flag is
        // enough to end it.
        m.request_moderate = 0;
        EXPECT_FALSE(CanReplyMessageGroupModerate(m));
    }
    message m = To("4", "9", "-25", "G");
    // Refusing an article sends cmd_delete in place of cmd_set_accepted, with the same gid and
    // item. The hid pointer may be null.
    EXPECT_EQ(ReplyMessageGroupModerateArgs(m, false, nullptr), "&cmd=cmd_delete&gid=9&item=25");
}

TEST_F(Replies, ReplyToAllNeedsOthersAndEveryUserGroupOpenToTheUser) {
    EXPECT_FALSE(CanReplyMessageAll(To("1", "1", "0", "me"), ugroups)) << "to the user alone";
    EXPECT_TRUE(CanReplyMessageAll(To("1,1", "1,5", "0,0", "me,B"), ugroups));
    const message to_team = To("1,1", "4,5", "3,0", "Team,B");
    // Team is listed, but its can_send is not set yet, and one closed user group blocks the reply
    // to all although B could be reached.
    EXPECT_FALSE(CanReplyMessageAll(to_team, ugroups));
    ugroups[0].can_send = 1;
    EXPECT_TRUE(CanReplyMessageAll(to_team, ugroups));
    // Being open is not assumed: a user group missing from the list, here 1:8, counts as closed.
    EXPECT_FALSE(CanReplyMessageAll(To("1,1", "8,5", "3,0", "Other,B"), ugroups)) << "a group not listed";
}

TEST_F(Replies, ReplyPlansPickTheAddresseeTheListAndTheFilter) {
    const struct {
        message m;
        bool all;
        std::int8_t not_in_recipients;
        std::string addressee, rest;
        int filter;
    } cases[] = {
        // From Al to the user and B.
        {To("1,1", "1,5", "0,0", "me,B"), true, 0, "1:2=Al", "1:5=B", 7},
        {To("1,1", "1,5", "0,0", "me,B"), false, 0, "1:2=Al", "", 7},
        // To the user group Team (kind 3) and B: the group, under its listed name.
        {To("1,1", "4,5", "3,0", "T,B"), true, 0, "1:4g=Team", "1:5=B", 2},
        {To("1,1", "4,5", "3,0", "T,B"), true, 1, "1:2=Al", "1:4g=Team 1:5=B", 2},
        // The user group second: the filter is its kind's, not the first entry's.
        {To("1,1", "5,4", "0,3", "B,T"), true, 1, "1:2=Al", "1:5=B 1:4g=Team", 2},
    };
    for (const auto& c : cases) {
        message m = c.m;
        m.sender_not_in_recipients = c.not_in_recipients;
        // A user group among the recipients becomes the addressee of a reply to all, unless
        // sender_not_in_recipients is set. In that case the sender is addressed and the group
        // stays in the list. Its name comes from the listed group, "Team", not from the "T" in the
        // message.
        const reply_plan p = ReplyMessagePlan(m, c.all, book);
        ASSERT_TRUE(p.open);
        EXPECT_EQ(Ids({p.addressee}), c.addressee) << c.m.to_group << " " << c.all;
        EXPECT_EQ(Ids(p.recipients), c.rest);
        // Without a user group the filter is the book's default, 7. A user group of kind 3 gives
        // filter 2, wherever it stands in the list.
        EXPECT_EQ(p.to_filter, c.filter);
        EXPECT_TRUE(p.delete_original);
    }
    // An own message to A and the user: to A, the user stays, nothing deleted.
    message own = To("1,1", "6,1", "0,0", "A,me");
    // Type 1 marks a message the user sent. Answering its sender would address the user himself,
    // so the first recipient is taken instead.
    own.msg_type = 1;
    reply_plan p = ReplyMessagePlan(own, false, book);
    EXPECT_EQ(Ids({p.addressee}), "1:6=A");
    EXPECT_EQ(Ids(p.recipients), "1:1=me");
    // The book asks for deletion after a reply, but that does not apply to an own message.
    EXPECT_FALSE(p.delete_original);
    // With hid 0 the first recipient is unusable, so there is nobody to address and the plan stays
    // closed.
    own.real_to_hid = "0";
    EXPECT_FALSE(ReplyMessagePlan(own, false, book).open);
    message bad = To("1", "5", "0", "B");
    // A received message is answered to its sender, so a sender without a valid uid closes the
    // plan even though recipient B is valid.
    bad.from.uid = 0;
    EXPECT_FALSE(ReplyMessagePlan(bad, true, book).open);
}

TEST_F(Replies, UserGroupRepliesGoToAListedGroupOnly) {
    reply_plan p = ReplyMessageUGroupPlan(To("1,1", "4,5", "3,0", "T,B"), true, book);
    ASSERT_TRUE(p.open);
    EXPECT_EQ(Ids({p.addressee}), "1:4g=Team");
    EXPECT_EQ(Ids(p.recipients), "1:5=B");
    EXPECT_EQ(p.to_filter, 2);
    // With false the reply goes to the user group alone, and B is left out.
    EXPECT_TRUE(ReplyMessageUGroupPlan(To("1,1", "4,5", "3,0", "T,B"), false, book).recipients.empty());
    EXPECT_FALSE(ReplyMessageUGroupPlan(To("1,1", "5,4", "0,3", "B,T"), true, book).open) << "first is no group";
    EXPECT_FALSE(ReplyMessageUGroupPlan(To("1", "8", "3", "X"), true, book).open) << "not in the list";
}

TEST_F(Replies, DraftsReopenToTheirFirstRecipientATypedAddressOrTheirGroup) {
    // The user himself is the second recipient here, to show that a draft keeps him where an
    // ordinary reply to all would drop him.
    message draft = To("1,1", "5,1", "0,0", "B,me");
    draft.msg_type = 3;
    draft.from = U(1, 1, "me");
    draft_plan p = OpenDraftMessagePlan(draft);
    ASSERT_TRUE(p.open);
    EXPECT_EQ(Ids({p.addressee}), "1:5=B");
    EXPECT_EQ(Ids(p.recipients), "1:1=me") << "the user stays among a draft's recipients";
    // A draft without a usable recipient still opens, unlike an own message in the same state: the
    // addressee becomes hid 0 with kEmailUid, for an address typed by hand.
    draft.real_to_hid = "0";
    p = OpenDraftMessagePlan(draft);
    ASSERT_TRUE(p.open);
    EXPECT_EQ(p.addressee.hid, 0);
    EXPECT_EQ(p.addressee.uid, kEmailUid);
    EXPECT_TRUE(p.recipients.empty());
    // The lambda builds a draft whose first kind is negative, which makes it a group article.
    p = OpenDraftMessagePlan([&] {
        message m = To("4", "9", "-1", "G");
        m.msg_type = 3;
        m.from = U(1, 1, "me");
        return m;
    }());
    EXPECT_TRUE(p.compose_group);
    // A group draft leaves open false and sets compose_group instead, so a caller has to look at
    // both flags before deciding that nothing can be opened.
    EXPECT_FALSE(p.open);
    draft.from.hid = 0;
    EXPECT_FALSE(OpenDraftMessagePlan(draft).open) << "its own ids are invalid";
}

TEST_F(Replies, ModerationRepliesShowSuccessTheServersTextOrTheFailureText) {
    // An empty status means there is no reply to report, so no text is shown.
    EXPECT_EQ(ReplyMessageModerateText("", "", true), "");
    EXPECT_EQ(ReplyMessageModerateText("200 OK", "result success\ndeleted true\n", true), "Article Accepted");
    // The same success reply reads as "Accepted" or "Deleted" depending on the last argument; the
    // line "deleted true" does not decide it.
    EXPECT_EQ(ReplyMessageModerateText("200 OK", "result success\ndeleted true\n", false), "Article Deleted");
    EXPECT_EQ(ReplyMessageModerateText("200 OK", "result failed\nmessage Not allowed\n", false), "Not allowed");
    // When the server gives no message line of its own, the general failure text takes its place.
    EXPECT_EQ(ReplyMessageModerateText("200 OK", "result failed\n", true), "The server would not accept the article");
}

}  // namespace

namespace {

// A private reply to an article's author: nothing before the text is
// downloaded; the name part of "Name <address>" for an account only; the
// not-accepted marker cut from the subject by its length.
TEST(ArticleReplies, TheAuthorGetsTheArticleAsTheMessageAnswered) {
    ArticleItem a{group{}};
    a.from = U(1, 5, "Dee <dee@example.org>");
    a.date = "2026-12-01 10:00";
    a.title = "Roses (not yet accepted)";
    a.not_accepted_text = " (not yet accepted)";
    a.accepted = false;
    user to;
    message m;
    // An empty content counts as not downloaded, and the plan refuses rather than quote nothing.
    EXPECT_FALSE(GroupMessageReplyPlan(a, to, m)) << "not downloaded yet";
    a.content = "Prune in March.";
    ASSERT_TRUE(GroupMessageReplyPlan(a, to, m));
    EXPECT_EQ(to.display, "Dee");
    EXPECT_EQ(m.from.display, "Dee");
    EXPECT_EQ(m.from.uid, 5);
    // The marker has 19 characters and the title 24, so the first 5 remain: "Roses".
    EXPECT_EQ(m.subject, "Roses");
    EXPECT_EQ(m.body, "Prune in March.");
    EXPECT_EQ(m.send_date, "2026-12-01 10:00");
    EXPECT_EQ(m.msg_type, 0);

    struct Case { const char* display; int uid; bool accepted; const char* title; const char* name; const char* subject; };
    // A user known by e-mail, uid -3, keeps the whole "Name <address>", since the address is what
    // identifies him. A title that consists of the marker alone is left whole instead of becoming
    // an empty subject, and an accepted article keeps its title even if it ends in the marker's
    // text.
    const Case cases[] = {
        {"Dee <dee@example.org>", -3, false, " (not yet accepted)", "Dee <dee@example.org>", " (not yet accepted)"},
        {"Dee", 5, true, "Roses (not yet accepted)", "Dee", "Roses (not yet accepted)"},
    };
    for (const Case& c : cases) {
        a.from = U(1, c.uid, c.display);
        a.accepted = c.accepted;
        a.title = c.title;
        // The content set above is still in place, so each case gets past the download check and
        // differs only in sender, title and acceptance.
        ASSERT_TRUE(GroupMessageReplyPlan(a, to, m));
        EXPECT_EQ(to.display, c.name) << c.display;
        EXPECT_EQ(m.subject, c.subject) << c.title;
    }
}

}  // namespace
