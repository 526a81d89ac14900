// A discussion group's article list and article texts from a real
// kestrumsvr: the page of headers with the group's rights, one content
// request shared by two waiters, and Download All with its status texts.
#include "controller_env.h"
#include "core/discussion_items.h"
#include "forms/status.h"
#include "forms/statusbar.h"
#include "ui/discussions/MivraArticleItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

// Runs the discussion code against a live server: it posts articles as the logged-in user, loads
// the group's list, then fetches the texts one by one and all together. Wire connects a
// DiscussionItems to the connection manager and a status bar through its hooks, and the test reads
// the results from the items, the bar's panels and the count text. Requests are answered only
// while events are pumped, so each one is followed by a wait before its result is checked.
class ArticleServer : public cltest::ControllerOnServer {
protected:
    // The article hooks are global, so they are emptied before the base class takes its
    // environment down.
    void TearDown() override {
        ArticleHooks() = article_hooks{};
        ControllerOnServer::TearDown();
    }
    // The window's side of a DiscussionItems: the connection manager and a status bar.
    void Wire(DiscussionItems& items, StatusBar* bar) {
        // These hooks hold the bar, the items and the fixture by pointer or reference; all three
        // must live as long as a hook can be called.
        discussion_hooks& h = items.hooks;
        h.get = [bar](int hid, const std::string& args, ArticleReplyFn fn, void* context) {
            ui::Main()->cons->Get(hid, args, bar, RequestCallback{fn, context});
        };
        // A request is found again by its function and context together, the same pair that get
        // passed on.
        h.cancel = [](ArticleReplyFn fn, void* context) { TMain::CancelConnectionWithCallback(fn, context, false); };
        h.status_text = [bar](int panel, const std::string& text) {
            panel == 0 ? StatusText(bar, text) : StatusText2(bar, text);
        };
        h.full_add_items = [&items] {
            // Counts from zero on each call, so a repeated rebuild doesn't add the nodes twice;
            // only real nodes count.
            items.article_count = 0;
            for (item_node* n = items.item_nodes; n; n = n->next) items.article_count += n->real;
        };
        h.count_status = [this](const std::string& text, bool, bool) { count = text; };
    }
    static std::string Panel(const StatusBar& bar, int k) { return bar.Panels()[static_cast<std::size_t>(k)].text; }
    std::string count;
};

// Receives an answer through a plain function pointer, with itself as the context, so it must
// outlive the request. It counts calls to show up a second answer.
struct Waiter {
    int calls = 0;
    bool success = false;
    static void Done(void* context, bool ok, int) {
        auto* w = static_cast<Waiter*>(context);
        w->calls++;
        w->success = ok;
    }
};

}  // namespace

TEST_F(ArticleServer, HeadersTextsAndDownloadAll) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    // Must come before the first article text is requested.
    ui::InstallArticleHooks();
    std::string out = PostAndWait("&cmd=r_newgroup&gid=&title=Garden+Club&days=30&defaultpost=on");
    ASSERT_NE(out.find("Create new group succeeded"), std::string::npos) << out;
    for (const char* post : {"&cmd=r_post&gid=1&item=0&subject=Hello+garden&message=First+post",
                             "&cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere"}) {
        out = PostAndWait(post);
        ASSERT_NE(out.find("result success"), std::string::npos) << out;
    }
    group g;
    g.hid = main->GetMainHid();
    g.gid = 1;
    g.title = "Garden Club";
    // Declared before the items, so the bars are destroyed after the items whose hooks point to
    // them.
    StatusBar bar, viewer_bar;
    DiscussionItems items(g);
    Wire(items, &bar);

    items.GetItems(0);
    // GetItems returns before the reply is there; the rows are complete once items_pending falls.
    ASSERT_TRUE(nettest::pump_until([&] { return !items.items_pending; }, 10000));
    std::vector<std::string> rows;
    for (const item_node* n = items.item_nodes; n; n = n->next)
        rows.push_back(std::to_string(n->number) + " " + n->item->title + " " + n->item->from.display);
    EXPECT_EQ(rows, (std::vector<std::string>{"1 Hello garden User1", "2 Zucchini harvest User1"}));
    EXPECT_TRUE(items.can_post);
    EXPECT_TRUE(items.can_mod) << "the group's maker may modify it";
    EXPECT_EQ(items.first_item, 1);
    EXPECT_FALSE(items.more_items);
    // Both count as unread although the same user wrote them.
    EXPECT_EQ(count, "2 Items (2 unread)");
    EXPECT_EQ(Panel(bar, 0), "");

    // Two windows wait for the same text: one request, both answered once.
    ArticleItem* zucchini = items.GetArticleItem(2);
    Waiter window, viewer;
    zucchini->GetArticle(&bar, &Waiter::Done, &window);
    zucchini->GetArticle(&viewer_bar, &Waiter::Done, &viewer);
    // Checked before any events are pumped: the second waiter's bar shows the progress at once,
    // though the request was started with the other bar.
    EXPECT_EQ(Panel(viewer_bar, 0), "Getting article content");
    EXPECT_EQ(Panel(viewer_bar, 1), "Downloading...");
    ASSERT_TRUE(nettest::pump_until([&] { return window.calls && viewer.calls; }, 10000));
    EXPECT_TRUE(window.success && viewer.success);
    // The wait ended with both counts above zero, so a sum of 2 means one call each.
    EXPECT_EQ(window.calls + viewer.calls, 2);
    ASSERT_TRUE(zucchini->Downloaded());
    EXPECT_EQ(*zucchini->content, "zucchini everywhere") << "the text as posted, no line break added";
    EXPECT_TRUE(zucchini->can_del) << "the group's maker may delete";
    EXPECT_EQ(Panel(viewer_bar, 1), "");

    // Download All fetches what is left: one article.
    items.DownloadAll();
    // Two articles less the one whose text is already there.
    EXPECT_EQ(items.download_all_total, 1);
    ASSERT_TRUE(nettest::pump_until([&] { return !items.downloading_all; }, 10000));
    EXPECT_EQ(Panel(bar, 0), "Downloaded 1 Articles");
    ASSERT_TRUE(items.GetArticleItem(1)->Downloaded());
    EXPECT_EQ(*items.GetArticleItem(1)->content, "First post");
    // The first 40 characters end right after "Date" (23 for the subject line, 13 for the sender
    // line, 4 more), which leaves out the date itself, as it changes from run to run.
    EXPECT_EQ(items.GetArticleItem(1)->SaveText().substr(0, 40), "Subject: Hello garden\r\nFrom: User1\r\nDate");
}
