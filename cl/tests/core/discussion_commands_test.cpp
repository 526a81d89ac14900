// A discussion window's read, watch and ignore commands without widgets:
// one article (the count and the unread replies up its chain), a thread,
// the whole group in one request, and the entries of the tree's popup menu
// for an article in each state.
#include "core/discussion_commands.h"

#include "core/prefs.h"
#include "core/records.h"

#include "group_records.h"
#include "listed_article.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

struct entry {
    int number, orig, reply;
    int real = 1;
};

class DiscussionCommands : public ::testing::Test {
protected:
    DiscussionItems items{cltest::group_record(false, 7, "Garden Club")};
    ThreadTree tree{items};
    std::vector<std::string> sent;  // "hid:args"

    void SetUp() override {
        Prefs().show_expanded_threads = 0;
        ArticleHooks().get = [this](int hid, const std::string& args, void*, ArticleReplyFn fn, void*) {
            EXPECT_EQ(fn, nullptr) << "no reply is read";
            sent.push_back(std::to_string(hid) + ":" + args);
        };
    }
    void TearDown() override { ArticleHooks() = article_hooks{}; }

    // Every article read, its thread the entry's start.
    void Build(const std::vector<entry>& list) {
        for (const entry& e : list) {
            item_node* n = cltest::ListArticle(items, e.number, e.orig, e.reply, e.real);
            n->item->is_read = true;
            n->item->thread_id = e.orig > 0 ? e.orig : e.number;
        }
        tree.FullAddItems(false, 0);
        items.read_count = 5;
    }
    ArticleItem* A(int number) { return tree.FindItem(number)->item; }
    std::vector<int> UnreadReplies(const std::vector<int>& numbers) {
        std::vector<int> out;
        for (int n : numbers) out.push_back(tree.FindItem(n)->unread_replies);
        return out;
    }
};

TEST_F(DiscussionCommands, OneArticleCountsAndItsReplyChainFollows) {
    // 3 starts the thread, 5 answers 3, 6 answers 5; 9 stands alone.
    Build({{3, -1, -1}, {5, 3, 3}, {6, 3, 5}, {9, -1, -1}});
    EXPECT_FALSE(ItemSetRead(items, tree, A(6), true)) << "already read";
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(items.read_count, 5);

    EXPECT_TRUE(ItemSetRead(items, tree, A(6), false));
    EXPECT_EQ(sent, (std::vector<std::string>{"1:&cmd=cmd_set_read&gid=7&item=6&read=0"}));
    EXPECT_EQ(items.read_count, 4);
    EXPECT_EQ(UnreadReplies({3, 5, 6, 9}), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(GetItemImageIndex(tree.FindItem(6)), 1) << "its own icon: unread";
    EXPECT_EQ(ThreadTree::RowOf(tree.FindItem(6))->image_index, 1);
    EXPECT_EQ(ThreadTree::RowOf(tree.FindItem(5))->image_index, 5) << "read with unread replies";

    EXPECT_TRUE(ItemSetRead(items, tree, A(5), false));
    EXPECT_EQ(UnreadReplies({3, 5, 6}), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(ItemSetRead(items, tree, A(6), true));
    EXPECT_TRUE(ItemSetRead(items, tree, A(5), true));
    EXPECT_EQ(UnreadReplies({3, 5, 6}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(items.read_count, 5);
    EXPECT_EQ(sent.size(), 4u);

    // A thread start has no chain above it; an article without a node only counts.
    EXPECT_TRUE(ItemSetRead(items, tree, A(3), false));
    EXPECT_EQ(UnreadReplies({3, 5, 6}), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(ItemSetRead(items, tree, items.GetArticleItem(40), true));
    EXPECT_EQ(items.read_count, 5);
    EXPECT_FALSE(ItemSetRead(items, tree, nullptr, true));
}

TEST_F(DiscussionCommands, AThreadIsMarkedWithOneRequest) {
    Build({{3, -1, -1}, {5, 3, 3}, {6, 3, 5}, {8, 3, 3}, {11, 3, 6}, {9, -1, -1}});
    EXPECT_EQ(SetThreadWatching(items, A(6), 3, true), 5);
    EXPECT_EQ(sent, (std::vector<std::string>{"1:&cmd=cmd_set_watch&gid=7&item=6"}));
    for (int n : {3, 5, 6, 8, 11}) EXPECT_TRUE(A(n)->is_watching) << n;
    EXPECT_FALSE(A(9)->is_watching);
    EXPECT_FALSE(A(6)->is_ignoring);

    sent.clear();
    EXPECT_EQ(SetThreadIgnoring(items, A(9), 9, true), 1);
    EXPECT_EQ(SetThreadIgnoring(items, A(9), 9, false), 1);
    EXPECT_EQ(sent, (std::vector<std::string>{"1:&cmd=cmd_set_ignore&gid=7&item=9", "1:&cmd=cmd_set_no_ignore&gid=7&item=9"}));
    EXPECT_FALSE(A(9)->is_ignoring);
    // A thread number no held article has: the request still goes, nothing changes.
    sent.clear();
    EXPECT_EQ(SetThreadWatching(items, A(9), 40, true), 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(A(9)->is_watching);
}

TEST_F(DiscussionCommands, TheWholeGroupInOneRequest) {
    // 3 is a placeholder for a thread start not held.
    Build({{3, -1, -1, 0}, {5, 3, 3}, {6, 3, 5}, {9, -1, -1}});
    SetAllRead(items, false);
    EXPECT_EQ(sent, (std::vector<std::string>{"1:&cmd_set_read=cmd_set_read&gid=7&all=1&read=0"}));
    EXPECT_EQ(items.read_count, 0);
    for (int n : {5, 6, 9}) EXPECT_FALSE(A(n)->is_read) << n;
    sent.clear();
    SetAllRead(items, true);
    EXPECT_EQ(sent, (std::vector<std::string>{"1:&cmd_set_read=cmd_set_read&gid=7&all=1&read=1"}));
    EXPECT_EQ(items.read_count, 3) << "placeholders are not counted";
    for (int n : {5, 6, 9}) EXPECT_TRUE(A(n)->is_read) << n;
}

void NoteRating(void* context, bool, int) { ++*static_cast<int*>(context); }

TEST_F(DiscussionCommands, ARatingAnsweredAfterTheWindowClosedReachesNobody) {
    Build({{3, -1, -1}});
    int window = 0, viewer = 0;
    std::vector<ArticleReplyFn> replies;
    ArticleHooks().post = [&](int, const std::string&, void*, ArticleReplyFn fn, void*) { replies.push_back(fn); };
    A(3)->SubmitRating(4, nullptr, &NoteRating, &window);
    items.CancelAllGets(nullptr, &window);
    ASSERT_EQ(replies.size(), 1u);
    replies[0](A(3), "CL: 1", "result success\r\nmessage 1\\c1\\c8\\c\r\n");
    EXPECT_EQ(window, 0);
    EXPECT_EQ(A(3)->my_rating, 4);
    // Another requester's callback stays.
    A(3)->SubmitRating(2, nullptr, &NoteRating, &viewer);
    items.CancelAllGets(nullptr, &window);
    replies[1](A(3), "CL: 1", "result success\r\n");
    EXPECT_EQ(viewer, 1);
}

// Each row: the article's state, whether instant messages are used and the
// Messages tab is active, then the entries (captions, shortcut in []).
TEST(DiscussionPopup, RowsFollowTheArticlesState) {
    struct state {
        bool text, read, watching, ignoring, can_moderate, accepted, can_edit, can_del, can_del_thread,
            can_del_from_sender, use_im, messages_tab;
    };
    const struct {
        const char* name;
        state s;
        const char* rows;
    } cases[] = {
        {"not fetched: no reply, edit or delete",
         {false, false, false, false, false, true, false, false, false, false, true, true},
         "&Open in Separate Window|-|Mark as Read[R]|Watch Thread[W]|Ignore Thread[K]|-|"
         "Download Entire &Thread Headers|-"},
        {"every right, read, watched, ignored, waiting for a moderator",
         {true, true, true, true, true, false, true, true, true, true, true, true},
         "Accept Article|-|&Open in Separate Window|&Reply to discussion group|Reply to sender|-|"
         "Mark as Unread[R]|Stop Watching Thread[W]|Stop Ignoring Thread[K]|Edit|-|Download Entire &Thread Headers|"
         "Delete from Server|Delete Entire Thread from Server|Delete All Articles from this Sender from Server|-"},
        {"no instant messages, Files tab, one delete right",
         {true, false, false, false, true, true, false, true, false, false, false, false},
         "&Open in Separate Window|&Reply to discussion group|-|Mark as Read[R]|Watch Thread[W]|Ignore Thread[K]|-|"
         "Delete from Server|-"},
        {"thread and sender rights without the delete right",
         {true, false, false, false, false, false, false, false, true, true, true, true},
         "&Open in Separate Window|&Reply to discussion group|Reply to sender|-|Mark as Read[R]|Watch Thread[W]|"
         "Ignore Thread[K]|-|Download Entire &Thread Headers|-"},
        {"an unfetched article waiting for a moderator",
         {false, false, false, false, true, false, false, false, false, false, true, true},
         "Accept Article|-|&Open in Separate Window|-|Mark as Read[R]|Watch Thread[W]|Ignore Thread[K]|-|"
         "Download Entire &Thread Headers|-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArticleItem a(cltest::group_record(false, 7, "Garden Club"));
        a.item_num = 5;
        if (c.s.text) a.content = "text";
        a.is_read = c.s.read;
        a.is_watching = c.s.watching;
        a.is_ignoring = c.s.ignoring;
        a.can_moderate = c.s.can_moderate;
        a.accepted = c.s.accepted;
        a.can_edit = c.s.can_edit;
        a.can_del = c.s.can_del;
        a.can_del_thread = c.s.can_del_thread;
        a.can_del_from_sender = c.s.can_del_from_sender;
        std::string got;
        for (const popup_row& r : ArticlePopupRows(a, c.s.use_im, c.s.messages_tab)) {
            if (!got.empty()) got += "|";
            got += r.caption;
            EXPECT_EQ(r.command == popup_command::separator, std::string(r.caption) == "-");
            if (r.shortcut) got += std::string("[") + r.shortcut + "]";
        }
        EXPECT_EQ(got, c.rows);
    }
}

}  // namespace
