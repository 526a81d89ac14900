// What an article changes on the server, without a window: read, watch and
// ignore requests, the rating kept or restored by its reply, acceptance,
// the delete question and the state between a delete and its reply, the
// deleted list handed to the group window, and the windows refreshed.
#include "core/article_item.h"

#include "core/records.h"

#include "group_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Every article made from this group has gid 7 and host 3. With the main server's host, a request
// sent to the wrong server would look the same as a right one.
group Garden() {
    group g = cltest::group_record(false, 7, "Garden Club");
    g.hid = 3;  // a group of another host than the main server (1)
    return g;
}

// Only the address matters, as the opaque status pointer; the status_text hook below ignores it.
// It is a writable array because a string literal does not convert to a plain void pointer.
char bar[] = "A";

// The connection manager, the question box and the windows, as the article sees them.
struct Wire {
    // One captured call of the get or post hook. Nothing goes out, so the test itself decides when
    // a reply comes and what it says.
    struct request {
        std::string kind;  // "GET" or "POST"
        int hid;
        std::string args;
        void* status;
        ArticleReplyFn fn;
    };
    std::vector<request> sent;
    std::vector<std::string> texts;  // "panel:text"
    std::vector<std::string> questions;
    // What the question box returns. 1 is the second button, "&Yes", so deletes go through unless
    // a test sets another value.
    int answer = 1;
    std::vector<std::string> events;  // "reselect", "viewer", "edit", "list:<text>"
    bool group_window_open = true;
    // Holds the context of the latest request only, and Answer passes it for whichever request it
    // answers. Requests that are out at the same time must therefore share one context, as they do
    // when one article sends them all.
    void* context = nullptr;

    // Fills the global hooks with lambdas that capture this Wire's address. The Wire must exist
    // before the article first acts, must stay where it is, and only one can be in use at a time.
    Wire() {
        article_hooks& h = ArticleHooks();
        h.get = [this](int hid, const std::string& args, void* status, ArticleReplyFn fn, void* ctx) {
            sent.push_back({"GET", hid, args, status, fn});
            context = ctx;
        };
        h.post = [this](int hid, const std::string& args, void* status, ArticleReplyFn fn, void* ctx) {
            sent.push_back({"POST", hid, args, status, fn});
            context = ctx;
        };
        h.cancel = [](ArticleReplyFn, void*) {};
        // The bar pointer is dropped and the panel kept, so "1:busy" would mean the text "busy" in
        // panel 1 of some bar.
        h.status_text = [this](void*, int panel, const std::string& text) {
            texts.push_back(std::to_string(panel) + ":" + text);
        };
        // Joins the question and both button labels, so a single comparison checks the wording and
        // the order of the buttons.
        h.confirm = [this](const std::string& q, const std::string& first, const std::string& second) {
            questions.push_back(q + "|" + first + "|" + second);
            return answer;
        };
        h.edit = [this](ArticleItem*) { events.push_back("edit"); };
        h.reselect = [this](int, int) {
            events.push_back("reselect");
            return group_window_open;
        };
        h.deleted_list = [this](int, int, const std::string& list) {
            events.push_back("list:" + list);
            return group_window_open;
        };
        h.viewer_refresh = [this](ArticleItem*) {
            events.push_back("viewer");
            return true;
        };
    }
    // Puts empty hooks back, since the lambdas would otherwise point to a dead Wire in the next
    // test. Articles are declared after the Wire and so are destroyed before it, while the hooks
    // still work.
    ~Wire() { ArticleHooks() = article_hooks{}; }
    // Answers the oldest request.
    void Answer(const std::string& header, const std::string& body) {
        // A failed ASSERT returns from this function only; the calling test goes on with its next
        // line.
        ASSERT_FALSE(sent.empty());
        // The request is copied and removed before its function runs. The reply function may send
        // again, which would add to the list and make a reference into it invalid.
        const request r = sent.front();
        sent.erase(sent.begin());
        // Requests sent without a reply function, such as those for read and watch, cannot be
        // answered here.
        ASSERT_NE(r.fn, nullptr);
        r.fn(context, header, body);
    }
};

// Grants the delete and edit rights, so that tests can see them withdrawn, but not those for a
// thread or a sender. The plain title lets tests see which marker is added or removed.
std::unique_ptr<ArticleItem> Article(int number) {
    auto a = std::make_unique<ArticleItem>(Garden());
    a->item_num = number;
    a->title = "Roses";
    a->can_del = a->can_edit = true;
    return a;
}

// Rating callbacks: "success:number".
std::vector<std::string> rated;
// Ignores its context and writes to one list for the whole file, so a test must clear that list
// before it counts on it. A stored rating of article 8 gives "1:8", a failed one "0:8".
void Rated(void*, bool success, int number) { rated.push_back(std::to_string(success) + ":" + std::to_string(number)); }

// The read flag changes as soon as the request goes, while watching and ignoring only send. The
// requests are collected and compared at the end, so their order counts too.
TEST(ArticleActions, ReadWatchAndIgnoreGoWithoutAReader) {
    Wire wire;
    auto a = Article(8);
    a->is_read = true;
    EXPECT_FALSE(a->SetRead(true)) << "already read: nothing";
    EXPECT_TRUE(wire.sent.empty());
    EXPECT_TRUE(a->SetRead(false));
    EXPECT_FALSE(a->is_read);
    EXPECT_TRUE(a->SetWatched(true));
    EXPECT_TRUE(a->SetWatched(false));
    EXPECT_TRUE(a->SetIgnored(true));
    EXPECT_TRUE(a->SetIgnored(false));
    EXPECT_FALSE(a->is_watching) << "the window sets the thread's flags";
    const std::vector<std::string> want = {
        "&cmd=cmd_set_read&gid=7&item=8&read=0", "&cmd=cmd_set_watch&gid=7&item=8",
        "&cmd=cmd_set_no_watch&gid=7&item=8",    "&cmd=cmd_set_ignore&gid=7&item=8",
        "&cmd=cmd_set_no_ignore&gid=7&item=8"};
    // Ends the test on a wrong count, so the loop never reads past the end of sent.
    ASSERT_EQ(wire.sent.size(), want.size());
    for (std::size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(wire.sent[k].args, want[k]);
        EXPECT_EQ(wire.sent[k].kind, "GET");
        EXPECT_EQ(wire.sent[k].hid, 3);
        // No reply function and no status bar: the result of these requests never comes back to
        // the article.
        EXPECT_EQ(wire.sent[k].fn, nullptr);
        EXPECT_EQ(wire.sent[k].status, nullptr);
    }
}

// Each row: the vote chosen, the reply, then my_rating and the counts.
TEST(ArticleActions, ARatingIsKeptOnlyWhenStored) {
    const struct {
        // The vote already stored and the new one. The stored vote is what a failure has to bring
        // back, and 0 means no vote, so the first row takes a 4 back.
        int before, chosen;
        // An empty header means that no reply came from the server; the body is then the error
        // text.
        const char* header;
        const char* body;
        // The success replies carry another own rating in their fourth field, 9 where 0 was chosen
        // and 0 where 5 was. The chosen vote must win over it.
        int my_rating;
        // The first count is the fifth field of the reply: 1\c1\c6\c9\c2 reads as 1:1:6:9:2 and
        // gives 2. On failure the -1 set before the request must still be there.
        int votes;  // rating_counts[0] afterwards
        // Success is written to panel 0 and an error to panel 1.
        const char* shown;
        const char* called;
    } cases[] = {
        {4, 0, "CL: 1", "result success\r\nmessage 1\\c1\\c6\\c9\\c2\\c0\\c0\\c1\\c1\\c0\\c\r\n", 0, 2,
         "0:Rating submitted", "1:8"},
        {0, 5, "CL: 1", "result success\r\nmessage 1\\c1\\c10\\c0\\c1\\c0\\c0\\c0\\c0\\c1\\c\r\n", 5, 1,
         "0:Rating submitted", "1:8"},
        {2, 5, "CL: 1", "result failure\r\nmessage You can't rate this article\r\n", 2, -1,
         "1:You can't rate this article", "0:8"},
        {2, 3, "", "Failed to connect to 127.0.0.1", 2, -1, "1:Failed to connect to 127.0.0.1", "0:8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.chosen) + " " + c.body);
        Wire wire;
        rated.clear();
        auto a = Article(8);
        // Puts the earlier vote in place as a content reply would: the fourth field is the own
        // rating, and true lets it be taken.
        a->ParseRatingData("1:1:6:" + std::to_string(c.before) + ":", true);
        // The short text above leaves the counts at 0, so -1 marks a count that no reply has
        // touched.
        a->rating_counts[0] = -1;
        a->SubmitRating(c.chosen, bar, &Rated, nullptr);
        ASSERT_EQ(wire.sent.size(), 1u);
        EXPECT_EQ(wire.sent[0].kind, "POST");
        EXPECT_EQ(wire.sent[0].hid, 3) << "the group's own host stores its ratings";
        EXPECT_EQ(wire.sent[0].args, "&cmd=add_rating&gid=7&item=8&rating=" + std::to_string(c.chosen));
        EXPECT_EQ(a->my_rating, c.chosen) << "shown at once";
        // Drops the texts of the sending, so that the last text checked below can only come from
        // the reply.
        wire.texts.clear();
        wire.Answer(c.header, c.body);
        EXPECT_EQ(a->my_rating, c.my_rating);
        EXPECT_EQ(a->rating_counts[0], c.votes);
        ASSERT_FALSE(wire.texts.empty());
        EXPECT_EQ(wire.texts.back(), c.shown);
        EXPECT_EQ(rated, (std::vector<std::string>{c.called}));
        // The same vote again sends nothing.
        a->SubmitRating(a->my_rating, bar, &Rated, nullptr);
        EXPECT_TRUE(wire.sent.empty());
    }
}

// What a failure restores is the last vote the server stored, not the vote shown before that
// request. With 3 and then 4 sent from 0, going back one step would end on 3, which was never
// stored.
TEST(ArticleActions, TwoRatingsOutstandingEndOnWhatTheServerKept) {
    Wire wire;
    rated.clear();
    auto a = Article(8);
    a->SubmitRating(3, bar, &Rated, nullptr);
    a->SubmitRating(4, bar, &Rated, nullptr);
    ASSERT_EQ(wire.sent.size(), 2u);
    wire.Answer("CL: 1", "result failure\r\nmessage busy\r\n");
    // The failed request was for 3, but 4 has been chosen since and is still out, so the shown
    // vote must not move yet.
    EXPECT_EQ(a->my_rating, 4) << "the later request still decides";
    wire.Answer("CL: 1", "result failure\r\nmessage busy\r\n");
    EXPECT_EQ(a->my_rating, 0) << "neither was stored";
    a->SubmitRating(2, bar, &Rated, nullptr);
    a->SubmitRating(5, bar, &Rated, nullptr);
    // Confirms the 2 while the 5 is still out. From here 2 is the vote to fall back on, and the
    // failed 5 ends there instead of on 0.
    wire.Answer("CL: 1", "result success\r\nmessage 1\\c1\\c4\\c\r\n");
    wire.Answer("", "Failed to connect to 127.0.0.1");
    EXPECT_EQ(a->my_rating, 2) << "the first was stored, the second not";
}

// The accepted flag is set when the request goes and taken back if it fails. That early flag also
// stops a second request. The marker leaves the title only after a success.
TEST(ArticleActions, AcceptingAnArticle) {
    const struct {
        const char* header;
        const char* body;
        bool accepted;
        const char* title;
        // A failure without a message gets a fixed text. A failed connection adds no text here, so
        // the one written at sending stays the last.
        const char* shown;  // the last status text
    } cases[] = {
        {"CL: 1", "result success\r\ndeleted true\r\n", true, "Roses", "0:Article Accepted"},
        {"CL: 1", "result failure\r\nmessage The article has already been accepted\r\n", false,
         "Roses (Not Accepted by Moderator Yet)", "1:The article has already been accepted"},
        {"CL: 1", "result failure\r\n", false, "Roses (Not Accepted by Moderator Yet)",
         "1:The server would not accept the article"},
        {"", "Failed to connect to 127.0.0.1", false, "Roses (Not Accepted by Moderator Yet)",
         "0:Accepting Article"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Wire wire;
        auto a = Article(8);
        a->accepted = false;
        // An article that waits for its moderator carries the marker at the end of its title; the
        // success row checks that exactly this part is cut off.
        a->title += a->not_accepted_text;
        a->Accept(bar);
        EXPECT_TRUE(a->accepted) << "set while the request is out";
        a->Accept(bar);
        ASSERT_EQ(wire.sent.size(), 1u) << "a second accept meanwhile sends nothing";
        EXPECT_EQ(wire.sent[0].kind, "POST");
        // The host is named in the arguments as well, unlike in the rating request.
        EXPECT_EQ(wire.sent[0].args, "&cmd=cmd_set_accepted&hid=3&gid=7&item=8");
        wire.Answer(c.header, c.body);
        EXPECT_EQ(a->accepted, c.accepted);
        EXPECT_EQ(a->title, c.title);
        EXPECT_EQ(wire.texts.back(), c.shown);
        // The group window is reselected before the viewer is refreshed, and neither is touched
        // after a failure.
        EXPECT_EQ(wire.events, c.accepted ? (std::vector<std::string>{"reselect", "viewer"})
                                          : std::vector<std::string>{});
    }
}

// The question first: only the second button ("&Yes") sends.
TEST(ArticleActions, ADeleteIsAskedAndOnlyYesSends) {
    const struct {
        // 1 stands for "&Yes" and 0 for "&No". Any other value, such as 2 or -1, must count as a
        // no.
        int answer;
        bool sent;
    } cases[] = {{2, false}, {0, false}, {-1, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Wire wire;
        wire.answer = c.answer;
        auto a = Article(8);
        a->Delete(bar);
        ASSERT_EQ(wire.questions.size(), 1u);
        EXPECT_EQ(wire.questions[0],
                  "Are you sure you want to permanently delete\nthis article from the server?|&No|&Yes");
        EXPECT_EQ(wire.sent.size(), c.sent ? 1u : 0u);
        // The article is marked and loses both rights when the request goes, before any reply. A
        // refusal leaves all three as they were.
        EXPECT_EQ(a->deleted, c.sent);
        EXPECT_EQ(a->can_del, !c.sent);
        EXPECT_EQ(a->can_edit, !c.sent);
    }
    // No question box at all: nothing goes either.
    Wire wire;
    // The last Wire of the loop has emptied the hooks, so this part has its own and then takes out
    // the question alone.
    ArticleHooks().confirm = nullptr;
    auto a = Article(8);
    a->DeleteThread(bar);
    EXPECT_TRUE(wire.sent.empty());
    EXPECT_FALSE(a->deleted);
}

// Marks the article deleted at sending and settles it on the reply. A failure gives back the mark
// and the delete right, but not the edit right; the title changes only on success.
TEST(ArticleActions, OneArticleDeleted) {
    const struct {
        const char* header;
        const char* body;
        bool deleted;
        const char* title;
        // The message in the reply is not shown, even on failure; fixed texts are used. After a
        // failed connection the text written at sending stays the last.
        const char* shown;
    } cases[] = {
        {"CL: 1", "result success\r\ndeleted true\r\nmessage Article deleted\r\n", true, "Roses (Deleted)",
         "0:Article deleted from server"},
        {"CL: 1", "result failure\r\nmessage Article was already deleted\r\n", false, "Roses",
         "1:The server would not delete the article"},
        {"", "Failed to connect to 127.0.0.1", false, "Roses", "0:Deleting Article from Server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Wire wire;
        auto a = Article(8);
        a->Delete(bar);
        a->Delete(bar);  // before the reply: neither asked nor sent
        EXPECT_EQ(wire.questions.size(), 1u);
        ASSERT_EQ(wire.sent.size(), 1u);
        EXPECT_EQ(wire.sent[0].kind, "POST");
        EXPECT_EQ(wire.sent[0].hid, 3);
        EXPECT_EQ(wire.sent[0].args, "&cmd_delete=cmd_delete&hid=3&gid=7&item=8");
        EXPECT_EQ(wire.texts, (std::vector<std::string>{"0:Deleting Article from Server"}));
        wire.Answer(c.header, c.body);
        EXPECT_EQ(a->deleted, c.deleted);
        EXPECT_EQ(a->can_del, !c.deleted) << "a failed delete may be tried again";
        EXPECT_FALSE(a->can_edit) << "editing stays off once a delete went out";
        EXPECT_EQ(a->title, c.title);
        EXPECT_EQ(wire.texts.back(), c.shown);
        EXPECT_EQ(wire.events, c.deleted ? (std::vector<std::string>{"reselect", "viewer"})
                                         : std::vector<std::string>{});
    }
}

// These deletes leave the article itself unmarked, even when its own number is in the list. The
// reply's list goes to the group window, whose job the marking is.
TEST(ArticleActions, AThreadOrASendersArticlesDeleted) {
    const struct {
        bool thread;
        const char* body;
        // A count that is not a number, as in the second row, is shown as 0.
        const char* shown;
        // "list:" means that the window was called with an empty list, while an empty string here
        // means that it was not called at all.
        const char* list;  // handed to the group window; "" none
    } cases[] = {
        {true, "result success\r\ndeleted true\r\nnum_deleted 3\r\ndeleted_list 8 9 12\r\n",
         "0:Deleted 3 article(s) from server", "list:8 9 12"},
        {false, "result success\r\ndeleted true\r\nnum_deleted x\r\ndeleted_list \r\n",
         "0:Deleted 0 article(s) from server", "list:"},
        {false, "result failure\r\nmessage No such article\r\n", "1:The server would not delete the articles", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Wire wire;
        auto a = Article(8);
        a->can_del_thread = a->can_del_from_sender = true;
        if (c.thread) a->DeleteThread(bar);
        else a->DeleteFromSender(bar);
        ASSERT_EQ(wire.sent.size(), 1u);
        EXPECT_EQ(wire.sent[0].args, c.thread ? "&cmd_delete_thread=cmd_delete_thread&hid=3&gid=7&item=8"
                                              : "&cmd_delete_from_sender=cmd_delete_from_sender&hid=3&gid=7&item=8");
        EXPECT_NE(wire.questions[0].find(c.thread ? "this entire thread" : "articles in this group from this person"),
                  std::string::npos);
        wire.Answer("CL: 1", c.body);
        EXPECT_EQ(wire.texts.back(), c.shown);
        // The first character decides: an empty string starts with its closing null and so expects
        // no event.
        EXPECT_EQ(wire.events, *c.list ? std::vector<std::string>{c.list} : std::vector<std::string>{});
        EXPECT_FALSE(a->deleted) << "the group window's list marks it";
        EXPECT_TRUE(a->can_del);
    }
}

// SetDeleted marks an article without a request from this test. The new marker goes behind the one
// for moderation, which stays in the title although the article now counts as accepted.
TEST(ArticleActions, MarkedDeletedAndEdited) {
    Wire wire;
    auto a = Article(8);
    a->accepted = false;
    a->title += a->not_accepted_text;
    a->SetDeleted(false);
    EXPECT_EQ(a->title, "Roses (Not Accepted by Moderator Yet) (Deleted)");
    EXPECT_TRUE(a->accepted);
    EXPECT_FALSE(a->can_del);
    EXPECT_FALSE(a->can_edit);
    EXPECT_EQ(wire.events, (std::vector<std::string>{"viewer"})) << "the group window is not asked";

    wire.events.clear();
    auto b = Article(9);
    b->Edit();
    EXPECT_TRUE(wire.events.empty()) << "nothing before the text is there";
    // An empty text still counts as loaded, so Edit goes ahead; only an absent one stops it.
    b->content = "";
    b->Edit();
    EXPECT_EQ(wire.events, (std::vector<std::string>{"edit"}));
}

}  // namespace
