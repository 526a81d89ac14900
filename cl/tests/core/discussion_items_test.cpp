// A discussion window's article road without widgets: the list reply
// reader, the records it keeps, paging, the request arguments, the count
// line, articles deleted elsewhere and Download All.
#include "core/discussion_items.h"

#include "core/records.h"

#include "group_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

group Garden() { return cltest::group_record(false, 7, "Garden Club"); }

// The window around one DiscussionItems: what it sent, showed and counted.
struct Window {
    // Its hooks capture this Window, so a Window must stay where it was built and not be copied.
    DiscussionItems items{Garden()};
    struct request {
        std::string args;
        ArticleReplyFn fn;
    };
    // Requests wait here with their reply function; nothing is answered until a test calls fn,
    // which lets it look at the state in between.
    std::vector<request> sent;
    std::vector<std::string> status;  // "panel:text"
    std::string count;
    bool enabled = false, more = false;
    int rights = 0, shown = 0;
    list_options options;
    // Filled together with article_contexts, so one index gives the arguments in this list and the
    // reply function with its context in the other.
    std::vector<request> article_requests;
    std::vector<std::pair<ArticleReplyFn, void*>> article_contexts;

    Window() {
        discussion_hooks& h = items.hooks;
        h.get = [this](int, const std::string& args, ArticleReplyFn fn, void*) { sent.push_back({args, fn}); };
        h.status_text = [this](int panel, const std::string& text) {
            status.push_back(std::to_string(panel) + ":" + text);
        };
        h.options = [this] { return options; };
        h.rights_changed = [this] { rights++; };
        h.show_item = [this] { shown++; };
        // The tree: every real record counts (filters are the tree's).
        h.full_add_items = [this] {
            // Counted anew from zero each time, so an article that comes in two pages isn't added
            // twice. The real field is 0 or 1 and can be summed directly.
            items.article_count = 0;
            for (item_node* n = items.item_nodes; n; n = n->next) items.article_count += n->real;
        };
        h.count_status = [this](const std::string& text, bool e, bool m) {
            count = text;
            enabled = e;
            more = m;
        };
        article_hooks& a = ArticleHooks();
        a.get = [this](int, const std::string& args, void*, ArticleReplyFn fn, void* ctx) {
            article_requests.push_back({args, fn});
            article_contexts.emplace_back(fn, ctx);
        };
        // Does nothing, so a withdrawn wait has to show in the article's own waiters and
        // downloading fields.
        a.cancel = [](ArticleReplyFn, void*) {};
    }
    // ArticleHooks is shared by the whole process and its functions point into this Window; left
    // in place, they would reach a destroyed object in the next test.
    ~Window() { ArticleHooks() = article_hooks{}; }
    // A page request answered with these lines.
    void Page(int page_top, const std::string& lines) {
        // GetItems refuses while a request is out, so an earlier one must have been answered
        // first; otherwise the last entry of sent would be an old request, answered a second time.
        items.GetItems(page_top);
        ASSERT_FALSE(sent.empty());
        // A copy, because a reply that sends a further request would grow the vector and
        // invalidate a reference into it.
        const request r = sent.back();
        r.fn(&items, "CL: 1", "result success\r\n" + lines);
    }
    // Numbers come in list order, so comparing with a vector also checks that the list is sorted.
    std::vector<int> Numbers() const {
        std::vector<int> n;
        for (const item_node* i = items.item_nodes; i; i = i->next) n.push_back(i->number);
        return n;
    }
    // Returns null for a number that is not listed; the tests use it without a check where the
    // list was compared before or the entry must exist.
    const item_node* Node(int number) const {
        for (const item_node* i = items.item_nodes; i; i = i->next)
            if (i->number == number) return i;
        return nullptr;
    }
};

// The reader: each row one reply, the records and articles it leaves.
TEST(DiscussionItems, ReaderTable) {
    // The fields of item_data are separated by colons and may be left off at the end, as in
    // "item_data 9". first_item is the lowest number among real records and -1 without one: the
    // "not real" row lists 6 yet leaves -1. Entries numbered -3 or x are dropped together with
    // their titles, so these titles must not end up in another article.
    const struct {
        const char* name;
        const char* lines;
        std::vector<int> numbers;
        int first_item;
    } cases[] = {
        {"packed numbers", "item_data 9:3:5:1:1:0:6:1:3:1\r\ngroup_title Nine\r\n", {9}, 9},
        {"defaults of a short item_data", "item_data 9\r\ngroup_title Nine\r\n", {9}, 9},
        {"the older form", "group_item 4\r\ngroup_orig 2\r\ngroup_reply x\r\ngroup_read\r\ngroup_title Four\r\n", {4}, 4},
        {"attachments", "item_data 5:-1:-1:1\r\ngroup_rec_num 21\r\ngroup_attach a.txt\r\ngroup_rec_num 22\r\n"
                        "group_attach b.txt\r\ngroup_title Five\r\n", {5}, 5},
        {"not real", "item_data 6:-1:-1:1\r\ngroup_real \r\ngroup_from 1:3:Bob\r\ngroup_title Six\r\n", {6}, -1},
        {"number below 0", "item_data -3:1:1:1\r\ngroup_title Bad\r\ngroup_item x\r\ngroup_title Worse\r\n", {}, -1},
        {"orphan lines", "group_title Orphan\r\ngroup_from 1:3:Bob\r\nitem_data 2\r\ngroup_title Two\r\n"
                         "group_date later\r\ngroup_attach z\r\n", {2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.Page(0, c.lines);
        EXPECT_EQ(w.Numbers(), c.numbers);
        EXPECT_EQ(w.items.first_item, c.first_item);
        // Entry 0 of articles exists from the start with number -1. Lines that come before any
        // entry, such as the orphan title, must not be written into it.
        ArticleItem* placeholder = w.items.articles[0];
        EXPECT_EQ(placeholder->item_num, -1);
        EXPECT_EQ(placeholder->title, "") << "the place-holder is never written";
        // The display is refreshed once for a whole reply, also when it listed nothing.
        EXPECT_EQ(w.shown, 1);
    }
}

// Read in order, 9:3:5:1:1:0:6:1:3:1 is number 9, original 3, reply 5, real 1, read 1, accepted 0,
// rating 6, watching 1, thread 3, ignoring 1. The assertions on article 9 follow this order, so a
// shifted field shows up at once.
TEST(DiscussionItems, ReaderFieldsOfAnEntry) {
    Window w;
    w.items.can_moderate = true;
    w.Page(0,
           "can_moderate true\r\nitem_data 9:3:5:1:1:0:6:1:3:1\r\ngroup_from 1:3:Bob\r\ngroup_date Mon\r\n"
           "group_title Nine\r\nitem_data 10:-1:-1:1:0:1\r\ngroup_title Ten\r\n"
           "group_item 4\r\ngroup_orig 2\r\ngroup_read\r\ngroup_title Four\r\n"
           "item_data 5:-1:-1:1\r\ngroup_rec_num 21\r\ngroup_attach a.txt\r\ngroup_rec_num 21\r\n"
           "group_attach renamed.txt\r\ngroup_rec_num 22\r\ngroup_title Five\r\n"
           "item_data 6:-1:-1:1\r\ngroup_real \r\ngroup_from 1:4:Cy\r\ngroup_title Six\r\n"
           "item_data 7:4:-1:0\r\ngroup_title Seven\r\n");
    const item_node* nine = w.Node(9);
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->orig, 3);
    EXPECT_EQ(nine->reply, 5);
    EXPECT_EQ(nine->real, 1);
    const ArticleItem* a = nine->item;
    EXPECT_EQ(a->item_num, 9);
    EXPECT_TRUE(a->is_read);
    EXPECT_FALSE(a->accepted);
    EXPECT_EQ(a->rating, 6);
    EXPECT_TRUE(a->is_watching);
    EXPECT_EQ(a->thread_id, 3);
    EXPECT_TRUE(a->is_ignoring);
    EXPECT_TRUE(a->can_moderate);
    EXPECT_EQ(a->from.display, "Bob");
    EXPECT_EQ(a->from.uid, 3);
    EXPECT_EQ(a->date, "Mon");
    // Article 9 is not accepted and its title gets the suffix; article 10 has accepted 1 in its
    // sixth field and keeps the plain title.
    EXPECT_EQ(a->title, "Nine" + a->not_accepted_text);
    EXPECT_EQ(w.Node(10)->item->title, "Ten");
    // The older form: a reply of -1 takes the original's number.
    EXPECT_EQ(w.Node(4)->orig, 2);
    EXPECT_EQ(w.Node(4)->reply, 2);
    EXPECT_TRUE(w.Node(4)->item->is_read);
    // A file number already held keeps its name; a new one goes in front, unnamed until named.
    const std::vector<MessageAttachment>& files = w.Node(5)->item->attachments;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].value, 22);
    EXPECT_EQ(files[0].name, "");
    EXPECT_EQ(files[1].value, 21);
    EXPECT_EQ(files[1].name, "a.txt");
    // Not real: listed, without an author, not counted; a start given alone is its parent too.
    EXPECT_EQ(w.Node(6)->real, 0);
    EXPECT_EQ(w.Node(6)->reply, -1);
    EXPECT_EQ(w.Node(7)->orig, 4);
    EXPECT_EQ(w.Node(7)->reply, 4);
    EXPECT_EQ(w.Node(6)->item->from.display, "Unknown");
    // Of the real records 4, 5, 9 and 10, the lowest is 4. Article 6 has an empty group_real and 7
    // a fourth field of 0, so neither counts; of the four counted, 5 and 10 are unread.
    EXPECT_EQ(w.items.first_item, 4);
    EXPECT_EQ(w.count, "4 Items (2 unread)");
}

// A reply may carry settings and no articles. Both "true" and "1" switch a right on, an empty
// value switches it off, and the two characters \n in the intro become a line break.
TEST(DiscussionItems, GroupSettingsRideOnEveryReply) {
    Window w;
    w.Page(0,
           "can_mod true\r\ncan_moderate \r\ncan_add 1\r\ncan_post true\r\nshow_ratings true\r\nmin_rating 6\r\n"
           "max_file_size 2048\r\nintro Roses only\\nplease\r\nmin_dif_ratings x\r\n");
    EXPECT_TRUE(w.items.can_mod);
    EXPECT_FALSE(w.items.can_moderate);
    EXPECT_TRUE(w.items.can_add);
    EXPECT_TRUE(w.items.can_post);
    EXPECT_TRUE(w.items.show_ratings);
    EXPECT_EQ(w.items.min_rating, 6);
    EXPECT_EQ(w.items.max_file_size, 2048);
    // The size limit is written to the group record as well, and the two must agree.
    EXPECT_EQ(w.items.group_record.value_c, 2048);
    EXPECT_EQ(w.items.intro, "Roses only\nplease");
    // Several rights changed, but the window is told once for the reply.
    EXPECT_EQ(w.rights, 1);
    // A new article takes the window's rights.
    EXPECT_TRUE(w.items.GetArticleItem(12)->can_post);
    EXPECT_TRUE(w.items.GetArticleItem(12)->show_ratings);
    EXPECT_EQ(w.items.GetArticleItem(12), w.items.GetArticleItem(12)) << "one object per number";
}

// The request's arguments in their order, with the filters of this request only.
TEST(DiscussionItems, RequestArguments) {
    Window w;
    w.options.unread_threads_only = true;
    w.options.watched_only = true;
    w.items.min_rating = 6;
    // This flag, not the value, makes the request carry set_min_rating; it is used up by the first
    // request, so the second one below lacks the argument although min_rating is still 6.
    w.items.min_rating_changed = true;
    w.items.GetItems(0);
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(w.sent[0].args,
              "&hid=1&gid=7&show_read_items_yes=true&unread_threads_only_yes=true&watched_threads_only_yes=true"
              "&show_ignored_threads_no=true&set_min_rating=6&show_only_unmoderated_items_no=true&cmd=group_items"
              "&ismatchall=ON");
    EXPECT_TRUE(w.items.items_pending);
    EXPECT_EQ(w.status, (std::vector<std::string>{"0:Downloading article headers"}));
    EXPECT_FALSE(w.enabled) << "the request buttons wait for the reply";
    // Refused while the first is out.
    w.items.GetItems(0);
    EXPECT_EQ(w.sent.size(), 1u);
    // A failed request comes back with an empty header. It has to end the pending state too, or
    // the list could not be loaded again.
    w.sent[0].fn(&w.items, "", "Failed to connect to 127.0.0.1");
    EXPECT_FALSE(w.items.items_pending);
    // The minimum rating went once; an older page never filters by unread threads.
    w.options.unread_only = true;
    w.items.search_string = "roses & tulips";
    // unread_threads_only is still set in the options, yet this request says no because it has a
    // page_top. The search text is URL-encoded, the space as + and & as %26; a bare & would start
    // a new argument.
    w.items.GetItems(40);
    ASSERT_EQ(w.sent.size(), 2u);
    EXPECT_EQ(w.sent[1].args,
              "&hid=1&gid=7&show_read_items_no=true&unread_threads_only_no=true&watched_threads_only_yes=true"
              "&show_ignored_threads_no=true&show_only_unmoderated_items_no=true&cmd=group_items"
              "&search_string=roses+%26+tulips&ismatchall=ON&page_top=40");
    // The Files tab asks for files.
    w.sent[1].fn(&w.items, "CL: 1", "result success\r\n");
    // The tab decides which pending flag is set, so a request for files doesn't mark the article
    // list as waiting.
    w.items.messages_tab = false;
    w.items.hooks.messages_tab_active = [] { return false; };
    w.items.GetItems(0);
    ASSERT_EQ(w.sent.size(), 3u);
    EXPECT_NE(w.sent[2].args.find("&r_files_search=Files&"), std::string::npos) << w.sent[2].args;
    EXPECT_TRUE(w.items.files_pending);
    EXPECT_FALSE(w.items.items_pending);
}

// The next older page starts one below the lowest number held: first_item 5 gives page_top=4. With
// 1 there is nothing below and with -1 nothing is held, so no page_top is sent and the button
// stays disabled even though the server said there is more. In the last row the button is disabled
// for want of ismore, but a direct click call still asks for page 8.
TEST(DiscussionItems, PagingBackwards) {
    const struct {
        int first_item;
        bool ismore;
        const char* page_top;  // the argument sent, "" none
        bool more_enabled;
    } cases[] = {
        {5, true, "&page_top=4", true},
        {-1, true, "", false},
        {1, true, "", false},
        {9, false, "&page_top=8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_item);
        Window w;
        std::string lines = c.ismore ? "ismore true\r\n" : "";
        // A first_item of -1 gets no article line, which leaves the list empty.
        if (c.first_item > 0) lines += "item_data " + std::to_string(c.first_item) + "\r\ngroup_title x\r\n";
        w.Page(0, lines);
        EXPECT_EQ(w.items.first_item, c.first_item);
        EXPECT_EQ(w.more, c.more_enabled);
        w.items.MoreButtonClick();
        ASSERT_EQ(w.sent.size(), 2u);
        const std::string& args = w.sent[1].args;
        const std::size_t at = args.find("&page_top=");
        // page_top is the last argument, so the rest of the string from there is exactly the
        // argument to compare.
        EXPECT_EQ(at == std::string::npos ? "" : args.substr(at), c.page_top) << args;
    }
}

// Pages merge: an article in two pages is one record and counted once; a
// thread reply moves neither the lowest number nor the More state.
TEST(DiscussionItems, RepliesMergeAndCountOnce) {
    Window w;
    w.Page(0, "ismore true\r\nitem_data 8:-1:-1:1:1\r\ngroup_title Eight\r\nitem_data 9:8:8:1:0\r\n"
              "group_title Nine\r\n");
    EXPECT_EQ(w.count, "2 Items (1 unread)");
    // Article 6 is new and unread, 8 is known and read: the count goes from 2 (1 unread) to 3 (2
    // unread). This reply has no ismore line, which clears the More state.
    w.Page(7, "item_data 6:-1:-1:1:0\r\ngroup_title Six\r\nitem_data 8:-1:-1:1:1\r\ngroup_title Eight again\r\n");
    EXPECT_EQ(w.Numbers(), (std::vector<int>{6, 8, 9}));
    EXPECT_EQ(w.count, "3 Items (2 unread)");
    EXPECT_EQ(w.Node(8)->item->title, "Eight again") << "the article takes the newer reply's values";
    EXPECT_EQ(w.items.first_item, 6);
    EXPECT_FALSE(w.more);
    const item_node* prev = nullptr;
    // Article 6 was put in front of existing records, so the back links are checked along the
    // whole list, as is last_node after it.
    for (const item_node* n = w.items.item_nodes; n; prev = n, n = n->next) EXPECT_EQ(n->prev, prev);
    EXPECT_EQ(w.items.last_node, w.Node(9));
    w.items.DownloadThread(3);
    ASSERT_EQ(w.sent.size(), 3u);
    EXPECT_EQ(w.sent[2].args, "&cmd_thread_items=cmd_thread_items&hid=1&gid=7&thread_item=3");
    // The thread brings article 2 and an ismore line. If first_item followed it down to 2, the
    // next older page would ask for page_top=1 instead of 5 and pass over the articles between.
    w.sent[2].fn(&w.items, "CL: 1", "result success\r\nitem_data 2:-1:-1:1:0\r\ngroup_title Two\r\nismore true\r\n");
    EXPECT_EQ(w.Numbers(), (std::vector<int>{2, 6, 8, 9}));
    EXPECT_EQ(w.items.first_item, 6);
    EXPECT_FALSE(w.items.more_items);
    // A failure reply shows its text and changes nothing.
    w.items.GetItems(0);
    // The header is filled here, so the request itself worked and the failure is in the body; its
    // message line goes to panel 1.
    w.sent.back().fn(&w.items, "CL: 1", "result failure\r\nmessage That discussion has been deleted\r\n");
    EXPECT_EQ(w.status.back(), "1:That discussion has been deleted");
    EXPECT_EQ(w.Numbers().size(), 4u);
    // Drops the list records but not the articles: the place-holder and articles 2, 6, 8 and 9
    // make the five.
    w.items.DeleteItems();
    EXPECT_EQ(w.items.item_nodes, nullptr);
    EXPECT_EQ(w.items.first_item, -1);
    EXPECT_EQ(w.items.articles.size(), 5u) << "the articles stay";
}

TEST(DiscussionItems, ArticlesDeletedElsewhere) {
    Window w;
    w.Page(0, "item_data 12\r\ngroup_title Twelve\r\nitem_data 15\r\ngroup_title Fifteen\r\nitem_data 16\r\n"
              "group_title Sixteen\r\n");
    // Numbers may be separated by spaces, tabs or line ends; 0 and a word match no article and are
    // passed over.
    w.items.SetDeletedList("12 15\r\n0\tword");
    EXPECT_TRUE(w.Node(12)->item->deleted);
    EXPECT_TRUE(w.Node(15)->item->deleted);
    EXPECT_FALSE(w.Node(16)->item->deleted);
    EXPECT_EQ(w.Node(12)->item->title, "Twelve (Deleted)");
    // A deleted article can't be deleted again from here.
    EXPECT_FALSE(w.Node(12)->item->can_del);
    // Named again: marked once.
    w.items.SetDeletedList("12");
    // The suffix is added on the change to deleted, so a second notice must not append it once
    // more.
    EXPECT_EQ(w.Node(12)->item->title, "Twelve (Deleted)");
}

// Download All: the articles not yet downloaded, one failing; Esc meanwhile.
TEST(DiscussionItems, DownloadAllWithOneFailureAndEsc) {
    Window w;
    w.Page(0, "item_data 1\r\ngroup_title One\r\nitem_data 2\r\ngroup_title Two\r\nitem_data 3\r\n"
              "group_title Three\r\nitem_data 4\r\ngroup_real \r\ngroup_title Gone\r\n");
    // Empty content still counts as downloaded; only content that was never set is fetched.
    w.items.GetArticleItem(1)->content = "";  // already there
    // Removes what loading the page wrote, so the comparisons below see the messages of the
    // download alone.
    w.status.clear();
    w.items.DownloadAll();
    EXPECT_TRUE(w.items.downloading_all);
    EXPECT_EQ(w.items.download_all_total, 2) << "not the downloaded one, not the unreal one";
    ASSERT_EQ(w.article_requests.size(), 2u);
    EXPECT_EQ(w.status, (std::vector<std::string>{"0:Downloading All Articles", "1:Got 0 of 2"}));
    w.items.DownloadAll();  // running: nothing
    EXPECT_EQ(w.article_requests.size(), 2u);
    // Answers the k-th article request with the function and context it was sent with, so the
    // order and time of the answers are up to the test.
    auto answer = [&](std::size_t k, const std::string& header, const std::string& body) {
        w.article_contexts[k].first(w.article_contexts[k].second, header, body);
    };
    // Request 0 is for article 2. A failure is counted apart and doesn't raise the number got, so
    // the text stays at 0 of 2.
    answer(0, "", "Failed to connect to 127.0.0.1");
    EXPECT_EQ(w.status.back(), "1:Got 0 of 2 (1 failed)");
    // Canceling ends the running state and shows so, but the request for article 3 remains open.
    w.items.CancelDownloadAll();
    EXPECT_FALSE(w.items.downloading_all);
    EXPECT_EQ(w.status.back(), "1:Canceled");
    answer(1, "CL: 1", "result success\r\nitem 3\r\ndata three\r\n");
    // The answers that still come are counted and shown.
    EXPECT_EQ(w.status[w.status.size() - 2], "0:Downloaded 1 Articles (1 failed)");
    // The progress text in panel 1 is emptied once the last answer is in.
    EXPECT_EQ(w.status.back(), "1:");
    EXPECT_EQ(*w.items.GetArticleItem(3)->content, "three");
    // Everything downloaded but the failed one; then nothing at all.
    w.status.clear();
    // Article 2 still has no content after its failure, so it is the one article requested now and
    // the total is 1. Failures of the first run are not carried over.
    w.items.DownloadAll();
    ASSERT_EQ(w.article_requests.size(), 3u);
    answer(2, "CL: 1", "result success\r\nitem 2\r\ndata two\r\n");
    EXPECT_EQ(w.status, (std::vector<std::string>{"0:Downloading All Articles", "1:Got 0 of 1", "0:Downloaded 1 Articles",
                                                  "1:"}));
    w.status.clear();
    // With nothing left to fetch, the download must not start: no answer would come to end it.
    w.items.DownloadAll();
    EXPECT_FALSE(w.items.downloading_all);
    EXPECT_TRUE(w.status.empty());
}

// Closing withdraws every wait of the window, so no answer comes back to it.
TEST(DiscussionItems, ClosingWithdrawsEveryWait) {
    Window w;
    w.Page(0, "item_data 1\r\ngroup_title One\r\n");
    int answers = 0;
    // The callback is a plain function without captures, so it reaches the local counter through a
    // static pointer.
    static int* counter = nullptr;
    counter = &answers;
    ArticleCallback shown = [](void*, bool, int) { (*counter)++; };
    ArticleItem* a = w.items.GetArticleItem(1);
    a->GetArticle(nullptr, shown, &w);
    w.items.DownloadAll();
    // Two waits on one article: the viewer's callback above and the one Download All added.
    EXPECT_EQ(a->waiters.size(), 2u);
    // The viewer's wait is found by its callback and context pair, so the same two values as in
    // GetArticle are needed; the wait of Download All is withdrawn along with it. With no waiter
    // left the article is no longer marked as downloading.
    w.items.CancelAllGets(shown, &w);
    EXPECT_TRUE(a->waiters.empty());
    EXPECT_FALSE(a->downloading);
    EXPECT_EQ(answers, 0);
    // An article handed to a viewer leaves the window's list.
    EXPECT_EQ(w.items.ReleaseArticle(a), a);
    EXPECT_EQ(w.Node(1)->item, nullptr);
    EXPECT_EQ(w.items.ReleaseArticle(a), nullptr);
    delete a;
}

}  // namespace
