// Reply threading of article lists: keys, re-linking of replies whose
// parent is on another page, placeholders for expired parents, trimming of
// read threads and the ordering limits.
#include "thread.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// reply is the number of the article answered and orig that of the thread's first article; both
// are 0 for an article that starts a thread.
struct art {
    int item, reply, orig, read;
};

// A list holding the articles in the order given (each new entry goes in front).
thread_node* make(const std::vector<art>& arts) {
    thread_node* list = nullptr;
    for (auto it = arts.rbegin(); it != arts.rend(); ++it) {
        idx r{};
        r.item = it->item;
        r.reply = it->reply;
        r.orig = it->orig;
        // Any size but 0 will do: the placeholders made by thread_sort are told apart by size 0.
        r.size = 100;
        thread_add(&list, &r, it->read, 0, 0);
    }
    return list;
}

// "item:key" of every entry in list order.
std::string shape(const thread_node* list) {
    std::string out;
    for (const thread_node* t = list; t; t = t->next) out += std::to_string(t->rec.item) + ":" + t->key + " ";
    return out;
}

// A key has two characters for each level, so "a1a2" is the second reply below the first thread.
// In the first case 12 and 13 both answer the absent 10: 12 comes first and takes its place as
// "a1", and 13 hangs below it as "a1a1".
TEST(Thread, OrderingTable) {
    const struct {
        const char* what;
        std::vector<art> arts;
        int placeholders, reverse, threaded;
        const char* expected;
    } cases[] = {
        {"replies to an article on another page hang on the first of them", {{12, 10, 10, 0}, {13, 10, 10, 0}}, 0, 0,
         1, "12:a1 13:a1a1 "},
        {"the other way round the later reply stands in", {{13, 10, 10, 0}, {12, 10, 10, 0}}, 0, 0, 1,
         "13:a1 12:a1a1 "},
        {"a reply whose parent is missing hangs below the start",
         {{10, 0, 0, 0}, {15, 14, 10, 0}, {11, 10, 10, 0}}, 0, 0, 1, "10:a1 15:a1a1 11:a1a2 "},
        {"nested replies and two threads",
         {{1, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 0}, {4, 2, 1, 0}, {5, 3, 3, 0}}, 0, 0, 1,
         "1:a1 2:a1a1 4:a1a1a1 3:a2 5:a2a1 "},
        {"reversed threads keep replies below their parents", {{1, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 0}}, 0, 1, 1,
         "3:a1 1:a2 2:a2a1 "},
        {"without threading the list is only reversed", {{1, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 0}}, 0, 1, 0,
         "3: 2: 1: "},
        {"without threading or reversal nothing changes", {{1, 0, 0, 0}, {2, 1, 1, 0}}, 0, 0, 0, "1: 2: "},
        {"articles naming each other with no start drop out", {{5, 6, 6, 0}, {6, 5, 5, 0}, {7, 0, 0, 0}}, 0, 0, 1,
         "7:a1 "},
        {"a thread page gets a placeholder for an expired parent", {{10, 0, 0, 1}, {12, 11, 10, 1}}, 1, 0, 1,
         "10:a1 11:a1a1 12:a1a1a1 "},
        {"and for an expired thread start", {{12, 11, 10, 0}}, 1, 0, 1, "10:a1 11:a1a1 12:a1a1a1 "},
    };
    for (const auto& c : cases) {
        thread_node* list = make(c.arts);
        thread_sort(&list, c.placeholders, c.reverse, c.threaded);
        EXPECT_EQ(shape(list), c.expected) << c.what;
        thread_free(list);
    }
}

TEST(Thread, AliasCountsAndPlaceholders) {
    thread_node* list = make({{12, 10, 10, 0}, {13, 10, 10, 0}});
    thread_sort(&list, 0, 0, 1);
    ASSERT_NE(list, nullptr);
    // Entry 12 stands in for the absent article 10, so a search for 10 finds it.
    EXPECT_EQ(thread_alias(list), 10);
    EXPECT_EQ(list->replies, 1);
    // Both entries are unread, but an entry does not count itself: only 13 is below.
    EXPECT_EQ(list->unread_below, 1);
    EXPECT_EQ(thread_find_item(list, 10), list);
    thread_free(list);

    // The expired parent is a placeholder: no size, the phrase as its text, counted as unread.
    list = make({{10, 0, 0, 1}, {12, 11, 10, 1}});
    thread_sort(&list, 1, 0, 1);
    const thread_node* ph = thread_find_item(list, 11);
    ASSERT_NE(ph, nullptr);
    EXPECT_EQ(ph->rec.size, 0);
    EXPECT_STREQ(ph->rec.fromsubj, "Item has expired or been deleted");
    EXPECT_EQ(ph->rec.reply, 10);
    // Article 12 is read, so the one unread entry below 10 is the placeholder. For the same reason
    // the placeholder has none below itself.
    EXPECT_EQ(list->unread_below, 1);
    EXPECT_EQ(ph->unread_below, 0);
    thread_free(list);
}

// Thread 1 stays whole because reply 2 is unread, while 3 and 4 are both read and go, which gives
// 2. A second call finds nothing more to remove. The keys in shape are empty because thread_sort
// has not run.
TEST(Thread, TrimmingKeepsThreadsWithAnUnreadEntry) {
    thread_node* list = make({{1, 0, 0, 1}, {2, 1, 1, 0}, {3, 0, 0, 1}, {4, 3, 3, 1}, {5, 0, 0, 0}});
    EXPECT_EQ(thread_trim_read_threads(&list), 2);
    EXPECT_EQ(shape(list), "1: 2: 5: ");
    EXPECT_EQ(thread_trim_read_threads(&list), 0);
    thread_free(list);
    list = make({{1, 0, 0, 1}});
    EXPECT_EQ(thread_trim_read_threads(&list), 1);
    // Removing the last thread sets the caller's pointer to null, so nothing is left to free.
    EXPECT_EQ(list, nullptr);
}

// All 8100 articles start threads of their own. thread_sort leaves 8001 in the list and drops the
// other 99.
TEST(Thread, AtMost8001EntriesArePlaced) {
    std::vector<art> arts;
    for (int i = 1; i <= 8100; i++) arts.push_back({i, 0, 0, 0});
    thread_node* list = make(arts);
    thread_sort(&list, 0, 0, 1);
    EXPECT_EQ(thread_count(list), 8001);
    thread_free(list);
}

} // namespace
