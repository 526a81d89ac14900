// A discussion article without a window: one content request shared by
// every waiter, withdrawals, the destructor's answers, the content reply's
// rights, rating data and attachments, and the header, print and save texts.
#include "core/article_item.h"

#include "core/records.h"

#include "group_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace cl;

namespace {

// The connection manager and the status bars, as the article sees them.
struct Wire {
    // The context is kept with each request, because a cancel is matched by reply function and
    // context together.
    struct request {
        int hid;
        std::string args;
        void* status;
        ArticleReplyFn fn;
        void* context;
    };
    std::vector<request> sent;
    std::vector<request> cancelled;
    std::vector<std::string> texts;  // "bar/panel:text"
    Wire() {
        article_hooks& h = ArticleHooks();
        h.get = [this](int hid, const std::string& args, void* status, ArticleReplyFn fn, void* ctx) {
            sent.push_back({hid, args, status, fn, ctx});
        };
        // Moves the first matching request from sent to cancelled. A request that was already
        // answered is gone from sent, so cancelling it leaves no trace here.
        h.cancel = [this](ArticleReplyFn fn, void* ctx) {
            for (std::size_t k = 0; k < sent.size(); k++)
                if (sent[k].fn == fn && sent[k].context == ctx) {
                    cancelled.push_back(sent[k]);
                    // The iterator takes a signed offset, hence the cast. Erasing shifts the later
                    // entries, so the function returns at once instead of going on with k.
                    sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(k));
                    return;
                }
        };
        // Reads the bar pointer as a C string to name the bar. A null bar must never get here, and
        // the tests that fetch with a null bar depend on the article holding its texts back.
        h.status_text = [this](void* status, int panel, const std::string& text) {
            texts.push_back(std::string(static_cast<const char*>(status)) + "/" + std::to_string(panel) + ":" + text);
        };
    }
    ~Wire() { ArticleHooks() = article_hooks{}; }
    // Answers the oldest request.
    void Answer(const std::string& header, const std::string& body) {
        ASSERT_FALSE(sent.empty());
        const request r = sent.front();
        // Removed before the call, so a reply function that sends or cancels finds the list
        // already without this request.
        sent.erase(sent.begin());
        r.fn(r.context, header, body);
    }
};

// Who was answered, in order: "name:success:number".
struct Answers {
    std::vector<std::string> got;
    // The context points to a pair of the shared list and a name. One function can thus serve
    // several waiters, and the address of the pair is what tells them apart.
    static void Call(void* context, bool success, int number) {
        auto* self = static_cast<std::pair<Answers*, const char*>*>(context);
        self->first->got.push_back(std::string(self->second) + ":" + (success ? "1" : "0") + ":" +
                                   std::to_string(number));
    }
};

group Garden() { return cltest::group_record(false, 7, "Garden Club"); }

// Two names, so that each recorded text shows which waiter's bar it was written to.
char bar_a[] = "A", bar_b[] = "B";

// Article 8 with a window and a viewer that may wait for it.
class ArticleFetch : public testing::Test {
protected:
    Wire wire;
    Answers answers;
    std::pair<Answers*, const char*> window{&answers, "window"}, viewer{&answers, "viewer"};
    // Declared last and therefore destroyed first. The article's destructor may cancel a request,
    // write texts and call waiters, so wire, answers and both pairs must still be alive then.
    std::unique_ptr<ArticleItem> article = Made(8);
    static std::unique_ptr<ArticleItem> Made(int number) {
        auto a = std::make_unique<ArticleItem>(Garden());
        a->item_num = number;
        return a;
    }
};

TEST(ArticleItem, DefaultsOfANewArticle) {
    ArticleItem a(Garden());
    EXPECT_EQ(a.hid, 1);
    EXPECT_EQ(a.gid, 7);
    EXPECT_EQ(a.group_record.title, "Garden Club");
    // -1 stands for an unknown host, user or article number.
    EXPECT_EQ(a.from.hid, -1);
    EXPECT_EQ(a.from.uid, -1);
    EXPECT_EQ(a.from.display, "Unknown");
    EXPECT_EQ(a.date, "UNKNOWN");
    EXPECT_EQ(a.item_num, -1);
    EXPECT_TRUE(a.accepted);
    EXPECT_FALSE(a.Downloaded());
    // Starts with a space, so it can be added directly to a title.
    EXPECT_EQ(a.not_accepted_text, " (Not Accepted by Moderator Yet)");
    // -1 means that no rating data has come yet. Once data is parsed, a missing count becomes 0.
    for (int c : a.rating_counts) EXPECT_EQ(c, -1);
}

// The first caller starts the request and later ones only join the list of waiters. A waiter is
// known by its function and context, so the repeated call adds nothing and the window is answered
// once.
TEST_F(ArticleFetch, TwoWaitersShareOneRequestAndAreAnsweredOnce) {
    ArticleItem& a = *article;
    a.GetArticle(bar_a, &Answers::Call, &window);
    a.GetArticle(bar_a, &Answers::Call, &window);  // the same waiter again: nothing
    a.GetArticle(bar_b, &Answers::Call, &viewer);
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].hid, 1);
    EXPECT_EQ(wire.sent[0].args, "&cmd=group_item&hid=1&gid=7&item=8");
    EXPECT_EQ(wire.sent[0].status, bar_a) << "only the first requester's bar goes with the request";
    // The second bar did not go with the request, so the article writes "Downloading..." to its
    // panel 1 itself. The first bar gets no such text from the article.
    EXPECT_EQ(wire.texts, (std::vector<std::string>{"A/0:Getting article content", "B/0:Getting article content",
                                                    "B/1:Downloading..."}));
    EXPECT_TRUE(a.downloading);
    wire.texts.clear();
    // On the wire the line break is a backslash and an n, which decoding turns into a real
    // newline.
    wire.Answer("CL: 1", "result success\r\nitem 8\r\ndata Roses\\nin May\r\n");
    EXPECT_FALSE(a.downloading);
    ASSERT_TRUE(a.Downloaded());
    EXPECT_EQ(*a.content, "Roses\nin May");
    // Waiters are answered in the order in which they asked.
    EXPECT_EQ(answers.got, (std::vector<std::string>{"window:1:8", "viewer:1:8"}));
    EXPECT_EQ(wire.texts, (std::vector<std::string>{"A/0:", "A/1:", "B/0:", "B/1:"}));
    // Present content answers at once, without a request or a text.
    wire.texts.clear();
    a.GetArticle(bar_a, &Answers::Call, &window);
    EXPECT_TRUE(wire.sent.empty());
    EXPECT_TRUE(wire.texts.empty());
    EXPECT_EQ(answers.got.back(), "window:1:8");
    // An answer given at once must not leave the caller on the list, or a later reply would call
    // it again.
    EXPECT_TRUE(a.waiters.empty());
}

// An empty text is a downloaded text, and so is "0"; a failure leaves none
// and the next ask sends again.
TEST(ArticleItem, ContentRepliesAndFailures) {
    // A success needs the right article number but no data line. The third row has no data and
    // gives an empty text; the last one names article 7 instead of 8 and counts as failed, with a
    // text of its own.
    const struct {
        const char* header;
        const char* body;
        bool downloaded;
        const char* content;
        const char* shown;  // the waiter's secondary text
    } cases[] = {
        {"CL: 1", "result success\r\nitem 8\r\ndata \r\n", true, "", ""},
        {"CL: 1", "result success\r\nitem 8\r\ndata 0\r\n", true, "0", ""},
        {"CL: 1", "result success\r\nitem 8\r\n", true, "", ""},
        {"CL: 1", "result failure\r\nmessage Item (7:8) no longer exists\r\n", false, "",
         "A/1:Item (7:8) no longer exists"},
        {"", "Failed to connect to 127.0.0.1", false, "", "A/1:Failed to connect to 127.0.0.1"},
        {"CL: 1", "result success\r\nitem 7\r\ndata other\r\n", false, "", "A/1:Download of article content failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Wire wire;
        Answers answers;
        std::pair<Answers*, const char*> window{&answers, "w"};
        ArticleItem a(Garden());
        a.item_num = 8;
        a.GetArticle(bar_a, &Answers::Call, &window);
        // Drops the texts written at sending, so the comparisons below see only what the reply
        // wrote.
        wire.texts.clear();
        wire.Answer(c.header, c.body);
        EXPECT_EQ(a.Downloaded(), c.downloaded);
        if (c.downloaded) {
            EXPECT_EQ(*a.content, c.content);
            EXPECT_EQ(wire.texts, (std::vector<std::string>{"A/0:", "A/1:"}));
        } else {
            // A failure writes panel 1 only, whereas a success clears both panels.
            EXPECT_EQ(wire.texts, (std::vector<std::string>{c.shown}));
        }
        EXPECT_EQ(answers.got, (std::vector<std::string>{std::string("w:") + (c.downloaded ? "1" : "0") + ":8"}));
        // In the failure rows this request is still out when the row ends. The article is declared
        // last, so its destructor still finds the waiter, the answers and the hooks.
        a.GetArticle(bar_a, &Answers::Call, &window);
        EXPECT_EQ(wire.sent.size(), c.downloaded ? 0u : 1u) << "a failed fetch is asked for again";
    }
}

// Rights and rating data are taken whatever number the reply names.
TEST(ArticleItem, RightsAndRatingsComeEvenFromAReplyForAnotherArticle) {
    Wire wire;
    ArticleItem a(Garden());
    a.item_num = 8;
    // A fetch needs neither a bar nor a waiter; the reply still fills in the article.
    a.GetArticle(nullptr, nullptr, nullptr);
    wire.Answer("CL: 1",
                "result success\r\nitem 7\r\ncan_del true\r\ncan_edit \r\ncan_del_thread 1\r\n"
                "can_del_from_sender false\r\nrate 1\\c1\\c4\\c3\\c7\\c0\\c1\\c1\\c2\\c3\\c\r\n");
    // The reply names article 7, so its content is refused, while everything checked below is
    // taken from the same reply.
    EXPECT_FALSE(a.Downloaded());
    // "true" and "1" both grant a right; an empty value and "false" both deny it.
    EXPECT_TRUE(a.can_del);
    EXPECT_FALSE(a.can_edit);
    EXPECT_TRUE(a.can_del_thread);
    EXPECT_FALSE(a.can_del_from_sender);
    // With \c read as a colon, the rate line is 1:1:4:3:7:0:1:1:2:3. That is shown, may rate,
    // rating 4, own rating 3, then the six counts.
    EXPECT_TRUE(a.show_ratings);
    EXPECT_TRUE(a.can_rate);
    EXPECT_EQ(a.rating, 4);
    EXPECT_EQ(a.my_rating, 3);
    const int counts[6] = {7, 0, 1, 1, 2, 3};
    for (int k = 0; k < 6; k++) EXPECT_EQ(a.rating_counts[k], counts[k]) << k;
}

TEST(ArticleItem, RatingDataTexts) {
    ArticleItem a(Garden());
    // The fourth field holds an own rating of 2, which the false argument causes to be skipped;
    // the fields around it are still read.
    a.ParseRatingData("1:1:4:2:7:0:1:1:2:3:", false);
    EXPECT_EQ(a.my_rating, 0) << "the own rating only from a content reply";
    EXPECT_EQ(a.rating, 4);
    EXPECT_EQ(a.rating_counts[0], 7);
    EXPECT_EQ(a.rating_counts[5], 3);
    a.ParseRatingData("", true);  // changes nothing
    EXPECT_EQ(a.rating, 4);
    a.ParseRatingData("0:1:6", true);  // missing fields read as 0
    EXPECT_FALSE(a.show_ratings);
    EXPECT_TRUE(a.can_rate);
    EXPECT_EQ(a.rating, 6);
    EXPECT_EQ(a.my_rating, 0);
    // The counts from the first call, such as the 7, are overwritten with 0 and not kept when a
    // later text is shorter.
    for (int c : a.rating_counts) EXPECT_EQ(c, 0);
}

// The last waiter withdrawing cancels the request; one that withdraws while
// another waits leaves it running; a withdrawn waiter hears nothing.
TEST_F(ArticleFetch, WithdrawingAndTheDestructor) {
    {
        // The reference dies with article.reset() below, so it is confined to this block and the
        // later checks use only wire and answers.
        ArticleItem& a = *article;
        a.GetArticle(bar_a, &Answers::Call, &window);
        a.GetArticle(bar_b, &Answers::Call, &viewer);
        // The viewer only joined the request, which carries the window's bar, so its leaving
        // changes nothing on the wire.
        a.CancelGet(&Answers::Call, &viewer);
        EXPECT_EQ(wire.sent.size(), 1u);
        EXPECT_TRUE(wire.cancelled.empty());
        a.CancelGet(&Answers::Call, &window);
        EXPECT_FALSE(a.downloading) << "cancelled from outside: no longer downloading";
        EXPECT_TRUE(wire.sent.empty());
        ASSERT_EQ(wire.cancelled.size(), 1u);
        // The request is made with the article itself as context, not a waiter, so a reply never
        // depends on a waiter that has gone.
        EXPECT_EQ(wire.cancelled[0].context, &a);
        EXPECT_TRUE(answers.got.empty());
        // Asked again after the cancel: a new request.
        a.GetArticle(bar_a, &Answers::Call, &window);
        a.GetArticle(bar_b, &Answers::Call, &viewer);
        EXPECT_EQ(wire.sent.size(), 1u);
        // Leaves only what the destructor writes for the comparison after the block.
        wire.texts.clear();
        article.reset();
    }
    // Destroyed while fetching: the request goes, each waiter sees "Canceled" and false.
    EXPECT_TRUE(wire.sent.empty());
    // One from the last CancelGet and one from the destructor.
    EXPECT_EQ(wire.cancelled.size(), 2u);
    EXPECT_EQ(answers.got, (std::vector<std::string>{"window:0:8", "viewer:0:8"}));
    EXPECT_EQ(wire.texts, (std::vector<std::string>{"A/1:Canceled", "B/1:Canceled"}));
}

// The request never keeps the status bar of a window that withdrew: the
// window that started it goes, the viewer still waits, the request goes
// again with the viewer's bar and its reply reaches the viewer.
TEST_F(ArticleFetch, TheWindowThatStartedTheFetchWithdraws) {
    ArticleItem& a = *article;
    a.GetArticle(bar_a, &Answers::Call, &window);
    a.GetArticle(bar_b, &Answers::Call, &viewer);
    a.CancelGet(&Answers::Call, &window);
    // The hook removes a cancelled request from sent, so the one left there is a new request, sent
    // from within CancelGet.
    ASSERT_EQ(wire.cancelled.size(), 1u);
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].status, bar_b);
    // The change of request must not look like an end of the download, since the viewer is still
    // waiting.
    EXPECT_TRUE(a.downloading);
    wire.Answer("CL: 1", "result success\r\nitem 8\r\ndata x\r\n");
    EXPECT_EQ(answers.got, (std::vector<std::string>{"viewer:1:8"}));
}

TEST(ArticleItem, AttachmentItemsOfTheContentReply) {
    const struct {
        // Each item is a file number, a name and a size, split at colons before decoding. So
        // b\cc.txt stays one field and then becomes b:c.txt.
        const char* items;
        // Reading starts at attach1, and without it no later item counts. A file number of 0 or
        // below, or an empty name, drops that item but not the ones after it. A path in a name is
        // kept as it came.
        std::vector<std::string> want;  // "fid|name|size"
        const char* names;
    } cases[] = {
        {"attach1 12:report.txt:3 KB\r\nattach2 0:old.txt:1 KB\r\nattach3 14:b\\cc.txt:\r\n",
         {"12|report.txt|3 KB", "14|b:c.txt|"},
         "report.txt, b:c.txt"},
        {"attach2 12:report.txt:3 KB\r\n", {}, ""},  // no attach1: none
        {"attach1 -4:x.txt:1 KB\r\nattach2 5::1 KB\r\nattach3 6:../up.txt:2 KB\r\n", {"6|../up.txt|2 KB"},
         "../up.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        Wire wire;
        ArticleItem a(Garden());
        a.item_num = 3;
        // The reply replaces the whole list, so this entry must be gone even in the row where no
        // attachment is accepted.
        a.attachments.push_back({"stale", "", false, 99});
        a.GetArticle(nullptr, nullptr, nullptr);
        wire.Answer("CL: 1", std::string("result success\r\nitem 3\r\ndata x\r\n") + c.items);
        std::vector<std::string> got;
        // The file number of the item ends up in value.
        for (const MessageAttachment& m : a.attachments)
            got.push_back(std::to_string(m.value) + "|" + m.name + "|" + m.size_text);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(a.AttachNames(), c.names);
    }
}

TEST(ArticleItem, HeaderSaveAndPrintTexts) {
    ArticleItem a(Garden());
    a.item_num = 4;
    a.title = "Zucchini harvest";
    a.from.display = "Bob";
    a.date = "Mon Dec 28 2026";
    // The middle entry has no name and so gets no header line, but it still takes up place 1 in
    // the array.
    a.attachments = {{"report.txt", "3 KB", false, 12}, {"", "1 KB", false, 13}, {"b.txt", "", false, 14}};
    EXPECT_EQ(a.GetHeaders(false), (StringArray{"Subject: Zucchini harvest", "From: Bob", "Date: Mon Dec 28 2026"}));
    EXPECT_EQ(a.GetHeaders(true).size(), 5u);
    // The size appears in brackets only where there is one, as the next line shows.
    EXPECT_EQ(a.GetHeaders(true)[3], "Attachment: report.txt (3 KB)");
    EXPECT_EQ(a.GetHeaders(true)[4], "Attachment: b.txt");
    a.content = "zucchini\r\neverywhere";
    // Header lines end in CRLF, an empty line separates them from the text, and the text's own
    // line ends are kept.
    EXPECT_EQ(a.SaveText(),
              "Subject: Zucchini harvest\r\nFrom: Bob\r\nDate: Mon Dec 28 2026\r\nAttachment: report.txt (3 KB)\r\n"
              "Attachment: b.txt\r\n\r\nzucchini\r\neverywhere");
    const StringArray lines = a.ArticleToLines();
    // Five header lines, one empty line and two lines of text, split at the CRLF.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "zucchini");
    EXPECT_EQ(lines[7], "everywhere");
    // The header list: the attachment lines carry their place in the array.
    const auto items = HeaderItems(&a);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3], (std::pair<std::string, int>{"Attachment: report.txt (3 KB)", 0}));
    // The place is 2 and not 1, because the unnamed entry is counted. It can be used directly as
    // an index into attachments.
    EXPECT_EQ(items[4], (std::pair<std::string, int>{"Attachment: b.txt", 2}));
    EXPECT_TRUE(HeaderItems(nullptr).empty());
    // An article without a number gives an empty header list even though its title and sender are
    // filled in.
    a.item_num = -1;
    EXPECT_TRUE(HeaderItems(&a).empty());
}

// The marker is cut only from an article that is not accepted, and only if something is left in
// front of it. A title that is the marker alone stays whole, as does "ab", which is shorter than
// the marker.
TEST(ArticleItem, ModeratedTitleAndEquality) {
    ArticleItem a(Garden());
    const std::string marker = a.not_accepted_text;
    const struct {
        bool accepted;
        std::string title, want;
    } cases[] = {
        {false, "Roses" + marker, "Roses"},
        {true, "Roses" + marker, "Roses" + marker},
        {false, marker, marker},
        {false, "ab", "ab"},
    };
    for (const auto& c : cases) {
        a.accepted = c.accepted;
        a.title = c.title;
        EXPECT_EQ(a.ModeratedTitle(), c.want) << c.title;
    }
    ArticleItem b(Garden());
    // Both articles come from the same group, so the number alone decides here.
    a.item_num = b.item_num = 5;
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    b.item_num = 6;
    EXPECT_FALSE(a.Equals(&b));
}

// Save all: every file under its last name component, fetched from the group.
TEST(ArticleItem, SaveAllAttachmentsKeepsTheLastNameComponentOnly) {
    ArticleItem a(Garden());
    // Both kinds of slash separate components. Then "../../.bashrc" loses its leading dot,
    // "x/\x01y.txt" its control character, and "..", with nothing left, becomes "attachment".
    a.attachments = {{"report.txt", "3 KB", false, 12},
                     {"../../.bashrc", "", false, 13},
                     {"a\\b\\c.doc", "", false, 14},
                     {"x/\x01y.txt", "", false, 15},
                     {"..", "", false, 16}};
    const std::vector<attachment_save> plan = SaveAllAttachmentsPlan(a);
    // No entry is dropped, however odd its name, so the plan runs parallel to attachments.
    ASSERT_EQ(plan.size(), 5u);
    const char* names[] = {"report.txt", "bashrc", "c.doc", "y.txt", "attachment"};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(plan[static_cast<std::size_t>(k)].name, names[k]) << k;
        // The cleaned name is for the local file only; the server is asked by file number, 12 to
        // 16 in this order.
        EXPECT_EQ(plan[static_cast<std::size_t>(k)].args,
                  "&cmd=cmd_read_file&gid=7&fid=" + std::to_string(12 + k));
    }
    // The last valid index is 4. An index outside the array gives empty arguments instead of a
    // request.
    EXPECT_EQ(AttachmentArgs(a, 5), "");
    EXPECT_EQ(AttachmentArgs(a, -1), "");
}

}  // namespace
