// The threaded tree of a discussion window: links (a reply taking the place
// of a missing thread start, a reply hanging under its start when its parent
// is missing), broken data (cycles, a node answering itself), the sort in
// both directions, unread replies up the chains, first expansion, the rating
// cut, re-selection after a rebuild and a row's texts and icons.
#include "../recorded.h"
#include "core/thread_tree.h"

#include "core/prefs.h"
#include "core/main_calls.h"
#include "lang_table.h"
#include "listed_article.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

struct entry {
    int number, orig, reply;
    bool read = true;
    int real = 1;
    int rating = 0;
};

class ThreadTreeTest : public ::testing::Test {
protected:
    DiscussionItems items{group{}};
    ThreadTree tree{items};

    void SetUp() override { Prefs().show_expanded_threads = 0; }

    // As the reader hands a closed entry over.
    item_node* Add(const entry& e) {
        item_node* n = cltest::ListArticle(items, e.number, e.orig, e.reply, e.real);
        n->item->is_read = e.read;
        n->item->rating = e.rating;
        n->item->title = "t" + std::to_string(e.number);
        return tree.FindItem(e.number);
    }
    void AddAll(const std::vector<entry>& list) {
        for (const entry& e : list) Add(e);
    }
    // One line a row: a blank for each level, then the number.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (thread_row* r : tree.TreeOrder()) {
            int level = 0;
            for (thread_row* p = r->parent; p; p = p->parent) level++;
            out.push_back(std::string(level, ' ') + std::to_string(r->data->number));
        }
        return out;
    }
};

TEST_F(ThreadTreeTest, LinksAndOrderOfEveryLevel) {
    struct shape {
        const char* name;
        std::vector<entry> list;
        int recent_first;
        std::vector<std::string> rows;
    };
    const std::vector<shape> shapes = {
        {"replies under their parents", {{3, -1, -1}, {5, 3, 3}, {6, 3, 5}, {8, 3, 3}}, 0, {"3", " 5", "  6", " 8"}},
        {"recent first on every level", {{3, -1, -1}, {5, 3, 3}, {6, 3, 5}, {8, 3, 3}, {9, -1, -1}}, 1,
         {"9", "3", " 8", " 5", "  6"}},
        {"received in any order", {{10, -1, -1}, {5, -1, -1}, {7, -1, -1}, {7, -1, -1}}, 0, {"5", "7", "10"}},
        // 7 takes the place of its missing thread start 3; 9's parent 7 is
        // then known only as 3, 12's parent 10 is not held.
        {"a reply takes a missing start's place", {{7, 3, 3}, {9, 3, 7}, {12, 3, 10}}, 0, {"7", " 9", " 12"}},
        {"a missing parent under its start", {{3, -1, -1}, {10, 3, 7}}, 0, {"3", " 10"}},
        {"a start given alone becomes the parent", {{4, -1, -1}, {6, 4, -1}}, 0, {"4", " 6"}},
        {"a placeholder start holds its thread", {{3, -1, -1, true, 0}, {5, 3, 3}}, 0, {"3", " 5"}},
        // Broken data: neither may loop, and a node whose parent has no row yet hangs at the top.
        {"a reply cycle", {{3, -1, -1}, {5, 3, 6, false}, {6, 3, 5, false}}, 0, {"3", "5", " 6"}},
        {"a node answering itself", {{4, 4, 4, false}}, 0, {"4"}},
    };
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.name);
        tree.DeleteItems();
        AddAll(s.list);
        tree.recent_first = s.recent_first;
        tree.FullAddItems(false, 0);
        EXPECT_EQ(Rows(), s.rows);
    }
}

TEST_F(ThreadTreeTest, DateToggleReordersWithoutRebuilding) {
    AddAll({{3, -1, -1}, {5, 3, 3}, {6, 3, 5}, {8, 3, 3}});
    tree.FullAddItems(false, 0);
    const auto before = tree.TreeOrder();
    tree.ToggleRecentFirst();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3", " 8", " 5", "  6"}));
    tree.ToggleRecentFirst();
    EXPECT_EQ(tree.TreeOrder(), before);  // the same rows, back in their order
}

TEST_F(ThreadTreeTest, OnlyTheDateSectionReordersAndStoresTheDirection) {
    AddAll({{3, -1, -1}, {5, 3, 3}, {8, 3, 3}});
    tree.FullAddItems(false, 0);
    cltest::Posts().clear();
    Prefs().discussion_recent_first = 0;
    EXPECT_FALSE(tree.DateSectionClick("Subject"));
    EXPECT_FALSE(tree.DateSectionClick("From"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3", " 5", " 8"}));
    EXPECT_TRUE(cltest::Posts().empty());
    EXPECT_EQ(tree.DateArrowKind(), 2);
    EXPECT_TRUE(tree.DateSectionClick("Date"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"3", " 8", " 5"}));
    EXPECT_EQ(Prefs().discussion_recent_first, 1);
    EXPECT_EQ(tree.DateArrowKind(), 1);
    EXPECT_EQ(cltest::Posts().size(), 1u);
    // The section's text is compared with the translation.
    LoadTranslations({{"Date", "Datum"}});
    EXPECT_FALSE(tree.DateSectionClick("Date"));
    EXPECT_TRUE(tree.DateSectionClick("Datum"));
    EXPECT_EQ(Prefs().discussion_recent_first, 0);
    LoadTranslations({});
}

TEST_F(ThreadTreeTest, ViewOptionsStoreTheirChecksAndSayWhetherToReload) {
    const std::vector<view_option>& options = ViewOptions();
    ASSERT_EQ(options.size(), 7u);
    EXPECT_STREQ(options[0].caption, "Show Unread Articles Only");
    EXPECT_STREQ(options[0].shortcut, "Ctrl+Shift+A");
    cltest::Posts().clear();
    for (size_t i = 0; i < options.size(); i++) {
        const view_option& o = options[i];
        SCOPED_TRACE(o.caption);
        EXPECT_EQ(ViewOptionClick(o, true), i < 5);  // the five list filters reload
        EXPECT_TRUE(ViewOptionChecked(o));
        // "Show Unread Articles Only" stores show_read_items, the inverse.
        EXPECT_EQ(Prefs().*o.pref, i == 0 ? 0 : 1);
        ViewOptionClick(o, false);
        EXPECT_FALSE(ViewOptionChecked(o));
        EXPECT_EQ(cltest::Posts().size(), 2 * (i + 1));
    }
    const std::uint8_t before = Prefs().show_ratings;
    ShowRatingsPrefToggle();
    EXPECT_NE(Prefs().show_ratings, before);
    ShowRatingsPrefToggle();
    EXPECT_EQ(Prefs().show_ratings, before);
}

TEST_F(ThreadTreeTest, UnreadRepliesCountUpTheChain) {
    AddAll({{3, -1, -1}, {5, 3, 3}, {6, 3, 5, false}, {8, 3, 3, false, 0}, {20, -1, -1}});
    tree.FullAddItems(false, 0);
    item_node *n3 = tree.FindItem(3), *n5 = tree.FindItem(5), *n6 = tree.FindItem(6), *n8 = tree.FindItem(8);
    // 8 is unread but not a real article: it adds nothing.
    EXPECT_EQ(n3->unread_replies, 1);
    EXPECT_EQ(n5->unread_replies, 1);
    EXPECT_EQ(n6->unread_replies, 0);
    EXPECT_EQ(ThreadTree::RowOf(n3)->image_index, 5);
    EXPECT_EQ(ThreadTree::RowOf(n6)->image_index, 1);
    EXPECT_EQ(ThreadTree::RowOf(n8)->image_index, 0);
    EXPECT_EQ(items.article_count, 4);

    // Marking 6 read, as the read command does.
    n6->item->is_read = true;
    tree.AddUnreadReply(n6->parent_node, false);
    EXPECT_EQ(n3->unread_replies, 0);
    EXPECT_EQ(n5->unread_replies, 0);
    EXPECT_EQ(ThreadTree::RowOf(n3)->image_index, 2);
    EXPECT_EQ(ThreadTree::RowOf(n5)->selected_index, 2);

    // During a language pass the icons stay.
    tree.in_do_lang = 1;
    tree.AddUnreadReply(n5, true);
    EXPECT_EQ(ThreadTree::RowOf(n5)->image_index, 2);
}

TEST_F(ThreadTreeTest, UnreadWalkInACycleEnds) {
    AddAll({{3, -1, -1}, {5, 3, 6, false}, {6, 3, 5, false}});
    tree.FullAddItems(false, 0);
    // Each walk stops after as many steps as nodes (three).
    EXPECT_LE(tree.FindItem(5)->unread_replies + tree.FindItem(6)->unread_replies, 6);
}

TEST_F(ThreadTreeTest, FirstExpansionFollowsThePreferenceThenTheUser) {
    for (int pref : {0, 1}) {
        SCOPED_TRACE(pref);
        tree.DeleteItems();
        Prefs().show_expanded_threads = pref;
        AddAll({{3, -1, -1}, {5, 3, 3}, {6, 3, 5}});
        tree.FullAddItems(false, 0);
        EXPECT_EQ(ThreadTree::RowOf(tree.FindItem(3))->expanded, pref == 1);
        EXPECT_TRUE(ThreadTree::RowOf(tree.FindItem(5))->expanded);
    }
    // Expanded by the user: the subtree opens once; collapsed: it stays so through a rebuild.
    thread_row* r3 = ThreadTree::RowOf(tree.FindItem(3));
    EXPECT_FALSE(tree.NodeExpanded(r3));  // already expanded by the preference
    tree.NodeCollapsed(r3);
    Prefs().show_expanded_threads = 1;
    tree.AddItems(0);
    EXPECT_FALSE(ThreadTree::RowOf(tree.FindItem(3))->expanded);
    EXPECT_TRUE(tree.NodeExpanded(ThreadTree::RowOf(tree.FindItem(3))));
}

TEST_F(ThreadTreeTest, LowRatedArticlesLeaveOnlyWithRatingsShown) {
    AddAll({{3, -1, -1, true, 1, 5}, {4, -1, -1, true, 1, 0}, {7, -1, -1, true, 1, 7}, {8, 7, 7, true, 1, 2}});
    items.min_rating = 6;
    tree.FullAddItems(false, 0);
    EXPECT_EQ(Rows().size(), 4u);
    items.popup_node = tree.FindItem(3);
    tree.FullAddItems(true, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"4", "7"}));
    EXPECT_EQ(items.popup_node, nullptr);
    EXPECT_EQ(items.article_count, 2);
}

TEST_F(ThreadTreeTest, RebuildFindsTheShownArticleAgain) {
    // What the view would show at its last rebuild.
    std::vector<int> shown;
    tree.OnRowsChanged = [&] {
        shown.clear();
        for (thread_row* r : tree.TreeOrder()) shown.push_back(r->data->number);
    };
    AddAll({{3, -1, -1}, {5, 3, 3}});
    thread_row* again = tree.FullAddItems(false, 5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->data->number, 5);
    EXPECT_EQ(shown, (std::vector<int>{3, 5}));
    EXPECT_EQ(tree.FullAddItems(false, 9), nullptr);
    EXPECT_EQ(tree.FullAddItems(false, -1), nullptr);
    // A rating cut alone already tells the view its rows went.
    items.min_rating = 4;
    tree.FindItem(5)->item->rating = 3;
    tree.RemoveLowRated(true);
    EXPECT_TRUE(shown.empty());
    tree.FullAddItems(true, 0);
    EXPECT_EQ(shown, (std::vector<int>{3}));
    tree.DeleteItems();
    EXPECT_EQ(items.item_nodes, nullptr);
    EXPECT_TRUE(tree.top.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(ThreadTreeTest, RowTextsAndIcons) {
    item_node* n = Add({3, -1, -1, false});
    n->item->from.display = "Bob";
    n->item->date = "12/28/2026";
    tree.FullAddItems(false, 0);
    EXPECT_EQ(ThreadTree::RowOf(n)->text, "t3:Bob");
    const std::vector<std::string> columns{"t3", "Bob", "12/28/2026", ""};
    for (int c = 0; c < 4; c++) EXPECT_EQ(GetColumnText(n, c), columns[c]);

    struct icon {
        int real;
        bool read;
        int unread_replies;
        int index;
    };
    for (const icon& i : std::vector<icon>{{0, false, 1, 0}, {1, false, 0, 1}, {1, true, 0, 2}, {1, false, 2, 4}, {1, true, 1, 5}}) {
        n->real = i.real;
        n->item->is_read = i.read;
        n->unread_replies = i.unread_replies;
        EXPECT_EQ(GetItemImageIndex(n), i.index) << i.real << i.read << i.unread_replies;
    }
    n->real = 0;
    EXPECT_EQ(GetColumnText(n, 0), "t3");
    EXPECT_EQ(GetColumnText(n, 1), "");
    n->real = 1;
    n->item = nullptr;
    EXPECT_EQ(GetColumnText(n, 0), "");
    EXPECT_EQ(GetColumnText(nullptr, 0), "");
    EXPECT_EQ(GetItemImageIndex(nullptr), 0);
}

}  // namespace
