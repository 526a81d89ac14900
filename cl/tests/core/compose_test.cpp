// Replies, forwards and drafts without windows: the four layouts of an
// article reply, the parts of a post and of an edit, the message window's
// quoting, and local draft ids and records.
#include "core/compose.h"

#include "core/files.h"
#include "core/folders.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/wrap.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// The names of the parts, in order.
std::vector<std::string> part_names(const PartList& parts) {
    std::vector<std::string> names;
    for (const std::string& p : parts) {
        // The six characters skipped are name=" itself, and the name runs up to the next quote.
        // Each part is expected to have one.
        const std::size_t at = p.find("name=\"") + 6;
        names.push_back(p.substr(at, p.find('"', at) - at));
    }
    return names;
}

// The content of the named part, or "(none)".
std::string part_value(const PartList& parts, const std::string& name) {
    for (const std::string& p : parts)
        if (p.find("name=\"" + name + "\"") != std::string::npos) {
            // The content starts after the blank line that ends the headers and stops before the
            // closing line break, hence 4 at the front and 2 at the back. An empty part gives an
            // empty string, which is distinct from the answer for an absent one.
            const std::size_t at = p.find("\r\n\r\n") + 4;
            return p.substr(at, p.size() - at - 2);
        }
    return "(none)";
}

using Names = std::vector<std::string>;

}  // namespace

TEST(ComposeReply, TheFourLayoutsPlaceQuoteSignatureAndCaret) {
    // The quoted block is an attribution line, the quoted text and a line break. Its length is the
    // caret position when the reply goes below, right after the quote, and 0 when it goes above.
    const std::string q = "On Jan 5 2026, Ann said:\r\n" + QuoteMessage("Hi all") + "\r\n";
    struct Row {
        bool reply_below, signature_below;
        std::string signature, text;
        int caret;
    };
    const Row rows[] = {
        {false, false, "", "\r\n\r\n" + q, 0},
        {false, false, "Bob", "\r\nBob\r\n\r\n" + q, 0},
        {true, false, "Bob", q + "\r\n\r\nBob", static_cast<int>(q.size())},
        {true, false, "", q + "\r\n", static_cast<int>(q.size())},
        {false, true, "Bob", "\r\n" + q + "\r\n\r\nBob", 0},
        {true, true, "Bob", q + "\r\n\r\nBob", static_cast<int>(q.size())},
    };
    // The signature placement matters only for a reply above the quote: Bob then stands either
    // between caret and quote or after the quote. With the reply below, both settings give the
    // same text.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.reply_below << r.signature_below << r.signature);
        compose_text t = ComposeReplyText("Jan 5 2026", "Ann", "Hi all", r.signature, r.reply_below, r.signature_below);
        EXPECT_EQ(t.text, r.text);
        EXPECT_EQ(t.caret, r.caret);
    }
    // Without a signature a new text is empty, with no leading line break.
    EXPECT_EQ(ComposeNewText(""), "");
    EXPECT_EQ(ComposeNewText("Bob"), "\r\nBob");
}

TEST(ComposePost, NewReplyEditAndDraftSendTheirParts) {
    compose_post p;
    p.subject = "First";
    p.text = "Hello\r\ngarden";
    p.gid_text = "7";
    p.hid_text = "1";
    // The files go first, and from the second on a number is added to the part name: attach, then
    // attach2.
    p.files = {{"a.txt", "A"}, {"b.txt", "B"}};
    PartList parts = RPostParts(p);
    EXPECT_EQ(part_names(parts), (Names{"attach", "attach2", "cmd", "r_post", "subject", "message", "gid", "hid"}));
    EXPECT_EQ(part_value(parts, "message"), "Hello\r\ngarden");

    // An article number adds the item part in front. An edit repeats the same number as edit_item
    // at the end.
    p.article = 12;
    p.edit = true;
    parts = RPostParts(p);
    EXPECT_EQ(part_names(parts), (Names{"item", "cmd", "r_post", "subject", "message", "gid", "hid", "edit_item"}))
        << "an edit sends no files";
    EXPECT_EQ(part_value(parts, "item"), "12");
    EXPECT_EQ(part_value(parts, "edit_item"), "12");

    p.edit = false;
    p.files.clear();
    // Article 0 is still sent as an item, unlike the unset article of the first post, which has no
    // item part.
    p.article = 0;
    p.save_draft = true;
    p.draft_mid = 99999999;
    parts = RPostParts(p);
    EXPECT_EQ(part_names(parts),
              (Names{"item", "cmd", "r_post", "subject", "message", "gid", "hid", "save_draft", "draft_mid"}));
    EXPECT_EQ(part_value(parts, "item"), "0");
    EXPECT_EQ(part_value(parts, "draft_mid"), "99999999");
    p.draft_mid = 100000001;
    EXPECT_EQ(part_value(RPostParts(p), "draft_mid"), "(none)") << "a local draft's id stays here";
}

TEST(ComposeDraft, ToGroupHoldsTheComplementOfTheArticle) {
    struct Row {
        int article;
        std::string to_group;
        int back;
    };
    // Article 5 is stored as -5 - 1 = -6 and read back the same way. Article 0 would become -1,
    // the value for no article, so it reads back as -1. Text that is empty or not negative also
    // gives -1.
    for (Row r : {Row{-1, "-1", -1}, Row{0, "-1", -1}, Row{5, "-6", 5}, Row{1, "-2", 1}}) {
        SCOPED_TRACE(r.article);
        EXPECT_EQ(ArticleToGroup(r.article), r.to_group);
        EXPECT_EQ(ArticleFromToGroup(r.to_group), r.back);
    }
    EXPECT_EQ(ArticleFromToGroup(""), -1);
    EXPECT_EQ(ArticleFromToGroup("3"), -1);
}

TEST(ComposeDraft, DraftIdsFromTheCounter) {
    // The counter is kept in the user's message cache, so the folder, the saving preference and
    // the cache user have to be set before the first id is asked for.
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    TLogin::self() = TLogin::Members{};
    Prefs().save_messages_to_disk = 1;
    MessageCacheSetUser("127.0.0.1:8132-ann");
    EXPECT_EQ(NextLocalDraftMid(), 100000001);
    EXPECT_EQ(NextLocalDraftMid(), 100000002);
    // The colon of the user key becomes an underscore in the folder name. The file must already
    // hold the second id, so that a restart cannot hand it out again.
    EXPECT_NE(ktest::read_file(GetPath() + "users/127.0.0.1_8132-ann/messages.info")
                  .find("last_local_draft_mid 100000002\r\n"),
              std::string::npos)
        << "stored at once";
    // The cache and the login state are global, so both are put back for the tests that follow.
    MessageCacheClear();
    TLogin::self() = TLogin::Members{};

    struct Row {
        int mid;
        bool local;
        int sent;
    };
    // Local ids start at 100000000. The id just below is sent to the server as it is, while local
    // ones are sent as 0.
    for (Row r : {Row{0, false, 0}, Row{99999999, false, 99999999}, Row{100000000, true, 0},
                  Row{100000001, true, 0}, Row{42, false, 42}}) {
        SCOPED_TRACE(r.mid);
        EXPECT_EQ(IsLocalDraft(r.mid), r.local);
        EXPECT_EQ(ServerDraftMid(r.mid), r.sent);
    }
}

TEST(ComposeDraft, LocalRecordsNameTheGroupOrTheRecipients) {
    user own;
    own.hid = 1;
    own.uid = 4;
    own.display = "Bob";
    group g;
    g.hid = 1;
    g.gid = 7;
    g.title = "Garden Club";
    std::tm local{};
    // Years count from 1900, so 126 is 2026, and the month left at 0 is January.
    local.tm_year = 126;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 5;
    message m = ComposeDraftRecord(100000001, own, 1000, local, g, "1", "7", 5, "Re: Roses", "text");
    EXPECT_EQ(m.mid, 100000001);
    EXPECT_EQ(m.from.display, "Bob");
    EXPECT_EQ(m.msg_type, 3);
    EXPECT_TRUE(m.is_read && m.is_shown && m.is_marked);
    EXPECT_EQ(m.to_display, "Garden Club");
    // The article number 5 goes into to_group as -6, in the form the test above reads back.
    EXPECT_EQ(m.real_to_hid + ":" + m.real_to_uid + ":" + m.to_group, "1:7:-6");
    EXPECT_EQ(m.subject, "Re: Roses");
    EXPECT_EQ(m.body, "text");
    EXPECT_EQ(m.read_time, 1000);
    EXPECT_FALSE(m.send_date.empty());
    EXPECT_TRUE(m.attachments.empty());

    m = IMDraftRecord(100000002, own, 1000, local, "Ann", "", "later", {"/tmp/a.txt", "b.txt"});
    EXPECT_EQ(m.to_display, "Ann");
    EXPECT_EQ(m.body, "later");
    EXPECT_EQ(m.msg_type, 3);
    ASSERT_EQ(m.attachments.size(), 2u);
    // The path is kept whole as the attachment name, and the size text stays empty.
    EXPECT_EQ(m.attachments[0].name, "/tmp/a.txt");
    EXPECT_EQ(m.attachments[1].size_text, "");
}

TEST(IMReply, QuotingHeaderSignatureAndTheNewMessagePath) {
    message m;
    m.mid = 9;
    m.from.hid = 1;
    m.from.uid = 3;
    m.from.display = "Ann";
    m.send_time = "9:05 am";
    m.send_date = "Jan 5 2026";
    const std::string q = QuoteMessage("hello");
    im_reply_prefs p;
    p.signature = "Bob";

    im_reply_text r = IMReplyText(m, "hello", false, false, "Bob", p);
    EXPECT_TRUE(r.prepared);
    // With the reply above, the signature stands between the caret's empty line and the header of
    // the quote.
    EXPECT_EQ(r.text, "\r\nBob\r\n\r\nAnn wrote at 9:05 am on Jan 5 2026:\r\n" + q);

    p.reply_below = true;
    r = IMReplyText(m, "hello", false, false, "Bob", p);
    EXPECT_EQ(r.text, "Ann wrote at 9:05 am on Jan 5 2026:\r\n" + q + "\r\n\r\nBob");
    // The position is counted from the end of the text: two line breaks and Bob are 4 + 3 = 7
    // characters.
    EXPECT_EQ(r.after, 7u) << "the caret goes before the signature";

    p.reply_below = false;
    p.signature_below = true;
    p.signature = "\r\n";  // counts as none
    // Without a time the header drops its "at" part and names the date alone.
    m.send_time.clear();
    r = IMReplyText(m, "hello", false, true, "Bob", p);
    EXPECT_EQ(r.text, "\r\nBob wrote on Jan 5 2026:\r\n" + q) << "a sent message names the user";
    EXPECT_EQ(r.after, 0u);

    p.quote_replies = false;
    r = IMReplyText(m, "hello", false, false, "Bob", p);
    EXPECT_EQ(r.text, "\r\n") << "no quote, no header";

    // Forwards: the body as it is, or quoted; one's own sent message exactly.
    r = IMReplyText(m, "hello", true, false, "Bob", p);
    // A forward keeps its header even with quoting of replies switched off, and the body then
    // follows without quote marks.
    EXPECT_EQ(r.text, "\r\nAnn wrote on Jan 5 2026:\r\nhello");
    // Type 1 together with a sent message makes the forward exact: no header, no leading line
    // break and no signature, though one is set again here.
    m.msg_type = 1;
    p.signature = "Bob";
    r = IMReplyText(m, "hello", true, true, "Bob", p);
    EXPECT_EQ(r.text, "hello");

    // A new message: an empty record (user id 0) gets the text and the signature.
    message blank;
    r = IMReplyText(blank, "", false, false, "Bob", p);
    EXPECT_FALSE(r.prepared);
    EXPECT_EQ(r.text, "\r\nBob");
}

TEST(IMReply, GatewaySendersFollowTheirOwnQuotingChoice) {
    struct Row {
        int uid;
        std::string user_name;
        bool gateway;
    };
    // The user id -3 alone does not make a gateway sender, the name decides as well: ann@gw and a
    // number with a plus qualify, a full mail address or an empty name does not.
    for (Row r : {Row{-3, "ann@example.com", false}, Row{-3, "ann@gw", true}, Row{-3, "+4412345", true},
                  Row{-3, "", false}, Row{5, "ann", false}}) {
        SCOPED_TRACE(r.user_name);
        message m;
        m.from.uid = r.uid;
        m.from.user_name = r.user_name;
        m.from.display = "Ann";
        m.send_date = "Jan 5 2026";
        EXPECT_EQ(IsGatewaySender(m.from), r.gateway);
        im_reply_prefs p;
        // The two preferences are set opposite to each other, so the header appears only if the
        // one that fits the sender is used.
        p.quote_replies = !r.gateway;
        p.quote_gateway_replies = r.gateway;
        EXPECT_NE(IMReplyText(m, "hi", false, false, "", p).text.find("Ann wrote on"), std::string::npos);
    }
}

TEST(IMReply, ReIsAddedOnceInAnyCase) {
    EXPECT_EQ(IMReplySubject("Roses", false), "Re: Roses");
    // The existing prefix is recognised in any case and without a blank after the colon, and is
    // left as written. The last call passes the forward flag, which adds nothing.
    EXPECT_EQ(IMReplySubject("RE: Roses", false), "RE: Roses");
    EXPECT_EQ(IMReplySubject("re:Roses", false), "re:Roses");
    EXPECT_EQ(IMReplySubject("Roses", true), "Roses");
}
