/*
 * Exercises the doubly linked list and the hash table whose buckets are such lists, both used as
 * caches that move a found entry to the front and trim from the tail. Entries are pointers into
 * one static array of ints, so a test can read a list as numbers and compare whole sequences.
 * After changes, links are checked in both directions along with the count. Free callbacks only
 * note the number they were given, which lets the tests check which entries were released and in
 * what order.
 */
#include "hash_table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// SetUp makes values[i] equal i, so a number in an expected list is also the index of its entry.
// The array outlives every list that points into it.
int values[20];
std::vector<int> freed;

// The entry's data comes first and the key second, and both must point to an int.
int match_int(void* data, void* key) { return *static_cast<int*>(data) == *static_cast<int*>(key); }
// Records instead of freeing, because the data lies in a static array and was never allocated.
void note_free(void* data) { freed.push_back(*static_cast<int*>(data)); }

std::vector<int> contents(const linked_list* l) {
    std::vector<int> out;
    for (linked_list_entry* e = l->head; e; e = e->next) out.push_back(*static_cast<int*>(e->data));
    return out;
}

// Walking backwards from the tail must give the same list reversed.
bool links_agree(const linked_list* l) {
    std::vector<int> back;
    for (linked_list_entry* e = l->tail; e; e = e->prev) back.insert(back.begin(), *static_cast<int*>(e->data));
    return back == contents(l) && static_cast<int>(back.size()) == l->count;
}

class Lists : public testing::Test {
protected:
    // The record of freed numbers is global, so it has to be emptied before each test.
    void SetUp() override {
        for (int i = 0; i < 20; i++) values[i] = i;
        freed.clear();
    }
};

} // namespace

TEST_F(Lists, AddAtBothEndsAndDelete) {
    linked_list* l = linked_list_new();
    for (int i = 1; i <= 3; i++) linked_list_add_entry_to_end(l, &values[i]);
    EXPECT_EQ(contents(l), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(l->count, 3);
    // Removes the middle entry, after which its two neighbours must point at each other.
    linked_list_delete_entry(l, l->head->next);
    EXPECT_EQ(l->count, 2);
    EXPECT_EQ(l->head->next, l->tail);
    EXPECT_EQ(l->tail->prev, l->head);
    linked_list_add_entry(l, &values[0]);
    EXPECT_EQ(contents(l), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(links_agree(l));
    // From 0, 1, 3 this takes the tail, then the head, then the sole entry left, which is both
    // ends at once and must clear both pointers.
    linked_list_delete_entry(l, l->tail);
    linked_list_delete_entry(l, l->head);
    linked_list_delete_entry(l, l->head);
    EXPECT_EQ(l->head, nullptr);
    EXPECT_EQ(l->tail, nullptr);
    EXPECT_EQ(l->count, 0);
    // An emptied list must take entries again; a single one is head and tail.
    linked_list_add_entry(l, &values[5]);
    EXPECT_EQ(l->head, l->tail);
    linked_list_free(l);
    linked_list_free(nullptr);
}

TEST_F(Lists, FindWithAndWithoutMoveToFront) {
    linked_list* l = linked_list_new();
    for (int i = 1; i <= 4; i++) linked_list_add_entry_to_end(l, &values[i]);
    int key = 3;
    // This search leaves the order alone, unlike the one below, whose last argument of 1 moves the
    // match to the front.
    EXPECT_EQ(linked_list_find_example(l, &key, match_int), &values[3]);
    EXPECT_EQ(contents(l), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(linked_list_find(l, &key, match_int, 1), &values[3]);
    EXPECT_EQ(contents(l), (std::vector<int>{3, 1, 2, 4}));
    key = 4; // the tail moves: its neighbour becomes the tail
    EXPECT_EQ(linked_list_find(l, &key, match_int, 1), &values[4]);
    EXPECT_EQ(contents(l), (std::vector<int>{4, 3, 1, 2}));
    EXPECT_TRUE(links_agree(l));
    key = 9;
    EXPECT_EQ(linked_list_find(l, &key, match_int, 1), nullptr);
    EXPECT_EQ(linked_list_find(nullptr, &key, match_int, 1), nullptr);
    linked_list_free(l);
}

TEST_F(Lists, TrimFreesTheRest) {
    // Everything from position keep onward is freed in list order: 12 entries cut to 10 free 10
    // and 11. A list already short enough frees nothing, and keep 0 empties it.
    const struct {
        int length, keep;
        std::vector<int> freed;
    } cases[] = {
        {12, 10, {10, 11}},
        {5, 10, {}},
        {3, 1, {1, 2}},
        {3, 0, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        freed.clear();
        linked_list* l = linked_list_new();
        for (int i = 0; i < c.length; i++) linked_list_add_entry_to_end(l, &values[i]);
        linked_list_trim_to_length(l, c.keep, note_free);
        EXPECT_EQ(freed, c.freed) << c.length << "->" << c.keep;
        int left = c.length < c.keep ? c.length : c.keep;
        EXPECT_EQ(l->count, left);
        EXPECT_TRUE(links_agree(l));
        if (left) {
            EXPECT_EQ(l->tail->data, &values[left - 1]);
            EXPECT_EQ(l->tail->next, nullptr);
        } else {
            EXPECT_EQ(l->head, nullptr);
            EXPECT_EQ(l->tail, nullptr);
        }
        linked_list_add_entry(l, &values[19]); // still a usable list
        EXPECT_TRUE(links_agree(l));
        linked_list_free(l);
    }
    freed.clear();
    linked_list* l = linked_list_new();
    // Adding at the front gives 2, 1, 0, and freeing runs from head to tail in that order.
    for (int i = 0; i < 3; i++) linked_list_add_entry(l, &values[i]);
    linked_list_free_fn(l, note_free);
    EXPECT_EQ(freed, (std::vector<int>{2, 1, 0}));
}

TEST_F(Lists, HashBucketsAsCaches) {
    hash_table* t = hash_table_new(7);
    // The caller names the bucket itself, here 4 of 0 to 6, so all three entries share one list.
    for (int i = 0; i < 3; i++) hash_table_add_entry(t, 4, &values[i]);
    EXPECT_EQ(hash_table_list_start(t, 0), nullptr);
    EXPECT_EQ(hash_table_list_start(nullptr, 0), nullptr);
    ASSERT_NE(hash_table_list_start(t, 4), nullptr);
    EXPECT_EQ(contents(t->buckets[4]), (std::vector<int>{2, 1, 0}));

    int key = 0; // the third entry
    EXPECT_EQ(hash_table_find(t, 4, &key, match_int, 1), &values[0]);
    EXPECT_EQ(hash_table_list_start(t, 4)->data, &values[0]);
    // A match that is already first must leave the list intact: the order stays 0, 2, 1.
    EXPECT_EQ(hash_table_find(t, 4, &key, match_int, 1), &values[0]);
    EXPECT_EQ(contents(t->buckets[4]), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(hash_table_find(t, 3, &key, match_int, 1), nullptr);
    EXPECT_EQ(hash_table_find(nullptr, 3, &key, match_int, 1), nullptr);

    // A bucket number outside the table is refused rather than written past the array.
    hash_table_add_entry(t, 7, &values[9]);
    hash_table_add_entry(t, -1, &values[9]);
    EXPECT_EQ(hash_table_find(t, 7, &key, match_int, 0), nullptr);

    // The bucket holds 0, 2, 1, so the entry found last survives and the others are freed.
    hash_table_trim_to_length(t, 4, 1, note_free);
    EXPECT_EQ(freed, (std::vector<int>{2, 1}));
    hash_table_trim_to_length(t, 5, 1, note_free); // empty bucket: nothing
    hash_table_print_info(t, 3);
    hash_table_show(t, nullptr);

    freed.clear();
    hash_table_add_entry(t, 6, &values[6]);
    hash_table_free_fn(t, note_free);
    // One entry left in bucket 4 and one in bucket 6; the two refused additions are not among
    // them.
    EXPECT_EQ(freed.size(), 2u);
    hash_table_free(nullptr);
}
